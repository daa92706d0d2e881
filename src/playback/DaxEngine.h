// The playback engine: plays one show on a thread of its own. It owns the show's source, the
// slide loader, the show clock (the music) and the drawing; the user-interface thread talks
// to it only through posted events and gets events back.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "container/FileAccessor.h"
#include "foundation/Bitmap.h"
#include "foundation/Clock.h"
#include "foundation/ThreadEventList.h"
#include "gfx/compose/RootItem.h"
#include "image/ShowPictures.h"
#include "ini/IniFile.h"
#include "playback/DaxThread.h"
#include "playback/DrawController.h"
#include "playback/FrameInterpolator.h"
#include "playback/ShowMusic.h"
#include "playback/SlideLoader.h"
#include "show/ActionInfo.h"
#include "show/DaxSource.h"

namespace dax::playback {

// Events posted to the engine.
namespace engine_event {
constexpr int32_t kMouse = 11;
constexpr int32_t kPrint = 13;
constexpr int32_t kCloseOverlay = 15;
constexpr int32_t kHelp = 16;
constexpr int32_t kSlideList = 101;
constexpr int32_t kOpen = 102;
constexpr int32_t kMode = 103;
}  // namespace engine_event

// Events the engine posts to the user-interface thread (as TDaxEventData).
namespace ui_event {
constexpr int32_t kFirstFrame = 1;
constexpr int32_t kPosition = 2;     // [request, time ms, duration ms, end flag]
constexpr int32_t kAction = 12;      // [kind, number], text in a TStrValue
constexpr int32_t kPrintImage = 14;  // the image as a TBitmapData
constexpr int32_t kWindowMode = 17;  // [width, height, mode]: 0 full screen, 1 framed, 2 frameless
}  // namespace ui_event

class TDaxEventData : public TEventData {
 public:
  int32_t event = 0;
  std::vector<int32_t> values;
  std::unique_ptr<TEventData> object;
};

class TStrValue : public TEventData {
 public:
  explicit TStrValue(std::string text) : value(std::move(text)) {}
  std::string value;
};

class TBitmapData : public TEventData {
 public:
  TBitmap image;
  bool assigned = false;
};

class TOpenParams : public TEventData {
 public:
  int64_t request = 0;
  TRef<container::TFileAccessor> accessor;  // none for a seek
  TRef<const ini::TIniFile> document;       // none for a seek
  TRef<image::TShowPictures> pictures;      // may be none: pictures are not loaded
  double timeMs = 0;
  bool paused = true;
};

class TModeData : public TEventData {
 public:
  explicit TModeData(bool pausedState) : paused(pausedState) {}
  bool paused = true;
};

class TMouseData : public TEventData {
 public:
  int32_t shift = 0, x = 0, type = 0, button = 0, y = 0;
  show::TDaxActionInfo action;
};

// The next per-slide stop and the next per-slide program launch.
struct TRepStopInfo {
  static constexpr int64_t kNoSlide = 2147483646;
  static constexpr double kNever = 3.4e38;

  bool stopActive = false;
  int64_t stopSlide = 0;
  double stopTime = 0;
  double loopLength = 0;  // 0: pause there
  int64_t launchSlide = kNoSlide;
  double launchTime = kNever;
  std::string launchFileName;

  // Where show time `t`, at or past the stop, goes on: back by whole loops to below the stop;
  // none for a pause stop (a loop length of 0 or less, or none a step could make, pauses).
  std::optional<double> LoopBack(double t) const;
};

// The engine's thread, the request counter and the way back to the user-interface thread.
class TCustomDaxEngine : public TDaxThread {
 public:
  // Events 1, 2, 12, 14 and 17 go to `ui` (may be null: they are dropped).
  explicit TCustomDaxEngine(TThreadEventList* ui) : ui_(ui) {}

  // Every open or seek the viewer issues takes the next number.
  int64_t NextRequest() { return requests_.fetch_add(1) + 1; }
  int64_t RequestCounter() const { return requests_.load(); }

 protected:
  void PostUi(int32_t event, std::vector<int32_t> values,
              std::unique_ptr<TEventData> object = nullptr);

 private:
  TThreadEventList* ui_;
  std::atomic<int64_t> requests_{0};
};

struct TEngineSetup {
  IClock* clock = nullptr;  // ticks and pacing; the program's clock when null
  // Where frames are drawn; none: the engine plays without drawing.
  TRef<TDaxDrawController> controller;
  // The show clock for a source; a silent clock at rate 1 on `clock` when empty.
  std::function<std::unique_ptr<IShowMusic>(show::TDaxSource&)> makeMusic;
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
  bool OpenShow(TRef<container::TFileAccessor> accessor, TRef<const ini::TIniFile> document,
                TRef<image::TShowPictures> pictures, double timeMs, std::string* error = nullptr);

