#include "playback/DaxEngine.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "foundation/Assert.h"
#include "foundation/Log.h"
#include "gfx/compose/PreloadDrawer.h"
#include "show/DaxSlide.h"
#include "show/SlideHost.h"

namespace dax::playback {

namespace {
constexpr int kCacheDepth = 3;
constexpr int kMinFrameSide = 10;
constexpr int64_t kFastStepMs = 17;
constexpr double kReportStepMs = 20;
// Music positions and limits within this are the same.
constexpr double kMusicToleranceMs = 1;

int32_t Ms(double t) {
  if (!(t == t)) return 0;
  return static_cast<int32_t>(std::clamp(t, -2147483648.0, 2147483647.0));
}

std::string MsText(double t) {
  return std::to_string(static_cast<int64_t>(std::clamp(t, -9e18, 9e18)));
}
}  // namespace

std::optional<double> TRepStopInfo::LoopBack(double t) const {
  if (!(loopLength > 0) || !std::isfinite(loopLength) || !std::isfinite(t)) return std::nullopt;
  // Whole loops at once: a tiny loop length would take forever one at a time.
  double back = t - std::floor((t - stopTime) / loopLength + 1) * loopLength;
  // Rounding (times far past the stop) may land outside the last loop: start it over.
  if (!(back < stopTime && back >= stopTime - loopLength)) back = stopTime - loopLength;
  // A loop too short to move the time at all is a pause.
  if (!(back < stopTime)) return std::nullopt;
  return back;
}

void TCustomDaxEngine::PostUi(int32_t event, std::vector<int32_t> values,
                              std::unique_ptr<TEventData> object) {
  if (!ui_) return;
  auto data = std::make_unique<TDaxEventData>();
  data->event = event;
  data->values = std::move(values);
  data->object = std::move(object);
  ui_->Post(event, std::move(data));
}

TDaxEngine::TDaxEngine(TEngineSetup setup)
    : TCustomDaxEngine(setup.ui),
      setup_(std::move(setup)),
      clock_(setup_.clock ? *setup_.clock : ProgramClock()),
      paused_(setup_.paused) {
  if (!setup_.makeMusic) {
    setup_.makeMusic = [this](show::TDaxSource&) { return std::make_unique<TClockMusic>(clock_); };
  }
  lastTick_ = clock_.NowMs();
}

TDaxEngine::~TDaxEngine() {
  Stop();
  StopLoader();
  if (music_) music_->Stop();
}

bool TDaxEngine::OpenShow(TRef<container::TFileAccessor> accessor,
                          TRef<const ini::TIniFile> document, TRef<image::TShowPictures> pictures,
                          double timeMs, std::string* error) {
  std::string reason;
  TRef<show::TDaxSource> source = show::TDaxSource::TryCreate(
      std::move(accessor), std::move(document), setup_.programPath, reason);
  if (!source) {
    TLogLine("TDaxEngine: the show cannot be played: ").Add(reason);
    if (error) *error = reason;
    return false;
  }
  source->SetRepeatableEffects(true);
  // The old source stays while a music player made for it may still play.
  previousSource_ = source_;
  source_ = source;
  pictures_ = std::move(pictures);
  slideCount_ = source_->SlideCount();
  OpenInt(source_, false, timeMs);
  if (!paused_) recreateMusic_ = true;
  return true;
}

void TDaxEngine::StopLoader() {
  if (!loader_) return;
  loader_->RequestTerminate();
  // The loader may wait in a send to us: keep taking our events until it has ended.
  while (loader_->Running()) {
    ProcessEvents();
    clock_.SleepMs(3);
  }
  // Our list goes first, so the loader frees containers nobody draws any more.
  for (auto& slide : slides_) slide.Reset();
  listChanged_ = true;
  loader_.reset();
}

void TDaxEngine::OpenInt(TRef<show::TDaxSource> source, bool reopen, double timeMs) {
  const int64_t began = clock_.NowMs();
  endReported_ = false;
  TLogLine(reopen ? "Reopen from new position>>>>>>>> " : "Open from new position>>>>>>>> ")
      .Add(MsText(timeMs));
  if (paused_) SetActive(false);
  StopLoader();
  if (paused_ && music_) {
    music_->Stop();
    music_.reset();
  }

  auto host = MakeRef<show::TDaxSlideHost>(source->AccessorRef(), pictures_);
  loader_ = std::make_unique<TDaxSlideLoader>(source, kCacheDepth, clock_, host);
  loader_->SetSnapshotTarget(&Events(), engine_event::kSlideList);
  loader_->SetPostSnapshots(setup_.steppedLoader);
  loader_->SetOnCreated([this](TDrawContainer& container) {
    if (playing_) Log().Write("preload from callback.............");
    PrepareContainer(container);
  });

  if (!music_) {
    music_ = setup_.makeMusic(*source);
    music_->Start();
    music_->Pause();
    music_->SetVolume(volume_);
  }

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
  frameWidth_ = std::max(width, kMinFrameSide);
  frameHeight_ = std::max(height, kMinFrameSide);
  loader_->SetScreen(frameWidth_, frameHeight_, setup_.coverMode);

  // A show opened while it plays goes on at the music's time; else it starts where asked.
  if (paused_ || !playing_) {
    timeBase_ = timeMs;
    currentTime_ = timeMs;
    SetTarget(timeMs);
    lastReported_ = kForceReport;
    NextLaunch(timeMs);
    NextStop(timeMs);
    waitingForUser_.store(false);
  }
  TLogLine("Loader Inited To Time : ").Add(std::to_string(clock_.NowMs() - began));
}

void TDaxEngine::PostWindowMode() {
  const ini::TIniFile& doc = source_->Document();
  const int full = doc.ReadInteger("main", "opt_scr_full", 1);
  int mode = full == 1 ? 0 : (doc.ReadBool("main", "opt_withoutborder", true) ? 2 : 1);
  int width = loader_->WindowWidth(), height = loader_->WindowHeight();
  if (full != 0 && full != 3) {
    // Full screen and the other modes take the screen's size.
    const gfx::TIntRect screen =
        setup_.controller ? setup_.controller->MonitorRect() : gfx::TIntRect{0, 0, 640, 480};
    width = screen.Width();
    height = screen.Height();
  }
  // A size of zero or less would divide in the window sizing.
  if (width <= 0 || height <= 0) {
    width = 640;
    height = 480;
  }
  PostUi(ui_event::kWindowMode, {width, height, mode});
}

void TDaxEngine::ProcessEvents() {
  Events().Process([this](int32_t event, std::unique_ptr<TEventData> data) {
    HandleEvent(event, std::move(data));
  });
}

void TDaxEngine::HandleEvent(int32_t event, std::unique_ptr<TEventData> data) {
  switch (event) {
    case engine_event::kMouse:
      if (auto* mouse = dynamic_cast<TMouseData*>(data.get())) Mouse(*mouse, true);
      return;
    case engine_event::kPrint: {
      auto image = std::make_unique<TBitmapData>();
      image->assigned = Print(image->image);
      if (image->assigned)
        TLogLine("********************* Image ")
            .Add(std::to_string(image->image.Width()) + "x" +
                 std::to_string(image->image.Height()));
      else
        Log().Write("********************* Image not Assigned");
      PostUi(ui_event::kPrintImage, {}, std::move(image));
      return;
    }
    case engine_event::kCloseOverlay:
    case engine_event::kHelp:
      // No overlay dialogs yet: nothing is open, nothing to show.
      return;
    case engine_event::kSlideList:
      if (auto* list = dynamic_cast<TSlideData*>(data.get())) SetSlideList(*list);
      return;
    case engine_event::kOpen: {
      auto* request = dynamic_cast<TOpenParams*>(data.get());
      if (!request) return;
      const bool carried = pending_ ? pending_->paused : paused_;
      if (request->document) {
        Log().Write("TDaxEngine: OpenShow Async");
        pending_.reset(static_cast<TOpenParams*>(data.release()));
      } else {
        Log().Write("TDaxEngine: SetPosition Async");
        if (pending_) {
          pending_->request = request->request;
          pending_->timeMs = request->timeMs;
        } else {
          pending_.reset(static_cast<TOpenParams*>(data.release()));
        }
      }
      pending_->paused = carried;
      TLogLine("TDaxEngine: Current Pause Status: ").Bool(paused_);
      TLogLine("TDaxEngine: Async Pause Status: ").Bool(carried);
      return;
    }
    case engine_event::kMode: {
      auto* mode = dynamic_cast<TModeData*>(data.get());
      if (!mode) return;
      if (pending_ || inProcess_) {
        (pending_ ? pending_ : inProcess_)->paused = mode->paused;
        TLogLine("TDaxEngine: SetPauseEvent Async: ").Bool(mode->paused);
      } else {
        TLogLine("TDaxEngine: Before Pause Status: ").Bool(paused_);
        paused_ = mode->paused;
        TLogLine("TDaxEngine: SetPauseEvent Direct: ").Bool(paused_);
      }
      return;
    }
    default:
      AssertFailed("TDaxEngine: unknown event " + std::to_string(event), __FILE__, __LINE__);
  }
}

void TDaxEngine::ProcessAsyncOpen() {
  inProcess_ = std::move(pending_);
  Log().Write("TDaxEngine: Begin ProcessAsyncOpen");
  TOpenParams& request = *inProcess_;
  if (request.document) {
    Log().Write("TDaxEngine: Process AsyncEvent Open");
    OpenShow(request.accessor, request.document, request.pictures, request.timeMs);
  } else if (source_) {
    Log().Write("TDaxEngine: Process AsyncEvent SetPosition");
    SetActive(false);
    double t = request.timeMs;
    // A show that does not repeat has nothing after its end.
    if (source_->EndMode() != show::TEndMode::Repeat) t = std::min(t, source_->ShowDuration());
    timeBase_ = t;
    currentTime_ = t;
    SetTarget(t);
    lastReported_ = kForceReport;
    endReported_ = false;
    NextLaunch(t);
    NextStop(t);
    waitingForUser_.store(false);
  }
  currentRequest_ = request.request;
  TLogLine("TDaxEngine: Process AsyncEvent Curren Pause Status: ").Bool(paused_);
  paused_ = request.paused;
  TLogLine("TDaxEngine: Process AsyncEvent New Pause Status: ").Bool(paused_);
  inProcess_.reset();
}

void TDaxEngine::SetSlideList(TSlideData& data) {
  std::string text = ">>>>>>>>>>>>> slide list synched : ";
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

void TDaxEngine::PrepareContainer(TDrawContainer& container) {
  gfx::T3DDrawer* drawer = setup_.controller ? setup_.controller->Drawer() : nullptr;
  if (!drawer || !container.slide || !loader_) {
    // Nothing to upload: a slide that failed to load draws nothing.
    container.prepared.store(true);
    return;
  }
  const TSlideRect r = loader_->SlideRect();
  gfx::TPreloadDrawer preload(*drawer, {r.left, r.top, r.right, r.bottom});
  // The pictures at the levels the slide's first frame shows them.
  const double target = loader_->Timing().Time();
  container.SetSlideTime(
      TFrameTime{std::clamp(target, container.times.start,
                            std::max(container.times.start, container.times.endWithNext))});
  container.slide->Draw(preload);
  // Uploads fail without a device (not made yet, or lost): the drawing thread prepares the
  // container before it draws it.
  container.prepared.store(preload.Failed() == 0);
}

void TDaxEngine::ReleaseListed() {
  for (auto& slide : slides_)
    if (slide) slide->prepared.store(false);
}

void TDaxEngine::SetActive(bool active) {
  if (active == playing_) return;
  if (!active) {
    interpolator_.SetReset(true);
    playing_ = false;
    if (music_) music_->Pause();
    // The time shown last (the loader's time, but for the last millisecond at the end).
    timeBase_ = currentTime_;
    if (recreateMusic_ && source_) {
      recreateMusic_ = false;
      if (music_) music_->Stop();
      music_ = setup_.makeMusic(*source_);
      music_->Start();
      music_->Pause();
      music_->SetVolume(volume_);
    }
    return;
  }
  for (auto& slide : slides_) {
    if (!slide) continue;
    TLogLine("PreloadEx Time: ").Add(MsText(timeBase_ - slide->times.start));
    // The loader prepared what it made; only what missed it (a device that came back) is
    // done here.
    if (!slide->prepared.load()) PrepareContainer(*slide);
  }
  if (music_ && std::fabs(music_->Limit() - stops_.stopTime) > kMusicToleranceMs)
    music_->SetLimit(stops_.stopTime);
  if (music_) music_->Play();
  playing_ = true;
  // While playing the base is the offset from the music's clock to show time, so that show
  // time goes on from where it stood.
  timeBase_ = (music_ ? music_->Position() : 0) - currentTime_;
  interpolator_.SetReset(false);
}

double TDaxEngine::CurrentTime() {
  if (!playing_ || !music_) return timeBase_;
  const double raw = music_->Position() - timeBase_;
  return setup_.smoothing ? interpolator_.Next(raw) : raw;
}

bool TDaxEngine::Covers(double time) const {
  if (playing_) return true;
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

bool TDaxEngine::ReadyToDraw(double time) const {
  if (playing_) return true;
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

bool TDaxEngine::ReadyAt(double time) const {
  if (!source_ || !Covers(time)) return false;
  for (const auto& slide : slides_) {
    if (!slide) continue;
    const bool visible = time >= slide->times.start && time <= slide->times.endWithNext;
    if (visible && !slide->prepared.load()) return false;
  }
  return true;
}

bool TDaxEngine::IsMusicReady() {
  if (!music_) return false;
  if (!playing_ && (std::fabs(music_->Position() - currentTime_) > kMusicToleranceMs ||
                    std::fabs(music_->Limit() - stops_.stopTime) > kMusicToleranceMs)) {
    music_->SetPosition(currentTime_, stops_.stopTime);
  }
  const bool ready = music_->Ready();
  if (playing_ && !ready) Log().Write("TDaxEngine.IsMusicReady: False");
  return ready;
}

bool TDaxEngine::AtEnd() const {
  // The music stops at its limit, the duration itself: reaching it is the end.
  return source_ && source_->EndMode() != show::TEndMode::Repeat &&
         currentTime_ >= source_->ShowDuration();
}

bool TDaxEngine::CheckEnd() {
  if (!AtEnd()) return false;
  const double duration = source_->ShowDuration();
  currentTime_ = duration;
  // At the duration itself the next pass's first slide would come in: the slides show the
  // last millisecond of this pass instead.
  SetTarget(duration >= 1 ? duration - 1 : duration);
  if (!endReported_) {
    endReported_ = true;
    PostUi(ui_event::kPosition,
           {static_cast<int32_t>(currentRequest_), Ms(duration), Ms(duration), 1});
  }
  return true;
}

void TDaxEngine::SetTarget(double t) {
  shownTime_ = t;
  if (loader_) loader_->Timing().SetTime(t);
}

void TDaxEngine::NextStop(double x) {
  const bool repeat = !source_ || source_->EndMode() == show::TEndMode::Repeat;
  stops_.stopActive = false;
  stops_.loopLength = 0;
  stops_.stopTime = repeat ? TRepStopInfo::kNever : source_->ShowDuration();
  if (!source_ || !setup_.perSlideActions || slideCount_ <= 0) {
    stops_.stopSlide = std::max(slideCount_ - 1, 0);
    return;
  }
  int64_t from = std::max<int64_t>(source_->SlideAtTime(x), 0);
  // One pass over the show: under "repeat" the scan would otherwise run through every loop.
  const int64_t last = repeat ? from + slideCount_ - 1 : slideCount_ - 1;
  stops_.stopSlide = last;
  for (int64_t i = from; i <= last; ++i) {
    show::TSlideTiming timing;
    source_->SlideTiming(i, timing);
    double loop = 0;
    if (timing.end <= x || !source_->SlideEndAction(i, loop)) continue;
    stops_.stopActive = true;
    stops_.stopSlide = i;
    stops_.stopTime = timing.end;
    stops_.loopLength = source_->SlideEndActionKind(i) == show::TSlideEndAction::Loop ? loop : 0;
    return;
  }
}

void TDaxEngine::NextLaunch(double x) {
  stops_.launchSlide = TRepStopInfo::kNoSlide;
  stops_.launchTime = TRepStopInfo::kNever;
  stops_.launchFileName.clear();
  if (!source_ || !setup_.perSlideActions || slideCount_ <= 0) return;
  const int64_t from = std::max<int64_t>(source_->SlideAtTime(x), 0);
  for (int64_t i = from; i < from + slideCount_; ++i) {
    show::TSlideTiming timing;
    source_->SlideTiming(i, timing);
    std::string name;
    if (!source_->SlideRunApp(i, name) || !(timing.start + 1 > x)) continue;
    stops_.launchSlide = i;
    stops_.launchTime = timing.start + 1;
    stops_.launchFileName = name;
    return;
  }
}

int64_t TDaxEngine::MainLoop() {
  if (clearWait_.exchange(false)) waitingForUser_.store(false);
  if (music_ && music_->Volume() != volume_) music_->SetVolume(volume_);
  if (Events().Closed()) return 1;
  ProcessEvents();
  if (pending_) ProcessAsyncOpen();
  // The renderer is made by this thread's first frame: until then slides cannot be uploaded.
  gfx::T3DDrawer* drawer = setup_.controller ? setup_.controller->Drawer() : nullptr;
  if (drawer && !drawer->IsReady()) DrawEmpty();
  if (loader_) {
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

  bool shouldRun =
      source_ && !paused_ && !waitingForUser_.load() && Covers(currentTime_) && IsMusicReady();
  if (source_ && source_->PauseWhenInactive() && !(state & drawstate::kActive)) shouldRun = false;
  // At the end of a show that does not repeat the clock stays stopped (starting it again
  // would only stop it at once, step after step).
  if (playing_ ? CheckEnd() : AtEnd()) shouldRun = false;
  if (!shouldRun) {
    if (playing_) {
      Log().Write("TDaxEngine.MainLoop: SetActive(False) - Stop by not NewActive");
      state |= drawstate::kRefresh;
    }
    SetActive(false);
  }

  if ((state & drawstate::kLost) && (state & drawstate::kReady) && source_) {
    firstFrameSent_ = false;
    shouldRun = false;
    if (playing_) Log().Write("TDaxEngine.MainLoop: SetActive(False) - Stop by Reinited");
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

  if (shouldRun && !playing_) {
    Log().Write("TDaxEngine.MainLoop: SetActive(True) - Start by NewActive");
    SetActive(true);
  }

  if (!Terminated()) {
    const double t = CurrentTime();
    SetTarget(t);
    currentTime_ = t;
    if (playing_ && stops_.stopActive && t >= stops_.stopTime) {
      Log().Write("TDaxEngine.MainLoop: SetActive(False) - Stop by Barrier");
      shouldRun = false;
      SetActive(false);
      if (std::optional<double> back = stops_.LoopBack(t)) {
        currentTime_ = *back;
      } else {
        waitingForUser_.store(true);
        currentTime_ = stops_.stopTime;
        NextStop(stops_.stopTime);
      }
      timeBase_ = currentTime_;
      SetTarget(currentTime_);
      if (music_) music_->SetPosition(currentTime_, stops_.stopTime);
    }
    CheckEnd();
    if (playing_ && currentTime_ >= stops_.launchTime) {
      const std::string name = stops_.launchFileName;
      NextLaunch(stops_.launchTime);
      if (!name.empty()) Execute({show::TActionKind::RunApplication, 0, name});
    }
    bool any = false;
    for (const auto& slide : slides_) any = any || slide;
    if (any) {
      const bool force = (state & (drawstate::kRefresh | drawstate::kLost)) != 0;
      if (ReadyToDraw(currentTime_))
        Draw(force);
      else if (state & drawstate::kRefresh)
        DrawEmpty();
    }
    ReportPosition();
  }

  const int64_t now = clock_.NowMs();
  const int64_t sleep = now - lastTick_ < kFastStepMs ? 3 : 1;
  lastTick_ = now;
  return sleep;
}

void TDaxEngine::Step() {
  const int64_t sleep = MainLoop();
  clock_.SleepMs(sleep);
}

void TDaxEngine::ReportPosition() {
  const auto now = static_cast<int64_t>(std::floor(currentTime_));
  if (lastReported_ != kForceReport && std::llabs(now - lastReported_) <= kReportStepMs) return;
  lastReported_ = now;
  PostUi(ui_event::kPosition, {static_cast<int32_t>(currentRequest_), Ms(currentTime_),
                               Ms(source_ ? source_->ShowDuration() : 0), 0});
}

void TDaxEngine::Draw(bool force) {
  gfx::T3DDrawer* drawer = setup_.controller ? setup_.controller->Drawer() : nullptr;
  if (!drawer || !loader_) return;
  try {
    const std::vector<gfx::TDrawContainer*> list = ListedContainers();
    const bool changed = listChanged_ || currentTime_ != lastDrawnTime_;
    TFrameTime frame{shownTime_, music_ ? music_->Frame() : std::nullopt, framesDrawn_};
    if (!root_.Prepare(list, nullptr, frame) || (!changed && !force)) return;
    // Nothing unprepared is drawn: what missed its preparation (no device yet when it was
    // made, or a device that came back) is prepared here first.
    for (auto& slide : slides_)
      if (slide && !slide->prepared.load()) PrepareContainer(*slide);
    if (lastMouse_) Mouse(*lastMouse_, false);
    const TSlideRect r = loader_->SlideRect();
    drawer->SetSlideRect({r.left, r.top, r.right, r.bottom});
    const show::THiderColor hider = source_->HiderColor();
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
      PostUi(ui_event::kFirstFrame, {});
    }
  } catch (const std::exception& e) {
    TLogLine("TDaxEngine.Draw: ").Add(e.what());
  } catch (...) {
  }
}

void TDaxEngine::DrawEmpty() {
  gfx::T3DDrawer* drawer = setup_.controller ? setup_.controller->Drawer() : nullptr;
  if (!drawer) return;
  gfx::TRootItem empty;
  empty.Prepare({}, nullptr, TFrameTime{shownTime_});
  drawer->DrawItem(empty);
}

bool TDaxEngine::Print(TBitmap& out) {
  gfx::T3DDrawer* drawer = setup_.controller ? setup_.controller->Drawer() : nullptr;
  if (!drawer || !loader_) return false;
  const bool was = drawer->Capturing();
  drawer->SetCapturing(true);
  listChanged_ = true;
  const int64_t before = framesDrawn_;
  Draw(true);
  const bool ok = framesDrawn_ > before && drawer->ReadFrame(out);
  drawer->SetCapturing(was);
  return ok;
}

void TDaxEngine::Mouse(const TMouseData& mouse, bool click) {
  if (click) {
    lastMouse_ = mouse;
    lastMouse_->button = 0;
    lastMouse_->type = 0;
    lastMouse_->action = {};
  }
  THover hover;
  std::optional<show::TDaxActionInfo> found;
  if (loader_) {
    const TSlideRect r = loader_->SlideRect();
    for (int k = TSlideCache::kMaxDepth - 1; k >= 0; --k) {
      const TDrawContainer* c = slides_[static_cast<size_t>(k)].Get();
      if (!c || !c->slide || r.Empty()) continue;
      if (currentTime_ < c->times.start || currentTime_ > c->times.endWithNext) continue;
      const double sx = source_->DesignWidth() / static_cast<double>(r.right - r.left);
      const double sy = source_->DesignHeight() / static_cast<double>(r.bottom - r.top);
      std::optional<show::TSlideHit> hit =
          show::HitTest(*c->slide, (mouse.x - r.left) * sx, (mouse.y - r.top) * sy);
      if (!hit) continue;
      hover.className = hit->className;
      hover.reacting = hit->action.kind != show::TActionKind::None;
      if (hover.reacting) found = hit->action;
      break;
    }
  }
  {
    std::lock_guard guard(hoverLock_);
    hover_ = hover;
  }
  if (!click) return;
  // Only a button release acts on an object, as a click does.
  const bool release = mouse.type == 2;
  if (found && release)
    Execute(*found);
  else if (mouse.action.kind != show::TActionKind::None)
    Execute(mouse.action);
}

TDaxEngine::THover TDaxEngine::Hover() const {
  std::lock_guard guard(hoverLock_);
  return hover_;
}

void TDaxEngine::Execute(const show::TDaxActionInfo& action) {
  switch (action.kind) {
    case show::TActionKind::None:
      return;
    case show::TActionKind::Help:
      // The help dialog belongs to the overlay, which has no dialogs yet.
      return;
    default:
      break;
  }
  std::unique_ptr<TEventData> text;
  if (!action.text.empty()) text = std::make_unique<TStrValue>(action.text);
  PostUi(ui_event::kAction, {static_cast<int32_t>(action.kind), action.number}, std::move(text));
}

void TDaxEngine::SetMusicVolume(float volume) {
  volume_.store(std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f));
}

}  // namespace dax::playback
