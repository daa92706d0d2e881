/*
 * Runs daxviewer from the command line to its exit. It reads the switches, answers -help and
 * -gpuinfo at once, and decides between a windowed and a headless run. The -render and -input
 * requests are checked before anything opens. It then builds the process runtime, the event list,
 * the window or a headless host, and the sound, GL engine and playback viewer, and hands them to
 * the main form, whose Start opens the show. A windowed run loops in the SDL window; a headless
 * one renders through RunHeadless. Teardown then frees these in a fixed order.
 */
#include "app/StartUp.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "app/CommandsStorage.h"
#include "app/GpuInfo.h"
#include "app/LocatorShow.h"
#include "app/MainForm.h"
#include "app/PrintSaver.h"
#include "app/Providers.h"
#include "app/RenderDriver.h"
#include "app/RenderInput.h"
#include "app/Runtime.h"
#include "app/ShowInputMapping.h"
#include "app/ShowViewerAdapter.h"
#include "app/Soundtrack.h"
#include "audio/AudioDevice.h"
#include "audio/SoundPlugins.h"
#include "container/ShowPath.h"
#include "container/UserTexts.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "foundation/ThreadEventList.h"
#include "gfx/device/GlBackend.h"
#include "image/ImageLibrary.h"
#include "platform/DisplayInfo.h"
#include "platform/InstanceLock.h"
#include "platform/Launcher.h"
#include "platform/MessageSink.h"
#include "platform/PictureFile.h"
#include "platform/ScreenSaver.h"
#include "platform/SdlAudioDevice.h"
#include "platform/SdlGlContext.h"
#include "platform/SdlWindow.h"
#include "playback/ShowViewer.h"
#include "playback/ThirdSlide.h"
#include "show/ShowOptions.h"

namespace dax::app {

namespace {
// A display that reports fewer bits than this gets the colour-depth warning and exit code 3; a
// depth of 0 or less is treated as unknown and let through.
constexpr int kMinColorDepth = 16;
constexpr int kInitialWidth = 640;
constexpr int kInitialHeight = 480;
constexpr uint64_t kHeadlessSeed = 1;

// localtime_r fills the caller's own tm instead of a shared static one; both log banners take
// their times from here.
std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// Without a window nothing is shown; the core still sees a window that can be made visible.
class THeadlessWindow : public platform::IWindowHost {
 public:
  // The headless host only records visibility and the top-most flag; the caption, cursor and quit
  // requests have no effect.
  bool IsVisible() const override { return visible_; }
  void ShowWindow() override { visible_ = true; }
  void SetCaption(const std::string&) override {}
  void SetTopMost(bool on) override { topMost_ = on; }
  bool IsTopMost() const override { return topMost_; }
  void SetCursorShape(platform::TCursorShape) override {}
  // The pointer is never reported inside, and the coordinates are left untouched.
  bool PointerInside(int&, int&) const override { return false; }
  void Quit() override {}

 private:
  bool visible_ = false;
  bool topMost_ = false;
};

// Used for headless runs, where there is no desktop screen saver to suppress or restore.
class TNoScreenSaver : public platform::IScreenSaverControl {
 public:
  void Suppress() override {}
  void AnnounceScreenSaver() override {}
  void Restore() override {}
};

// Routes the SDL window's events to the main form while sdlWindow->Run is going; a close request
// closes the form.
class TFormEvents : public platform::IWindowEvents {
 public:
  explicit TFormEvents(TMainForm& form) : form_(form) {}
  void KeyEvent(int keyCode, int shift, bool down) override {
    form_.KeyEvent(keyCode, shift, down);
  }
  void MouseEvent(const playback::TMouseEvent& event) override { form_.MouseEvent(event); }
  void MouseWheel(int delta, int shift) override { form_.MouseWheel(delta, shift); }
  void CloseRequested() override { form_.Close(); }
  void TimerTick() override { form_.TimerTick(); }

