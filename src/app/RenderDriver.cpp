#include "app/RenderDriver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/MainForm.h"
#include "app/Soundtrack.h"
#include "app/StartUp.h"
#include "audio/AudioDevice.h"
#include "audio/WavWriter.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "gfx/device/GlBackend.h"
#include "platform/DisplayInfo.h"
#include "platform/EglContext.h"
#include "platform/PictureFile.h"
#include "playback/DaxEngine.h"
#include "playback/ThirdSlide.h"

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
// The sound frame (44 100 a second) at which picture k of an "-fps" run is drawn:
// ceil(k * 44 100 / fps).
uint64_t PictureFrame(uint64_t k, double fps) {
  // Whole frame rates in integers, so that no rounding moves a picture.
  if (fps == std::floor(fps) && fps >= 1) {
    const auto n = static_cast<uint64_t>(fps);
    return (k * audio::kMixRate + n - 1) / n;
  }
  return static_cast<uint64_t>(std::ceil(static_cast<double>(k) * audio::kMixRate / fps - 1e-9));
}

// How many pictures an "-fps" run draws: ceil(duration * fps / 1000).
uint64_t PictureCount(double fps, double durationMs) {
  if (!(fps > 0) || !(durationMs > 0)) return 0;
  return static_cast<uint64_t>(std::min(std::ceil(durationMs * fps / 1000), kMaxFrames));
}

// The first sound frame at or after show time ms.
uint64_t AudioFrame(double ms) {
  return static_cast<uint64_t>(std::ceil(ms * audio::kMixRate / 1000.0 - 1e-9));
}
}  // namespace

std::optional<TRenderRequest> RenderRequestOf(const TCommandsStorage& commands,
                                              std::string* error) {
  constexpr const char* kTimesText = "-times takes times in ms (0 to 9007199254740)";
  constexpr const char* kFpsText = "-fps takes frames per second (above 0, up to 1000)";
  constexpr const char* kDurationText = "-duration takes a time in ms (0 to 9007199254740)";
  constexpr const char* kSizeText = "-size takes WIDTHxHEIGHT (1 to 8192)";
  constexpr const char* kGpuClassText = "-gpuclass takes 0, 1 or 2";
  constexpr const char* kAudioText = "-audio takes a file and goes with -render DIR -fps N";
  constexpr const char* kInputText = "-input takes a script and goes with -render DIR -fps N";
  TRenderRequest request;
  auto fail = [error](const std::string& text) -> std::optional<TRenderRequest> {
    *error = text;
    return std::nullopt;
  };
  // A value that looks like a switch itself ("-size -5x10", "-duration -5") leaves its switch
  // without one: a bad value too, not an absent switch.
  const std::pair<const char*, const char*> valued[] = {
      {"times", kTimesText}, {"fps", kFpsText},           {"duration", kDurationText},
      {"size", kSizeText},   {"gpuclass", kGpuClassText}, {"audio", kAudioText},
      {"input", kInputText}};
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
  if (auto audio = commands.GetSwitchValue("audio")) {
    // The sound follows the played pictures; seeking to chosen times gives no sound to write.
    if (audio->empty() || request.folder.empty() || !request.times.empty()) return fail(kAudioText);
    request.audioPath = *audio;
  }
  if (auto input = commands.GetSwitchValue("input")) {
    // Steps come at play times; seeking to chosen times has none.
    if (input->empty() || request.folder.empty() || !request.times.empty()) return fail(kInputText);
    request.inputPath = *input;
  }
  request.cover = commands.HasSwitch("cover");
  return request;
}

namespace {

// What both ways of rendering share: the engine, where frames are drawn and written.
struct TRenderRun {
  const TRenderRequest& request;
  TMonotonicClock& clock;
  playback::TDaxEngine& engine;
  TRef<playback::TDaxDrawController> controller;
  bool writing = false;
  // The overlay's clock: each picture's time.
  TSteppedClock& pictureClock;
  TRenderWindow* window = nullptr;
  TBitmap frame;
  size_t nextStep = 0;
  bool pressed = false;

