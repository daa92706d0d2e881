// The drawing interface everything visible goes through, what layers read of draw
// containers, and what transitions offer the drawer.
#pragma once

#include <cstdint>
#include <mutex>

#include "foundation/Bitmap.h"
#include "foundation/FrameTime.h"
#include "foundation/RefObject.h"
#include "gfx/compose/DrawItem.h"
#include "gfx/device/Camera3D.h"
#include "image/BitmapStore.h"

namespace dax::gfx {

class TDrawDevice;
class T3DTexture;
class TCustomColoringTexture;
class TTileController;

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
// mixed by `blend` (0: the first only).
struct TGrading {
  int mode = 0;
  TCustomColoringTexture* first = nullptr;
  TCustomColoringTexture* second = nullptr;
  float blend = 0;
};

struct TImageDrawParams {
  float opacity = 100;  // percent
  int level = 0;        // reduction level of the picture's bitmap store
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

// What the composition root reads of one prepared slide.
class TDrawContainer : public TRefObject {
 public:
  virtual int64_t Index() const = 0;
  // When its incoming transition begins, and when it ends together with the next one's.
  virtual double Start() const = 0;
  virtual double EndWithNext() const = 0;
  virtual double LoopOffset() const = 0;
  virtual TTransitionHolder* Transition() const = 0;
  virtual TDrawItem* SlideItem() const = 0;
  // The slide at `frame`, its time already taken back to the slide's own pass.
  virtual void SetSlideTime(const TFrameTime& frame) = 0;
};

// Process-wide: the draw mutex (attach, close, preload, release, destruction) and the
// critical section around outermost item drawing.
std::recursive_mutex& DrawMutex();
std::recursive_mutex& DrawItemSection();

class TDeviceDrawer : public TRefObject {
 public:
  virtual bool BeginFrame() = 0;
  virtual void EndFrame() = 0;
  virtual bool IsReady() const = 0;
  virtual void SetSlideRect(const TIntRect& rect) { slideRect_ = rect; }
  virtual bool InEffectPass() const = 0;
  virtual bool Attach(TDrawDevice* device) = 0;
  virtual void Close() = 0;
  virtual bool PreloadImage(const image::TImage& image, const TImageDrawParams& params) = 0;
  virtual void ReleaseImage(const image::TImage& image) = 0;
  // 0 × 0 draws on the whole screen again.
  virtual void SetFixedArea(int width, int height) = 0;
  // The renderer's status code (kDxOk when there is none yet).
  virtual int DeviceState() const = 0;
  virtual void Clear(uint32_t argb) = 0;
  virtual void FillRect(const TIntRect& rect, uint32_t argb) = 0;
  virtual void SetOffset(float x, float y) {
    offsetX_ = x;
    offsetY_ = y;
  }
  virtual void DrawItem(TDrawItem& item);
  virtual void DrawTransition(TDrawItem* previous, TDrawItem* next, TTransitionHolder& holder) = 0;
  virtual void DrawImage(const image::TImage& image, const TPlacement& placement,
                         const TImageDrawParams& params) = 0;
  virtual void DrawBox(const TPlacement& placement, const TBoxParams& box) = 0;
  // A frame `width` wide inside the placement's source rectangle, as four boxes.
  virtual void DrawFrame(const TPlacement& placement, float width, uint32_t argb,
                         float opacity) = 0;
  virtual TRef<TVideoFrameBuffer> CreateVideoTexture(int width, int height,
                                                     TVideoFormat format) = 0;
  virtual void DrawVideo(TVideoFrameBuffer& frames, const TPlacement& placement,
                         const TVideoDrawParams& params) = 0;
  virtual void DrawColorQuad(const TPoint3& a, const TPoint3& b, uint32_t argb) = 0;
  // `pattern` (may be null) is tiled under the content first.
  virtual void DrawMasked(TDrawItem& mask, TDrawItem& content, float opacity,
                          const image::TImage* pattern) = 0;
  virtual void BeginSharpen() = 0;
  virtual void EndSharpen(float amount) = 0;
  // The back buffer as A8R8G8B8, top row first; only while capturing.
  virtual bool ReadFrame(TBitmap& out) = 0;
  virtual TBitmap Screenshot() = 0;
  // The slide area on the screen (`camera`) shows the design size; a full viewport draws on
  // the whole screen with the same scale.
  virtual void SetCamera(const TIntRect& camera, float designWidth, float designHeight,
                         bool fullViewport) = 0;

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
