// What the playback benchmarks make to play a show as the player does: the opened show, and
// an engine setup that draws on surfaceless EGL.
#pragma once

#include <memory>
#include <string>

#include "app/LocatorShow.h"
#include "foundation/Clock.h"
#include "platform/EglContext.h"
#include "playback/DaxEngine.h"

namespace dax::bench {

// The project opened as the player opens it; null (with the reason) when it does not open.
std::unique_ptr<app::TLocatorShow> OpenBenchShow(const std::string& project, std::string* error);

// Opens `host` and gives `setup` the clock and a controller drawing width × height on it; false
// (with the reason) without a GL context.
bool DrawOnEgl(platform::TEglHost& host, IClock& clock, int width, int height,
               playback::TEngineSetup& setup, std::string* error);

}  // namespace dax::bench
