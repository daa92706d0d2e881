// The drawing interface everything visible goes through, and the types of its common calls.
// Video and transitions are capabilities a drawer may have (VideoDrawing.h,
// TransitionDrawing.h); what layers read of a prepared slide is in DrawContainer.h.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/Bitmap.h"
#include "foundation/RefObject.h"
#include "gfx/compose/DrawItem.h"
#include "gfx/device/Camera3D.h"
#include "gfx/device/DeviceTypes.h"
#include "image/BitmapStore.h"

namespace dax::gfx {

class TDrawDevice;
class TTransitionDrawing;
class TVideoDrawing;

struct TFloatRect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
  bool Empty() const { return !(right > left) || !(bottom > top); }
};

// Where a rectangle of an object lies in world space (pixels of the camera's design size,
// y down, z into the screen): point (x, y) of the source rectangle is at
// position + (x − pivotX) × xAxis + (y − pivotY) × yAxis.
struct TPlacement {
  TPoint3 position;
  TPoint3 xAxis{1, 0, 0};
  TPoint3 yAxis{0, 1, 0};
  float pivotX = 0;
  float pivotY = 0;
  TFloatRect source;
};
TPoint3 PlacementPoint(const TPlacement& placement, float x, float y);

// Colour grading of a picture or a video: 0 none, 1 two lookup volumes, 2 two curve strips,
// mixed by `blend` (0: the first only). The tables are plain pixels, laid out as
// TCustomColoringTexture reads them: a volume is 32 × 1024 (lattice colour (r, g, b) at pixel
// (r, b × 32 + g)), a strip 256 × 16 (row 0 the curves). The drawer makes and keeps their
// textures by the tables' identity, so a table is shared, never changed once drawn.
struct TGrading {
  int mode = 0;
  std::shared_ptr<const TBitmap> first;
  std::shared_ptr<const TBitmap> second;
  float blend = 0;
};

struct TImageDrawParams {
  float opacity = 100;  // percent
  // Multiplies the picture's colour (RGB, 0xRRGGBB): white pictures (texts) take it as theirs.
  uint32_t tint = 0xFFFFFF;
  int level = 0;  // reduction level of the picture's bitmap store
  // The two numbers of the texture key: the sampling filter (0 point, 1 linear) and the
  // address mode (0 wrap, 1 clamp, 2 mirror), since tiles made for one cannot serve another.
  int filter = 1;
  int address = 1;
  // The two flags of the key: edges drawn antialiased (edge tiles get their ramp grid) and
  // mip maps wanted.
  bool antialiased = false;
  bool mips = false;
  TGrading grading;
};

// Box types: 0–3 diagonal from one corner (top-left, top-right, bottom-right, bottom-left),
// 4–7 from one edge (left, top, right, bottom), 8 solid.
struct TBoxParams {
  int type = 8;
  uint32_t color1 = 0xFF000000;  // ARGB
  uint32_t color2 = 0xFF000000;
  float opacity = 100;  // percent
  // Softened edges: bit 0 left, 1 top, 2 right, 3 bottom.
  uint32_t edges = 0;
};
constexpr uint32_t kEdgeLeft = 1;
constexpr uint32_t kEdgeTop = 2;
constexpr uint32_t kEdgeRight = 4;
constexpr uint32_t kEdgeBottom = 8;

// Process-wide: the draw mutex (attach, close, preload, release, destruction) and the
// critical section around outermost item drawing.
std::recursive_mutex& DrawMutex();
std::recursive_mutex& DrawItemSection();

