/*
 * Implements the device-independent half of the 3D device layer. Surfaces, volume textures and
 * vertex lists keep their lock state and stage pixels or vertex bytes in memory, then hand them to
 * the backend's ReadPixels, WritePixels or Upload. Most renderer calls take the process-wide
 * device mutex, check their arguments, forward to a backend Do* hook and pass the returned status
 * through Result. Result keeps the last status and marks the renderer lost when the backend
 * reports its device gone. SetUp must run before scenes can begin, since it builds the small list
 * and then publishes readiness.
 */
#include "gfx/device/Device3D.h"

#include <algorithm>
#include <cstring>

#include "foundation/Assert.h"
#include "foundation/Clock.h"
#include "gfx/device/DrawDevice.h"
#include "gfx/device/Engine3D.h"

namespace dax::gfx {

// A function-local static, built on first use and shared by every renderer; it is recursive, so a
// thread that already holds it can take it again.
std::recursive_mutex& DeviceMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// The rectangle must be non-empty and lie wholly inside the surface, and only one lock may be open
// at a time. On a 64×64 surface, {0,0,64,64} is accepted and {0,0,65,10} returns null.
TBitmap* T3DSurface::Lock(const TIntRect& rect, bool readOnly) {
  if (locked_ || rect.Empty() || rect.left < 0 || rect.top < 0 || rect.right > Width() ||
      rect.bottom > Height()) {
    return nullptr;
  }
  lockBitmap_ = TBitmap(rect.Width(), rect.Height(), LockFormat());
  if (!ReadPixels(rect, lockBitmap_)) return nullptr;
  // The lock state is set only after a successful read, so a failed read leaves the surface
  // unlocked.
  locked_ = true;
  lockReadOnly_ = readOnly;
  lockRect_ = rect;
  return &lockBitmap_;
}

bool T3DSurface::Unlock() {
  if (!locked_) return false;
  // Cleared before the write-back, so the surface is unlocked even when WritePixels fails; the
  // staged bitmap is dropped either way.
  locked_ = false;
  bool ok = lockReadOnly_ || WritePixels(lockRect_, lockBitmap_);
  lockBitmap_ = TBitmap();
  return ok;
}

bool T3DSurface::WriteBitmap(const TBitmap& bitmap, int x, int y) {
  // Refused while a lock is open, because Unlock would later write the older locked copy back over
  // these pixels.
  if (locked_ || bitmap.Empty() || x < 0 || y < 0 || x + bitmap.Width() > Width() ||
      y + bitmap.Height() > Height()) {
    return false;
  }
  return WritePixels({x, y, x + bitmap.Width(), y + bitmap.Height()}, bitmap);
}

T3DTexture::T3DTexture(int kind, int width, int height, int levels)
    : kind_(kind), width_(width), height_(height), levels_(levels) {}

TVolumeTexture::TVolumeTexture(int width, int height, int depth)
    : content_(width, height * depth), width_(width), height_(height), depth_(depth) {}

TBitmap* TVolumeTexture::LockBox(bool readOnly) {
  if (locked_) return nullptr;
  locked_ = true;
  lockReadOnly_ = readOnly;
  // Hands out the stored content itself; changes reach the device only through Upload in
  // UnlockBox, which a read-only lock skips.
  return &content_;
}

bool TVolumeTexture::UnlockBox() {
  if (!locked_) return false;
  locked_ = false;
  return lockReadOnly_ || Upload(content_);
}

T3DVertexList::T3DVertexList(int count, int vertexSize, uint32_t fvf)
    : count_(count),
      vertexSize_(vertexSize),
      fvf_(fvf),
      data_(static_cast<size_t>(count) * static_cast<size_t>(vertexSize)) {}

uint8_t* T3DVertexList::Lock() {
  if (locked_) return nullptr;
  locked_ = true;
  return data_.data();
}

bool T3DVertexList::Unlock() {
  if (!locked_) return false;
  locked_ = false;
  // Every unlock uploads the whole buffer.
  return Upload();
}

int64_t PacingSleepMs(int refreshHz, int64_t lastMs, int64_t nowMs) {
  // Unknown refresh rates come as 0; pace those as the common 60 Hz.
  const int64_t hz = refreshHz > 0 ? refreshHz : 60;
  // Integer division: 60 Hz gives a 16 ms slot. With last = 1000 and now = 1005, left = 11 and the
  // sleep is 8 ms. When late (now = 1020), left is raised to 1 and the result is 1. If the clock
  // went backwards, left is capped at the slot, giving 13. The sleep is never below 1 ms.
  const int64_t slot = 1000 / hz;
  int64_t left = slot + lastMs - nowMs;
  if (left <= 0) left = 1;
  if (left > slot) left = slot;
  return std::max<int64_t>(1, left - 3);
}

T3DRenderer::T3DRenderer(IClock& clock) : clock_(clock) {}

bool T3DRenderer::Ready() const {
  return ready_.load(std::memory_order_acquire);
}

void T3DRenderer::AttachTo(TDrawDevice* device) {
  drawDevice_ = TRef<TDrawDevice>::Share(device);
  // Registers with the device only when one is given; Detach undoes both the reference and the
  // registration.
  if (device) device->AddRenderer(this);
}

void T3DRenderer::Detach() {
  // Does nothing once detached, so Dispose may follow an explicit Detach.
  if (!drawDevice_) return;
  drawDevice_->RemoveRenderer(this);
  drawDevice_.Reset();
}

void T3DRenderer::SetUp(const TRendererSetup& setup) {
  setup_ = setup;
  // Clamped to 1..4: a cap of 16 gives 4 and a cap of 0 gives 1. ReadDeviceInfo may then adjust
  // the info.
  info_.maxAnisotropy = std::min(4, std::max(1, setup.caps.maxAnisotropy));
  info_.anisotropy = (setup.caps.raster & kRasterAnisotropy) != 0;
  info_.lodBias = (setup.caps.raster & kRasterMipLodBias) != 0;
  ReadDeviceInfo(info_);
  MakeSmallList();
  // Stored last with release order, so a thread that sees Ready() through the acquire load also
  // sees setup_, info_ and the small list.
  ready_.store(true, std::memory_order_release);
}

void T3DRenderer::SetEngine(T3DEngine* engine) {
  // Takes the new reference before dropping the old one, so passing the current engine again
  // cannot release it in between.
  if (engine) engine->AddRef();
  if (engine_) engine_->Release();
  engine_ = engine;
}

void T3DRenderer::Dispose() {
  // The member is cleared before the engine is used. Releasing exclusive mode needs drawDevice_,
  // which is why Detach comes after.
  if (T3DEngine* engine = std::exchange(engine_, nullptr)) {
    if (setup_.exclusive && drawDevice_) engine->ReleaseExclusive(*drawDevice_);
    engine->Release();
  }
  smallList_.Reset();
  backBuffer_.Reset();
  target_.Reset();
  Detach();
  TRefObject::Dispose();
}

// Four transparent corners of the unit square, XYZ and diffuse: the strip drawn after begin
// scene sets the default state without touching a pixel.
void T3DRenderer::MakeSmallList() {
  int code = kDxOk;
  // A 16-byte stride: 12 bytes of XYZ plus 4 of diffuse colour. If creation fails, BeginScene just
  // skips the priming draw.
  smallList_ = DoCreateVertexList(4, 16, kFvfXyz | kFvfDiffuse, code);
  if (!smallList_) return;
  smallList_->SetPrimitiveType(TPrimitive::TriangleStrip);
  uint8_t* p = smallList_->Lock();
  // Strip order, so two triangles cover the square.
  const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    std::memcpy(p + i * 16, corners[i], 12);
    const uint32_t transparent = 0x00000000;
    std::memcpy(p + i * 16 + 12, &transparent, 4);
  }
  smallList_->Unlock();
}

