// "hourhand": a hand sweeping round a pivot beside the slide (eight sweeps), or round the
// slide's centre (the clock).
#pragma once

#include "transitions/TransitionFilter.h"

namespace dax::transitions {

// The eight pivot positions round the slide, in the order of the 3 × 3 grid without its centre.
enum class TSweep { UpLeft, Up, UpRight, Left, Right, DownLeft, Down, DownRight };

// Where the hand's angle runs (radians, clockwise from straight up): from the first slide
// corner met clockwise from the pivot, less the soft angle, to the last one.
struct TSweepRange {
  double start = 0, end = 0;
};
TSweepRange SweepRange(TSweep sweep, double w, double h, double offset, double softAngle);

class TSweepFilter : public TTransitionFilter {
 public:
  // The pivot lies `offsetFactor` × (w + h) / 2 beyond the slide; `reversed` runs the hand
  // back with the outgoing slide.
  TSweepFilter(const TFilterFrame& frame, TSweep sweep, double offsetFactor, bool reversed);
  void Emit(gfx::TTileController& tiles, gfx::T3DTexture* texture, bool next, float uMax,
            float vMax) override;
  double SoftAngle() const { return softAngle_; }
  const TSweepRange& Range() const { return range_; }
  // The hand's angle at the current progress.
  double HandAngle() const;
  // The alpha 0..255 at step angle theta for the hand at `hand`.
  double StepAlpha(double theta, double hand) const;

 private:
  TSweep sweep_;
  double offset_;
  double pivotX_ = 0, pivotY_ = 0;
  double softAngle_ = 0;
  TSweepRange range_;
};

// The clock's hand angle at progress p: p × 2π, with 0 meaning nothing is drawn (below 10⁻⁶),
// 2π the whole slide (within 10⁻⁶ of it) and 3.1415915 for angles within 10⁻⁶ of π.
double ClockHandAngle(double progress);

class TClockFilter : public TTransitionFilter {
 public:
  // `mirrored` turns the hand the other way (the figure at x = left + right − x).
  TClockFilter(const TFilterFrame& frame, bool mirrored);
  void Emit(gfx::TTileController& tiles, gfx::T3DTexture* texture, bool next, float uMax,
            float vMax) override;

 private:
  bool mirrored_;
};

}  // namespace dax::transitions
