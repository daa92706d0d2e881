// What the composition root reads of one prepared slide.
#pragma once

#include <cstdint>

#include "foundation/FrameTime.h"
#include "foundation/RefObject.h"
#include "gfx/compose/DrawItem.h"
#include "gfx/compose/TransitionDrawing.h"

namespace dax::gfx {

class TDrawContainer : public TRefObject {
 public:
  virtual int64_t Index() const = 0;
  // When its incoming transition begins, and when it ends together with the next one's.
  virtual double Start() const = 0;
  virtual double EndWithNext() const = 0;
  virtual double LoopOffset() const = 0;
  virtual TTransitionHolder* Transition() const = 0;
  virtual TDrawItem* SlideItem() const = 0;
  // The slide at `frame`, its time already taken back to the slide's own pass.
  virtual void SetSlideTime(const TFrameTime& frame) = 0;
};

}  // namespace dax::gfx
