#include "gfx/compose/RootItem.h"

#include <algorithm>

namespace dax::gfx {

bool TRootItem::Prepare(const std::vector<TDrawContainer*>& containers, TDrawItem* overlay,
                        const TFrameTime& frame) {
  const double now = frame.showMs;
  previous_ = std::move(layers_);
  layers_.clear();
  TRef<TTransitionHolder> transition;
  double transitionTime = 0;
  std::vector<TDrawContainer*> sorted;
  for (TDrawContainer* c : containers) {
    if (c) sorted.push_back(c);
  }
  std::stable_sort(
      sorted.begin(), sorted.end(),
      [](const TDrawContainer* x, const TDrawContainer* y) { return x->Index() < y->Index(); });
  if (!sorted.empty()) {
    // The newest container whose incoming transition has begun.
    int a = -1;
    for (int i = static_cast<int>(sorted.size()) - 1; i >= 0 && a < 0; --i) {
      const TDrawContainer& c = *sorted[static_cast<size_t>(i)];
      if (now >= c.Start()) a = i;
    }
    if (a >= 0) {
      TDrawContainer& top = *sorted[static_cast<size_t>(a)];
      TTransitionHolder* holder = top.Transition();
      int c = a;
      if (holder && a > 0) {
        const TDrawContainer& before = *sorted[static_cast<size_t>(a - 1)];
        // At the end of the transition it is over: the new slide stands alone.
        if (now >= before.Start() && now < before.EndWithNext()) {
          c = a - 1;
        }
      }
      for (int i = c; i <= a; ++i) {
        TDrawContainer& v = *sorted[static_cast<size_t>(i)];
        const double clock = i == a ? std::min(now, v.EndWithNext()) : now;
        v.SetSlideTime(frame.At(clock - v.LoopOffset()));
      }
      if (holder) {
        transitionTime = now - top.Start();
        holder->SetTime(transitionTime);
      }
      const auto slide = [&sorted](int i) {
        return TRef<TDrawItem>::Share(sorted[static_cast<size_t>(i)]->SlideItem());
      };
      if (c < a && holder->HasEffect()) {
        layers_.push_back(slide(c));
        layers_.push_back(slide(a));
        transition = TRef<TTransitionHolder>::Share(holder);
      } else {
        layers_.push_back(slide(c));
      }
    }
  }
  hasOverlay_ = overlay != nullptr;
  if (overlay || !layers_.empty()) layers_.push_back(TRef<TDrawItem>::Share(overlay));
  bool changed = layers_.size() != previous_.size() || transition.Get() != transition_.Get() ||
                 transitionTime != transitionTime_;
  for (size_t i = 0; !changed && i < layers_.size(); ++i) {
    changed = layers_[i].Get() != previous_[i].Get() || (layers_[i] && layers_[i]->Changed());
  }
  transition_ = std::move(transition);
  transitionTime_ = transitionTime;
  if (changed) SetChanged(true);
  return !sorted.empty() && !layers_.empty();
}

void TRootItem::Draw(TDeviceDrawer& drawer) {
  if (layers_.empty()) return;
  // First, overlay or not: no frame clears the back buffer, and an overlay covers only parts
  // of the bands.
  if (fillBorders_) FillBorders(drawer);
  if (sharpen_ > 0) drawer.BeginSharpen();
  const size_t last = layers_.size() - 1;
  size_t from = 0;
  if (transition_ && layers_.size() >= 3) {
    TDrawItem* previous = layers_[0].Get();
    TDrawItem* next = layers_[1].Get();
    if (TTransitionDrawing* transitions = drawer.Transitions()) {
      transitions->DrawTransition(previous, next, *transition_);
    } else {
      // Without the effect both slides are walked as they are, so that a drawer that only
      // looks at what would be drawn (the preload drawer) sees both.
      if (previous) previous->Draw(drawer);
      if (next) next->Draw(drawer);
    }
    from = 2;
  }
  for (size_t i = from; i < last; ++i) {
    if (layers_[i]) drawer.DrawItem(*layers_[i]);
  }
  if (sharpen_ > 0) drawer.EndSharpen(sharpen_);
  // A slide-based transition clears the whole screen: the bands again.
  if (fillBorders_ && from > 0) FillBorders(drawer);
  if (layers_[last]) drawer.DrawItem(*layers_[last]);
}

void TRootItem::AfterDraw(TDeviceDrawer& drawer) {
  for (const TRef<TDrawItem>& layer : layers_) {
    if (layer) layer->AfterDraw(drawer);
  }
  SetChanged(false);
}

void TRootItem::FillBorders(TDeviceDrawer& drawer) {
  const TIntRect screen = drawer.ScreenRect();
  const TIntRect slide = drawer.SlideRect();
  const uint32_t color = 0xFF000000u | (hider_ & 0x00FFFFFFu);
  // One pixel beyond the screen on the outer sides, so no edge is left unpainted.
  const TIntRect bands[4] = {{screen.left - 1, screen.top - 1, screen.right + 1, slide.top},
                             {screen.left - 1, slide.top, slide.left, slide.bottom},
                             {slide.right, slide.top, screen.right + 1, slide.bottom},
                             {screen.left - 1, slide.bottom, screen.right + 1, screen.bottom + 1}};
  for (const TIntRect& band : bands) {
    if (!band.Empty()) drawer.FillRect(band, color);
  }
}

}  // namespace dax::gfx
