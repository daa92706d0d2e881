// The user-interface side of playback: makes the engine for the show window, turns the main
// window's requests into engine events, takes the engine's events back and sizes the window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Bitmap.h"
#include "foundation/Clock.h"
#include "foundation/RefObject.h"
#include "foundation/ThreadEventList.h"
#include "gfx/device/DrawDevice.h"
#include "gfx/device/Engine3D.h"
#include "playback/DaxEngine.h"
#include "playback/DrawController.h"
#include "playback/ShowWindow.h"
#include "playback/WindowSizing.h"
#include "show/ActionInfo.h"
#include "show/OpenedShow.h"

namespace dax::playback {

struct TShowViewerCallbacks {
  std::function<void(double timeMs, bool end)> position;
  std::function<void(const show::TDaxActionInfo& action)> action;
  // Null when the engine had no frame to print.
  std::function<void(const TBitmap* picture)> print;
};

struct TShowViewerSetup {
  IClock* clock = nullptr;  // the program's clock when null
  // Where the engine posts its events; its owner hands them to HandleEngineEvent on the
  // user-interface thread.
  TThreadEventList* ui = nullptr;
  IShowWindow* window = nullptr;  // none: nothing is sized or drawn
  // None: the engine plays without drawing.
  TRef<gfx::T3DEngine> engine3D;
  TWindowSwitches switches;
  std::string programPath;
  bool coverMode = false;
  // The show clock for a source (the soundtrack's player); silent music when empty.
  TPlayClock::TMusicMaker makeMusic;
  // The layer over the slides; none when empty.
  TOverlayMaker makeOverlay;
};

class TDaxShowViewer : public TRefObject {
 public:
  explicit TDaxShowViewer(TShowViewerSetup setup);
  ~TDaxShowViewer() override;

  void SetPerSlideActions(bool on);
  bool PerSlideActions() const { return perSlideActions_; }
  void SetCallbacks(TShowViewerCallbacks callbacks) { callbacks_ = std::move(callbacks); }

  // Makes the engine on the first call and hands it the show, shared, not copied.
  void LoadShow(TRef<const show::TOpenedShow> show, double startTimeMs);

  bool Paused() const { return paused_; }
  void SetPaused(bool paused);
  double CurrentTime() const { return currentTimeMs_; }
  // The show's duration as last reported.
  int64_t Duration() const { return durationMs_; }
  void Seek(double timeMs);
  void GoTo(double timeMs, bool paused);

  void MouseEvent(int shift, int x, int type, int button, int y);
  void MouseAction(int shift, int x, int type, int button, int y,
                   const show::TDaxActionInfo& action);
  void ShowHelp();
  void CloseOverlay();
  void Print();

  // Events 1, 2, 12, 14 and 17 from the engine; false for any other number.
  bool HandleEngineEvent(int32_t event, std::unique_ptr<TEventData> data);
  // Sizes the window for a window mode (0 full screen, 1 framed, 2 frameless).
  void SizeWindow(int width, int height, int mode);

  // Stops the engine for good: nothing is posted or reported afterwards.
  void Stop();

  bool HasEngine() const { return engine_ != nullptr; }
  bool EngineRunning() const { return engine_ && engine_->Running() && !stopped_; }
  TDaxEngine* Engine() const { return engine_.get(); }
  TDaxDrawController* Controller() const { return controller_.Get(); }
  gfx::TDrawDevice* Device() const { return device_.Get(); }

 private:
  void CreateEngine(const show::TShowOptions& options);
  bool PostToEngine(int32_t event);
  template <class T>
  bool PostToEngine(std::unique_ptr<T> data) {
    if (!engine_ || stopped_) return false;
    return PostEvent(engine_->Events(), std::move(data));
  }
  void OnActivated(bool active);
  void OnResized(int width, int height);
  void HandlePosition(const TPositionReport& report);

  TShowViewerSetup setup_;
  IClock& clock_;
  TRef<gfx::TDrawDevice> device_;
  TRef<TDaxDrawController> controller_;
  std::unique_ptr<TDaxEngine> engine_;
  TShowViewerCallbacks callbacks_;
  bool paused_ = true;  // a show starts only when the main window releases the pause
  bool perSlideActions_ = false;
  bool stopped_ = false;
  double currentTimeMs_ = 0;
  int64_t durationMs_ = 0;
};

}  // namespace dax::playback
