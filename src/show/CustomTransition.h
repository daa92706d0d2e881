// Transitions made of a slide: the description section's own slide plays through while the
// transition runs.
#pragma once

#include <cstdint>

#include "ini/IniFile.h"

namespace dax::show {

struct TCustomSlideTransition {
  int32_t length = 2000;  // "CustomEffTime", ms: the length of the transition's own slide
  bool coverMode = true;  // "CoverMode": fill the slide area (cropping) instead of fitting
  bool transparentBackground = false;
  int32_t background = 0;  // "CustomEffBg"
  // "opt_scr_width" x "opt_scr_height": the size the slide was designed at.
  int32_t designWidth = 1920;
  int32_t designHeight = 1080;
};

// Sizes <= 0 (they would divide when the slide is fitted) read as 1920 x 1080.
TCustomSlideTransition ReadCustomSlideTransition(const ini::TIniSection& description);

// The transition's slide in an area of areaWidth x areaHeight pixels: its design size scaled
// to cover the area (cover) or to fit inside it, centred; the size in pixels. An empty area
// gives 0 x 0.
struct TCustomSlideArea {
  double width = 0;
  double height = 0;
};
TCustomSlideArea FitCustomSlide(const TCustomSlideTransition& transition, double areaWidth,
                                double areaHeight);

// The time of the transition's own slide shown at progress x (0...1, clamped) of a
// transition running from start to end.
inline double CustomSlideTime(double start, double end, double x) {
  x = x < 0 ? 0 : (x > 1 ? 1 : x);
  return start + (end - start) * x;
}

}  // namespace dax::show
