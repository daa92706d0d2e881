/*
 * Implements the shared helpers of the transition effects: the soft-edge positions and curves, the
 * mapping from slide pixels to screen vertices with texture coordinates, and the base filter's
 * setup and time update. The constructor cleans the frame once, so that Update can get the
 * progress as time times the stored inverse duration.
 */
#include "transitions/TransitionFilter.h"

#include <algorithm>
#include <cmath>

namespace dax::transitions {

// Clamping the level pins out-of-range indices to the ends: level 14 gives 14 × 255 / 14 = 255,
// and level 7 gives 127.5.
double SoftLevelPosition(int level) {
  return std::clamp(level, 0, kSoftLevels - 1) * 255.0 / (kSoftLevels - 1);
}

double SoftCurve(double x) {
  // Written as !(x > 0) so that NaN also gives 0.
  if (!(x > 0)) return 0;
  if (x >= 255) return 255;
  return x < 127.5 ? x * x / 128.0 : 255.0 - (255.0 - x) * (255.0 - x) / 128.0;
}

int SweepCurve(int i) {
  i = std::clamp(i, 0, 255);
  // Integer division: i = 64 gives 4096 / 128 = 32, and i = 191 gives 255 − 32 = 223, which keeps
  // the curve symmetric.
  return i < 128 ? i * i / 128 : 255 - (255 - i) * (255 - i) / 128;
}

// A slide of zero width or height gets a zero scale instead of a division by zero, so every vertex
// then maps to texture coordinate 0.
TSlideMapper::TSlideMapper(const gfx::TIntRect& slide, float uMax, float vMax)
    : left_(slide.left),
      top_(slide.top),
      width_(slide.Width()),
      height_(slide.Height()),
      uScale_(slide.Width() > 0 ? uMax / slide.Width() : 0),
      vScale_(slide.Height() > 0 ? vMax / slide.Height() : 0) {}

gfx::TEffectVertex TSlideMapper::At(double x, double y, uint32_t color, double dx, double dy,
                                    double z) const {
  return {
      static_cast<float>(left_ + x + dx), static_cast<float>(top_ + y + dy), static_cast<float>(z),
      static_cast<float>(x * uScale_),    static_cast<float>(y * vScale_),   color};
}

TTransitionFilter::TTransitionFilter(const TFilterFrame& frame, gfx::TTransitionFamily family,
                                     bool edgeExtension)
    : slide_(frame.slide),
      softWidth_(std::isfinite(frame.softWidth) && frame.softWidth > 0 ? frame.softWidth : 0),
      duration_(std::isfinite(frame.duration) && frame.duration > 0 ? frame.duration : 0),
      inverse_(duration_ > 0 ? 1.0 / duration_ : 0),
      family_(family),
      edgeExtension_(edgeExtension) {}

// With a zero duration the time clamps to 0 and the progress stays 0. With a duration of 2000 and
// a time of 500, the progress is 0.25.
void TTransitionFilter::Update(double time) {
  time_ = std::isfinite(time) ? std::clamp(time, 0.0, duration_) : 0.0;
  progress_ = std::clamp(time_ * inverse_, 0.0, 1.0);
}

}  // namespace dax::transitions
