/*
 * Draws a transition between an outgoing and an incoming draw item. When asked outside a frame, it
 * wraps itself in a draw item and draws that instead. Inside a frame, the holder's filter is made
 * once, then moved to the holder's time. When there is no filter, or the time lies outside the
 * filter's length, the incoming item is drawn plainly. Slide-based filters get both slides
 * rendered into full-size pooled targets and draw their own effect slide. Every other family sends
 * each slide through the effecter, with the order chosen by family, progress and reversal. The
 * effecter's targets are handed back at the end.
 */
#include "gfx/compose/Drawer3D.h"
#include "gfx/compose/Effecter.h"

namespace dax::gfx {

namespace {

// A transition asked for outside a frame is drawn inside one of its own.
class TTransitionItem : public TDrawItem {
 public:
  // Keeps references only, so the drawer and holder must outlive the item; DrawTransition draws it
  // at once.
  TTransitionItem(T3DDrawer& drawer, TDrawItem* previous, TDrawItem* next,
                  TTransitionHolder& holder)
      : drawer_(drawer), previous_(previous), next_(next), holder_(holder) {}
  // Calls back into DrawTransition with the stored arguments when the drawer draws this item.
  void Draw(TDeviceDrawer&) override { drawer_.DrawTransition(previous_, next_, holder_); }

 private:
  T3DDrawer& drawer_;
  TDrawItem* previous_;
  TDrawItem* next_;
  TTransitionHolder& holder_;
};

}  // namespace

void T3DDrawer::DrawTransition(TDrawItem* previous, TDrawItem* next, TTransitionHolder& holder) {
  // A nesting of 0 means no frame is open, so the call is wrapped into an item and drawn through
  // DrawItem.
  if (nesting_ == 0) {
    TRef<TTransitionItem> item = MakeRef<TTransitionItem>(*this, previous, next, holder);
    DrawItem(*item);
    return;
  }
  if (!IsReady()) return;
  const auto plain = [this](TDrawItem* item) {
    if (item) DrawItem(*item);
  };
  // The filter is made lazily and once per holder; a holder with no effect keeps a null filter,
  // which results in a cut to the incoming slide.
  if (!holder.Filter() && holder.HasEffect()) {
    holder.SetFilter(holder.MakeFilter(SlideRect(), previous, GpuClass()));
  }
  TDrawFilter* filter = holder.Filter();
  const double time = holder.Time();
  if (filter) filter->Update(time);
  // For example, time 1200 against a length of 1000 ends the effect: the kept renderings are
  // forgotten and only the incoming slide is drawn.
  if (!filter || !(time >= 0 && time < filter->Length())) {
    if (effecter_) effecter_->ForgetKept();
    plain(next);
    return;
  }
  const TIntRect slide = SlideRect();
  const float wasX = offsetX_;
  const float wasY = offsetY_;

  if (filter->Family() == TTransitionFamily::SlideBased) {
    TRef<TRenderTargetTexture> before = fullPool_->Acquire();
    TRef<TRenderTargetTexture> after = fullPool_->Acquire();
    bool ok = before && after;
    if (ok) {
      // The flag is saved and restored rather than cleared, so that an outer effect pass keeps its
      // state.
      const bool wasInEffect = inEffectPass_;
      inEffectPass_ = true;
      TCustomD3DEffecter& effecter = Effecter();
      // Both slides are cleared to the given value and edge-extended by the doubling steps; the
      // incoming one is only rendered when the outgoing one succeeded.
      ok = effecter.RenderInto(*before, previous, 0x00000000, kSlideBasedEdgeSteps) &&
           effecter.RenderInto(*after, next, 0x00000000, kSlideBasedEdgeSteps);
      inEffectPass_ = wasInEffect;
    }
    if (ok) {
      filter->SetSlideImages(time, &before->Texture(), &after->Texture());
      // The whole screen: the viewport left from the slides may be the slide area only.
      screen_->FlushBatch();
      Renderer()->Clear({{0, 0, backWidth_, backHeight_}}, kClearTarget, 0xFF000000, 1.0f);
      if (TDrawItem* effectSlide = filter->EffectSlide()) {
        // The effect slide is placed at the slide rectangle's origin, then the saved offset comes
        // back.
        SetOffset(static_cast<float>(slide.left), static_cast<float>(slide.top));
        DrawItem(*effectSlide);
        SetOffset(wasX, wasY);
      }
      filter->ReleaseImages();
    } else {
      plain(next);
    }
    fullPool_->Release(std::move(before));
    fullPool_->Release(std::move(after));
    return;
  }

  TCustomD3DEffecter& effecter = Effecter();
  // A slide that cannot go through the effect (no target) is drawn plainly when it is the
  // incoming one, so that the show still arrives where it is going.
  const auto through = [&](TDrawItem* item, bool isNext) {
    // An outgoing slide that cannot be drawn through the effect is simply left out.
    if (item && !effecter.DrawThrough(*filter, *item, isNext) && isNext) DrawItem(*item);
  };
  // For example, position 0.3 with speed factor 2 gives 0.6, which is the second half.
  const double progress = filter->Position() * filter->SpeedFactor();
  const bool reversed = filter->Reversed();
  const bool secondHalf = progress >= 0.5;
  switch (filter->Family()) {
    case TTransitionFamily::Overturn:
      // The incoming slide shows in the second half, or in the first half when reversed.
      if (secondHalf != reversed) {
        through(next, true);
      } else {
        through(previous, false);
      }
      break;
    case TTransitionFamily::TwoSlides:
      // The slide drawn last lies on top.
      if (secondHalf != reversed) {
        through(previous, false);
        through(next, true);
      } else {
        through(next, true);
        through(previous, false);
      }
      break;
    case TTransitionFamily::Push: {
      // The offset comes in screen pixels; the 2D offset is in world units.
      const TIntRect camera = cameraRect_.Empty() ? screenRect_ : cameraRect_;
      // For example, design width 1920 over a camera width of 960 gives 2, so a push of 10 pixels
      // moves the slide by 20 world units.
      const float scale =
          designWidth_ > 0 && camera.Width() > 0 ? designWidth_ / camera.Width() : 1.0f;
      const TPoint3 push = filter->PushOffset();
      SetOffset(wasX + push.x * scale, wasY + push.y * scale);
      plain(reversed ? next : previous);
      SetOffset(wasX, wasY);
      through(reversed ? previous : next, !reversed);
      break;
    }
    case TTransitionFamily::SlideBased:
    case TTransitionFamily::Other:
      plain(reversed ? next : previous);
      through(reversed ? previous : next, !reversed);
      break;
  }
  // The targets DrawThrough kept out for this frame go back to the pool only after every slide has
  // been drawn.
  effecter.ReleaseTargets();
}

}  // namespace dax::gfx