bool T3DRenderer::Result(int code) {
  status_ = LogDxStatus(code);
  // The code is kept even on success, so Status() reflects the last call. Only kDxFailed with the
  // backend reporting its device gone marks the renderer lost.
  if (code == kDxFailed && DeviceGone()) lost_ = true;
  return code == kDxOk;
}

bool T3DRenderer::BeginScene() {
  std::lock_guard guard(DeviceMutex());
  // A renderer that is not ready yet is also marked lost here, and from then on every BeginScene
  // fails without reaching the backend.
  if (!Ready() || lost_) {
    lost_ = true;
    return Result(kDxFailed);
  }
  if (!Result(DoBeginScene())) return false;
  // With no target chosen, the back buffer is fetched once, cached and used; the target is
  // reapplied at each scene start.
  if (!target_) {
    if (!backBuffer_) backBuffer_ = DoGetBackBuffer();
    target_ = backBuffer_;
  }
  if (target_ && !Result(DoSetRenderTarget(target_.Get()))) return false;
  if (!smallList_) return true;
  // Two strip primitives use all four vertices. DrawInternal is called directly, since the mutex
  // is already held.
  return DrawInternal(nullptr, 0, 0, smallList_.Get(), 2);
}

bool T3DRenderer::EndScene() {
  std::lock_guard guard(DeviceMutex());
  return Result(DoEndScene());
}

