/*
 * Counts the pictures handed to the target drawer for upload and those that failed; a masked draw
 * walks the mask and then the content, so pictures in both are preloaded.
 */
#include "gfx/compose/PreloadDrawer.h"

namespace dax::gfx {

TPreloadDrawer::TPreloadDrawer(TDeviceDrawer& target, const TIntRect& slideRect) : target_(target) {
  screenRect_ = slideRect;
  slideRect_ = slideRect;
}

bool TPreloadDrawer::PreloadImage(const image::TImage& image, const TImageDrawParams& params) {
  ++pictures_;
  const bool ok = target_.PreloadImage(image, params);
  if (!ok) ++failed_;
  return ok;
}

void TPreloadDrawer::DrawMasked(TDrawItem& mask, TDrawItem& content, float, const image::TImage*) {
  mask.Draw(*this);
  content.Draw(*this);
}

}  // namespace dax::gfx
