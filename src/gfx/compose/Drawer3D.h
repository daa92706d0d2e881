// The one drawer: draws items, pictures, boxes, masks, video and transitions on a T3DScreen,
// with pools of render targets for blur, sharpen, masks and effects.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/compose/DeviceDrawer.h"
#include "gfx/compose/RenderTargets.h"
#include "gfx/compose/TransitionDrawing.h"
#include "gfx/compose/VideoDrawing.h"
#include "gfx/device/CustomTexture.h"
#include "gfx/device/Screen3D.h"

namespace dax::gfx {

class TTextureManager6;
class TCustomD3DEffecter;
class T3DYUV;

// Shader numbers, in the order of the table of named shaders.
enum class TShaderId {
  Unsharp,
  VideoMask,
  ColorGrading,
  ColorGradeLinear,
  ColorGradeVideo,
  ColorGradeDeinter,
  ColorGradeChromakey,
  ColorGradeChromaDeinter,
  Premul,
  Premul2,
  Premul3,
  GaussBlurH7,
  GaussBlurV7,
  GaussMix,
  Count
};
const char* ShaderName(TShaderId id);

// One quad drawn through a pixel shader: textures by stage, lookup volumes by stage, the
// constants from register 0 (four floats each).
struct TShadedQuad {
  TShaderId shader = TShaderId::Count;  // Count: no shader
  std::array<T3DTexture*, 4> textures{};
  int textureCount = 0;
  std::array<TVolumeTexture*, 8> volumes{};  // by stage; null for none
  std::vector<std::array<float, 4>> constants;
  std::array<TPoint3, 4> corners;  // target pixels, z = 0 unless placed
  TUvRect uv;
  uint32_t color = 0xFFFFFFFF;
  uint32_t flags = 0;  // kDraw* beyond kDrawTextured
};

class T3DDrawer : public TDeviceDrawer, public TVideoDrawing, public TTransitionDrawing {
 public:
  // `engine` may be null (nothing is ever ready).
  explicit T3DDrawer(T3DEngine* engine);

  bool BeginFrame() override;
  void EndFrame() override;
  bool IsReady() const override;
  bool InEffectPass() const override { return inEffectPass_; }
  bool Attach(TDrawDevice* device) override;
  void Close() override;
  bool PreloadImage(const image::TImage& image, const TImageDrawParams& params) override;
  void ReleaseImage(const image::TImage& image) override;
  void SetFixedArea(int width, int height) override;
  int DeviceState() const override;
  void Clear(uint32_t argb) override;
  void FillRect(const TIntRect& rect, uint32_t argb) override;
  void DrawItem(TDrawItem& item) override;
  void DrawImage(const image::TImage& image, const TPlacement& placement,
                 const TImageDrawParams& params) override;
  void DrawBox(const TPlacement& placement, const TBoxParams& box) override;
  void DrawFrame(const TPlacement& placement, float width, uint32_t argb, float opacity) override;
  void DrawColorQuad(const TPoint3& a, const TPoint3& b, uint32_t argb) override;
  void DrawMasked(TDrawItem& mask, TDrawItem& content, float opacity,
                  const image::TImage* pattern) override;
  void BeginSharpen() override;
  void EndSharpen(float amount) override;
  bool ReadFrame(TBitmap& out) override;
  TBitmap Screenshot() override;
  void SetCamera(const TIntRect& camera, float designWidth, float designHeight,
                 bool fullViewport) override;
  TVideoDrawing* Video() override { return this; }
  TTransitionDrawing* Transitions() override { return this; }

  TRef<TVideoFrameBuffer> CreateVideoTexture(int width, int height, TVideoFormat format) override;
  void DrawVideo(TVideoFrameBuffer& frames, const TPlacement& placement,
                 const TVideoDrawParams& params) override;
  void DrawTransition(TDrawItem* previous, TDrawItem* next, TTransitionHolder& holder) override;

  // Capturing: frames are not presented, so ReadFrame sees the finished frame.
  void SetCapturing(bool on) { capturing_ = on; }
  bool Capturing() const { return capturing_; }

