// The playback engine: plays one show on a thread of its own. Its main loop joins the play
// clock (show time from the music), the stop plan (stops, loops, launches), the overlay slot,
// the slide loader and the drawing; the user-interface thread talks to it only through posted
// events and gets events back.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/Clock.h"
#include "foundation/ThreadEventList.h"
#include "gfx/compose/RootItem.h"
#include "playback/DaxThread.h"
#include "playback/DrawController.h"
#include "playback/EngineEvents.h"
#include "playback/ImageTasks.h"
#include "playback/OverlaySlot.h"
#include "playback/PlayClock.h"
#include "playback/ShowMusic.h"
#include "playback/SlideLoader.h"
#include "playback/StopPlan.h"
#include "show/ActionInfo.h"
#include "show/DaxSource.h"
#include "show/OpenedShow.h"

namespace dax::playback {

// The engine's thread, the request counter and the way back to the user-interface thread.
class TCustomDaxEngine : public TDaxThread {
 public:
  // Events 1, 2, 12, 14 and 17 go to `ui` (may be null: they are dropped).
  explicit TCustomDaxEngine(TThreadEventList* ui) : ui_(ui) {}

  // Every open or seek the viewer issues takes the next number.
  int64_t NextRequest() { return requests_.fetch_add(1) + 1; }
  int64_t RequestCounter() const { return requests_.load(); }

 protected:
  template <class T>
  void PostUi(std::unique_ptr<T> data) {
    if (ui_) PostEvent(*ui_, std::move(data));
  }
  // An event without a payload.
  void PostUi(int32_t event) {
    if (ui_) ui_->Post(event);
  }

 private:
  TThreadEventList* ui_;
  std::atomic<int64_t> requests_{0};
};

struct TEngineSetup {
  IClock* clock = nullptr;  // ticks and pacing; the program's clock when null
  // Where frames are drawn; none: the engine plays without drawing.
  TRef<TDaxDrawController> controller;
  // The show clock for a source; a silent clock at rate 1 on `clock` when empty.
  TPlayClock::TMusicMaker makeMusic;
  // The overlay for an opened show; none when empty.
  TOverlayMaker makeOverlay;
  // Ticks for the overlay's fades and the pointer's idle time; `clock` when null (the render
  // driver's picture clock, so that they follow the frames drawn).
  IClock* overlayClock = nullptr;
  TThreadEventList* ui = nullptr;
  bool paused = true;
  bool perSlideActions = false;
  std::string programPath;  // for the source (".scr" is screen-saver mode)
  bool coverMode = false;   // "-cover"
  // Stepped: the loader runs inside the engine's steps instead of on its own thread (one
  // thread does everything, so the same calls give the same frames).
  bool steppedLoader = false;
  // Raw show times, no frame smoothing.
  bool smoothing = true;
};

class TDaxEngine : public TCustomDaxEngine {
 public:
  explicit TDaxEngine(TEngineSetup setup);
  ~TDaxEngine() override;

  // Before the thread runs. False (with the reason) when the show cannot be played.
  bool OpenShow(TRef<const show::TOpenedShow> show, double timeMs, std::string* error = nullptr);

  // One step of the main loop; returns how long the thread sleeps after it.
  int64_t MainLoop();
  // Handles queued events now (normally done by MainLoop).
  void ProcessEvents();

  void SetMusicVolume(float volume) {
    volume_.store(volume);
    clock_.SetVolume(volume);
  }
  // What the user-interface thread reads while the thread runs.
  bool WaitingForUser() const { return waitingForUser_.load(); }
  void ClearWaitingForUser() { clearWait_.store(true); }
  bool OverlayBusy() const { return overlay_.Busy(); }
  struct THover {
    bool reacting = false;
    std::string className;
  };
  THover Hover() const;