  // Moves the picture clock to `t`, handing the main window first the script's steps up to
  // then, each at its own time. False once a step closed the window.
  bool InputUntil(double t) {
    if (window) {
      const std::vector<TInputStep>& steps = window->steps;
      for (; nextStep < steps.size() && steps[nextStep].timeMs <= t; ++nextStep) {
        const TInputStep& step = steps[nextStep];
        window->clock.MoveTo(static_cast<int64_t>(step.timeMs));
        Deliver(step);
        window->viewer.Pump();
        if (window->form.Closed()) return false;
      }
      window->clock.MoveTo(static_cast<int64_t>(t));
      window->form.TimerTick();
    }
    pictureClock.MoveTo(static_cast<int64_t>(t));
    return true;
  }

  void Deliver(const TInputStep& step) {
    TMainForm& form = window->form;
    using playback::TMouseButton;
    using playback::TMouseEventType;
    switch (step.kind) {
      case TInputStep::TKind::Key:
        form.KeyEvent(step.key, 0, true);
        form.KeyEvent(step.key, 0, false);
        break;
      case TInputStep::TKind::Move:
        form.MouseEvent({pressed ? shift::kLeft : 0, step.x, step.y, TMouseEventType::Move,
                         TMouseButton::None});
        break;
      case TInputStep::TKind::Down:
        pressed = true;
        form.MouseEvent({shift::kLeft, step.x, step.y, TMouseEventType::Down, TMouseButton::Left});
        break;
      case TInputStep::TKind::Up:
        pressed = false;
        form.MouseEvent({0, step.x, step.y, TMouseEventType::Up, TMouseButton::Left});
        break;
    }
  }

  bool Closed() const { return window && window->form.Closed(); }

  // Draws the engine's frame and writes it as `name`; an exit code, or nullopt.
  std::optional<int> Picture(double t, const std::string& name) {
    if (!controller) return std::nullopt;
    if (!engine.Capture(frame)) {
      std::fprintf(stderr, "daxviewer: the frame at %.0f ms could not be drawn\n", t);
      return kExitNoDisplay;
    }
    if (!writing) return std::nullopt;
    const std::string path = request.folder + "/" + name;
    if (!platform::SavePng(path, frame)) {
      std::fprintf(stderr, "daxviewer: cannot write %s\n", path.c_str());
      return kExitRenderDir;
    }
    return std::nullopt;
  }

  int NotReady(double t) {
    // Drawing it anyway would give a picture that depends on timing, and waiting on would
    // never end: the render stops here.
    std::fprintf(stderr,
                 "daxviewer: the frame at %.0f ms was not ready after %lld ms; rendering "
                 "stops\n",
                 t, static_cast<long long>(request.readyTimeoutMs));
    TLogLine("Frame not ready in time: ").Add(std::to_string(t));
    return kExitNotReady;
  }

