// Push and slide: the incoming slide moves in from one side; in a push the outgoing slide
// moves off ahead of it.
#pragma once

#include "transitions/TransitionFilter.h"

namespace dax::transitions {

struct TOffset {
  double x = 0;
  double y = 0;
};

// Where the incoming slide lies at progress p, relative to its place, for the direction codes
// 1 (from the left), 2 (from the right), 3 (from the top), 4 (from the bottom); (0, 0) for any
// other code.
TOffset IncomingOffset(int code, double p, double width, double height);
// Where a pushed outgoing slide lies: one slide size ahead of the incoming one.
TOffset OutgoingOffset(int code, double p, double width, double height);

class TMovingFilter : public TTransitionFilter {
 public:
  // `push`: the outgoing slide moves too (drawn by the drawer at PushOffset).
  TMovingFilter(const TFilterFrame& frame, int code, bool push);

  int Code() const { return code_; }
  gfx::TPoint3 PushOffset() const override;
  // The moved slide, cut to the slide rectangle: only the part that lies inside it is emitted.
  void Emit(gfx::TTileController& tiles, gfx::T3DTexture* texture, bool next, float uMax,
            float vMax) override;

 private:
  int code_;
  bool push_;
};

}  // namespace dax::transitions
