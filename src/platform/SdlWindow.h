// The SDL2 main window and its event loop. The window is created hidden; the core shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ThreadEventList.h"
#include "platform/Services.h"
#include "playback/InputEvents.h"
#include "playback/ShowWindow.h"

struct SDL_Window;
struct SDL_Cursor;

namespace dax::platform {

// Starts SDL's video part; false (with SDL's reason) when no display can be reached.
bool InitSdlVideo(std::string* error = nullptr);
void QuitSdl();
// True once InitSdlVideo succeeded.
bool SdlVideoReady();
// Bits per pixel of the desktop's display mode; 0 when unknown.
int DisplayColorDepth();

// What the event loop delivers, in the window's own terms (virtual-key codes, shift bits).
class IWindowEvents {
 public:
  virtual ~IWindowEvents() = default;
  virtual void KeyEvent(int keyCode, int shift, bool down) = 0;
  virtual void MouseEvent(const playback::TMouseEvent& event) = 0;
  virtual void MouseWheel(int delta, int shift) = 0;  // 120 per notch, positive away
  virtual void CloseRequested() = 0;
  virtual void TimerTick() = 0;  // about every 20 ms
};

class TSdlWindow : public IWindowHost, public playback::IShowWindow {
 public:
  static constexpr int kTickMs = 20;

  // Needs InitSdlVideo; `error` says why when Valid() is false afterwards.
  TSdlWindow(const std::string& caption, int width, int height, std::string* error = nullptr);
  ~TSdlWindow() override;
  TSdlWindow(const TSdlWindow&) = delete;
  TSdlWindow& operator=(const TSdlWindow&) = delete;

  bool Valid() const { return window_ != nullptr; }
  SDL_Window* Handle() const { return window_; }
  // The ICC profile of the display the window is on (X11's _ICC_PROFILE); empty when the
  // desktop publishes none.
  std::vector<uint8_t> DisplayIccProfile() const;

  bool IsVisible() const override;
  void ShowWindow() override;
  void SetCaption(const std::string& caption) override;
  void SetTopMost(bool on) override;
  bool IsTopMost() const override { return topMost_; }
  void SetCursorShape(TCursorShape shape) override;
  bool PointerInside(int& x, int& y) const override;
  void Quit() override { quit_ = true; }
  bool QuitRequested() const { return quit_; }

  // The show window: bounds are the outer rectangle, frame included.
  void SetFrameStyle(playback::TFrameStyle style) override;
  void SetBounds(const playback::TScreenRect& outer) override;
  void SetFullScreen(bool on) override;
  playback::TDisplayLayout Displays() const override;
  void FrameSize(int& width, int& height) const override;
  playback::TScreenRect ClientRect() const override;
  uintptr_t NativeHandle() const override { return reinterpret_cast<uintptr_t>(window_); }
  void SetListener(TListener listener) override { listener_ = std::move(listener); }
  // Full screen takes the display's mode instead of covering the desktop (the program's
  // decision for the open show).
  void SetExclusiveAllowed(bool allowed) { exclusiveAllowed_ = allowed; }

  // Handles events until Quit; `maxMs` > 0 ends the loop after that long (tests).
  void Run(IWindowEvents& events, int64_t maxMs = 0);
  // One pass: handles what is queued, waiting up to `waitMs` for the first event.
  void PumpOnce(IWindowEvents& events, int waitMs);

  // Records other threads post to `list` are handled by `handler` in this loop, on the
  // main thread; each post wakes the loop with an SDL user event. Null unhooks.
  void SetMainThreadEvents(TThreadEventList* list, TThreadEventList::THandler handler);
  uint32_t WakeEventType() const { return wakeEvent_; }

 private:
  void HandleWindowEvent(uint8_t kind, int data1, int data2, IWindowEvents& events);

  SDL_Window* window_ = nullptr;
  SDL_Cursor* arrow_ = nullptr;
  SDL_Cursor* hand_ = nullptr;
  bool topMost_ = false;
  bool quit_ = false;
  bool exclusiveAllowed_ = false;
  TListener listener_;
  struct TBorders {
    int top = 0, left = 0, bottom = 0, right = 0;
  };
  mutable TBorders borders_;  // as FrameSize last measured them
  uint64_t lastTickMs_ = 0;
  TThreadEventList* mainEvents_ = nullptr;
  TThreadEventList::THandler mainHandler_;
  uint32_t wakeEvent_ = 0;
};

}  // namespace dax::platform