  void Progress(size_t done, size_t total) {
    if (done % kProgressEvery == 0 && done < total)
      std::fprintf(stderr, "daxviewer: %zu of %zu frames\n", done, total);
  }
};

// "-times": the paused engine is moved to each time.
int RenderTimes(TRenderRun& run) {
  playback::TDaxEngine& engine = run.engine;
  const std::vector<double>& times = run.request.times;
  for (size_t k = 0; k < times.size(); ++k) {
    const double t = times[k];
    auto seek = std::make_unique<playback::TOpenParams>();
    seek->request = engine.NextRequest();
    seek->timeMs = t;
    seek->paused = true;
    playback::PostEvent(engine.Events(), std::move(seek));
    const int64_t deadline = run.clock.NowMs() + run.request.readyTimeoutMs;
    // The engine may show another time than asked: the end of a show that does not repeat.
    engine.MainLoop();
    while (!engine.ReadyAt(engine.ShowTime()) && run.clock.NowMs() < deadline)
      run.clock.SleepMs(engine.MainLoop());
    if (!engine.ReadyAt(engine.ShowTime())) return run.NotReady(t);
    if (auto code = run.Picture(t, TimeName(t))) return *code;
    run.Progress(k + 1, times.size());
  }
  if (run.writing) std::printf("%zu frames -> %s\n", times.size(), run.request.folder.c_str());
  return kExitOk;
}

// Mixed at most this many frames at a time, so that starts and stops between two pictures
// fall on their own frames.
constexpr uint64_t kMixStepFrames = audio::kMixRate / 10;

// "-fps": the engine plays on the virtual device's clock. Each picture's frames are mixed once
// the slides and every sound due in them are ready; then the picture is drawn at that time.
int RenderPlaying(TRenderRun& run, audio::TVirtualAudioDevice& device,
                  playback::TDaxMusicPlayer*& player, audio::TWavWriter* wav) {
  playback::TDaxEngine& engine = run.engine;
  show::TDaxSource& source = *engine.Source();
  const double duration = run.request.durationMs.value_or(source.ShowDuration());
  const uint64_t count = PictureCount(run.request.fps, duration);
  const bool repeats = source.EndMode() == show::TEndMode::Repeat;
  // Past the end of a show that stops there is silence.
  const uint64_t endFrame = repeats ? UINT64_MAX : AudioFrame(source.ShowDuration());
  std::vector<int16_t> samples(kMixStepFrames * audio::kMixChannels);
  auto ended = [&] { return !repeats && engine.ShowTime() >= source.ShowDuration(); };
  // A show standing still on purpose (paused, held by a dialog) lets the sound run on.
  auto engineReady = [&] {
    return ended() || ((engine.Playing() || engine.Holding()) && engine.ReadyAt(engine.ShowTime()));
  };
  // Steps engine, slide loader, player and music loader, in this order, until `ready` holds.
  // The engine steps only while it is not ready to go on: between two pictures its time
  // moves with the sound alone, and stepping it would draw frames nobody keeps.
  auto stepUntil = [&](const auto& ready, bool stepEngine) {
    const int64_t deadline = run.clock.NowMs() + run.request.readyTimeoutMs;
    for (;;) {
      // A stop that waits for the user is taken as a click, unless the script gives the clicks.
      if (engine.WaitingForUser() && !run.window) engine.ClearWaitingForUser();
      if (stepEngine || !engineReady()) engine.MainLoop();
      if (run.window) run.window->viewer.Pump();
      if (run.Closed()) return true;
      if (player) {
        player->Step();
        player->LoaderStep();
        player->Step();
      }
      if (ready()) return true;
      if (run.clock.NowMs() >= deadline) return false;
    }
  };

  // Mixes up to frame `target` (picture time t), each step once the slides and every sound
  // due in it are ready; an exit code when they never are.
  auto mixTo = [&](uint64_t target, double t) -> std::optional<int> {
    while (device.FramesConsumed() < target) {
      const uint64_t at = device.FramesConsumed();
      const uint64_t n = std::min(target - at, kMixStepFrames);
      const double stepMs = static_cast<double>(n) * 1000.0 / audio::kMixRate;
      if (player) player->SetStartLead(stepMs);
      const bool ready = stepUntil(
          [&] {
            if (ended()) return true;
            return engineReady() &&
                   (engine.Holding() ||
                    (player && player->DueStarted(player->CurrentTime() + stepMs)));
          },
          false);
      if (!ready) return run.NotReady(t);
      device.Render(n, samples.data());
      for (uint64_t f = std::max(at, endFrame); f < at + n; ++f) {
        samples[2 * (f - at)] = 0;
        samples[2 * (f - at) + 1] = 0;
      }
      if (wav && !wav->Write(samples.data(), n)) {
        std::fprintf(stderr, "daxviewer: cannot write the sound file\n");
        return kExitRenderDir;
      }
    }
    return std::nullopt;
  };
  auto timeOf = [](uint64_t frame) {
    return static_cast<double>(frame) * 1000.0 / audio::kMixRate;
  };

  uint64_t drawn = 0;
  for (; drawn < count; ++drawn) {
    const uint64_t target = PictureFrame(drawn, run.request.fps);
    if (auto code = mixTo(target, timeOf(target))) return *code;
    if (!run.InputUntil(timeOf(target))) break;
    if (!stepUntil([&] { return engine.ReadyAt(engine.ShowTime()); }, true))
      return run.NotReady(timeOf(target));
    // A step's action closed the window: the show has ended there.
    if (run.Closed()) break;
    if (auto code = run.Picture(timeOf(target), FrameName(drawn))) return *code;
    run.Progress(drawn + 1, count);
  }
  // The sound runs on to where a next picture would be: F(K) frames for K pictures.
  if (drawn == count && count > 0) {
    const uint64_t end = PictureFrame(count, run.request.fps);
    if (auto code = mixTo(end, timeOf(end))) return *code;
  }
  if (run.writing)
    std::printf("%llu frames -> %s\n", static_cast<unsigned long long>(drawn),
                run.request.folder.c_str());
  return run.Closed() ? run.window->form.ExitCode() : kExitOk;
}

}  // namespace

