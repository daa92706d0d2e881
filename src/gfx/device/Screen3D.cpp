/*
 * Drives one drawing surface through a frame. BeginScene rebuilds the renderer when the attached
 * device was lost or its rectangle, full-screen flag or adapter changed, then pushes the back
 * buffer as the bottom render target. The draw calls turn quads and tiles into triangle grids,
 * which the shared TVertexBuffer gathers and draws in as few calls as it can. EndScene flushes the
 * batch and presents. Every TScreenResource lists itself in resources_, so the screen can release
 * their device objects before it drops a renderer and can call RendererBack once a renderer is
 * ready again.
 */
#include "gfx/device/Screen3D.h"

#include <algorithm>
#include <cstring>

#include "foundation/Assert.h"
#include "foundation/Log.h"
#include "gfx/device/CustomTexture.h"

namespace dax::gfx {

// Lists itself so that ReleaseDevice and RendererBack reach it; the screen only borrows the
// pointer.
TScreenResource::TScreenResource(T3DScreen& screen) : screen_(&screen) {
  screen.resources_.push_back(this);
}

// The screen's destructor nulls screen_ first, so a resource that outlives its screen skips the
// removal instead of touching freed memory.
TScreenResource::~TScreenResource() {
  if (screen_) std::erase(screen_->resources_, this);
}

TVertexBuffer::TVertexBuffer(T3DScreen& screen) : TScreenResource(screen) {
  // Reserving the full capacity once keeps the inserts in Add from reallocating during a frame.
  pending_.reserve(kCapacity);
}

// Drops the pending vertices without drawing them and lets go of the held texture. It runs at each
// frame start and when the renderer goes, because the pending triangles belong to that renderer.
void TVertexBuffer::Start() {
  pending_.clear();
  texture_.Reset();
}

// Queues vertices under one texture and flag set. The queue is drawn first whenever either of
// these differs or the buffer fills. Returns false if any flush along the way failed, but the
// remaining vertices are still queued.
bool TVertexBuffer::Add(T3DTexture* texture, uint32_t flags, const TScreenVertex* vertices,
                        int count) {
  bool ok = true;
  // One Draw call takes a single texture and flag set, so a change of state must first draw what
  // was queued under the old state.
  if (texture != texture_.Get() || flags != flags_) ok = Flush();
  texture_ = TRef<T3DTexture>::Share(texture);
  flags_ = flags;
  // Example: a count of 8 becomes 6, and the two leftover vertices are ignored.
  count -= count % 3;  // whole triangles only
  for (int done = 0; done < count;) {
    // Flush is placed first in the && so that it still runs after an earlier failure. Fewer than 3
    // free slots cannot hold a triangle.
    if (kCapacity - Pending() < 3) ok = Flush() && ok;
    // A split never tears a triangle.
    const int room = (kCapacity - Pending()) / 3 * 3;
    // Example: with 4000 pending and 1350 to add, room is 96, so 96 go in. The next pass flushes
    // the full 4096, and the remaining 1254 follow.
    const int take = std::min(room, count - done);
    pending_.insert(pending_.end(), vertices + done, vertices + done + take);
    done += take;
  }
  return ok;
}

// Copies the pending vertices into the device vertex list and draws them as count/3 triangles,
// using the held texture (zero stages when it is null) and the held flags.
bool TVertexBuffer::Flush() {
  if (pending_.empty()) return true;
  const int count = Pending();
  T3DScreen* screen = Screen();
  bool ok = screen && screen->RendererReady();
  // The list is made lazily with room for kCapacity vertices. After ReleaseDevice it is rebuilt
  // here on the next flush, on whatever renderer exists then.
  if (ok && !list_) {
    list_ =
        screen->Renderer()->CreateVertexList(kCapacity, sizeof(TScreenVertex), kScreenVertexFvf);
    if (list_) list_->SetPrimitiveType(TPrimitive::TriangleList);
    ok = static_cast<bool>(list_);
  }
  // A failed Lock skips the copy and the draw. After a successful copy, Unlock's result decides
  // whether the draw happens.
  uint8_t* data = ok ? list_->Lock() : nullptr;
  if (data) {
    std::memcpy(data, pending_.data(), static_cast<size_t>(count) * sizeof(TScreenVertex));
    ok = list_->Unlock();
  } else {
    ok = false;
  }
  // What could not be drawn is dropped: the next frame draws it again.
  pending_.clear();
  if (!ok) return false;
  T3DTexture* textures[1] = {texture_.Get()};
  const int stages = texture_ ? 1 : 0;
  // screen is non-null here, because ok would be false otherwise.
  return screen->Renderer()->Draw(textures, stages, flags_, list_.Get(), count / 3);
}

T3DScreen::T3DScreen(T3DEngine* engine) : engine_(engine) {
  batch_ = MakeRef<TVertexBuffer>(*this);
}

// The order matters. Resources first release their device objects while the renderer still exists.
// They then lose their back pointer, so their own destructors skip the screen; this includes
// batch_, which is destroyed after this body. The renderer goes last.
T3DScreen::~T3DScreen() {
  ReleaseResources();
  for (TScreenResource* r : resources_) r->screen_ = nullptr;
  DropRenderer();
}

void T3DScreen::ReleaseResources() {
  for (TScreenResource* r : resources_) r->ReleaseDevice();
}

void T3DScreen::Attach(TDrawDevice* device) {
  // A new device needs its own renderer, which BeginScene builds.
  DropRenderer();
  device_ = TRef<TDrawDevice>::Share(device);
}

void T3DScreen::DropRenderer() {
  // Setting wasValid_ false makes the next ready BeginScene call RendererBack on every resource.
  wasValid_ = false;
  // The targets and the pending triangles belong to the renderer that goes.
  targets_.clear();
  if (batch_) batch_->Start();
  if (!renderer_) return;
  std::lock_guard guard(DeviceMutex());
  renderer_->Detach();
  renderer_.Reset();
}

// True when there is no renderer, or when the device has a different size, full-screen state or
// adapter. A null engine skips the adapter check.
bool T3DScreen::NeedsNewRenderer() const {
  if (!renderer_) return true;
  const TIntRect& r = device_->Rect();
  // A one-pixel change already needs new back buffers; equal empty rectangles do not.
  if (!(r == rect_) && !(r.Empty() && rect_.Empty())) return true;
  if (device_->FullScreen() != fullScreen_) return true;
  return engine_ && engine_->AdapterForRect(r) != monitor_;
}

// Called once per frame. It handles a lost device, rebuilds the renderer if needed and waits until
// the renderer is ready. On the first ready frame after a rebuild it installs the back buffer as
// the bottom target. False means nothing may be drawn this frame.
bool T3DScreen::BeginScene() {
  if (!device_) {
    TLogLine("No window to draw");
    return false;
  }
  // After a loss, the device records whether the renderer was exclusive and is told it was killed.
  // The renderer is then gone, so the rebuild below runs in this same call.
  if (renderer_ && renderer_->Lost()) {
    TLogLine("T3DRenderer9: DEVICE LOST!");
    device_->SavedRect().avoidExclusive = renderer_->Exclusive();
    ReleaseResources();
    DropRenderer();
    device_->DeviceKilled();
    if (lost_) lost_();
  }
  if (NeedsNewRenderer()) {
    const TIntRect r = device_->Rect();
    if (renderer_) TLogLine("T3DScreen.BeginScene, R= ").Rect(r.left, r.top, r.right, r.bottom);
    // Their owners keep what they need to make them again on the new renderer.
    ReleaseResources();
    DropRenderer();
    rect_ = r;
    fullScreen_ = device_->FullScreen();
    // This makes the back buffer be installed once the new renderer is ready, which may be several
    // frames later.
    firstFrame_ = true;
    // A minimised window has an empty rectangle: 1/width and the projection would divide by
    // zero, so there is no renderer until it has a size again.
    if (r.Empty()) {
      // The empty window is logged once, until it has a size again.
      if (!emptyLogged_) TLogLine("T3DScreen.BeginScene: empty window, nothing drawn");
      emptyLogged_ = true;
      return false;
    }
    emptyLogged_ = false;
    if (!engine_) {
      TLogLine("Can't init");
      return false;
    }
    monitor_ = engine_->AdapterForRect(r);
    TDisplayMode mode;
    if (!engine_->DisplayMode(monitor_, mode)) {
      TLogLine("Can't GetDisplayMode");
      return false;
    }
    renderer_ = engine_->CreateRenderer(*device_, mode);
    if (!renderer_) return false;
  }
  // While the renderer is not ready, wasValid_ stays false, so resources hear RendererBack on the
  // first frame that it is.
  if (!renderer_->Ready()) {
    wasValid_ = false;
    return false;
  }
  if (!wasValid_) {
    for (TScreenResource* r : resources_) r->RendererBack();
  }
  wasValid_ = true;
  renderer_->SetCullMode(TCullMode::None);
  batch_->Start();
  // rect_ is non-empty here, because an empty rectangle returns above before any renderer exists.
  invWidth_ = 1.0f / static_cast<float>(rect_.Width());
  invHeight_ = 1.0f / static_cast<float>(rect_.Height());
  if (firstFrame_) {
    targets_.clear();
    TRenderTargetWrapper back;
    back.surface = renderer_->GetBackBuffer();
    back.viewport = {0, 0, rect_.Width(), rect_.Height()};
    // Without a back buffer the target stack stays empty and firstFrame_ stays set, so the next
    // frame tries again. DrawGrid and the pushes refuse to work on an empty stack.
    if (!back.surface) return false;
    targets_.push_back(std::move(back));
    if (!ApplyTarget(targets_.back())) {
      targets_.clear();
      return false;
    }
    firstFrame_ = false;
  }
  return renderer_->BeginScene();
}

bool T3DScreen::EndScene(bool present) {
  if (!renderer_ || !renderer_->Ready()) return false;
  // Each step still runs after an earlier one failed, and the result is false if any of them
  // failed.
  bool ok = batch_->Flush();
  ok = renderer_->EndScene() && ok;
  if (present) ok = renderer_->Present() && ok;
  return ok;
}

}  // namespace dax::gfx

