// daxviewer -gpuinfo: what the OpenGL context offers and whether drawing through it works.
#pragma once

#include <cstdio>

#include "app/CommandsStorage.h"

namespace dax::app {

// Prints name=value lines to `out`; 0, or 3 when no GL context can be made.
int RunGpuInfo(const TCommandsStorage& commands, std::FILE* out);

}  // namespace dax::app
