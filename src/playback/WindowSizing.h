// Where the show's window goes for a window-mode request: its frame, its area (a monitor or
// the whole desktop), its size scaled down to fit, centred.
#pragma once

#include <optional>
#include <vector>

namespace dax::playback {

struct TScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  friend bool operator==(const TScreenRect&, const TScreenRect&) = default;
};

enum class TWindowMode { FullScreen = 0, Framed = 1, Borderless = 2 };
enum class TFrameStyle { None, Fixed, Resizable };

struct TDisplayLayout {
  std::vector<TScreenRect> monitors;  // full rectangles
  int primary = 0;
  TScreenRect desktop;  // the whole virtual desktop
};

// The command line's say: "resize", "desktopalign", "display" n (1-based).
struct TWindowSwitches {
  bool resize = false;
  bool desktopAlign = false;
  std::optional<int> display;
};

struct TWindowPlacement {
  TFrameStyle frame = TFrameStyle::None;
  TScreenRect outer;    // the window's bounds
  int clientWidth = 0;  // what the drawing device gets
  int clientHeight = 0;
  bool fullScreen = false;
};

// frameWidth/frameHeight: the frame's non-client sizes, used for framed windows.
TWindowPlacement PlaceWindow(int width, int height, TWindowMode mode,
                             const TDisplayLayout& displays, const TWindowSwitches& switches,
                             int frameWidth, int frameHeight);

}  // namespace dax::playback