  // For the drawer's parts (tiles, video, effects) and tests.
  T3DScreen& Screen() { return *screen_; }
  T3DRenderer* Renderer() const { return screen_->Renderer(); }
  int GpuClass() const;
  TRenderTargetManager& FullPool() { return *fullPool_; }
  TRenderTargetManager& HalfPool() { return *halfPool_; }
  TTextureManager6& Tiles();
  TCustomD3DEffecter& Effecter();
  // World point of the current item: the 2D offset added.
  TPoint3 World(const TPoint3& point) const;
  // Widens the dirty rectangle of an off-screen pass by the projected points.
  void TrackDirty(const TPoint3* world, int count);
  // Draws one quad through a shader (or none), flushing the batch first.
  bool DrawShaded(const TShadedQuad& quad);
  // The texture of a grading table, made on first use and kept by the table's identity
  // while someone else holds the table and it was drawn lately; null for a table of
  // neither shape. Drawing thread only.
  TCustomColoringTexture* GradingTexture(const std::shared_ptr<const TBitmap>& table);
  size_t GradingTextureCount() const { return gradings_.size(); }
  T3DShader* Shader(TShaderId id);
  // Draws into a pooled target whose pixel (0, 0) stands for screen pixel (originX,
  // originY), at `scale` of the screen's size.
  bool PushTarget(const TRenderTargetTexture& target, int originX, int originY, float scale);
  void PopTarget();
  // Object drawing: the camera's viewport and projection on the current target.
  void UseCamera();
  // Quads in target pixels: a viewport of the whole target, pixels as world points.
  void UsePixels();
  static std::array<TPoint3, 4> Corners(const TFloatRect& rect);
  int BackWidth() const { return backWidth_; }
  int BackHeight() const { return backHeight_; }

  // Blur of an item: g = r / 2 and what it gives (for the table).
  struct TBlurPlan {
    int passes = 0;
    float finalWeight = 0;
    bool mixOnly = false;  // g < 1: "gauss_mix" with mixAlpha
    float mixAlpha = 0;
    bool none = true;
  };
  static TBlurPlan PlanBlur(float radius, int halfWidth, int halfHeight);
  struct TBlurPass {
    bool horizontal;
    int step;
    float weight;
  };
  // The 7-tap passes of the last blur, in order.
  const std::vector<TBlurPass>& BlurPasses() const { return blurPasses_; }

 protected:
  ~T3DDrawer() override;
  void Dispose() override;

 private:
  class TQuadList;
  struct TTargetFrame {
    int originX;
    int originY;
    int width;
    int height;
    float scale;
  };
  enum class TMode { Unknown, Camera, Pixels };

  void DrawItemInFrame(TDrawItem& item);
  void BlurItem(TDrawItem& item, float radius);
  void SharpenItem(TDrawItem& item, float amount);
  void TilePattern(const image::TImage& pattern);
  float BlurScale() const;
  // Binds the grading shader and its tables for the batch's next draws; false (nothing
  // bound) when the grading is none or its tables cannot be drawn.
  bool BindGrading(const TGrading& grading);
  void UnbindGrading(const TGrading& grading);
  void SweepGradings();

  struct TGradingEntry {
    std::shared_ptr<const TBitmap> table;
    TRef<TCustomColoringTexture> texture;
    uint64_t lastFrame = 0;
  };

  T3DEngine* engine_;
  std::unique_ptr<T3DScreen> screen_;
  std::unique_ptr<TQuadList> quadList_;
  std::vector<TTargetFrame> frames_;  // one per render target on the screen's stack
  TMode mode_ = TMode::Unknown;
  int backWidth_ = 0;
  int backHeight_ = 0;
  std::vector<TBlurPass> blurPasses_;
  TRef<TDrawDevice> device_;
  TCameraPoint cameraPoint_;
  std::unique_ptr<TRenderTargetManager> fullPool_;
  std::unique_ptr<TRenderTargetManager> halfPool_;
  std::unique_ptr<TCustomD3DEffecter> effecter_;
  std::once_flag tilesMade_;
  std::unique_ptr<TTextureManager6> tiles_;
  std::vector<T3DYUV*> videos_;  // borrowed: each removes itself
  // YUV to RGB lookup volumes by standard (BT.601, BT.709), made on first use.
  std::array<TRef<TCustomColoringTexture>, 2> videoVolumes_;
  std::array<TRef<TShader>, static_cast<size_t>(TShaderId::Count)> shaders_;
  std::unordered_map<const TBitmap*, TGradingEntry> gradings_;
  uint64_t frameNumber_ = 0;
  TRef<TRenderTargetTexture> sharpenTarget_;
  TFloatRect dirty_;
  bool inPass_ = false;  // blur or sharpen of an item
  bool capturing_ = false;
  bool drawingMask_ = false;
  bool drawingMaskContent_ = false;
  bool fixedArea_ = false;
  int fixedWidth_ = 0;
  int fixedHeight_ = 0;
  bool inEffectPass_ = false;
  bool fullViewport_ = false;
  bool frameBegun_ = false;

  friend class T3DYUV;
};

// The colours of a box's corners (top-left, top-right, bottom-right, bottom-left), opacity
// applied.
std::array<uint32_t, 4> BoxCornerColors(const TBoxParams& box);
// The cell edges of an edge grid across a side `pixels` long on screen: 15 cells, the outer
// ones a pixel wide on softened sides.
std::vector<float> EdgeRampEdges(float pixels, bool softStart, bool softEnd);

}  // namespace dax::gfx