 private:
  TMainForm& form_;
};

// The runtime the command line asks for: the log, the colour switches, the command line itself.
TRuntimeOptions RuntimeOptionsOf(const std::vector<std::string>& args,
                                 const TCommandsStorage& commands, const std::string& programPath) {
  // When both are given, -filelog wins over -log; the log file name comes from the program path.
  TRuntimeOptions options;
  options.arguments = args;
  if (commands.HasSwitch("filelog")) {
    options.log = TLogKind::File;
    options.logFile = LogFileNameFor(programPath);
  } else if (commands.HasSwitch("log")) {
    options.log = TLogKind::Stderr;
  }
  options.noIcc = commands.HasSwitch("noicc");
  options.outputProfile = commands.GetSwitchValue("icc");
  // "-icc" without a value still asks for the display's own profile.
  if (!options.outputProfile && commands.HasSwitch("icc")) options.outputProfile = std::string();
  return options;
}

// The log's head: a file that could not be made, the banner, the colour switches.
void StartLog(const TRuntimeOptions& options, const std::string& programPath) {
  // The runtime has already tried to open the log. A file log that came up as another kind means
  // the file could not be made, and that goes to stderr.
  if (options.log == TLogKind::File && Log().Kind() != TLogKind::File)
    std::fprintf(stderr, "daxviewer: cannot create the log file %s\n", options.logFile.c_str());
  Log().WriteStartBanner(programPath, LocalNow());
  if (options.noIcc) Log().Write("Colour management off (noicc)");
  if (options.outputProfile) TLogLine("Output colour profile: ").Add(*options.outputProfile);
}

// "resize", "desktopalign" and "display" n place the show's window.
playback::TWindowSwitches WindowSwitchesOf(const TCommandsStorage& commands) {
  playback::TWindowSwitches switches;
  switches.resize = commands.HasSwitch("resize");
  switches.desktopAlign = commands.HasSwitch("desktopalign");
  // -display takes whole numbers from 1 to 64; a value such as 0, 65 or a word leaves the default
  // display unchanged.
  if (auto value = commands.GetSwitchValue("display")) {
    if (auto n = ParseInt64(*value); n && *n >= 1 && *n <= 64)
      switches.display = static_cast<int>(*n);
  }
  return switches;
}

// The sound output for the run: the system's device, or one that plays nowhere without a
// display. Nothing plays through it until the soundtrack does.
std::unique_ptr<audio::IAudioDevice> OpenAudioDevice(bool headless) {
  if (headless) {
    Log().Write("Audio: virtual device (headless)");
    return std::make_unique<audio::TVirtualAudioDevice>();
  }
  // The SDL device runs on ProgramClock. A device that is not ready is still returned, so the run
  // goes on without sound.
  auto device = std::make_unique<platform::TSdlAudioDevice>(ProgramClock());
  if (!device->Ready()) Log().Write("Audio: no sound device; the show plays silent");
  return device;
}

// Startup mode hands the foreground back to the window named by the last argument; there is
// no portable way to raise another program's window here, so it is only logged.
void GiveForegroundBack(const TCommandsStorage& commands) {
  // At least two raw arguments are needed; the last one is read as a window handle, and when it is
  // not a number nothing is logged.
  const auto& raw = commands.RawArguments();
  if (raw.size() < 2) return;
  if (auto handle = ParseInt64(raw.back())) TLogLine("Foreground to window ").Int(*handle);
}
}  // namespace

std::string UsageText() {
  return "usage: daxviewer [SHOW] [switches]\n"
         "\n"
         "SHOW       a packed show (.dxshow, or a program with a show appended) or a\n"
         "           project file (.dax); without it the show appended to this program\n"
         "           or the .dxshow beside it is played. Name it first: plain words after\n"
         "           a switch are that switch's values.\n"
         "-slide N   start at slide N (1-based)\n"
         "-time MS   start at show time MS - 1 milliseconds\n"
         "-filename F  open the project file F\n"
         "-exename F   play the show appended to the program F\n"
         "-headless  no window and no sound device: plays one pass silently\n"
         "-render DIR  headless, writes frames to DIR: -times T1 T2 ... as t_<ms>.png,\n"
         "           or -fps N (25) -duration MS (one pass) as frame_000000.png ...;\n"
         "           -size WxH (default the show's design size); with -fps, -audio F\n"
         "           writes the sound as a WAV file; with -fps, -input SCRIPT plays the\n"
         "           script's lines \"MS move X Y\", \"MS down X Y\", \"MS up X Y\" (left\n"
         "           button) and \"MS key NAME\" (an SDL key name) as a window would\n"
         "-log       log to stderr\n"
         "-filelog   log to the program's path with the extension .log\n"
         "-noicc     colour management off\n"
         "-icc P     output colour profile: auto, sRGB, AdobeRGB, ZedidUZE or a file\n"
         "-cover     slide pictures cover the screen\n"
         "-startup   startup mode (Enter exits with code 1)\n"
         "/s         run a screen-saver show\n"
         "-gpuinfo   print what the OpenGL context offers and check drawing through it;\n"
         "           -gpuclass N forces the GPU class 0, 1 or 2\n"
         "-help      this text\n"
         "\n"
         "Exit codes: 0 done, 1 exit with code 1 by the show, 2 the show could not be\n"
         "opened, 3 no usable display (or OpenGL for -render), 4 the -render folder\n"
         "cannot be written, 5 a frame not ready after 60 s, 64 bad switch values or a\n"
         "bad -input script line.\n";
}

// readlink writes no terminating null, so one byte is held back and the returned length bounds the
// string. On failure or an empty result, argv0 is used, or "daxviewer" when argv0 is null.
std::string OwnProgramPath(const char* argv0) {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n > 0) return std::string(buffer, static_cast<size_t>(n));
  return argv0 ? argv0 : "daxviewer";
}