bool T3DRenderer::Present(const TIntRect* source, const TIntRect* dest) {
  // The sleep runs outside the device mutex, so other threads' device calls are not held up by
  // pacing.
  if (pacing_) {
    clock_.SleepMs(PacingSleepMs(setup_.refreshRate, lastPresentMs_, clock_.NowMs()));
  }
  bool ok;
  {
    std::lock_guard guard(DeviceMutex());
    // Exclusive mode presents whole surfaces.
    ok = setup_.exclusive ? Result(DoPresent(nullptr, nullptr)) : Result(DoPresent(source, dest));
  }
  // Recorded even when the present failed.
  lastPresentMs_ = clock_.NowMs();
  return ok;
}

bool T3DRenderer::Clear(const std::vector<TIntRect>& rects, uint32_t flags, uint32_t argb,
                        float z) {
  std::lock_guard guard(DeviceMutex());
  return Result(DoClear(rects, flags, argb, z));
}

bool T3DRenderer::SetRenderTarget(T3DSurface* surface) {
  std::lock_guard guard(DeviceMutex());
  // Only render-target surfaces are accepted. A null surface is passed on and clears target_, so
  // the next BeginScene falls back to the back buffer.
  if (surface && !surface->IsRenderTarget()) return Result(kDxInvalidCall);
  if (!Result(DoSetRenderTarget(surface))) return false;
  // Recorded only after the backend accepted the surface.
  target_ = TRef<T3DSurface>::Share(surface);
  return true;
}

TRef<T3DSurfaceRT> T3DRenderer::GetBackBuffer() {
  std::lock_guard guard(DeviceMutex());
  // An empty result stays uncached, so the next call tries again; the failure is kept as
  // kDxFailed.
  if (!backBuffer_) backBuffer_ = DoGetBackBuffer();
  Result(backBuffer_ ? kDxOk : kDxFailed);
  return backBuffer_;
}

bool T3DRenderer::SetViewport(const TIntRect& rect, float minZ, float maxZ) {
  std::lock_guard guard(DeviceMutex());
  return Result(DoSetViewport(rect, minZ, maxZ));
}

TRef<T3DTexture> T3DRenderer::CreateTexture(int kind, int width, int height, int levels) {
  DAX_ASSERT(kind >= kTexManagedArgb && kind <= kTexManaged565, "Wrong texture kind");
  std::lock_guard guard(DeviceMutex());
  if (width <= 0 || height <= 0 || levels < 1) {
    Result(kDxInvalidCall);
    return nullptr;
  }
  // Render targets have one level.
  if (IsRenderTargetKind(kind)) levels = 1;
  int code = kDxOk;
  auto texture = DoCreateTexture(kind, width, height, levels, code);
  // A null result with no error code is recorded as kDxFailed, so the status never shows success
  // for a missing object. The other Create calls follow the same pattern.
  Result(texture ? kDxOk : (code == kDxOk ? kDxFailed : code));
  return texture;
}

TRef<TVolumeTexture> T3DRenderer::CreateVolumeTexture(int width, int height, int depth) {
  std::lock_guard guard(DeviceMutex());
  if (width <= 0 || height <= 0 || depth <= 0) {
    Result(kDxInvalidCall);
    return nullptr;
  }
  int code = kDxOk;
  auto volume = DoCreateVolumeTexture(width, height, depth, code);
  Result(volume ? kDxOk : (code == kDxOk ? kDxFailed : code));
  return volume;
}

TRef<T3DVertexList> T3DRenderer::CreateVertexList(int count, int vertexSize, uint32_t fvf) {
  std::lock_guard guard(DeviceMutex());
  // Padding above the format's size is allowed; XYZ, diffuse and one texture set need at least 24
  // bytes.
  if (count <= 0 || vertexSize < FvfVertexSize(fvf)) {
    Result(kDxInvalidCall);
    return nullptr;
  }
  int code = kDxOk;
  auto list = DoCreateVertexList(count, vertexSize, fvf, code);
  Result(list ? kDxOk : (code == kDxOk ? kDxFailed : code));
  return list;
}

