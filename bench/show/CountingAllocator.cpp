/*
 * Replaces the global operator new and delete; each operator new call bumps a relaxed atomic
 * counter, which AllocationCount reads.
 */
#include "CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> gAllocations{0};
}

uint64_t AllocationCount() {
  return gAllocations.load(std::memory_order_relaxed);
}

void* operator new(size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  // A zero-size request asks malloc for one byte, so new still returns a usable pointer.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