int RunDaxViewer(const std::string& programPath, const std::vector<std::string>& args) {
  // -help and -gpuinfo return before SDL, the log or any show is touched.
  const TCommandsStorage commands = TCommandsStorage::FromArguments(args);
  if (commands.HasSwitch("help")) {
    std::fputs(UsageText().c_str(), stdout);
    return kExitOk;
  }
  if (commands.HasSwitch("gpuinfo")) return RunGpuInfo(commands, stdout);
  // headlessAsked is what the switches ask for (-render implies it); headless below also covers a
  // display that fails to start.
  const bool headlessAsked = commands.HasSwitch("headless") || commands.HasSwitch("render");
  bool noDisplay = false;
  const auto startTime = std::chrono::steady_clock::now();

  if (!headlessAsked) {
    std::string error;
    if (!platform::InitSdlVideo(&error)) {
      // The show is still opened, so that its own errors are reported as usual.
      std::fprintf(stderr, "daxviewer: no display (%s); -headless runs without one\n",
                   error.c_str());
      noDisplay = true;
    }
  }
  const bool headless = headlessAsked || noDisplay;
  if (!headless) {
    int depth = platform::DisplayColorDepth();
    // For example, a depth of 8 shows the warning and returns kExitNoDisplay, while 16, 24 or an
    // unknown 0 go on. SDL is quit here because it was started above.
    if (depth > 0 && depth < kMinColorDepth) {
      platform::TMessageSink(true).ShowMessage(container::kErrorCaption, container::kColorDepthText,
                                               platform::TMessageIcon::Warning);
      platform::QuitSdl();
      return kExitNoDisplay;
    }
  }

  // -audio and -input apply only to render runs; given to a windowed run they exit with 64 before
  // the runtime or log exists.
  for (const char* name : {"audio", "input"}) {
    if (!headlessAsked && commands.HasSwitch(name)) {
      std::fprintf(stderr, "daxviewer: -%s goes with -render DIR -fps N\n", name);
      return kExitUsage;
    }
  }
  std::optional<TRenderRequest> render;
  if (headlessAsked) {
    std::string error;
    // Every headless run must get a request here, because the headless path later dereferences it;
    // a failure is a usage error.
    render = RenderRequestOf(commands, &error);
    if (!render) {
      std::fprintf(stderr, "daxviewer: %s\n", error.c_str());
      return kExitUsage;
    }
  }
  // Read before anything opens, so that a bad line costs nothing.
  std::optional<std::vector<TInputStep>> inputSteps;
  if (render && !render->inputPath.empty()) {
    std::string error;
    inputSteps = ReadInputScript(render->inputPath, &error);
    if (!inputSteps) {
      std::fprintf(stderr, "daxviewer: -input: %s\n", error.c_str());
      return kExitUsage;
    }
  }
  // Headless runs: the main window and its pointer run on the pictures' time.
  TSteppedClock renderClock;
  // In headless runs the form, its input mappings and any -input script share renderClock, so
  // their timing follows the rendered frames; a failed display still uses ProgramClock.
  IClock& formClock = headlessAsked ? static_cast<IClock&>(renderClock) : ProgramClock();

  TRuntimeOptions options = RuntimeOptionsOf(args, commands, programPath);
  // Headless runs give the same frames every time.
  if (headlessAsked) options.randomSeed = kHeadlessSeed;
  // Everything process-wide for the whole run; put back when the run ends, after everything
  // below has gone.
  TRuntime runtime(options);
  StartLog(options, programPath);

  // The engine's events and the GL engine's records reach this thread through one list that
  // the window's loop drains; it outlives everything that posts to it.
  TThreadEventList mainEvents;
  std::unique_ptr<platform::TSdlWindow> sdlWindow;
  THeadlessWindow headlessWindow;
  // window starts as the headless host and switches to the SDL window only after that window is
  // valid, so the form always has a host.
  platform::IWindowHost* window = &headlessWindow;
  if (!headless) {
    std::string error;
    sdlWindow = std::make_unique<platform::TSdlWindow>(show::kDefaultCaption, kInitialWidth,
                                                       kInitialHeight, &error);
    // A window that failed is freed before SDL quits, and the run ends with kExitNoDisplay.
    if (!sdlWindow->Valid()) {
      std::fprintf(stderr, "daxviewer: cannot create the window (%s)\n", error.c_str());
      sdlWindow.reset();
      platform::QuitSdl();
      return kExitNoDisplay;
    }
    window = sdlWindow.get();
    // Pictures are colour-managed for this display; headless runs keep sRGB.
    image::SetDisplayProfile(sdlWindow->DisplayIccProfile());
  }

  // Message boxes appear only with a display; when there is a window, they are parented to it.
  platform::TMessageSink messages(!headless);
  if (sdlWindow) messages.SetParent(sdlWindow->Handle());
  platform::TPosixLauncher launcher;
  platform::TSdlScreenSaver sdlScreenSaver;
  TNoScreenSaver noScreenSaver;
  platform::IScreenSaverControl& screenSaver =
      headless ? static_cast<platform::IScreenSaverControl&>(noScreenSaver) : sdlScreenSaver;
  // The lock path joins the platform's lock folder with a name derived from the program path.
  platform::TInstanceLock instanceLock(platform::InstanceLockFolder() + "/" +
                                       platform::InstanceLockName(programPath));
  TLocatorShowOpener opener(programPath);
  TMediaLibraryProvider mediaLibrary(container::FolderOf(programPath));
  std::unique_ptr<audio::IAudioDevice> audioDevice = OpenAudioDevice(headless);
  // Headless runs make their own for the virtual clock they play on.
  std::unique_ptr<audio::TMusicPlayerClass> musicDevice =
      headless ? nullptr : MakeMusicDevice(*audioDevice, ProgramClock());

  platform::TSdlGlHost glHost;
  TRef<gfx::TGlEngine> glEngine;
  TRef<playback::TDaxShowViewer> showViewer;
  // Only a windowed run builds the GL engine and the playback viewer; headless runs leave both
  // null and use TRenderViewer below.
  if (sdlWindow) {
    glEngine = MakeRef<gfx::TGlEngine>(ProgramClock(), glHost);
    glEngine->SetMainThread(&mainEvents, std::this_thread::get_id());
    glEngine->SetVerticalSync(0);
    playback::TShowViewerSetup setup;
    setup.clock = &ProgramClock();
    setup.ui = &mainEvents;
    setup.window = sdlWindow.get();
    setup.engine3D = glEngine;
    setup.switches = WindowSwitchesOf(commands);
    setup.programPath = programPath;
    setup.coverMode = commands.HasSwitch("cover");
    setup.makeMusic = SoundtrackMaker(musicDevice.get(), ProgramClock());
    setup.makeOverlay = playback::ThirdSlideMaker(platform::VerticalDpi() / platform::kDefaultDpi);
    showViewer = MakeRef<playback::TDaxShowViewer>(std::move(setup));
    // Both live until the hook is removed below.
    sdlWindow->SetMainThreadEvents(&mainEvents,
                                   [engine = glEngine.Get(), viewer = showViewer.Get()](
                                       int32_t event, std::unique_ptr<TEventData> data) {
                                     // The GL engine sees each event first; only events it does
                                     // not take reach the viewer, which is then handed the data.
                                     if (engine->HandleMainThreadEvent(event, data)) return;
                                     viewer->HandleEngineEvent(event, std::move(data));
                                   });
  }
  // The decision for the open show, handed down to the window and the device layer.
  auto exclusiveDecision = [&sdlWindow, &glEngine](IOpenShow& show) {
    // The decision is made before ExclusiveModeAllowed is read, and the result goes to whichever
    // of the window and GL engine exist.
    DecideExclusiveMode(show);
    const bool allowed = ExclusiveModeAllowed();
    if (sdlWindow) sdlWindow->SetExclusiveAllowed(allowed);
    if (glEngine) glEngine->SetExclusiveAllowed(allowed);
  };

  // The members follow TMainFormServices' order. The lambdas make a per-show input mapping on
  // formClock, point the media library at the open show or at null, apply the exclusive-mode
  // decision, and save printed slide pictures to the pictures folder.
  TMainFormServices services{
      *window,
      launcher,
      messages,
      screenSaver,
      instanceLock,
      formClock,
      opener,
      commands,
      programPath,
      [&formClock](IOpenShow& show) -> std::unique_ptr<IInputMapping> {
        return std::make_unique<TShowInputMapping>(show.Options(), formClock);
      },
      [&mediaLibrary](IOpenShow* show) { mediaLibrary.Provide(show); },
      exclusiveDecision,
      [](IOpenShow& show, int slide, const TBitmap* picture) {
        return SaveSlidePicture(show, slide, picture, platform::PicturesFolder());
      }};

  // When headlessCode is set, it takes the place of the form's exit code.
  int exitCode = kExitOk;
  std::optional<int> headlessCode;
  std::unique_ptr<TMainForm> form;
  try {
    std::unique_ptr<IShowViewer> viewer;
    TRenderViewer* renderViewer = nullptr;
    if (showViewer) {
      // The adapter shares showViewer, so the viewer is referenced both here and by the adapter
      // until the form goes.
      viewer = std::make_unique<TShowViewerAdapter>(showViewer);
    } else {
      // Headless runs: the render driver attaches its engine to this one.
      auto headlessViewer = std::make_unique<TRenderViewer>();
      renderViewer = headlessViewer.get();
      viewer = std::move(headlessViewer);
    }
    // The references in services point at locals of this function, and all of them outlive form,
    // which is reset first below.
    form = std::make_unique<TMainForm>(std::move(services), std::move(viewer));
    form->Start();
    // The options come from the opened show, or are defaults when Start left none; they choose the
    // WMA and OGG plugin folders.
    const show::TShowOptions showOptions =
        form->Show() ? form->Show()->Options() : show::TShowOptions();
    audio::TSoundPlugins::SetUp(showOptions.wmaPath, showOptions.oggPath,
                                audio::TSoundPlugins::DefaultFolder());
    // When Start has already closed the form, none of the run paths below is taken.
    if (!form->Closed()) {
      if (sdlWindow) {
        TFormEvents events(*form);
        // Run returns when the window's loop ends; until then every event reaches the form through
        // TFormEvents.
        sdlWindow->Run(events);
      } else if (noDisplay) {
        Log().Write("No display to show the show on");
        form->Close();
      } else if (TRef<const show::TOpenedShow> show =
                     form->Show() ? form->Show()->Opened() : nullptr) {
        std::optional<TRenderWindow> input;
        // With an -input script, the render driver feeds its steps to the form and the viewer on
        // renderClock, as a window would.
        if (inputSteps)
          input.emplace(TRenderWindow{*form, *renderViewer, renderClock, *inputSteps});
        // This is reached only when the form holds an opened show; a show without one is closed in
        // the next branch with no frames.
        headlessCode =
            RunHeadless(std::move(show), *render, programPath, input ? &*input : nullptr);
        form->Close();
      } else {
        form->Close();
      }
    }
    // For example, a render that returns 5 gives 5 whatever the form says, while a windowed run
    // takes the form's code. A run with no display that would exit 0 exits 3 instead.
    exitCode = headlessCode.value_or(form->ExitCode());
    if (noDisplay && exitCode == kExitOk) exitCode = kExitNoDisplay;
  } catch (const std::exception& e) {
    // An exception thrown while the form is built or running is shown in a message box and exits
    // with code 2.
    messages.ShowMessage(container::kErrorCaption, e.what(), platform::TMessageIcon::Error);
    exitCode = kExitShowFailed;
  }

  // StartupMode is read before form is reset; with no form, as after an exception in its
  // constructor, nothing is handed back.
  if (form && form->StartupMode()) GiveForegroundBack(commands);
  // Freeing the window shuts it down; a failing shutdown is logged and does not stop the exit.
  form.reset();
  // The engine has stopped with the form: what it posted last is dropped.
  if (sdlWindow) sdlWindow->SetMainThreadEvents(nullptr, nullptr);
  // The list is closed only after the hook that drains it has been removed.
  mainEvents.Close();
  // The viewer goes before the GL engine it was given, the sound plugins before the music device,
  // and the music device before the audio device it was made on.
  showViewer.Reset();
  glEngine.Reset();
  audio::TSoundPlugins::Release();
  musicDevice.reset();
  audioDevice.reset();
  sdlWindow.reset();
  // SDL is quit only for runs that had a display; when video failed to start, this step is
  // skipped.
  if (!headless) platform::QuitSdl();

  // The stop banner gets the whole run's length, measured on the steady clock from before SDL was
  // started.
  auto workMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - startTime)
                    .count();
  Log().WriteStopBanner(LocalNow(), workMs);
  return exitCode;
}

}  // namespace dax::app