// Every call has a default, so that a drawer overrides only what it does: a drawing call
// draws nothing, and a drawer answers as one without a device of its own would (ready, every
// picture uploaded, the device fine, nothing to read back, no capabilities).
class TDeviceDrawer : public TRefObject {
 public:
  virtual bool BeginFrame() { return true; }
  virtual void EndFrame() {}
  virtual bool IsReady() const { return true; }
  virtual void SetSlideRect(const TIntRect& rect) { slideRect_ = rect; }
  virtual bool InEffectPass() const { return false; }
  virtual bool Attach(TDrawDevice* device) {
    (void)device;
    return true;
  }
  virtual void Close() {}
  virtual bool PreloadImage(const image::TImage& image, const TImageDrawParams& params) {
    (void)image, (void)params;
    return true;
  }
  virtual void ReleaseImage(const image::TImage& image) { (void)image; }
  // 0 × 0 draws on the whole screen again.
  virtual void SetFixedArea(int width, int height) { (void)width, (void)height; }
  // The renderer's status code (kDxOk when there is none yet).
  virtual int DeviceState() const { return kDxOk; }
  virtual void Clear(uint32_t argb) { (void)argb; }
  virtual void FillRect(const TIntRect& rect, uint32_t argb) { (void)rect, (void)argb; }
  virtual void SetOffset(float x, float y) {
    offsetX_ = x;
    offsetY_ = y;
  }
  virtual void DrawItem(TDrawItem& item);
  virtual void DrawImage(const image::TImage& image, const TPlacement& placement,
                         const TImageDrawParams& params) {
    (void)image, (void)placement, (void)params;
  }
  virtual void DrawBox(const TPlacement& placement, const TBoxParams& box) {
    (void)placement, (void)box;
  }
  // A frame `width` wide inside the placement's source rectangle, as four boxes.
  virtual void DrawFrame(const TPlacement& placement, float width, uint32_t argb, float opacity) {
    (void)placement, (void)width, (void)argb, (void)opacity;
  }
  virtual void DrawColorQuad(const TPoint3& a, const TPoint3& b, uint32_t argb) {
    (void)a, (void)b, (void)argb;
  }
  // `pattern` (may be null) is tiled under the content first.
  virtual void DrawMasked(TDrawItem& mask, TDrawItem& content, float opacity,
                          const image::TImage* pattern) {
    (void)mask, (void)content, (void)opacity, (void)pattern;
  }
  virtual void BeginSharpen() {}
  virtual void EndSharpen(float amount) { (void)amount; }
  // The back buffer as A8R8G8B8, top row first; only while capturing.
  virtual bool ReadFrame(TBitmap& out) {
    (void)out;
    return false;
  }
  virtual TBitmap Screenshot() { return {}; }
  // The slide area on the screen (`camera`) shows the design size; a full viewport draws on
  // the whole screen with the same scale.
  virtual void SetCamera(const TIntRect& camera, float designWidth, float designHeight,
                         bool fullViewport) {
    cameraRect_ = camera;
    designWidth_ = designWidth;
    designHeight_ = designHeight;
    (void)fullViewport;
  }

  // What this drawer can do beyond the common calls; null where it cannot.
  virtual TVideoDrawing* Video() { return nullptr; }
  virtual TTransitionDrawing* Transitions() { return nullptr; }

  const TIntRect& ScreenRect() const { return screenRect_; }
  // This frame's slide area; the screen when none was set.
  TIntRect SlideRect() const { return slideRect_.Empty() ? screenRect_ : slideRect_; }
  const TIntRect& CameraRect() const { return cameraRect_; }
  float DesignWidth() const { return designWidth_; }
  float DesignHeight() const { return designHeight_; }
  float OffsetX() const { return offsetX_; }
  float OffsetY() const { return offsetY_; }
  bool OffsetActive() const { return offsetX_ != 0 || offsetY_ != 0; }
  int Nesting() const { return nesting_; }

 protected:
  TIntRect screenRect_;
  TIntRect slideRect_;
  TIntRect cameraRect_;
  float designWidth_ = 0;
  float designHeight_ = 0;
  float offsetX_ = 0;
  float offsetY_ = 0;
  int nesting_ = 0;
};

}  // namespace dax::gfx