int RunHeadless(TRef<const show::TOpenedShow> show, const TRenderRequest& request,
                const std::string& programPath, TRenderWindow* window) {
  const bool writing = !request.folder.empty();
  const bool byTimes = !request.times.empty();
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

  // Pacing sleeps are real; show time is only what the driver asks for, or the virtual
  // device's frames.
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

  // The sound: a device that mixes only when told, one manager for the run, players that run
  // no threads.
  audio::TVirtualAudioDevice audioDevice;
  std::unique_ptr<audio::TMusicPlayerClass> musicDevice;
  playback::TDaxMusicPlayer* player = nullptr;

  playback::TEngineSetup setup;
  setup.clock = &clock;
  setup.controller = controller;
  setup.paused = byTimes;
  setup.perSlideActions = false;
  setup.programPath = programPath;
  setup.coverMode = request.cover;
  setup.steppedLoader = true;
  setup.smoothing = false;
  // No display: the overlay takes the desktop's 96 DPI.
  setup.makeOverlay = playback::ThirdSlideMaker(platform::VerticalDpi() / platform::kDefaultDpi);
  // Fades and the pointer's idle time follow the pictures, so that a render gives the same
  // frames every time.
  TSteppedClock ownPictureClock;
  TSteppedClock& pictureClock = window ? window->clock : ownPictureClock;
  setup.overlayClock = &pictureClock;
  // The engine's reports reach the main window only where it takes input.
  if (window) setup.ui = &window->viewer.Reports();
  if (!byTimes) {
    musicDevice = MakeMusicDevice(audioDevice, clock);
    setup.makeMusic = SoundtrackMaker(musicDevice.get(), clock, true,
                                      [&player](playback::TDaxMusicPlayer* p) { player = p; });
  }
  std::unique_ptr<playback::TDaxEngine> engine =
      std::make_unique<playback::TDaxEngine>(std::move(setup));
  if (!engine->OpenShow(std::move(show), 0, &error)) {
    std::fprintf(stderr, "daxviewer: %s\n", error.c_str());
    return kExitShowFailed;
  }

  TRenderRun run{request, clock, *engine, controller, writing, pictureClock, window, {}};
  // The main window talks to the engine only while it lives.
  struct TAttachment {
    TRenderWindow* window;
    TAttachment(TRenderWindow* w, playback::TDaxEngine& engine) : window(w) {
      if (window) window->viewer.Attach(engine);
    }
    ~TAttachment() { Release(); }
    void Release() {
      if (window) window->viewer.Detach();
      window = nullptr;
    }
  } attachment(window, *engine);
  int code = kExitOk;
  if (byTimes) {
    code = RenderTimes(run);
  } else {
    audio::TWavWriter wav;
    if (!request.audioPath.empty()) {
      const double duration = request.durationMs.value_or(engine->Source()->ShowDuration());
      const uint64_t count = PictureCount(request.fps, duration);
      const uint64_t frames = count ? PictureFrame(count, request.fps) : 0;
      if (frames > audio::kMaxWavFrames) {
        std::fprintf(stderr, "daxviewer: -audio: %llu frames pass the WAV size limit\n",
                     static_cast<unsigned long long>(frames));
        return kExitUsage;
      }
      if (!wav.Open(request.audioPath, &error)) {
        std::fprintf(stderr, "daxviewer: cannot write %s: %s\n", request.audioPath.c_str(),
                     error.c_str());
        return kExitRenderDir;
      }
    }
    code = RenderPlaying(run, audioDevice, player, request.audioPath.empty() ? nullptr : &wav);
    if (code == kExitOk && !request.audioPath.empty() && !wav.Finish()) {
      std::fprintf(stderr, "daxviewer: cannot write %s\n", request.audioPath.c_str());
      code = kExitRenderDir;
    }
  }
  // The engine and its players go before the device manager they play on.
  attachment.Release();
  engine.reset();
  musicDevice.reset();
  return code;
}

}  // namespace dax::app
