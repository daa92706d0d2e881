#include "app/RenderDriver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/StartUp.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "gfx/device/GlBackend.h"
#include "platform/EglContext.h"
#include "platform/PictureFile.h"
#include "playback/DaxEngine.h"

namespace dax::app {

namespace {
constexpr int kMaxSide = 8192;
constexpr double kMaxFrames = 1e7;
constexpr size_t kProgressEvery = 100;

std::string TimeName(double t) {
  char buffer[64];
  if (t == std::floor(t))
    std::snprintf(buffer, sizeof buffer, "t_%.0f.png", t);
  else
    std::snprintf(buffer, sizeof buffer, "t_%.3f.png", t);
  return buffer;
}

std::string FrameName(size_t k) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "frame_%06zu.png", k);
  return buffer;
}

// Makes the folder (one level) and checks a file can be written there.
bool PrepareFolder(const std::string& folder, std::string* error) {
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    *error = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    *error = "not a folder";
    return false;
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}
}  // namespace

std::vector<double> FrameTimes(double fps, double durationMs) {
  std::vector<double> times;
  if (!(fps > 0) || !(durationMs > 0)) return times;
  const double count = std::min(std::ceil(durationMs * fps / 1000), kMaxFrames);
  for (double k = 0; k < count; ++k) times.push_back(k * 1000 / fps);
  return times;
}

std::optional<TRenderRequest> RenderRequestOf(const TCommandsStorage& commands,
                                              std::string* error) {
  constexpr const char* kTimesText = "-times takes times in ms (0 to 9007199254740)";
  constexpr const char* kFpsText = "-fps takes frames per second (above 0, up to 1000)";
  constexpr const char* kDurationText = "-duration takes a time in ms (0 to 9007199254740)";
  constexpr const char* kSizeText = "-size takes WIDTHxHEIGHT (1 to 8192)";
  constexpr const char* kGpuClassText = "-gpuclass takes 0, 1 or 2";
  TRenderRequest request;
  auto fail = [error](const std::string& text) -> std::optional<TRenderRequest> {
    *error = text;
    return std::nullopt;
  };
  // A value that looks like a switch itself ("-size -5x10", "-duration -5") leaves its switch
  // without one: a bad value too, not an absent switch.
  const std::pair<const char*, const char*> valued[] = {{"times", kTimesText},
                                                        {"fps", kFpsText},
                                                        {"duration", kDurationText},
                                                        {"size", kSizeText},
                                                        {"gpuclass", kGpuClassText}};
  for (const auto& [name, text] : valued)
    if (commands.HasSwitch(name) && commands.ValueCount(name) == 0) return fail(text);
  auto time = [](const std::string& text) -> std::optional<double> {
    std::optional<double> t = ParseDouble(text);
    if (!t || !(*t >= 0 && *t <= kMaxShowTimeMs)) return std::nullopt;
    return t;
  };

  if (commands.HasSwitch("render")) {
    auto folder = commands.GetSwitchValue("render");
    if (!folder || folder->empty()) return fail("-render needs a folder");
    request.folder = *folder;
  }
  for (size_t i = 0; i < commands.ValueCount("times"); ++i) {
    std::optional<double> t = time(*commands.GetSwitchValue("times", i));
    if (!t) return fail(kTimesText);
    request.times.push_back(*t);
  }
  if (auto fps = commands.GetSwitchValue("fps")) {
    auto v = ParseDouble(*fps);
    if (!v || !(*v > 0) || *v > 1000) return fail(kFpsText);
    request.fps = *v;
  }
  if (auto duration = commands.GetSwitchValue("duration")) {
    request.durationMs = time(*duration);
    if (!request.durationMs) return fail(kDurationText);
  }
  if (auto size = commands.GetSwitchValue("size")) {
    std::string text = *size;
    const size_t x = text.find_first_of("xX");
    auto w = x == std::string::npos ? std::nullopt : ParseInt64(text.substr(0, x));
    auto h = x == std::string::npos ? std::nullopt : ParseInt64(text.substr(x + 1));
    if (!w || !h || *w < 1 || *h < 1 || *w > kMaxSide || *h > kMaxSide) return fail(kSizeText);
    request.width = static_cast<int>(*w);
    request.height = static_cast<int>(*h);
  }
  if (auto forced = commands.GetSwitchValue("gpuclass")) {
    auto n = ParseInt64(*forced);
    if (!n || *n < 0 || *n > 2) return fail(kGpuClassText);
    request.gpuClass = static_cast<int>(*n);
  }
  request.cover = commands.HasSwitch("cover");
  return request;
}

