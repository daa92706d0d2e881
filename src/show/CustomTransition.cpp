/*
 * Reads a slide-based transition's settings from its description section, falling back to
 * defaults, and scales its design size into a drawing area.
 */
#include "show/CustomTransition.h"

#include <algorithm>
#include <cmath>

namespace dax::show {

TCustomSlideTransition ReadCustomSlideTransition(const ini::TIniSection& description) {
  TCustomSlideTransition t;
  t.length = description.ReadInteger("CustomEffTime", 2000);
  t.coverMode = description.ReadBool("CoverMode", true);
  t.transparentBackground = description.ReadBool("TransparentBg", false);
  t.background = description.ReadInteger("CustomEffBg", 0);
  const int32_t width = description.ReadInteger("opt_scr_width", 1920);
  const int32_t height = description.ReadInteger("opt_scr_height", 1080);
  // Both sides together: one good side with a default other would change the slide's shape.
  if (width > 0 && height > 0) {
    t.designWidth = width;
    t.designHeight = height;
  }
  return t;
}

TCustomSlideArea FitCustomSlide(const TCustomSlideTransition& transition, double areaWidth,
                                double areaHeight) {
  // Covers a struct filled in directly with a non-positive size.
  const double w = transition.designWidth > 0 ? transition.designWidth : 1920;
  const double h = transition.designHeight > 0 ? transition.designHeight : 1080;
  // NaN fails the > 0 tests, and an infinite side fails isfinite.
  if (!(areaWidth > 0 && areaHeight > 0) || !std::isfinite(areaWidth + areaHeight)) return {};
  const double sx = areaWidth / w, sy = areaHeight / h;
  // Example: 1920 x 1080 in 1000 x 1000 gives sx ≈ 0.521 and sy ≈ 0.926. Cover takes 0.926, for
  // 1778 x 1000; fit takes 0.521, for 1000 x 562.5.
  const double s = transition.coverMode ? std::max(sx, sy) : std::min(sx, sy);
  return {w * s, h * s};
}

}  // namespace dax::show
