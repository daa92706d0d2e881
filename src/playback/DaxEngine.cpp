/*
 * Drives a show's playback on the engine's own thread. MainLoop is one step: it takes UI events
 * and applies a pending open or position request. It then runs or stops the show clock, draws the
 * listed slides and posts position reports to the UI. Step runs MainLoop and sleeps as long as it
 * returns. A TDaxSlideLoader builds slide containers around the show time and hands each new list
 * over as a kSlideList event, which replaces slides_. Slides are prepared for the drawer when the
 * loader makes them, or here when they missed that. Open, position and pause requests wait in
 * pending_ until the next step, so further requests before then merge into it.
 */
#include "playback/DaxEngine.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>

#include "foundation/Assert.h"
#include "foundation/Log.h"
#include "playback/SlidePreparer.h"
#include "show/ContentProducers.h"
#include "show/DaxSlide.h"
#include "show/SlideHost.h"

namespace dax::playback {

namespace {
constexpr int kCacheDepth = 3;
// A client smaller than 10 pixels on a side is raised to 10, so the loader always gets a usable
// screen.
constexpr int kMinFrameSide = 10;
// A step that follows the previous one within 17 ms asks for a 3 ms sleep; a slower one asks for 1
// ms.
constexpr int64_t kFastStepMs = 17;
// A position is reported only once it moves more than 20 ms from the last report.
constexpr double kReportStepMs = 20;

// Whole milliseconds of a show time, as reports carry them.
int64_t WholeMs(double t) {
  // NaN fails t == t and gives 0; other values are clamped before truncation, so infinities give
  // ±9e18.
  if (!(t == t)) return 0;
  return static_cast<int64_t>(std::clamp(t, -9e18, 9e18));
}

std::string MsText(double t) {
  return std::to_string(WholeMs(t));
}
}  // namespace

// Without a music factory the clock gets silent music timed by the tick clock; without a clock the
// program clock is used.
TDaxEngine::TDaxEngine(TEngineSetup setup)
    : TCustomDaxEngine(setup.ui),
      setup_(std::move(setup)),
      ticks_(setup_.clock ? *setup_.clock : ProgramClock()),
      clock_(
          setup_.makeMusic ? setup_.makeMusic
                           : [this](show::TDaxSource&) -> std::unique_ptr<IShowMusic> {
            return std::make_unique<TSilentMusic>(ticks_);
          },
          setup_.smoothing),
      paused_(setup_.paused) {
  lastTick_ = ticks_.NowMs();
}

// Playback stops and the loader thread ends before the shadow tasks, overlay and dialog producer
// are released, and the music goes last.
TDaxEngine::~TDaxEngine() {
  Stop();
  StopLoader();
  if (shadowTasks_) shadowTasks_->Stop();
  overlay_.Reset();
  dialogs_.reset();
  clock_.DropMusic();
}

gfx::T3DDrawer* TDaxEngine::Drawer() const {
  return setup_.controller ? setup_.controller->Drawer() : nullptr;
}

// The source is made first; on failure the current show stays as it was, and the reason is logged
// and returned.
bool TDaxEngine::OpenShow(TRef<const show::TOpenedShow> show, double timeMs, std::string* error) {
  std::string reason;
  TRef<show::TDaxSource> source =
      show::TDaxSource::TryCreate(show->Accessor(), show->Document(), setup_.programPath, reason);
  if (!source) {
    TLogLine("TDaxEngine: the show cannot be played: ").Add(reason);
    if (error) *error = reason;
    return false;
  }
  source->SetRepeatableEffects(true);
  // The old source stays while a music player made for it may still play.
  previousSource_ = source_;
  source_ = source;
  show_ = std::move(show);
  // Stops and launches are rebuilt for the new source before OpenInt searches them.
  stops_.SetShow(source_.Get(), setup_.perSlideActions);
  OpenInt(source_, false, timeMs);
  if (!paused_) clock_.RecreateMusicAtNextStop();
  return true;
}

void TDaxEngine::StopLoader() {
  if (!loader_) return;
  loader_->RequestTerminate();
  // The loader may wait in a send to us: keep taking our events until it has ended.
  while (loader_->Running()) {
    ProcessEvents();
    ticks_.SleepMs(3);
  }
  // Our list goes first, so the loader frees containers nobody draws any more.
  for (auto& slide : slides_) slide.Reset();
  // The emptied list must be drawn anew.
  listChanged_ = true;
  loader_.reset();
}

// Serves a fresh open and a reopen at a new screen size (reopen true); only a fresh open posts the
// window mode and initialises the controller.
void TDaxEngine::OpenInt(TRef<show::TDaxSource> source, bool reopen, double timeMs) {
  const int64_t began = ticks_.NowMs();
  endReported_ = false;
  TLogLine(reopen ? "Reopen from new position>>>>>>>> " : "Open from new position>>>>>>>> ")
      .Add(MsText(timeMs));
  if (paused_) SetActive(false);
  StopLoader();
  overlay_.Reset();
  pointed_ = nullptr;
  pressed_ = false;
  // The music is dropped only when paused; otherwise the clock keeps its music across the open.
  if (paused_) clock_.DropMusic();

  // The slides of the last show are gone: so is the work of their shadows.
  if (shadowTasks_) shadowTasks_->Stop();
  // Each open gets a fresh shadow queue, given to the new loader's host.
  shadowTasks_ = MakeRef<TShadowTaskQueue>();
  auto host = MakeRef<show::TDaxSlideHost>(source->AccessorRef(), show_->Pictures());
  show::SetContentProducers(*host);
  host->SetShadowTasks(shadowTasks_);
  loader_ = std::make_unique<TDaxSlideLoader>(source, kCacheDepth, ticks_, host);
  // Snapshots from the loader arrive as events on this engine's list, taken by ProcessEvents.
  loader_->SetSnapshotTarget(&Events());
  loader_->SetPostSnapshots(setup_.steppedLoader);
  // Runs on the loader's thread, before the container is listed: nothing else holds it yet.
  loader_->SetOnCreated([this](TDrawContainer& container) {
    if (clock_.Running()) Log().Write("preload from callback.............");
    PrepareContainer(container);
  });

  clock_.EnsureMusic(*source);

  if (!reopen) {
    PostWindowMode();
    if (setup_.controller) setup_.controller->Init();
  }
  int width = 640, height = 480;
  if (setup_.controller) {
    const gfx::TIntRect client = setup_.controller->Device().Rect();
    width = client.Width();
    height = client.Height();
  }
  // A 0×0 client gives a 10×10 frame; without a controller the frame is 640×480.
  frameWidth_ = std::max(width, kMinFrameSide);
  frameHeight_ = std::max(height, kMinFrameSide);
  loader_->SetScreen(frameWidth_, frameHeight_, setup_.coverMode);

  if (setup_.makeOverlay) {
    // Dialog pages are built here, on this thread, by a producer of the overlay's own over the
    // same files and pictures: the loader's producer stays the loader's.
    auto dialogHost = MakeRef<show::TDaxSlideHost>(source->AccessorRef(), show_->Pictures());
    show::SetContentProducers(*dialogHost);
    dialogs_ = std::make_unique<TSlideProducer>(source, dialogHost);
    dialogs_->SetGeometry(frameWidth_, frameHeight_, setup_.coverMode);
    const TSlideRect r = loader_->SlideRect();
    TOverlayContext context{
        *source,
        frameWidth_,
        frameHeight_,
        [this](float volume) { SetMusicVolume(volume); },
        [this](double t) {
          // Times from the overlay are clamped to 0...INT32_MAX ms for a GoToTime action, which
          // goes through Execute like a slide's action.
          const auto ms = static_cast<int32_t>(
              std::clamp(WholeMs(t), int64_t{0}, int64_t{std::numeric_limits<int32_t>::max()}));
          Execute({show::TActionKind::GoToTime, ms, {}});
        },
        [this] { return paused_; },
        setup_.overlayClock ? setup_.overlayClock : &ticks_,
        {r.left, r.top, r.right, r.bottom},
        frameWidth_,
        frameHeight_,
        volume_.load(),
        source->ShowDuration(),
        show_->Pictures(),
        [this](std::string_view name) -> TRef<show::TDaxDialog> {
          // A dialog pauses the show unless the producer says otherwise; its name and pausing flag
          // are set before the overlay gets it.
          bool pauses = true;
          TRef<show::TDaxDialog> dialog =
              dialogs_ ? dialogs_->CreateDialog(name, &pauses) : nullptr;
          if (dialog) {
            dialog->SetName(std::string(name));
            dialog->SetPausing(pauses);
          }
          return dialog;
        }};
    overlay_.Set(setup_.makeOverlay(context));
  }

  // A show opened while it plays goes on at the music's time; else it starts where asked.
  if (paused_ || !clock_.Running()) {
    // The clock is frozen at the asked time, the slides are aimed there and a report is forced.
    // Launches and stops are searched from that time, and any wait for the user ends.
    clock_.Freeze(timeMs);
    currentTime_ = timeMs;
    SetTarget(timeMs);
    lastReported_ = kForceReport;
    stops_.NextLaunch(timeMs);
    stops_.NextStop(timeMs);
    waitingForUser_.store(false);
  }
  TLogLine("Loader Inited To Time : ").Add(std::to_string(ticks_.NowMs() - began));
}

void TDaxEngine::PostWindowMode() {
  // Full screen and the other modes that take the screen's size take the monitor's.
  const gfx::TIntRect screen =
      setup_.controller ? setup_.controller->MonitorRect() : gfx::TIntRect{0, 0, 640, 480};
  // The window mode comes from the show's options at the monitor's size, or 640×480 without a
  // controller, and goes to the UI as an event.
  const TWindowRequest request = WindowModeOf(source_->Options(), screen.Width(), screen.Height());
  auto event = std::make_unique<TWindowModeRequest>();
  event->width = request.width;
  event->height = request.height;
  event->mode = request.mode;
  PostUi(std::move(event));
}

void TDaxEngine::ProcessEvents() {
  Events().Process([this](int32_t event, std::unique_ptr<TEventData> data) {
    HandleEvent(event, std::move(data));
  });
}

// Each event code here must be known; an unknown one fails an assertion.
void TDaxEngine::HandleEvent(int32_t event, std::unique_ptr<TEventData> data) {
  switch (event) {
    case engine_event::kMouse:
      if (auto* mouse = EventAs<TMouseData>(event, data.get())) Mouse(*mouse, true);
      return;
    case engine_event::kPrint: {
      auto image = std::make_unique<TPrintImage>();
      // Whatever Print returns, the image event is posted to the UI, with assigned false when
      // nothing was captured.
      image->assigned = Print(image->image);
      if (image->assigned)
        TLogLine("********************* Image ")
            .Add(std::to_string(image->image.Width()) + "x" +
                 std::to_string(image->image.Height()));
      else
        Log().Write("********************* Image not Assigned");
      PostUi(std::move(image));
      return;
    }
    case engine_event::kCloseOverlay:
      overlay_.CloseModal();
      return;
    case engine_event::kHelp:
      overlay_.ShowDialog("help");
      return;
    case engine_event::kSlideList:
      if (auto* list = EventAs<TSlideData>(event, data.get())) SetSlideList(*list);
      return;
    case engine_event::kOpen:
      if (EventAs<TOpenParams>(event, data.get()))
        TakeOpenRequest(std::unique_ptr<TOpenParams>(static_cast<TOpenParams*>(data.release())));
      return;
    case engine_event::kMode:
      if (auto* mode = EventAs<TModeData>(event, data.get())) TakeMode(*mode);
      return;
    default:
      AssertFailed("TDaxEngine: unknown event " + std::to_string(event), __FILE__, __LINE__);
  }
}

// Merges into a request not yet applied: a show open replaces it, while a position request only
// changes its target and time. The pause state carried is the pending one, else the current one.
// So if pause is set while a request waits, a newer open still arrives paused.
void TDaxEngine::TakeOpenRequest(std::unique_ptr<TOpenParams> request) {
  const bool carried = pending_ ? pending_->paused : paused_;
  if (request->show) {
    Log().Write("TDaxEngine: OpenShow Async");
    pending_ = std::move(request);
  } else {
    Log().Write("TDaxEngine: SetPosition Async");
    if (pending_) {
      pending_->request = request->request;
      pending_->timeMs = request->timeMs;
    } else {
      pending_ = std::move(request);
    }
  }
  pending_->paused = carried;
  TLogLine("TDaxEngine: Current Pause Status: ").Bool(paused_);
  TLogLine("TDaxEngine: Async Pause Status: ").Bool(carried);
}

void TDaxEngine::TakeMode(const TModeData& mode) {
  // While a request waits or is being applied, the pause goes into it and takes effect with it;
  // otherwise it takes effect at once.
  if (pending_ || inProcess_) {
    (pending_ ? pending_ : inProcess_)->paused = mode.paused;
    TLogLine("TDaxEngine: SetPauseEvent Async: ").Bool(mode.paused);
  } else {
    TLogLine("TDaxEngine: Before Pause Status: ").Bool(paused_);
    paused_ = mode.paused;
    TLogLine("TDaxEngine: SetPauseEvent Direct: ").Bool(paused_);
  }
}

void TDaxEngine::ProcessAsyncOpen() {
  // inProcess_ holds the request while it is applied, because StopLoader inside OpenShow processes
  // events that can reach TakeOpenRequest or TakeMode.
  inProcess_ = std::move(pending_);
  Log().Write("TDaxEngine: Begin ProcessAsyncOpen");
  TOpenParams& request = *inProcess_;
  if (request.show) {
    Log().Write("TDaxEngine: Process AsyncEvent Open");
    OpenShow(request.show, request.timeMs);
  } else if (source_) {
    Log().Write("TDaxEngine: Process AsyncEvent SetPosition");
    SetActive(false);
    double t = request.timeMs;
    // A show that does not repeat has nothing after its end.
    if (source_->EndMode() != show::TEndMode::Repeat) t = std::min(t, source_->ShowDuration());
    clock_.Freeze(t);
    currentTime_ = t;
    SetTarget(t);
    lastReported_ = kForceReport;
    endReported_ = false;
    stops_.NextLaunch(t);
    stops_.NextStop(t);
    waitingForUser_.store(false);
  }
  currentRequest_ = request.request;
  TLogLine("TDaxEngine: Process AsyncEvent Curren Pause Status: ").Bool(paused_);
  // The request's pause state, possibly changed by TakeMode meanwhile, takes effect only after the
  // move.
  paused_ = request.paused;
  TLogLine("TDaxEngine: Process AsyncEvent New Pause Status: ").Bool(paused_);
  inProcess_.reset();
}

void TDaxEngine::SetSlideList(TSlideData& data) {
  std::string text = ">>>>>>>>>>>>> slide list synched : ";
  // Slots past data.count are emptied; at most kMaxDepth containers are kept, logged as start-end
  // pairs such as "0-5000  5000-9000".
  for (int k = 0; k < TSlideCache::kMaxDepth; ++k) {
    slides_[static_cast<size_t>(k)] =
        k < data.count ? data.containers[static_cast<size_t>(k)] : TRef<TDrawContainer>();
  }
  for (int k = 0; k < data.count && k < TSlideCache::kMaxDepth; ++k) {
    const TDrawContainer& c = *slides_[static_cast<size_t>(k)];
    if (k > 0) text += "  ";
    text += MsText(c.times.start) + "-" + MsText(c.times.end);
  }
  listChanged_ = true;
  Log().Write(text);
}

std::vector<gfx::TDrawContainer*> TDaxEngine::ListedContainers() const {
  std::vector<gfx::TDrawContainer*> list;
  for (const auto& slide : slides_)
    if (slide) list.push_back(slide.Get());
  return list;
}

// Without a loader there is nothing to prepare against, so the container is only marked prepared.
void TDaxEngine::PrepareContainer(TDrawContainer& container) {
  if (!loader_) {
    container.prepared.store(true);
    return;
  }
  PrepareSlide(container, Drawer(), loader_->SlideRect(), loader_->Timing().Time());
}

// Every listed slide is marked unprepared, so the next start or draw prepares it again.
void TDaxEngine::ReleaseListed() {
  for (auto& slide : slides_)
    if (slide) slide->prepared.store(false);
}

// Starting prepares any slide not yet prepared and runs the clock from currentTime_ towards the
// next stop. Stopping hands the clock the last shown time and the source.
void TDaxEngine::SetActive(bool active) {
  if (active == clock_.Running()) return;
  if (!active) {
    // The time shown last (the loader's time, but for the last millisecond at the end).
    clock_.Stop(currentTime_, source_.Get());
    return;
  }
  for (auto& slide : slides_) {
    if (!slide) continue;
    TLogLine("PreloadEx Time: ").Add(MsText(clock_.FrozenTime() - slide->times.start));
    // The loader prepared what it made; only what missed it (a device that came back) is
    // done here.
    if (!slide->prepared.load()) PrepareContainer(*slide);
  }
  clock_.Start(currentTime_, stops_.StopTime());
}

bool TDaxEngine::Covers(double time) const {
  // While the clock runs the loader is trusted to keep up.
  return clock_.Running() || SlidesCover(time);
}

// Coverage needs a full list, as many slides as the loader's depth. The time must then lie between
// the first slide's start and the last one's end.
bool TDaxEngine::SlidesCover(double time) const {
  int count = 0;
  const TDrawContainer* first = nullptr;
  const TDrawContainer* last = nullptr;
  for (const auto& slide : slides_) {
    if (!slide) continue;
    ++count;
    if (!first) first = slide.Get();
    last = slide.Get();
  }
  if (!loader_ || count < loader_->Depth() || !first) return false;
  // A show of no length never moves past its slides.
  if (!(source_->ShowDuration() > 0)) return true;
  return time >= first->times.start && time <= last->times.end;
}

// A stopped show draws when one listed slide holds the time up to its end with the next. With two
// slides, the time must also be within the second's transition in. Otherwise full coverage
// decides.
bool TDaxEngine::ReadyToDraw(double time) const {
  if (clock_.Running()) return true;
  int count = 0;
  const TDrawContainer* slides[TSlideCache::kMaxDepth] = {};
  for (const auto& slide : slides_)
    if (slide) slides[count++] = slide.Get();
  auto inside = [time](const TDrawContainer& c) {
    return time >= c.times.start && time <= c.times.endWithNext;
  };
  if (count == 1) return inside(*slides[0]);
  if (count == 2)
    return inside(*slides[0]) && time >= slides[1]->times.start &&
           time <= slides[1]->times.start + slides[1]->times.transitionIn;
  return Covers(time);
}

// Each slide visible at the time must be prepared and, with a drawer, have its shadows ready.
bool TDaxEngine::ReadyAt(double time) {
  if (!source_ || !SlidesCover(time)) return false;
  for (const auto& slide : slides_) {
    if (!slide) continue;
    const bool visible = time >= slide->times.start && time <= slide->times.endWithNext;
    if (!visible) continue;
    if (!slide->prepared.load()) return false;
    // Nothing is drawn without a drawer: no shadow to wait for.
    if (Drawer() && loader_ && !ShadowsReady(*slide, loader_->SlideRect(), time)) return false;
  }
  return true;
}

bool TDaxEngine::AtEnd() const {
  // The music stops at its limit, the duration itself: reaching it is the end.
  return source_ && source_->EndMode() != show::TEndMode::Repeat &&
         currentTime_ >= source_->ShowDuration();
}

bool TDaxEngine::CheckEnd() {
  if (!AtEnd()) return false;
  const double duration = source_->ShowDuration();
  // For a 60 000 ms show the time is pinned at 60 000 and the slides aim at 59 999. The end is
  // reported once until OpenInt or a position request clears endReported_.
  currentTime_ = duration;
  // At the duration itself the next pass's first slide would come in: the slides show the
  // last millisecond of this pass instead.
  SetTarget(duration >= 1 ? duration - 1 : duration);
  if (!endReported_) {
    endReported_ = true;
    auto report = std::make_unique<TPositionReport>();
    report->request = currentRequest_;
    report->timeMs = WholeMs(duration);
    report->durationMs = WholeMs(duration);
    report->end = true;
    PostUi(std::move(report));
  }
  return true;
}

void TDaxEngine::SetTarget(double t) {
  shownTime_ = t;
  if (loader_) loader_->Timing().SetTime(t);
}

// A stop loops back to the time LoopBack gives, or else waits for the user at the stop point with
// the next stop searched from there. The clock, slides and music all move to the new time.
void TDaxEngine::ApplyStop(double t) {
  Log().Write("TDaxEngine.MainLoop: SetActive(False) - Stop by Barrier");
  SetActive(false);
  if (std::optional<double> back = stops_.Info().LoopBack(t)) {
    currentTime_ = *back;
  } else {
    waitingForUser_.store(true);
    currentTime_ = stops_.StopTime();
    stops_.NextStop(stops_.StopTime());
  }
  clock_.Freeze(currentTime_);
  SetTarget(currentTime_);
  clock_.MoveMusic(currentTime_, stops_.StopTime());
}

// Returns the milliseconds to sleep before the next step.
int64_t TDaxEngine::MainLoop() {
  // A clear request from another thread is taken once, atomically.
  if (clearWait_.exchange(false)) waitingForUser_.store(false);
  clock_.ApplyVolume();
  // A closed event list ends the step at once with 1.
  if (Events().Closed()) return 1;
  ProcessEvents();
  if (pending_) ProcessAsyncOpen();
  // The renderer is made by this thread's first frame: until then slides cannot be uploaded.
  gfx::T3DDrawer* drawer = Drawer();
  if (drawer && !drawer->IsReady()) DrawEmpty();
  if (loader_) {
    // A stepped loader does a piece of work on this thread each step, and its events are taken
    // right away; otherwise its thread is started when not running.
    if (setup_.steppedLoader) {
      loader_->LoadStep();
      ProcessEvents();
    } else if (!loader_->Running()) {
      loader_->Start();
    }
  }

  int state =
      setup_.controller ? setup_.controller->GetState() : (drawstate::kReady | drawstate::kActive);
  if (!framePresented_) ++stepsWithoutFrame_;

  // The show runs only with a source, when not paused, not waiting for the user and not held by
  // the overlay. The slides must also cover the time and the music be ready up to the next stop.
  bool shouldRun = source_ && !paused_ && !waitingForUser_.load() && !overlay_.HoldsPlayback() &&
                   Covers(currentTime_) && clock_.MusicReady(currentTime_, stops_.StopTime());
  if (source_ && source_->PauseWhenInactive() && !(state & drawstate::kActive)) shouldRun = false;
  // At the end of a show that does not repeat the clock stays stopped (starting it again
  // would only stop it at once, step after step).
  if (clock_.Running() ? CheckEnd() : AtEnd()) shouldRun = false;
  if (!shouldRun) {
    if (clock_.Running()) {
      Log().Write("TDaxEngine.MainLoop: SetActive(False) - Stop by not NewActive");
      state |= drawstate::kRefresh;
    }
    SetActive(false);
  }

  // A lost device that is ready again: the clock stops and the slides are marked unprepared. The
  // show reopens at the current time if the client size changed. All slides but the first are
  // prepared here; Draw prepares the first.
  if ((state & drawstate::kLost) && (state & drawstate::kReady) && source_) {
    firstFrameSent_ = false;
    shouldRun = false;
    if (clock_.Running()) Log().Write("TDaxEngine.MainLoop: SetActive(False) - Stop by Reinited");
    SetActive(false);
    ReleaseListed();
    const gfx::TIntRect client = setup_.controller->Device().Rect();
    const int w = std::max(client.Width(), kMinFrameSide);
    const int h = std::max(client.Height(), kMinFrameSide);
    if (w != frameWidth_ || h != frameHeight_) {
      TLogLine("OpenInt on diff size: ").Add(std::to_string(w) + " " + std::to_string(h));
      OpenInt(source_, true, CurrentTime());
    }
    int count = 0;
    for (auto& slide : slides_) {
      if (!slide) continue;
      if (count++ > 0) PrepareContainer(*slide);
    }
    TLogLine("DrawDevice Reinited (Slides:").Add(std::to_string(count) + ")");
  }

  // A lost device has cleared shouldRun above, so the show starts again only on a later step.
  if (shouldRun && !clock_.Running()) {
    Log().Write("TDaxEngine.MainLoop: SetActive(True) - Start by NewActive");
    SetActive(true);
  }

  if (!Terminated()) {
    // The clock's time drives the overlay, the slides and currentTime_. Stops are checked before
    // the end, and launches only while the clock runs.
    const double t = CurrentTime();
    overlay_.SetTime(TFrameTime(t));
    SetTarget(t);
    currentTime_ = t;
    if (clock_.Running() && stops_.StopReached(t)) ApplyStop(t);
    CheckEnd();
    if (clock_.Running()) {
      if (std::optional<std::string> name = stops_.TakeLaunch(currentTime_); name && !name->empty())
        Execute({show::TActionKind::RunApplication, 0, *name});
    }
    bool any = false;
    for (const auto& slide : slides_) any = any || slide;
    if (any) {
      // Refresh or lost state forces a draw even when nothing changed; with a refresh and slides
      // not ready, an empty frame is drawn instead.
      const bool force = (state & (drawstate::kRefresh | drawstate::kLost)) != 0;
      if (ReadyToDraw(currentTime_))
        Draw(force);
      else if (state & drawstate::kRefresh)
        DrawEmpty();
    }
    ReportPosition();
  }

  const int64_t now = ticks_.NowMs();
  // Steps 10 ms apart return 3; steps 30 ms apart return 1.
  const int64_t sleep = now - lastTick_ < kFastStepMs ? 3 : 1;
  lastTick_ = now;
  return sleep;
}

void TDaxEngine::Step() {
  const int64_t sleep = MainLoop();
  ticks_.SleepMs(sleep);
}

void TDaxEngine::ReportPosition() {
  const auto now = static_cast<int64_t>(std::floor(currentTime_));
  // After a report at 1 000 ms, 1 015 sends nothing and 1 021 sends; kForceReport sends whatever
  // the time.
  if (lastReported_ != kForceReport && std::llabs(now - lastReported_) <= kReportStepMs) return;
  lastReported_ = now;
  auto report = std::make_unique<TPositionReport>();
  report->request = currentRequest_;
  report->timeMs = WholeMs(currentTime_);
  report->durationMs = WholeMs(source_ ? source_->ShowDuration() : 0);
  PostUi(std::move(report));
}

// Draws only once the root accepts the list, and then only when the list, the time or the overlay
// changed, unless forced.
void TDaxEngine::Draw(bool force, bool overlay) {
  gfx::T3DDrawer* drawer = Drawer();
  if (!drawer || !loader_) return;
  try {
    const std::vector<gfx::TDrawContainer*> list = ListedContainers();
    gfx::TDrawItem* over = overlay ? overlay_.Item() : nullptr;
    // The overlay fades and reacts while the show stands still.
    const bool changed =
        listChanged_ || currentTime_ != lastDrawnTime_ || (over && over->Changed());
    const TFrameTime frame(shownTime_, clock_.MusicFrame(), framesDrawn_);
    if (!root_.Prepare(list, over, frame) || (!changed && !force)) return;
    // Nothing unprepared is drawn: what missed its preparation (no device yet when it was
    // made, or a device that came back) is prepared here first.
    for (auto& slide : slides_)
      if (slide && !slide->prepared.load()) PrepareContainer(*slide);
    // The last pointer position is tested again, without acting, so hover follows what now lies
    // under a still pointer.
    if (lastMouse_) Mouse(*lastMouse_, false);
    const TSlideRect r = loader_->SlideRect();
    drawer->SetSlideRect({r.left, r.top, r.right, r.bottom});
    const show::THiderColor hider = source_->HiderColor();
    // The hider colour is packed as 0xRRGGBB: red 255, green 128, blue 0 gives 0xFF8000.
    root_.SetHiderColor(static_cast<uint32_t>(hider.red) << 16 |
                        static_cast<uint32_t>(hider.green) << 8 | hider.blue);
    root_.SetSharpenAmount(source_->UnsharpAmount());
    drawer->DrawItem(root_);
    listChanged_ = false;
    lastDrawnTime_ = currentTime_;
    framePresented_ = true;
    ++framesDrawn_;
    if (!firstFrameSent_) {
      firstFrameSent_ = true;
      PostUi(ui_event::kFirstFrame);
    }
  } catch (const std::exception& e) {
    // Failures are logged and the loop goes on; the frame then counts as not drawn.
    TLogLine("TDaxEngine.Draw: ").Add(e.what());
  } catch (...) {
  }
}

void TDaxEngine::DrawEmpty() {
  gfx::T3DDrawer* drawer = Drawer();
  if (!drawer) return;
  gfx::TRootItem empty;
  empty.Prepare({}, nullptr, TFrameTime(shownTime_));
  drawer->DrawItem(empty);
}

// Forces a capturing draw and reads it back. Success needs the frame count to have risen, so a
// draw that was skipped or threw gives false. The capture flag is restored to what it was.
bool TDaxEngine::Grab(TBitmap& out, bool printing) {
  gfx::T3DDrawer* drawer = Drawer();
  if (!drawer || !loader_) return false;
  const bool was = drawer->Capturing();
  drawer->SetCapturing(true);
  listChanged_ = true;
  const int64_t before = framesDrawn_;
  overlay_.SetPrinting(printing);
  Draw(true);
  overlay_.SetPrinting(false);
  const bool ok = framesDrawn_ > before && drawer->ReadFrame(out);
  drawer->SetCapturing(was);
  // The next frame brings the bar back.
  if (printing && overlay_.Item()) listChanged_ = true;
  return ok;
}

void TDaxEngine::Mouse(const TMouseData& mouse, bool click) {
  const TOverlayPointer pointer{mouse.x, mouse.y, mouse.type, mouse.button, mouse.shift, click};
  if (click) {
    // A click is remembered as a bare position, with no button, type or action, for Draw to test
    // again.
    lastMouse_ = mouse;
    lastMouse_->button = 0;
    lastMouse_->type = 0;
    lastMouse_->action = {};
  }
  THover hover;
  std::optional<show::TDaxActionInfo> found;
  show::TDaxObject* pointed = nullptr;
  bool overOverlay = false;
  // A press holds until its release; moves in between keep it.
  if (click && mouse.type == 1) pressed_ = true;
  if (click && mouse.type == 2) pressed_ = false;
  // The overlay is tested first. Slides are tested only when it reports no hit, from the last slot
  // to the first, and the first visible slide hit wins.
  if (std::optional<TOverlayHit> hit = overlay_.HitTest(pointer)) {
    // The overlay lies over the slides: what it covers is not hit.
    overOverlay = hit->action.kind != show::TActionKind::None;
    hover.className = hit->element;
    hover.reacting = hit->action.kind != show::TActionKind::None;
    if (hover.reacting) found = hit->action;
  } else if (loader_) {
    const TSlideRect r = loader_->SlideRect();
    for (int k = TSlideCache::kMaxDepth - 1; k >= 0; --k) {
      const TDrawContainer* c = slides_[static_cast<size_t>(k)].Get();
      if (!c || !c->slide || r.Empty()) continue;
      if (currentTime_ < c->times.start || currentTime_ > c->times.endWithNext) continue;
      // Screen pixels map to design units: a 1 280-wide slide rectangle for a 1 024-wide design
      // gives sx = 0.8.
      const double sx = source_->DesignWidth() / static_cast<double>(r.right - r.left);
      const double sy = source_->DesignHeight() / static_cast<double>(r.bottom - r.top);
      std::optional<show::TSlideHit> hit =
          show::HitTest(*c->slide, (mouse.x - r.left) * sx, (mouse.y - r.top) * sy);
      if (!hit) continue;
      pointed = hit->object;
      hover.className = hit->className;
      hover.reacting = hit->action.kind != show::TActionKind::None;
      if (hover.reacting) found = hit->action;
      break;
    }
  }
  {
    // hover_ is read by Hover(), which takes the same lock.
    std::lock_guard guard(hoverLock_);
    hover_ = hover;
  }
  MarkPointed(pointed);
  if (!click) return;
  // Only a button release acts on an object, as a click does.
  const bool release = mouse.type == 2;
  // Otherwise the pointer event's own action runs, unless the pointer is over a reacting overlay
  // element.
  if (found && release)
    Execute(*found);
  else if (mouse.action.kind != show::TActionKind::None && !overOverlay)
    Execute(mouse.action);
}

void TDaxEngine::MarkPointed(show::TDaxObject* object) {
  const uint8_t state =
      !object ? show::TDaxObject::kPointerNone
              : (pressed_ ? show::TDaxObject::kPointerPressed : show::TDaxObject::kPointerHover);
  // Nothing changes when the same object keeps its state. Otherwise the old object goes back to
  // none and the new one gets hover or pressed, both marked changed.
  if (object == pointed_.Get() && (!object || object->PointerState() == state)) return;
  if (pointed_) {
    pointed_->SetPointerState(show::TDaxObject::kPointerNone);
    pointed_->SetChanged(true);
  }
  pointed_ = TRef<show::TDaxObject>::Share(object);
  if (pointed_) {
    pointed_->SetPointerState(state);
    pointed_->SetChanged(true);
  }
  // Drawn again even while the show stands still.
  listChanged_ = true;
}

TDaxEngine::THover TDaxEngine::Hover() const {
  std::lock_guard guard(hoverLock_);
  return hover_;
}

// None and PanelConsumed do nothing, and slide moves and show opens close the overlay's panels
// first. Apart from the two overlay cases below, every action goes to the UI as a request.
void TDaxEngine::Execute(const show::TDaxActionInfo& action) {
  switch (action.kind) {
    case show::TActionKind::None:
    case show::TActionKind::PanelConsumed:
      return;
    case show::TActionKind::Help:
      overlay_.ShowDialog("help");
      return;
    case show::TActionKind::PrevSlide:
    case show::TActionKind::NextSlide:
    case show::TActionKind::GoToSlide:
    case show::TActionKind::OpenShow:
      overlay_.ClosePanels();
      break;
    default:
      break;
  }
  if (action.kind == show::TActionKind::ShowDialog && overlay_.Present()) {
    overlay_.ShowDialog(action.text);
    return;
  }
  // While a modal element is shown, exit-with-code-1 only closes it.
  if (action.kind == show::TActionKind::ExitWithCode1 && overlay_.ModalShown()) {
    overlay_.CloseModal();
    return;
  }
  auto request = std::make_unique<TActionRequest>();
  request->action = action;
  PostUi(std::move(request));
}

}  // namespace dax::playback
