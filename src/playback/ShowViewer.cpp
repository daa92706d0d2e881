/*
 * Stands between the user-interface thread and the playback engine. Requests from the main window
 * become events posted to the engine, and each carries a new request number when it moves the
 * show. The engine's replies come back through HandleEngineEvent, which updates the position,
 * calls the callbacks and sizes the window. Once Stop has run, stopped_ blocks all further posting
 * and silently consumes the engine's events.
 */
#include "playback/ShowViewer.h"

#include <limits>
#include <utility>

#include "foundation/Log.h"

namespace dax::playback {

namespace {
// NaN, zero and negative times give 0, because the negated test is also true for NaN. Huge values
// are capped at half the int64 maximum, and the rest are truncated, so 1234.9 gives 1234.
int64_t WholeMs(double timeMs) {
  if (!(timeMs > 0)) return 0;
  if (timeMs >= static_cast<double>(std::numeric_limits<int64_t>::max() / 2))
    return std::numeric_limits<int64_t>::max() / 2;
  return static_cast<int64_t>(timeMs);
}

// Negative sizes become 0, so the rectangle never has a negative width or height.
gfx::TIntRect ClientOf(int width, int height) {
  return {0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
}
}  // namespace

// setup_ is declared before clock_, so it is already moved in when clock_ reads it. The listener
// captures this, and the destructor unhooks it.
TDaxShowViewer::TDaxShowViewer(TShowViewerSetup setup)
    : setup_(std::move(setup)), clock_(setup_.clock ? *setup_.clock : ProgramClock()) {
  if (setup_.window) {
    setup_.window->SetListener({[this](bool active) { OnActivated(active); },
                                [this](int width, int height) { OnResized(width, height); }});
  }
}

// The window listener is cleared first so no resize or focus call reaches a viewer that is going
// away; the engine is then stopped before it is freed.
TDaxShowViewer::~TDaxShowViewer() {
  if (setup_.window) setup_.window->SetListener({});
  Stop();
  engine_.reset();
}

void TDaxShowViewer::SetPerSlideActions(bool on) {
  // The engine takes the flag when it is made; later changes would need an event it has not.
  perSlideActions_ = on;
}

// A draw device and controller are made only with both a window and a 3D engine; otherwise the
// engine gets a null controller and plays without drawing.
void TDaxShowViewer::CreateEngine(const show::TShowOptions& options) {
  if (setup_.window && setup_.engine3D) {
    const TScreenRect client = setup_.window->ClientRect();
    device_ = MakeRef<gfx::TDrawDevice>(setup_.window->NativeHandle(),
                                        ClientOf(client.Width(), client.Height()), false);
    controller_ = MakeRef<TDaxDrawController>(setup_.engine3D, device_);
    controller_->SetClientRect(device_->Rect());
  }

  TEngineSetup engine;
  engine.clock = &clock_;
  engine.controller = controller_;
  engine.ui = setup_.ui;
  // The pause and per-slide flags are copied now, so later SetPerSlideActions calls do not reach
  // this engine.
  engine.paused = paused_;
  engine.perSlideActions = perSlideActions_;
  engine.programPath = setup_.programPath;
  engine.coverMode = setup_.coverMode;
  engine.makeMusic = setup_.makeMusic;
  engine.makeOverlay = setup_.makeOverlay;
  engine_ = std::make_unique<TDaxEngine>(std::move(engine));

  // The window takes its mode at once; the engine asks for it again, on its monitor, as it
  // opens the show.
  if (!setup_.window) return;
  const TScreenRect screen = PlacementArea(setup_.window->Displays(), setup_.switches);
  const TWindowRequest request = WindowModeOf(options, screen.Width(), screen.Height());
  SizeWindow(request.width, request.height, static_cast<int>(request.mode));
}

// Ignored after Stop or for a null show. The start time is made whole milliseconds before it is
// stored, so 1500.7 is kept as 1500.
void TDaxShowViewer::LoadShow(TRef<const show::TOpenedShow> show, double startTimeMs) {
  if (stopped_ || !show) return;
  if (!engine_) CreateEngine(show->Options());
  const int64_t startMs = WholeMs(startTimeMs);
  currentTimeMs_ = static_cast<double>(startMs);

  // A running engine gets the show as a posted open request with a fresh request number; otherwise
  // the show is opened directly and the engine started.
  if (EngineRunning()) {
    auto params = std::make_unique<TOpenParams>();
    params->request = engine_->NextRequest();
    params->show = std::move(show);
    params->timeMs = static_cast<double>(startMs);
    params->paused = paused_;
    PostToEngine(std::move(params));
    return;
  }
  std::string error;
  if (!engine_->OpenShow(std::move(show), static_cast<double>(startMs), &error)) {
    TLogLine("The engine cannot play the show: ").Add(error);
    return;
  }
  engine_->Start();
}

void TDaxShowViewer::SetPaused(bool paused) {
  // Repeating the current state posts nothing.
  if (paused == paused_) return;
  paused_ = paused;
  PostToEngine(std::make_unique<TModeData>(paused));
}

void TDaxShowViewer::Seek(double timeMs) {
  // Negative and NaN times are rejected; the time is kept even without an engine, so CurrentTime
  // shows it at once.
  if (!(timeMs >= 0)) return;
  currentTimeMs_ = timeMs;
  if (!engine_ || stopped_) return;
  auto params = std::make_unique<TOpenParams>();
  // Each seek takes a new request number; HandlePosition then ignores reports made for older
  // requests.
  params->request = engine_->NextRequest();
  params->timeMs = static_cast<double>(WholeMs(timeMs));
  params->paused = paused_;
  PostToEngine(std::move(params));
}

void TDaxShowViewer::GoTo(double timeMs, bool paused) {
  Seek(timeMs);
  SetPaused(paused);
}

void TDaxShowViewer::MouseEvent(int shift, int x, int type, int button, int y) {
  MouseAction(shift, x, type, button, y, {});
}

void TDaxShowViewer::MouseAction(int shift, int x, int type, int button, int y,
                                 const show::TDaxActionInfo& action) {
  // Mouse input is dropped unless the engine runs.
  if (!EngineRunning()) return;
  auto mouse = std::make_unique<TMouseData>();
  mouse->shift = shift;
  mouse->x = x;
  mouse->type = type;
  mouse->button = button;
  mouse->y = y;
  mouse->action = action;
  PostToEngine(std::move(mouse));
}

void TDaxShowViewer::ShowHelp() {
  // Posted whenever an engine exists and Stop has not run, running or not; Print below also needs
  // the engine running.
  PostToEngine(engine_event::kHelp);
}

void TDaxShowViewer::CloseOverlay() {
  PostToEngine(engine_event::kCloseOverlay);
}

void TDaxShowViewer::Print() {
  if (EngineRunning()) PostToEngine(engine_event::kPrint);
}

bool TDaxShowViewer::PostToEngine(int32_t event) {
  // False when there is no engine or after Stop; otherwise whatever the event list's Post returns.
  if (!engine_ || stopped_) return false;
  return engine_->Events().Post(event);
}

// Returns true for the five engine events it knows, even when it drops them, and false otherwise
// so the caller can route other numbers elsewhere.
bool TDaxShowViewer::HandleEngineEvent(int32_t event, std::unique_ptr<TEventData> data) {
  switch (event) {
    case ui_event::kFirstFrame:
    case ui_event::kPosition:
    case ui_event::kAction:
    case ui_event::kPrintImage:
    case ui_event::kWindowMode:
      break;
    default:
      return false;
  }
  // Stopped: what the engine posted before it ended is dropped.
  if (stopped_) return true;
  if (event == ui_event::kFirstFrame) {
    // The first drawn frame is what makes a hidden window appear.
    if (setup_.window && !setup_.window->IsVisible()) setup_.window->ShowWindow();
  } else if (auto* report = EventAs<TPositionReport>(event, data.get())) {
    HandlePosition(*report);
  } else if (auto* request = EventAs<TActionRequest>(event, data.get())) {
    // A copy: the callback may replace the callbacks.
    auto callback = callbacks_.action;
    if (callback) callback(request->action);
  } else if (auto* image = EventAs<TPrintImage>(event, data.get())) {
    auto callback = callbacks_.print;
    // A print image that was never assigned reaches the callback as null.
    if (callback) callback(image->assigned ? &image->image : nullptr);
  } else if (auto* mode = EventAs<TWindowModeRequest>(event, data.get())) {
    SizeWindow(mode->width, mode->height, static_cast<int>(mode->mode));
  }
  return true;
}

void TDaxShowViewer::HandlePosition(const TPositionReport& report) {
  // A report of an earlier request would move the position back.
  if (!engine_ || report.request != engine_->RequestCounter()) return;
  currentTimeMs_ = static_cast<double>(report.timeMs);
  durationMs_ = report.durationMs;
  auto callback = callbacks_.position;
  if (callback) callback(currentTimeMs_, report.end);
}

void TDaxShowViewer::SizeWindow(int width, int height, int mode) {
  if (!setup_.window) return;
  // Only modes from FullScreen to Borderless are accepted; anything else is logged and leaves the
  // window as it is.
  if (mode < static_cast<int>(TWindowMode::FullScreen) ||
      mode > static_cast<int>(TWindowMode::Borderless)) {
    TLogLine("Unknown window mode ").Int(mode);
    return;
  }
  IShowWindow& window = *setup_.window;
  int frameWidth = 0, frameHeight = 0;
  // The frame's extra size goes into the placement, so the client area comes out at the requested
  // size.
  window.FrameSize(frameWidth, frameHeight);
  const TWindowPlacement p =
      PlaceWindow(width, height, static_cast<TWindowMode>(mode), window.Displays(), setup_.switches,
                  frameWidth, frameHeight);
  if (p.fullScreen) {
    // The bounds pick the monitor full screen covers.
    window.SetFrameStyle(TFrameStyle::None);
    window.SetBounds(p.outer);
    window.SetFullScreen(true);
  } else {
    // Going framed, full screen is left before the frame style and bounds are set.
    window.SetFullScreen(false);
    window.SetFrameStyle(p.frame);
    window.SetBounds(p.outer);
  }

  const gfx::TIntRect client = ClientOf(p.clientWidth, p.clientHeight);
  if (device_) {
    // While the engine's thread runs it owns the device; the controller carries the size.
    if (!EngineRunning()) {
      device_->SetBounds(client, 0, 0);
      device_->SetFullScreen(p.fullScreen);
    }
    // The placement is passed to the device whether or not the engine runs.
    device_->SetPlacement({p.outer.left, p.outer.top, p.outer.right, p.outer.bottom});
  }
  if (controller_) {
    controller_->SetClientRect(client);
    // The controller always gets the new client size and a refresh request.
    controller_->RequestRefresh();
  }
}

void TDaxShowViewer::OnActivated(bool active) {
  if (controller_) controller_->SetWindowActive(active);
}

void TDaxShowViewer::OnResized(int width, int height) {
  const gfx::TIntRect client = ClientOf(width, height);
  // Same rule as SizeWindow: the device is resized here only while the engine's thread is not
  // running.
  if (device_ && !EngineRunning()) device_->SetBounds(client, 0, 0);
  if (controller_) controller_->SetClientRect(client);
}

void TDaxShowViewer::Stop() {
  // stopped_ is set before the engine stops, so posts and engine events from then on are dropped.
  if (stopped_) return;
  stopped_ = true;
  if (engine_) engine_->Stop();
}

}  // namespace dax::playback
