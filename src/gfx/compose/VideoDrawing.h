// Video as the drawer sees it: frames in planes, the textures of one clip, how a frame is
// drawn, and the drawers that can draw it (TDeviceDrawer::Video()).
#pragma once

#include <cstdint>

#include "foundation/Bitmap.h"
#include "foundation/RefObject.h"
#include "gfx/compose/DeviceDrawer.h"

namespace dax::gfx {

// Video pictures in planes: Y at full size, U and V at ceil(w/2) × ceil(h/2), one byte per
// sample, rows top first. The video library fills them.
class TYUVImage : public TRefObject {
 public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Plane 0 Y, 1 U, 2 V; `pitch` is the row length in bytes.
  virtual const uint8_t* Plane(int plane, int& pitch) const = 0;
};

// The textures of one clip, made by CreateVideoTexture.
class TVideoFrameBuffer : public TRefObject {
 public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Uploads the next frame.
  virtual bool Upload(const TYUVImage& frame) = 0;
  virtual bool Upload(const TBitmap& frame) = 0;
};

enum class TVideoFormat { Yuv, Rgba };

struct TVideoDrawParams {
  float opacity = 100;
  int field = 0;  // 0 progressive, 1 or 2 the field shown when deinterlacing
  bool chromaKey = false;
  float keyU = 0;  // the key's U and V, 0..1
  float keyV = 0;
  float threshold = 0;
  TGrading grading;  // the two lookup volumes of the clip
};

// A drawer that draws video: it makes a clip's textures and draws its current frame.
class TVideoDrawing {
 public:
  // None for a size the drawer cannot hold.
  virtual TRef<TVideoFrameBuffer> CreateVideoTexture(int width, int height,
                                                     TVideoFormat format) = 0;
  // `frames` must come from this drawer's CreateVideoTexture.
  virtual void DrawVideo(TVideoFrameBuffer& frames, const TPlacement& placement,
                         const TVideoDrawParams& params) = 0;

 protected:
  ~TVideoDrawing() = default;
};

}  // namespace dax::gfx
