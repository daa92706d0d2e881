// The application-level screen of one drawer: follows its draw device, remakes the renderer
// when the device's rectangle, full-screen flag or monitor changes or the device was lost.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "gfx/device/Camera3D.h"
#include "gfx/device/Engine3D.h"

namespace dax::gfx {

class T3DScreen;

// An application-level object that owns a device resource and can make it again: listed
// on its screen, released with the renderer, remade lazily from what it keeps.
class TScreenResource {
 public:
  explicit TScreenResource(T3DScreen& screen);
  virtual ~TScreenResource();
  TScreenResource(const TScreenResource&) = delete;
  TScreenResource& operator=(const TScreenResource&) = delete;

  // Drops the device object; the source stays.
  virtual void ReleaseDevice() = 0;
  // The renderer is valid again after a frame without one.
  virtual void RendererBack() {}
  T3DScreen* Screen() const { return screen_; }

 private:
  friend class T3DScreen;
  T3DScreen* screen_;  // null once the screen went
};

// The vertex of quads and tiles: position in pixels, diffuse colour, one texture coordinate.
struct TScreenVertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};
constexpr uint32_t kScreenVertexFvf = kFvfXyz | kFvfDiffuse | FvfTex(1);
static_assert(sizeof(TScreenVertex) == 24, "the layout kScreenVertexFvf describes");

// Triangles of quads and tiles gathered until the texture or the flags change, the buffer
// is full, the target changes or the scene ends: then drawn in one call.
class TVertexBuffer : public TRefObject, public TScreenResource {
 public:
  static constexpr int kCapacity = 4096;  // vertices; a whole triangle list

  explicit TVertexBuffer(T3DScreen& screen);
  // Forgets what is pending (a new frame).
  void Start();
  // `count` vertices, a multiple of 3; false when a draw failed.
  bool Add(T3DTexture* texture, uint32_t flags, const TScreenVertex* vertices, int count);
  bool Flush();
  int Pending() const { return static_cast<int>(pending_.size()); }
  void ReleaseDevice() override { list_.Reset(); }

 private:
  std::vector<TScreenVertex> pending_;
  TRef<T3DTexture> texture_;
  uint32_t flags_ = 0;
  TRef<T3DVertexList> list_;
};

// One entry of the screen's render-target stack: the surface and the viewport used on it.
struct TRenderTargetWrapper {
  TRef<T3DSurface> surface;
  TIntRect viewport;
  float minZ = 0;
  float maxZ = 1.0f;
};

// Where a tile's surface is at (s, t), both 0..1 from its top-left corner.
using TTileSurface = std::function<TPoint3(float s, float t)>;

// The colour of grid vertex (i, j), counted from the top-left corner.
using TGridColor = std::function<uint32_t(int i, int j)>;

// Texture coordinates of a tile's corners.
struct TUvRect {
  float u0 = 0;
  float v0 = 0;
  float u1 = 1;
  float v1 = 1;
};

class T3DScreen {
 public:
  // Cells per side of a tile drawn as a grid (curved surfaces).
  static constexpr int kGridCells = 15;

  // `engine` may be null: nothing is drawn then.
  explicit T3DScreen(T3DEngine* engine);
  ~T3DScreen();
  T3DScreen(const T3DScreen&) = delete;
  T3DScreen& operator=(const T3DScreen&) = delete;

  void Attach(TDrawDevice* device);
  // Begin scene steps 1, 3 and 4; false when there is nothing to draw on this frame.
  bool BeginScene();
  bool EndScene(bool present);

  T3DRenderer* Renderer() const { return renderer_.Get(); }
  // The renderer exists and its device is made.
  bool RendererReady() const { return renderer_ && renderer_->Ready() && !renderer_->Lost(); }

  const std::vector<TScreenResource*>& Resources() const { return resources_; }
  void ReleaseResources();
  // A render target; when the device is out of memory the managed textures of kinds 0 and
  // 3 are freed in halves (the last listed first) until it fits or all are gone.
  TRef<T3DTexture> CreateRenderTarget(int kind, int width, int height);
  // Told when a lost device dropped the renderer.
  void SetRenderLostCallback(std::function<void()> callback) { lost_ = std::move(callback); }

  // The viewport on the current target; recomputes the projection.
  bool SetViewport(const TIntRect& rect, float minZ, float maxZ);
  const TIntRect& Viewport() const { return viewport_; }
  // The eye; without one it stays over the viewport's centre at the viewport's height.
  bool SetCamera(const TCameraPoint& eye);
  void SetCameraValues(const TCameraValues& values);
  const TCameraValues& CameraValues() const { return values_; }
  const TScreenCamera& Camera() const { return camera_; }
  bool Project(const TPoint3& point, TPoint3& out) const { return camera_.Project(point, out); }
  bool Unproject(float x, float y, float z, TPoint3& out) const {
    return camera_.Unproject(x, y, z, out);
  }
  bool FrontFacing(const TPoint3& a, const TPoint3& b, const TPoint3& c) const {
    return camera_.FrontFacing(a, b, c);
  }
  float InvWidth() const { return invWidth_; }
  float InvHeight() const { return invHeight_; }

  // A textured quad (corners top-left, top-right, bottom-right, bottom-left) or a tile over
  // `surface`, as one cell or a grid of kGridCells²; `texture` may be null (colour only).
  bool DrawQuad(T3DTexture* texture, const std::array<TPoint3, 4>& corners, const TUvRect& uv,
                uint32_t color, uint32_t flags, bool grid = false);
  bool DrawTile(T3DTexture* texture, const TTileSurface& surface, const TUvRect& uv, uint32_t color,
                uint32_t flags, bool grid);
  // A grid over `surface` whose cell edges lie at the given fractions (0 to 1, rising), each
  // vertex with its own colour (gradients, alpha ramps at antialiased edges).
  bool DrawGrid(T3DTexture* texture, const TTileSurface& surface, const TUvRect& uv,
                const std::vector<float>& sEdges, const std::vector<float>& tEdges,
                const TGridColor& color, uint32_t flags);
  // Draws what the batch holds (before state changes made straight on the renderer).
  bool FlushBatch();

  // Render targets: the first is the back buffer, pushed on the first frame; the back
  // buffer is never popped.
  bool PushRenderTarget(T3DSurface* surface);
  bool PushRenderTarget(T3DSurface* surface, const TIntRect& viewport);
  bool PopRenderTarget();
  const std::vector<TRenderTargetWrapper>& RenderTargets() const { return targets_; }

 private:
  friend class TScreenResource;
  bool NeedsNewRenderer() const;
  void DropRenderer();

  T3DEngine* engine_;
  TRef<TDrawDevice> device_;
  TRef<T3DRenderer> renderer_;
  TIntRect rect_;
  bool fullScreen_ = false;
  int monitor_ = -1;
  bool firstFrame_ = true;
  bool emptyLogged_ = false;
  bool wasValid_ = false;
  std::vector<TScreenResource*> resources_;  // borrowed: each removes itself
  std::function<void()> lost_;
  bool ApplyTarget(const TRenderTargetWrapper& target);
  void UpdateCamera();

  float invWidth_ = 0;
  float invHeight_ = 0;
  TIntRect viewport_;
  float minZ_ = 0;
  float maxZ_ = 1.0f;
  bool eyeSet_ = false;
  TCameraPoint eye_;
  TCameraValues values_;
  TScreenCamera camera_;
  std::vector<TRenderTargetWrapper> targets_;
  TRef<TVertexBuffer> batch_;
};

}  // namespace dax::gfx
