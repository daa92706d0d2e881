/*
 * Image entry points of the 3D drawer: preloading returns false, and releasing or drawing an image
 * does nothing.
 */
#include "gfx/Drawer3D.h"
#include "gfx/ImageTextures.h"

namespace dax::gfx {

bool T3DDrawer::PreloadImage(const image::TImage& image, const TImageDrawParams& params) {
  (void)image, (void)params;
  return false;
}

void T3DDrawer::ReleaseImage(const image::TImage& image) {
  (void)image;
}

void T3DDrawer::DrawImage(const image::TImage& image, const TPlacement& placement,
                          const TImageDrawParams& params) {
  (void)image, (void)placement, (void)params;
}

}  // namespace dax::gfx