namespace dax::gfx {

// Creates a render-target texture. Only when the device reports out of memory does it free managed
// custom textures and retry. Returns null when the renderer is not ready or when every retry
// failed.
TRef<T3DTexture> T3DScreen::CreateRenderTarget(int kind, int width, int height) {
  if (!RendererReady()) return nullptr;
  TRef<T3DTexture> texture = renderer_->CreateTexture(kind, width, height, 1);
  TLogLine("Rt Create First Attempt Ok= ").Bool(static_cast<bool>(texture));
  if (texture || renderer_->Status() != kDxOutOfMemory) return texture;
  std::vector<TCustomTexture*> managed;
  for (TScreenResource* r : resources_) {
    auto* t = dynamic_cast<TCustomTexture*>(r);
    if (t && (t->Kind() == kTexManagedArgb || t->Kind() == kTexManagedLum)) managed.push_back(t);
  }
  const int64_t n = static_cast<int64_t>(managed.size());
  TLogLine("tmpTexListcount= ").Int(n);
  // Up to and including 2^(s-1) = n, so that position 0 goes too when n is a power of two.
  for (int64_t s = 1; !texture && (int64_t{1} << (s - 1)) <= n; ++s) {
    const int64_t from = n / (int64_t{1} << (s - 1)) - 1;
    const int64_t to = n / (int64_t{1} << s);
    for (int64_t i = from; i >= to; --i) managed[static_cast<size_t>(i)]->ReleaseDevice();
    texture = renderer_->CreateTexture(kind, width, height, 1);
    TLogLine("Released Managed Texs from ")
        .Int(from)
        .Add(" to ")
        .Int(to)
        .Add("; Rt Create ")
        .Int(s)
        .Add("nd Attempt Ok= ")
        .Bool(static_cast<bool>(texture));
  }
  return texture;
}

}  // namespace dax::gfx

