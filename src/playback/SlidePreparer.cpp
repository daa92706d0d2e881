#include "playback/SlidePreparer.h"

#include <algorithm>

#include "gfx/compose/PreloadDrawer.h"
#include "show/DaxSlide.h"

namespace dax::playback {
namespace {

// The pictures of a slide-based transition's own slide, all but its placeholders: those get
// the rendered slides attached while the transition draws and are never uploaded.
class TEffectSlidePreload : public gfx::TPreloadDrawer {
 public:
  using TPreloadDrawer::TPreloadDrawer;
  bool PreloadImage(const image::TImage& image, const gfx::TImageDrawParams& params) override {
    return IsPlaceholderPicture(image) || TPreloadDrawer::PreloadImage(image, params);
  }
};

// Walks a slide as a frame would draw it and draws nothing: objects ask for their shadows.
class TShadowWalk : public gfx::TDeviceDrawer {
 public:
  explicit TShadowWalk(const gfx::TIntRect& slideRect) {
    screenRect_ = slideRect;
    slideRect_ = slideRect;
  }
  void DrawItem(gfx::TDrawItem& item) override { item.Draw(*this); }
  void DrawMasked(gfx::TDrawItem& mask, gfx::TDrawItem& content, float,
                  const image::TImage*) override {
    mask.Draw(*this);
    content.Draw(*this);
  }
};

}  // namespace

bool ShadowsReady(TDrawContainer& container, const TSlideRect& slideRect, double time) {
  if (!container.slide) return true;
  TShadowWalk walk({slideRect.left, slideRect.top, slideRect.right, slideRect.bottom});
  const double start = container.times.start;
  container.SetSlideTime(
      TFrameTime(std::clamp(time, start, std::max(start, container.times.endWithNext))));
  container.slide->Draw(walk);
  return !show::ShadowsPending(*container.slide);
}

void PrepareSlide(TDrawContainer& container, gfx::T3DDrawer* drawer, const TSlideRect& slideRect,
                  double time) {
  if (!drawer || !container.slide) {
    container.prepared.store(true);
    return;
  }
  const gfx::TIntRect rect{slideRect.left, slideRect.top, slideRect.right, slideRect.bottom};
  gfx::TPreloadDrawer preload(*drawer, rect);
  const double start = container.times.start;
  container.SetSlideTime(
      TFrameTime(std::clamp(time, start, std::max(start, container.times.endWithNext))));
  container.slide->Draw(preload);
  int failed = preload.Failed();
  // A slide-based transition's own slide comes with the slide it leads in, ready with it.
  if (show::TDaxSlide* effect = container.filter ? container.filter->effectSlide.Get() : nullptr) {
    TEffectSlidePreload effectPreload(*drawer, rect);
    effect->Evaluate(TFrameTime(effect->Start()), true);
    effect->Draw(effectPreload);
    failed += effectPreload.Failed();
  }
  // Uploads fail without a device (not made yet, or lost): the drawing thread prepares the
  // container before it draws it.
  container.prepared.store(failed == 0);
}

}  // namespace dax::playback