int RunHeadless(TRef<const show::TOpenedShow> show, const TRenderRequest& request,
                const std::string& programPath) {
  const bool writing = !request.folder.empty();
  const show::TShowOptions& options = show->Options();
  const int width =
      request.width > 0 ? request.width : std::clamp(options.designWidth, 1, kMaxSide);
  const int height =
      request.height > 0 ? request.height : std::clamp(options.designHeight, 1, kMaxSide);

  std::string error;
  if (writing && !PrepareFolder(request.folder, &error)) {
    std::fprintf(stderr, "daxviewer: cannot write frames to %s: %s\n", request.folder.c_str(),
                 error.c_str());
    return kExitRenderDir;
  }

  // Pacing sleeps are real; show time is only what the driver asks for.
  TMonotonicClock clock;
  platform::TEglHost host(width, height);
  TRef<gfx::TGlEngine> gl;
  TRef<playback::TDaxDrawController> controller;
  if (host.Open(&error)) {
    gl = MakeRef<gfx::TGlEngine>(clock, host);
    if (request.gpuClass) gl->ForceGpuClass(request.gpuClass);
    auto device = MakeRef<gfx::TDrawDevice>(0, gfx::TIntRect{0, 0, width, height}, false);
    controller = MakeRef<playback::TDaxDrawController>(gl, device);
  } else if (writing) {
    std::fprintf(stderr, "daxviewer: no usable OpenGL: %s\n", error.c_str());
    return kExitNoDisplay;
  } else {
    TLogLine("Headless play without drawing: ").Add(error);
  }

  playback::TEngineSetup setup;
  setup.clock = &clock;
  setup.controller = controller;
  setup.paused = true;
  setup.perSlideActions = false;
  setup.programPath = programPath;
  setup.coverMode = request.cover;
  setup.steppedLoader = true;
  setup.smoothing = false;
  playback::TDaxEngine engine(std::move(setup));
  if (!engine.OpenShow(std::move(show), 0, &error)) {
    std::fprintf(stderr, "daxviewer: %s\n", error.c_str());
    return kExitShowFailed;
  }

  const bool byTimes = !request.times.empty();
  const std::vector<double> times =
      byTimes
          ? request.times
          : FrameTimes(request.fps, request.durationMs.value_or(engine.Source()->ShowDuration()));
  TBitmap frame;
  for (size_t k = 0; k < times.size(); ++k) {
    const double t = times[k];
    auto seek = std::make_unique<playback::TOpenParams>();
    seek->request = engine.NextRequest();
    seek->timeMs = t;
    seek->paused = true;
    playback::PostEvent(engine.Events(), std::move(seek));
    const int64_t deadline = clock.NowMs() + request.readyTimeoutMs;
    // The engine may show another time than asked: the end of a show that does not repeat.
    engine.MainLoop();
    while (!engine.ReadyAt(engine.ShowTime()) && clock.NowMs() < deadline)
      clock.SleepMs(engine.MainLoop());
    if (!engine.ReadyAt(engine.ShowTime())) {
      // Drawing it anyway would give a picture that depends on timing, and waiting on would
      // never end: the render stops here.
      std::fprintf(stderr,
                   "daxviewer: the frame at %.0f ms was not ready after %lld ms; rendering "
                   "stops\n",
                   t, static_cast<long long>(request.readyTimeoutMs));
      TLogLine("Frame not ready in time: ").Add(std::to_string(t));
      return kExitNotReady;
    }
    if (!controller) continue;
    if (!engine.Print(frame)) {
      std::fprintf(stderr, "daxviewer: the frame at %.0f ms could not be drawn\n", t);
      return kExitNoDisplay;
    }
    if (!writing) continue;
    const std::string path = request.folder + "/" + (byTimes ? TimeName(t) : FrameName(k));
    if (!platform::SavePng(path, frame)) {
      std::fprintf(stderr, "daxviewer: cannot write %s\n", path.c_str());
      return kExitRenderDir;
    }
    if ((k + 1) % kProgressEvery == 0 && k + 1 < times.size())
      std::fprintf(stderr, "daxviewer: %zu of %zu frames\n", k + 1, times.size());
  }
  if (writing) std::printf("%zu frames -> %s\n", times.size(), request.folder.c_str());
  return kExitOk;
}

}  // namespace dax::app