  // One step of the main loop; returns how long the thread sleeps after it.
  int64_t MainLoop();
  // Handles queued events now (normally done by MainLoop).
  void ProcessEvents();

  void SetMusicVolume(float volume);
  // What the user-interface thread reads while the thread runs.
  bool WaitingForUser() const { return waitingForUser_.load(); }
  void ClearWaitingForUser() { clearWait_.store(true); }
  bool OverlayBusy() const { return false; }  // no overlay dialogs yet
  struct THover {
    bool reacting = false;
    std::string className;
  };
  THover Hover() const;

  // For the render driver and tests, on the engine's thread.
  double CurrentTime();
  // The show time of the last step (what was drawn).
  double ShowTime() const { return currentTime_; }
  bool Playing() const { return playing_; }
  bool Paused() const { return paused_; }
  // Whether the slide list covers `time` and every slide visible then is prepared.
  bool ReadyAt(double time) const;
  // Counts frames presented so far.
  int64_t FramesDrawn() const { return framesDrawn_; }
  const TRepStopInfo& StopInfo() const { return stops_; }
  show::TDaxSource* Source() const { return source_.Get(); }
  TDaxSlideLoader* Loader() const { return loader_.get(); }
  // The slide list the loader last handed over.
  const TSlideCache::TContainers& Slides() const { return slides_; }
  int SlideCount() const { return slideCount_; }
  // Renders the current frame into `out` as event 13 does; false without a frame.
  bool Print(TBitmap& out);

 protected:
  void Step() override;

 private:
  void HandleEvent(int32_t event, std::unique_ptr<TEventData> data);
  void OpenInt(TRef<show::TDaxSource> source, bool reopen, double timeMs);
  void StopLoader();
  void ProcessAsyncOpen();
  void SetActive(bool active);
  void SetSlideList(TSlideData& data);
  void PrepareContainer(TDrawContainer& container);
  bool Covers(double time) const;
  bool ReadyToDraw(double time) const;
  bool IsMusicReady();
  bool AtEnd() const;
  bool CheckEnd();
  // The time the slides show: the loader's target and the next frame's time.
  void SetTarget(double t);
  void NextStop(double x);
  void NextLaunch(double x);
  void Draw(bool force);
  void DrawEmpty();
  void ReleaseListed();
  void PostWindowMode();
  void Mouse(const TMouseData& mouse, bool click);
  void Execute(const show::TDaxActionInfo& action);
  void ReportPosition();
  std::vector<gfx::TDrawContainer*> ListedContainers() const;

  TEngineSetup setup_;
  IClock& clock_;
  std::unique_ptr<IShowMusic> music_;
  bool recreateMusic_ = false;

  bool paused_;
  std::atomic<bool> playing_{false};  // read by the loader thread as it prepares slides
  std::atomic<bool> waitingForUser_{false};
  std::atomic<bool> clearWait_{false};
  bool endReported_ = false;
  bool firstFrameSent_ = false;
  bool framePresented_ = false;
  int64_t stepsWithoutFrame_ = 0;
  int64_t framesDrawn_ = 0;

  TRef<show::TDaxSource> source_;
  TRef<show::TDaxSource> previousSource_;
  TRef<image::TShowPictures> pictures_;
  std::unique_ptr<TDaxSlideLoader> loader_;
  gfx::TRootItem root_;
  TFrameInterpolator interpolator_;
  int slideCount_ = 0;
  TSlideCache::TContainers slides_;
  int frameWidth_ = 0, frameHeight_ = 0;

  double timeBase_ = 0;
  double currentTime_ = 0;
  double shownTime_ = 0;
  int64_t lastReported_ = kForceReport;
  int64_t currentRequest_ = 0;
  std::unique_ptr<TOpenParams> pending_;
  std::unique_ptr<TOpenParams> inProcess_;
  TRepStopInfo stops_;
  std::atomic<float> volume_{1};
  std::optional<TMouseData> lastMouse_;
  mutable std::mutex hoverLock_;
  THover hover_;
  int64_t lastTick_ = 0;
  double lastDrawnTime_ = 0;
  bool listChanged_ = true;

  static constexpr int64_t kForceReport = 0x80000001LL;
};

}  // namespace dax::playback
