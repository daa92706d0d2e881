// Counts every allocation of the process, so a benchmark can show its timed loop makes none.
#pragma once

#include <cstdint>

uint64_t AllocationCount();