namespace dax::gfx {

// Sets the viewport on the renderer and records it in the top target entry, so ApplyTarget can
// restore it after a pop. It then reloads the world, view and projection transforms from the
// rebuilt camera.
bool T3DScreen::SetViewport(const TIntRect& rect, float minZ, float maxZ) {
  if (!RendererReady()) return false;
  // Queued triangles must be drawn under the transforms they were made for, before the new
  // transforms replace them.
  batch_->Flush();
  // The projection divides by the viewport's size.
  if (rect.Empty() || !renderer_->SetViewport(rect, minZ, maxZ)) return false;
  viewport_ = rect;
  minZ_ = minZ;
  maxZ_ = maxZ;
  if (!targets_.empty()) {
    targets_.back().viewport = rect;
    targets_.back().minZ = minZ;
    targets_.back().maxZ = maxZ;
  }
  UpdateCamera();
  return renderer_->SetTransform(TTransformKind::World, TMatrix::Identity()) &&
         renderer_->SetTransform(TTransformKind::View, camera_.PixelToViewport()) &&
         renderer_->SetTransform(TTransformKind::Projection, camera_.Projection());
}

bool T3DScreen::SetCamera(const TCameraPoint& eye) {
  if (eye.z == 0) {
    ReportAssertion("  Camera.Z = 0  ", __FILE__, __LINE__);
    return false;
  }
  eye_ = eye;
  eyeSet_ = true;
  // The transforms reach the renderer only through SetViewport. Without a ready renderer and a
  // viewport, only the camera is recomputed.
  if (!viewport_.Empty() && RendererReady()) return SetViewport(viewport_, minZ_, maxZ_);
  UpdateCamera();
  return true;
}

void T3DScreen::SetCameraValues(const TCameraValues& values) {
  values_ = values;
  if (!viewport_.Empty() && RendererReady()) {
    // Same path as SetCamera: the values take effect on the renderer only when it is ready and a
    // viewport exists.
    SetViewport(viewport_, minZ_, maxZ_);
  } else {
    UpdateCamera();
  }
}

void T3DScreen::UpdateCamera() {
  if (viewport_.Empty()) return;
  TCameraPoint eye = eye_;
  if (!eyeSet_) {
    // Example of the default eye: a viewport at left 0, top 0, sized 800x600, gives an eye at
    // (400, 300, 600).
    eye.x = static_cast<float>(viewport_.left) + viewport_.Width() / 2.0f;
    eye.y = static_cast<float>(viewport_.top) + viewport_.Height() / 2.0f;
    eye.z = static_cast<float>(viewport_.Height());
  }
  camera_.Set(viewport_, eye, values_);
}

bool T3DScreen::ApplyTarget(const TRenderTargetWrapper& target) {
  // The && skips the viewport when binding the surface fails.
  return renderer_->SetRenderTarget(target.surface.Get()) &&
         SetViewport(target.viewport, target.minZ, target.maxZ);
}

bool T3DScreen::PushRenderTarget(T3DSurface* surface) {
  if (!surface) return false;
  return PushRenderTarget(surface, {0, 0, surface->Width(), surface->Height()});
}

bool T3DScreen::PushRenderTarget(T3DSurface* surface, const TIntRect& viewport) {
  // The back buffer must already be on the stack. On failure the new entry is removed and the
  // previous target is applied again, so rendering continues where it was.
  if (!surface || !RendererReady() || targets_.empty()) return false;
  batch_->Flush();
  TRenderTargetWrapper target;
  target.surface = TRef<T3DSurface>::Share(surface);
  target.viewport = viewport;
  // Listed first: setting the viewport records it in the top entry.
  targets_.push_back(std::move(target));
  if (!ApplyTarget(targets_.back())) {
    targets_.pop_back();
    ApplyTarget(targets_.back());
    return false;
  }
  return true;
}

bool T3DScreen::PopRenderTarget() {
  // Refuses when only the back buffer remains. The flush draws the pending triangles onto the
  // target being left, which is still bound.
  if (targets_.size() < 2 || !RendererReady()) return false;
  batch_->Flush();
  targets_.pop_back();
  return ApplyTarget(targets_.back());
}

bool T3DScreen::FlushBatch() {
  return batch_->Flush();
}

bool T3DScreen::DrawQuad(T3DTexture* texture, const std::array<TPoint3, 4>& corners,
                         const TUvRect& uv, uint32_t color, uint32_t flags, bool grid) {
  // Maps (s,t) over the corners: (0,0) gives corner 0, (1,0) corner 1, (1,1) corner 2 and (0,1)
  // corner 3, while (0.5,0.5) gives the average of all four.
  const auto bilinear = [&corners](float s, float t) {
    const TPoint3& a = corners[0];
    const TPoint3& b = corners[1];
    const TPoint3& c = corners[2];
    const TPoint3& d = corners[3];
    const auto mix = [s, t](float pa, float pb, float pc, float pd) {
      return (1 - t) * ((1 - s) * pa + s * pb) + t * ((1 - s) * pd + s * pc);
    };
    return TPoint3{mix(a.x, b.x, c.x, d.x), mix(a.y, b.y, c.y, d.y), mix(a.z, b.z, c.z, d.z)};
  };
  return DrawTile(texture, bilinear, uv, color, flags, grid);
}

bool T3DScreen::DrawTile(T3DTexture* texture, const TTileSurface& surface, const TUvRect& uv,
                         uint32_t color, uint32_t flags, bool grid) {
  std::vector<float> edges;
  // Example with grid: 16 edges per side at i/15, giving 256 corners, 225 cells and 1350 vertices.
  // Without grid, edges 0 and 1 give one cell of 6 vertices.
  const int cells = grid ? kGridCells : 1;
  for (int i = 0; i <= cells; ++i)
    edges.push_back(static_cast<float>(i) / static_cast<float>(cells));
  return DrawGrid(
      texture, surface, uv, edges, edges, [color](int, int) { return color; }, flags);
}

// Samples surface at every edge crossing into a row-major corner array that starts at the
// top-left. Texture coordinates are interpolated linearly across uv by the same fractions. Each
// cell is then queued as two triangles.
bool T3DScreen::DrawGrid(T3DTexture* texture, const TTileSurface& surface, const TUvRect& uv,
                         const std::vector<float>& sEdges, const std::vector<float>& tEdges,
                         const TGridColor& color, uint32_t flags) {
  // At least two edges per direction are needed to make one cell. An empty target stack means
  // BeginScene has not installed the back buffer yet.
  if (!RendererReady() || targets_.empty() || sEdges.size() < 2 || tEdges.size() < 2) return false;
  // The textured bit follows the texture argument, whatever the caller passed in flags.
  if (texture) {
    flags |= kDrawTextured;
  } else {
    flags &= ~kDrawTextured;
  }
  const int cols = static_cast<int>(sEdges.size()) - 1;
  const int rows = static_cast<int>(tEdges.size()) - 1;
  std::vector<TScreenVertex> corners(static_cast<size_t>((cols + 1) * (rows + 1)));
  for (int j = 0; j <= rows; ++j) {
    for (int i = 0; i <= cols; ++i) {
      const float s = sEdges[static_cast<size_t>(i)];
      const float t = tEdges[static_cast<size_t>(j)];
      const TPoint3 p = surface(s, t);
      corners[static_cast<size_t>(j * (cols + 1) + i)] = {
          p.x, p.y, p.z, color(i, j), uv.u0 + (uv.u1 - uv.u0) * s, uv.v0 + (uv.v1 - uv.v0) * t};
    }
  }
  // Two triangles per cell, clockwise on screen: the winding that counts as front.
  std::vector<TScreenVertex> triangles;
  triangles.reserve(static_cast<size_t>(cols * rows * 6));
  // A corner's index is j*(cols+1)+i. Example: with cols 15, corner (2,1) is entry 18.
  const auto at = [&](int i, int j) { return corners[static_cast<size_t>(j * (cols + 1) + i)]; };
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < cols; ++i) {
      const TScreenVertex tl = at(i, j), tr = at(i + 1, j), br = at(i + 1, j + 1),
                          bl = at(i, j + 1);
      triangles.insert(triangles.end(), {tl, tr, br, tl, br, bl});
    }
  }
  return batch_->Add(texture, flags, triangles.data(), static_cast<int>(triangles.size()));
}

}  // namespace dax::gfx
