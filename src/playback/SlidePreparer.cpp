#include "playback/SlidePreparer.h"

#include <algorithm>

#include "gfx/compose/PreloadDrawer.h"

namespace dax::playback {

void PrepareSlide(TDrawContainer& container, gfx::T3DDrawer* drawer, const TSlideRect& slideRect,
                  double time) {
  if (!drawer || !container.slide) {
    container.prepared.store(true);
    return;
  }
  gfx::TPreloadDrawer preload(*drawer,
                              {slideRect.left, slideRect.top, slideRect.right, slideRect.bottom});
  const double start = container.times.start;
  container.SetSlideTime(
      TFrameTime(std::clamp(time, start, std::max(start, container.times.endWithNext))));
  container.slide->Draw(preload);
  // Uploads fail without a device (not made yet, or lost): the drawing thread prepares the
  // container before it draws it.
  container.prepared.store(preload.Failed() == 0);
}

}  // namespace dax::playback
