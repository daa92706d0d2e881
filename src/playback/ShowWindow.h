// The show's window as the viewer sizes it: visibility, frame, bounds, full screen, the
// displays it may go to, and the focus and size changes it reports back.
#pragma once

#include <cstdint>
#include <functional>

#include "playback/WindowSizing.h"

namespace dax::playback {

class IShowWindow {
 public:
  virtual ~IShowWindow() = default;

  virtual bool IsVisible() const = 0;
  virtual void ShowWindow() = 0;

  virtual void SetFrameStyle(TFrameStyle style) = 0;
  // Outer bounds in desktop coordinates, frame included.
  virtual void SetBounds(const TScreenRect& outer) = 0;
  // Covers the monitor the window's bounds lie on.
  virtual void SetFullScreen(bool on) = 0;

  virtual TDisplayLayout Displays() const = 0;
  // What a captioned frame adds to the client size, in each direction.
  virtual void FrameSize(int& width, int& height) const = 0;
  // The client area's size (left and top are 0).
  virtual TScreenRect ClientRect() const = 0;
  // What a draw device names the window by.
  virtual uintptr_t NativeHandle() const = 0;

  // Focus changes and new client sizes, on the user-interface thread. Empty callbacks unhook.
  struct TListener {
    std::function<void(bool active)> activated;
    std::function<void(int width, int height)> resized;
  };
  virtual void SetListener(TListener listener) = 0;
};

}  // namespace dax::playback
