/*
 * Video entry points of the 3D drawer: creating a video texture returns a null reference, and
 * drawing a video frame buffer does nothing.
 */
#include "gfx/Drawer3D.h"
#include "gfx/VideoTexture.h"

namespace dax::gfx {

TRef<TVideoFrameBuffer> T3DDrawer::CreateVideoTexture(int width, int height, TVideoFormat format) {
  (void)width, (void)height, (void)format;
  return nullptr;
}

void T3DDrawer::DrawVideo(TVideoFrameBuffer& frames, const TPlacement& placement,
                          const TVideoDrawParams& params) {
  (void)frames, (void)placement, (void)params;
}

}  // namespace dax::gfx