TRef<T3DShader> T3DRenderer::CreateShader(bool pixel, const std::string& code) {
  std::lock_guard guard(DeviceMutex());
  int status = kDxOk;
  auto shader = DoCreateShader(pixel, code, status);
  Result(shader ? kDxOk : (status == kDxOk ? kDxFailed : status));
  return shader;
}

bool T3DRenderer::SetTexture(int stage, T3DTexture* texture) {
  std::lock_guard guard(DeviceMutex());
  if (stage < 0 || stage >= kMaxSamplers) return Result(kDxInvalidCall);
  return Result(DoSetTexture(stage, texture));
}

bool T3DRenderer::SetVolumeTexture(int stage, TVolumeTexture* texture) {
  std::lock_guard guard(DeviceMutex());
  if (stage < 0 || stage >= kMaxSamplers) return Result(kDxInvalidCall);
  return Result(DoSetVolumeTexture(stage, texture));
}

bool T3DRenderer::SetShader(T3DShader* shader) {
  std::lock_guard guard(DeviceMutex());
  return Result(DoSetShader(shader));
}

bool T3DRenderer::SetShaderConstants(bool pixel, int startRegister, const float* values,
                                     int count) {
  std::lock_guard guard(DeviceMutex());
  // Null values are allowed only when count is 0.
  if (startRegister < 0 || count < 0 || (count > 0 && !values)) return Result(kDxInvalidCall);
  return Result(DoSetShaderConstants(pixel, startRegister, values, count));
}

bool T3DRenderer::SetTransform(TTransformKind kind, const TMatrix& matrix) {
  std::lock_guard guard(DeviceMutex());
  return Result(DoSetTransform(kind, matrix));
}

bool T3DRenderer::SetCullMode(TCullMode mode) {
  std::lock_guard guard(DeviceMutex());
  return Result(DoSetCullMode(mode));
}

bool T3DRenderer::StretchCopy(T3DSurface* source, const TIntRect& sourceRect, T3DSurface* dest,
                              const TIntRect& destRect) {
  std::lock_guard guard(DeviceMutex());
  if (!source || !dest || sourceRect.Empty() || destRect.Empty()) return Result(kDxInvalidCall);
  return Result(DoStretchCopy(source, sourceRect, dest, destRect));
}

bool T3DRenderer::CopySurfaceToBitmap(T3DSurface* source, TBitmap& out) {
  std::lock_guard guard(DeviceMutex());
  if (!source) return Result(kDxInvalidCall);
  return Result(DoCopySurfaceToBitmap(source, out));
}

bool T3DRenderer::Draw(T3DTexture* const* textures, int count, uint32_t flags, T3DVertexList* list,
                       int primitives) {
  std::lock_guard guard(DeviceMutex());
  return DrawInternal(textures, count, flags, list, primitives);
}

// The caller must hold the device mutex.
bool T3DRenderer::DrawInternal(T3DTexture* const* textures, int count, uint32_t flags,
                               T3DVertexList* list, int primitives) {
  DAX_ASSERT(count >= 0 && count <= kMaxStages, "Draw: texture count");
  if (!list) return Result(kDxInvalidCall);
  const int type = static_cast<int>(list->PrimitiveType());
  DAX_ASSERT(type >= 0 && type <= 5, "Draw: primitive type");
  // A strip of 2 triangles needs 4 vertices, so a 3-vertex list fails.
  if (primitives <= 0 || PrimitiveVertexCount(list->PrimitiveType(), primitives) > list->Count()) {
    return Result(kDxInvalidCall);
  }
  TDrawTexture info[kMaxStages];
  // Every stage up to count needs a texture; only its kind and settings feed the draw state.
  for (int i = 0; i < count; ++i) {
    if (!textures[i]) return Result(kDxInvalidCall);
    info[i].kind = textures[i]->Kind();
    info[i].settings = textures[i]->Settings();
  }
  // False when no target is set.
  const bool targetPremultiplied = target_ && target_->Premultiplied();
  TDrawState state = ComputeDrawState(flags, info, count, blendMode_, targetPremultiplied, info_);
  return Result(DoDraw(state, textures, list, primitives));
}

// Only stored, without the device mutex; it reaches the device through ComputeDrawState on the
// next draw, and the call always returns true.
bool T3DRenderer::SetBlendMode(TBlendMode mode) {
  const int m = static_cast<int>(mode);
  DAX_ASSERT(m >= 0 && m <= 2, "Wrong blend mode");
  blendMode_ = mode;
  return true;
}

}  // namespace dax::gfx
