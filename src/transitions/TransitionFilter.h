// What every transition effect shares: the slide rectangle it was made for, the soft width,
// its time and progress, and the tables of the soft edge and the mosaic's random order.
#pragma once

#include <cstdint>

#include "gfx/compose/Effecter.h"
#include "gfx/compose/TransitionDrawing.h"

namespace dax::transitions {

// The soft edge: 15 levels, level i at position i × 255 / 14 with the alpha S(position).
inline constexpr int kSoftLevels = 15;
double SoftLevelPosition(int level);
// S(x) = x² / 128 below 127.5, 255 − (255 − x)² / 128 above; x in 0..255.
double SoftCurve(double x);
// The sweeps' integer curve: t[i] = i² div 128 below 128, t[255 − i] = 255 − t[i]; i clamped
// to 0..255.
int SweepCurve(int i);

// The mosaic's random order: a 32-bit linear congruential generator.
class TMosaicRandom {
 public:
  explicit TMosaicRandom(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_;
  }
  // The low 23 bits of the next state over 2^23: 0 <= u < 1.
  double Unit() { return static_cast<double>(Next() & 0x7FFFFFu) / 8388608.0; }

 private:
  uint32_t state_;
};

// What an effect is made with.
struct TFilterFrame {
  gfx::TIntRect slide;   // where the slide lies on the screen
  double softWidth = 0;  // slide width × smoothline, pixels
  double duration = 0;   // ms; below 0 or not finite counts as 0
};

// Maps slide pixels (origin at the slide's top-left) to a vertex on the screen with the
// texture coordinates of that slide point.
class TSlideMapper {
 public:
  TSlideMapper(const gfx::TIntRect& slide, float uMax, float vMax);
  // The vertex of slide point (x, y), drawn at (x + dx, y + dy) with depth z.
  gfx::TEffectVertex At(double x, double y, uint32_t color, double dx = 0, double dy = 0,
                        double z = 0) const;
  double Width() const { return width_; }
  double Height() const { return height_; }

 private:
  double left_, top_, width_, height_;
  double uScale_, vScale_;
};

// The base of every effect: Update clamps the time and works out the progress.
class TTransitionFilter : public gfx::TDrawFilter {
 public:
  TTransitionFilter(const TFilterFrame& frame, gfx::TTransitionFamily family, bool edgeExtension);

  double Length() const override { return duration_; }
  // Not finite counts as 0; then clamped to [0, duration].
  void Update(double time) override;
  double Position() const override { return progress_; }
  bool Reversed() const override { return reversed_; }
  gfx::TTransitionFamily Family() const override { return family_; }
  bool EdgeExtension() const override { return edgeExtension_; }

  const gfx::TIntRect& Slide() const { return slide_; }
  double SoftWidth() const { return softWidth_; }
  double Time() const { return time_; }
  // 0 for a zero duration.
  double InverseDuration() const { return inverse_; }
  void SetReversed(bool reversed) { reversed_ = reversed; }

 private:
  gfx::TIntRect slide_;
  double softWidth_;
  double duration_;
  double inverse_;
  double time_ = 0;
  double progress_ = 0;
  bool reversed_ = false;
  gfx::TTransitionFamily family_;
  bool edgeExtension_;
};

}  // namespace dax::transitions
