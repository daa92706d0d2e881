// Transitions as the drawer sees them: an effect at work (TDrawFilter), a container's
// incoming transition (TTransitionHolder), and the drawers that can play one
// (TDeviceDrawer::Transitions()).
#pragma once

#include <utility>

#include "foundation/RefObject.h"
#include "gfx/compose/DrawItem.h"
#include "gfx/device/Camera3D.h"
#include "gfx/device/DeviceTypes.h"

namespace dax::gfx {

class T3DTexture;
class TTileController;

enum class TTransitionFamily { Overturn, TwoSlides, Push, SlideBased, Other };

// A transition at work: made from the effect by its holder, told the time each frame, and
// asked for its geometry.
class TDrawFilter : public TRefObject {
 public:
  // The effect's length in ms; outside [0, Length()) only the next slide is drawn.
  virtual double Length() const = 0;
  virtual void Update(double time) = 0;
  virtual double Position() const = 0;  // 0..1
  // 1 unless the effect runs its picture faster or slower than its time.
  virtual double SpeedFactor() const { return 1; }
  virtual bool Reversed() const { return false; }
  virtual TTransitionFamily Family() const = 0;
  // The slide targets get their last column and row repeated once.
  virtual bool EdgeExtension() const { return false; }
  // Where the previous slide is drawn plainly during a push, in screen pixels.
  virtual TPoint3 PushOffset() const { return {}; }
  // The triangles showing one slide rendered into `texture` (u and v up to uMax, vMax).
  virtual void Emit(TTileController& tiles, T3DTexture* texture, bool next, float uMax,
                    float vMax) {
    (void)tiles, (void)texture, (void)next, (void)uMax, (void)vMax;
  }
  // Slide-based transitions: the slide that plays them and its two placeholder pictures.
  virtual TDrawItem* EffectSlide() { return nullptr; }
  virtual void SetSlideImages(double time, T3DTexture* previous, T3DTexture* next) {
    (void)time, (void)previous, (void)next;
  }
  virtual void ReleaseImages() {}
};

// A container's incoming transition: whether it has an effect, its time, and its filter,
// made on first use.
class TTransitionHolder : public TRefObject {
 public:
  virtual bool HasEffect() const = 0;
  virtual TRef<TDrawFilter> MakeFilter(const TIntRect& frame, TDrawItem* previous,
                                       int gpuClass) = 0;
  double Time() const { return time_; }
  void SetTime(double time) { time_ = time; }
  TDrawFilter* Filter() const { return filter_.Get(); }
  void SetFilter(TRef<TDrawFilter> filter) { filter_ = std::move(filter); }

 private:
  double time_ = 0;
  TRef<TDrawFilter> filter_;
};

// A drawer that plays transitions. A drawer without one walks both slides plainly instead
// (TRootItem does that).
class TTransitionDrawing {
 public:
  // The two slides through the holder's effect at the holder's time.
  virtual void DrawTransition(TDrawItem* previous, TDrawItem* next, TTransitionHolder& holder) = 0;

 protected:
  ~TTransitionDrawing() = default;
};

}  // namespace dax::gfx
