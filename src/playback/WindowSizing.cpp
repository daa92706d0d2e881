/*
 * Turns a show's window options into a window request, then places that window on screen.
 * WindowModeOf picks the mode and size. PlaceWindow calls PlacementArea to choose a monitor or the
 * desktop, adds the frame's non-client size for framed windows, shrinks the whole window to fit
 * that area while keeping the content's aspect, and centres it.
 */
#include "playback/WindowSizing.h"

#include <algorithm>
#include <cmath>

namespace dax::playback {

namespace {
constexpr int kFallbackWidth = 640;
constexpr int kFallbackHeight = 480;
}  // namespace

TWindowRequest WindowModeOf(const show::TShowOptions& options, int screenWidth, int screenHeight) {
  TWindowRequest request;
  const int full = options.fullScreen;
  request.mode = full == 1
                     ? TWindowMode::FullScreen
                     : (options.withoutBorder ? TWindowMode::Borderless : TWindowMode::Framed);
  // Only values 0 and 3 keep the show's own size. Value 1 (full screen) and every other value take
  // the screen's size, even when the mode comes out framed or borderless.
  const bool ownSize = full == 0 || full == 3;
  request.width = ownSize ? options.windowWidth : screenWidth;
  request.height = ownSize ? options.windowHeight : screenHeight;
  // If either side is zero or less, both sides are replaced, so a valid width is never paired with
  // the fallback height.
  if (request.width <= 0 || request.height <= 0) {
    request.width = kFallbackWidth;
    request.height = kFallbackHeight;
  }
  return request;
}

TScreenRect PlacementArea(const TDisplayLayout& displays, const TWindowSwitches& switches) {
  if (switches.desktopAlign || displays.monitors.empty()) return displays.desktop;
  const int n = switches.display.value_or(0);
  const int count = static_cast<int>(displays.monitors.size());
  // A display number outside 1..count, or no number at all, falls back to the primary monitor.
  // That index is clamped so it is never out of range. With two monitors, "display" 3 picks the
  // primary.
  const int index = n >= 1 && n <= count ? n - 1 : std::clamp(displays.primary, 0, count - 1);
  return displays.monitors[static_cast<size_t>(index)];
}

TWindowPlacement PlaceWindow(int width, int height, TWindowMode mode,
                             const TDisplayLayout& displays, const TWindowSwitches& switches,
                             int frameWidth, int frameHeight) {
  TWindowPlacement p;
  const bool framed = mode == TWindowMode::Framed;
  if (framed) p.frame = switches.resize ? TFrameStyle::Resizable : TFrameStyle::Fixed;

  const TScreenRect area = PlacementArea(displays, switches);
  int contentW = mode == TWindowMode::FullScreen ? area.Width() : width;
  int contentH = mode == TWindowMode::FullScreen ? area.Height() : height;
  const int fw = framed ? frameWidth : 0, fh = framed ? frameHeight : 0;
  int outerW = contentW + fw, outerH = contentH + fh;
  // Example: area 1920×1080, frame 16×39, content 2000×1200. The scale is min(1041/1200,
  // 1904/2000) = 0.8675, giving an outer size of 1751×1080.
  if ((outerW > area.Width() || outerH > area.Height()) && contentW > 0 && contentH > 0) {
    // Scaled down as a whole, keeping the show's aspect.
    double scale = std::min(static_cast<double>(area.Height() - fh) / contentH,
                            static_cast<double>(area.Width() - fw) / contentW);
    outerW = fw + static_cast<int>(std::lround(contentW * scale));
    outerH = fh + static_cast<int>(std::lround(contentH * scale));
  }
  const int left = area.left + (area.Width() - outerW) / 2;
  const int top = area.top + (area.Height() - outerH) / 2;
  p.outer = {left, top, left + outerW, top + outerH};
  p.clientWidth = outerW - fw;
  p.clientHeight = outerH - fh;
  p.fullScreen = mode == TWindowMode::FullScreen;
  return p;
}

}  // namespace dax::playback
