// The turning families: flip (the slide turns over about a centre line) and swap (both
// slides swing through depth and change places).
#pragma once

#include "transitions/TransitionFilter.h"

namespace dax::transitions {

// The ease of both: 2p² below one half, 1 − 2(1 − p)² from there.
double Ease(double p);

// The turn angle of a flip: p × π (eased: E(p) × π), negative for the odd codes.
double FlipAngle(double p, bool eased, int code);
// The grey the turning slide is tinted with: round(|cos a| × 155 + 100).
int FlipGrey(double angle);

class TFlipFilter : public TTransitionFilter {
 public:
  // `code` 1 to 8: 1, 2, 5, 6 turn about the vertical centre line, 3, 4, 7, 8 about the
  // horizontal one; 5 to 8 turn about the centre, 1 to 4 keep the nearer edge on the screen.
  TFlipFilter(const TFilterFrame& frame, int code, bool eased, double volume);

  int Code() const { return code_; }
  bool Eased() const { return eased_; }
  double Volume() const { return volume_; }
  double Angle() const { return FlipAngle(Position(), eased_, code_); }
  void Emit(gfx::TTileController& tiles, gfx::T3DTexture* texture, bool next, float uMax,
            float vMax) override;

 private:
  int code_;
  bool eased_;
  double volume_;
};

// The alpha of a swap's reflection at a source point y pixels below the slide's top:
// 192 × y / h − 64, 0 above a third of the height.
double SwapReflectionAlpha(double y, double height);

class TSwapFilter : public TTransitionFilter {
 public:
  struct TOptions {
    int code = 1;  // 1 to 4
    double depth = 4;
    double distance = 1;
    double angle = 60;  // degrees
  };
  TSwapFilter(const TFilterFrame& frame, const TOptions& options);

  // As used: the code within 1 to 4, the rest finite and within their ranges.
  const TOptions& Options() const { return options_; }
  // The eased progress: the outgoing slide is at this place, the incoming one at 1 − it.
  double Place() const { return Ease(Position()); }
  void Emit(gfx::TTileController& tiles, gfx::T3DTexture* texture, bool next, float uMax,
            float vMax) override;

 private:
  TOptions options_;
};

}  // namespace dax::transitions
