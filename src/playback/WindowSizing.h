// Where the show's window goes for a window-mode request: its frame, its area (a monitor or
// the whole desktop), its size scaled down to fit, centred.
#pragma once

#include <optional>
#include <vector>

#include "show/ShowOptions.h"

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

// The window a show asks for: its mode and size.
struct TWindowRequest {
  TWindowMode mode = TWindowMode::FullScreen;
  int width = 0, height = 0;
  friend bool operator==(const TWindowRequest&, const TWindowRequest&) = default;
};

// The one window-mode rule: "opt_scr_full" 1 is full screen, else "opt_withoutborder" picks a
// window with or without a frame; the window size is the show's for "opt_scr_full" 0 and 3,
// the screen's (`screenWidth` × `screenHeight`) otherwise. Sizes of zero or less (which would
// divide in the sizing) become 640 × 480.
TWindowRequest WindowModeOf(const show::TShowOptions& options, int screenWidth, int screenHeight);

struct TWindowPlacement {
  TFrameStyle frame = TFrameStyle::None;
  TScreenRect outer;    // the window's bounds
  int clientWidth = 0;  // what the drawing device gets
  int clientHeight = 0;
  bool fullScreen = false;
};

// Where a window goes: the monitor the switches name (else the primary one), or the whole
// desktop with "desktopalign" or without monitors.
TScreenRect PlacementArea(const TDisplayLayout& displays, const TWindowSwitches& switches);

// frameWidth/frameHeight: the frame's non-client sizes, used for framed windows.
TWindowPlacement PlaceWindow(int width, int height, TWindowMode mode,
                             const TDisplayLayout& displays, const TWindowSwitches& switches,
                             int frameWidth, int frameHeight);

}  // namespace dax::playback