  // For the render driver and tests, on the engine's thread.
  double CurrentTime() { return clock_.CurrentTime(); }
  // The show time of the last step (what was drawn).
  double ShowTime() const { return currentTime_; }
  bool Playing() const { return clock_.Running(); }
  bool Paused() const { return paused_; }
  // Whether the show stands still on purpose: paused, waiting for the user or held by a dialog.
  bool Holding() const { return paused_ || waitingForUser_.load() || overlay_.HoldsPlayback(); }
  // Whether the slide list covers `time` and every slide visible then is prepared, with the
  // shadows of its objects visible then made (asked for here when they were not yet).
  bool ReadyAt(double time);
  // Counts frames presented so far.
  int64_t FramesDrawn() const { return framesDrawn_; }
  const TRepStopInfo& StopInfo() const { return stops_.Info(); }
  show::TDaxSource* Source() const { return source_.Get(); }
  TDaxSlideLoader* Loader() const { return loader_.get(); }
  // The slide list the loader last handed over.
  const TSlideCache::TContainers& Slides() const { return slides_; }
  // Renders the current frame into `out` as event 13 does (without the navigation bar); false
  // without a frame.
  bool Print(TBitmap& out) { return Grab(out, true); }
  // The current frame as the window shows it.
  bool Capture(TBitmap& out) { return Grab(out, false); }

 protected:
  void Step() override;

 private:
  void HandleEvent(int32_t event, std::unique_ptr<TEventData> data);
  void TakeOpenRequest(std::unique_ptr<TOpenParams> request);
  void TakeMode(const TModeData& mode);
  void OpenInt(TRef<show::TDaxSource> source, bool reopen, double timeMs);
  void StopLoader();
  void ProcessAsyncOpen();
  void SetActive(bool active);
  void SetSlideList(TSlideData& data);
  void PrepareContainer(TDrawContainer& container);
  bool Covers(double time) const;
  // Whether the listed slides cover `time`, running or not.
  bool SlidesCover(double time) const;
  bool ReadyToDraw(double time) const;
  bool AtEnd() const;
  bool CheckEnd();
  void ApplyStop(double t);
  // The time the slides show: the loader's target and the next frame's time.
  void SetTarget(double t);
  // overlay: the overlay is drawn over the slides.
  void Draw(bool force, bool overlay = true);
  bool Grab(TBitmap& out, bool printing);
  void DrawEmpty();
  void ReleaseListed();
  void PostWindowMode();
  void Mouse(const TMouseData& mouse, bool click);
  // Moves the pointer mark to `object` (null: none) and redraws on a change.
  void MarkPointed(show::TDaxObject* object);
  void Execute(const show::TDaxActionInfo& action);
  void ReportPosition();
  gfx::T3DDrawer* Drawer() const;
  std::vector<gfx::TDrawContainer*> ListedContainers() const;

  TEngineSetup setup_;
  IClock& ticks_;
  TPlayClock clock_;
  TStopPlan stops_;
  TOverlaySlot overlay_;

  bool paused_;
  std::atomic<bool> waitingForUser_{false};
  std::atomic<bool> clearWait_{false};
  bool endReported_ = false;
  bool firstFrameSent_ = false;
  bool framePresented_ = false;
  int64_t stepsWithoutFrame_ = 0;
  int64_t framesDrawn_ = 0;

  TRef<const show::TOpenedShow> show_;
  TRef<show::TDaxSource> source_;
  TRef<show::TDaxSource> previousSource_;
  std::unique_ptr<TDaxSlideLoader> loader_;
  // Builds the overlay's dialog pages on this thread.
  std::unique_ptr<TSlideProducer> dialogs_;
  std::atomic<float> volume_{1};
  // Shadows of the open show's slides are made here; its host holds it too.
  TRef<TShadowTaskQueue> shadowTasks_;
  gfx::TRootItem root_;
  TSlideCache::TContainers slides_;
  int frameWidth_ = 0, frameHeight_ = 0;

  double currentTime_ = 0;
  double shownTime_ = 0;
  int64_t lastReported_ = kForceReport;
  int64_t currentRequest_ = 0;
  std::unique_ptr<TOpenParams> pending_;
  std::unique_ptr<TOpenParams> inProcess_;
  std::optional<TMouseData> lastMouse_;
  mutable std::mutex hoverLock_;
  THover hover_;
  // The object under the pointer, marked hovered or pressed; a press lasts until its release.
  TRef<show::TDaxObject> pointed_;
  bool pressed_ = false;
  int64_t lastTick_ = 0;
  double lastDrawnTime_ = 0;
  bool listChanged_ = true;

  static constexpr int64_t kForceReport = 0x80000001LL;
};

}  // namespace dax::playback
