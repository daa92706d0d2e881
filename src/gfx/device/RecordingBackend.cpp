/*
 * Implements the recording backend, which draws nothing. Every renderer call is logged by name
 * through Call, which also plays out the failures and device loss a test has set up. Surfaces and
 * textures keep their pixels in memory bitmaps, so clears, stretch copies and read-backs can be
 * checked. Draws keep their state, primitive count and, on request, their vertex bytes, and a
 * textured draw in a non-white colour is logged with its tint. Textures share a live counter with
 * their renderer so a budget can fake running out of memory, and the engine makes one shared
 * device per device store.
 */
#include "gfx/device/RecordingBackend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "gfx/device/Screen3D.h"

namespace dax::gfx {

namespace {

class TRecordingSurface : public T3DSurfaceRT {
 public:
  // target is true for render-target texture kinds and for back buffers.
  TRecordingSurface(int width, int height, bool target) : pixels_(width, height), target_(target) {}
  int Width() const override { return pixels_.Width(); }
  int Height() const override { return pixels_.Height(); }
  bool IsRenderTarget() const override { return target_; }
  TBitmap& Pixels() { return pixels_; }

 protected:
  // Copies the rows of r between the 4-byte-per-pixel bitmap and out; r.left 3 starts 12 bytes
  // into a row. Scanline y of out matches row r.top + y.
  bool ReadPixels(const TIntRect& r, TBitmap& out) override {
    for (int y = 0; y < r.Height(); ++y) {
      std::memcpy(out.Scanline(y), pixels_.Scanline(r.top + y) + r.left * 4,
                  static_cast<size_t>(r.Width()) * 4);
    }
    return true;
  }
  bool WritePixels(const TIntRect& r, const TBitmap& in) override {
    // Only 4-byte pixels are accepted, matching the copy width below.
    if (BytesPerPixel(in.Format()) != 4) return false;
    for (int y = 0; y < r.Height(); ++y) {
      std::memcpy(pixels_.Scanline(r.top + y) + r.left * 4, in.Scanline(y),
                  static_cast<size_t>(r.Width()) * 4);
    }
    return true;
  }

 private:
  TBitmap pixels_;
  bool target_;
};

// Each level is its own surface, halved per level down to 1: a 100×40 texture with 4 levels gives
// 100×40, 50×20, 25×10 and 12×5. live_ is raised on construction and lowered in the destructor, so
// it counts the textures alive.
class TRecordingTexture : public T3DTexture {
 public:
  TRecordingTexture(int kind, int width, int height, int levels, std::shared_ptr<int> live)
      : T3DTexture(kind, width, height, levels), live_(std::move(live)) {
    ++*live_;
    for (int i = 0; i < levels; ++i) {
      levels_.push_back(MakeRef<TRecordingSurface>(
          std::max(1, width >> i), std::max(1, height >> i), IsRenderTargetKind(kind)));
    }
  }
  // Out-of-range levels give null. The texture's current premultiplied setting is copied to the
  // surface on every fetch, so a later change in Settings shows in later reads.
  TRef<T3DSurface> Surface(int level) override {
    if (level < 0 || level >= Levels()) return nullptr;
    auto& surface = levels_[static_cast<size_t>(level)];
    surface->SetPremultiplied(Settings().premultiplied);
    return surface;
  }

 protected:
  ~TRecordingTexture() override { --*live_; }

 private:
  std::shared_ptr<int> live_;
  std::vector<TRef<TRecordingSurface>> levels_;
};

class TRecordingVolume : public TVolumeTexture {
 public:
  using TVolumeTexture::TVolumeTexture;

 protected:
  // Uploads succeed without doing anything.
  bool Upload(const TBitmap&) override { return true; }
};

class TRecordingVertexList : public T3DVertexList {
 public:
  using T3DVertexList::T3DVertexList;

 protected:
  // Uploads succeed without doing anything; the bytes stay readable through Data(), which TintText
  // and DoDraw use.
  bool Upload() override { return true; }
};

// " tint RRGGBB" for a textured draw whose vertices are not all white: pictures drawn in a
// colour (texts) show it in the call list.
std::string TintText(T3DTexture* const* textures, T3DVertexList* list, int primitives) {
  if (!textures || !textures[0] || !list || list->Fvf() != kScreenVertexFvf ||
      list->VertexSize() != static_cast<int>(sizeof(TScreenVertex)))
    return {};
  // At most the vertices the list holds, and at most primitives × 3 as for a triangle list: 2
  // primitives check up to 6 vertices.
  const size_t count = std::min(list->Data().size() / sizeof(TScreenVertex),
                                static_cast<size_t>(std::max(primitives, 0)) * 3);
  for (size_t i = 0; i < count; ++i) {
    TScreenVertex v;
    std::memcpy(&v, list->Data().data() + i * sizeof(TScreenVertex), sizeof v);
    // Alpha is ignored, so 0x80FFFFFF counts as white; the first non-white vertex names the tint.
    const uint32_t rgb = v.color & 0x00FFFFFFu;
    if (rgb == 0x00FFFFFFu) continue;
    char text[20];
    std::snprintf(text, sizeof text, " tint %06X", static_cast<unsigned>(rgb));
    return text;
  }
  return {};
}

}  // namespace

// The name is logged even when the call fails. Once LoseDevice has been called, every call returns
// kDxFailed and a pending FailNext code is kept. Otherwise the FailNext code is returned once and
// reset to kDxOk, so it hits the next call, whichever call that is.
int TRecordingRenderer::Call(const std::string& name) {
  calls_.emplace_back(name);
  if (gone_) return kDxFailed;
  return std::exchange(failNext_, kDxOk);
}

int TRecordingRenderer::DoClear(const std::vector<TIntRect>& rects, uint32_t flags, uint32_t argb,
                                float) {
  const int code = Call("Clear");
  auto* target = dynamic_cast<TRecordingSurface*>(RenderTarget());
  // Nothing changes on a failed call, with no recording target, or without kClearTarget; depth is
  // ignored.
  if (code != kDxOk || !target || !(flags & kClearTarget)) return code;
  const TIntRect whole{0, 0, target->Width(), target->Height()};
  // An empty list fills the whole target, and each rect is clipped to the target before its pixels
  // are set.
  std::vector<TIntRect> areas = rects.empty() ? std::vector<TIntRect>{whole} : rects;
  for (const TIntRect& r : areas) {
    for (int y = std::max(0, r.top); y < std::min(whole.bottom, r.bottom); ++y) {
      for (int x = std::max(0, r.left); x < std::min(whole.right, r.right); ++x) {
        target->Pixels().SetPixel(x, y, argb);
      }
    }
  }
  return code;
}

TRef<T3DSurfaceRT> TRecordingRenderer::DoGetBackBuffer() {
  if (Call("GetBackBuffer") != kDxOk) return nullptr;
  const TIntRect& r = Setup().rect;
  // Every call makes a fresh surface of the setup's size, at least 1×1, so no earlier back-buffer
  // content carries over.
  return MakeRef<TRecordingSurface>(std::max(1, r.Width()), std::max(1, r.Height()), true);
}

TRef<T3DTexture> TRecordingRenderer::DoCreateTexture(int kind, int width, int height, int levels,
                                                     int& code) {
  code = Call("CreateTexture");
  // With a budget of 0 or more, creation fails as soon as the live count reaches it: budget 2 with
  // 2 textures alive gives kDxOutOfMemory. The call is still logged.
  if (code == kDxOk && textureBudget_ >= 0 && *liveTextures_ >= textureBudget_) {
    code = kDxOutOfMemory;
  }
  if (code != kDxOk) return nullptr;
  return MakeRef<TRecordingTexture>(kind, width, height, levels, liveTextures_);
}

TRef<TVolumeTexture> TRecordingRenderer::DoCreateVolumeTexture(int width, int height, int depth,
                                                               int& code) {
  code = Call("CreateVolumeTexture");
  if (code != kDxOk) return nullptr;
  return MakeRef<TRecordingVolume>(width, height, depth);
}

TRef<T3DVertexList> TRecordingRenderer::DoCreateVertexList(int count, int vertexSize, uint32_t fvf,
                                                           int& code) {
  code = Call("CreateVertexList");
  if (code != kDxOk) return nullptr;
  return MakeRef<TRecordingVertexList>(count, vertexSize, fvf);
}

TRef<T3DShader> TRecordingRenderer::DoCreateShader(bool pixel, const std::string& code,
                                                   int& status) {
  status = Call("CreateShader");
  if (status != kDxOk) return nullptr;
  return MakeRef<T3DShader>(pixel, code);
}

int TRecordingRenderer::DoSetTransform(TTransformKind kind, const TMatrix& matrix) {
  const int code = Call("SetTransform");
  // The matrix is kept only when the call succeeds.
  if (code == kDxOk) transforms_[static_cast<size_t>(kind)] = matrix;
  return code;
}

int TRecordingRenderer::DoStretchCopy(T3DSurface* source, const TIntRect& sourceRect,
                                      T3DSurface* dest, const TIntRect& destRect) {
  const int code = Call("StretchCopy");
  auto* from = dynamic_cast<TRecordingSurface*>(source);
  auto* to = dynamic_cast<TRecordingSurface*>(dest);
  if (code != kDxOk || !from || !to) return code;
  // Nearest-pixel scaling keeps content checks simple.
  for (int y = 0; y < destRect.Height(); ++y) {
    for (int x = 0; x < destRect.Width(); ++x) {
      // Integer division maps destination to source: stretching a 4-wide row onto 8 reads source
      // columns 0,0,1,1,2,2,3,3.
      const int sx = sourceRect.left + x * sourceRect.Width() / destRect.Width();
      const int sy = sourceRect.top + y * sourceRect.Height() / destRect.Height();
      const int dx = destRect.left + x;
      const int dy = destRect.top + y;
      // Pixels falling outside either surface are skipped rather than clamped.
      if (sx < 0 || sy < 0 || sx >= from->Width() || sy >= from->Height() || dx < 0 || dy < 0 ||
          dx >= to->Width() || dy >= to->Height()) {
        continue;
      }
      to->Pixels().SetPixel(dx, dy, from->Pixels().Pixel(sx, sy));
    }
  }
  return code;
}

int TRecordingRenderer::DoCopySurfaceToBitmap(T3DSurface* source, TBitmap& out) {
  const int code = Call("CopySurfaceToBitmap");
  auto* from = dynamic_cast<TRecordingSurface*>(source);
  if (code != kDxOk) return code;
  if (!from) return kDxInvalidCall;
  // Returns a copy of the whole bitmap; a surface from another backend gives kDxInvalidCall after
  // the call is logged.
  out = from->Pixels();
  return code;
}

int TRecordingRenderer::DoDraw(const TDrawState& state, T3DTexture* const* textures,
                               T3DVertexList* list, int primitives) {
  const std::string name = "Draw" + TintText(textures, list, primitives);
  const int code = Call(name);
  if (code == kDxOk) {
    draws_.push_back(state);
    primitives_.push_back(primitives);
    // Kept bytes are cut to primitives × 3 × vertex size: 2 primitives of 28-byte vertices keep at
    // most 168 bytes. A null list still adds an empty entry, so there is one entry per draw
    // recorded while keeping is on.
    if (keepVertices_) {
      std::vector<uint8_t>& kept = vertices_.emplace_back();
      if (list) {
        const size_t bytes =
            std::min(list->Data().size(), static_cast<size_t>(std::max(primitives, 0)) * 3 *
                                              static_cast<size_t>(list->VertexSize()));
        kept.assign(list->Data().begin(), list->Data().begin() + static_cast<ptrdiff_t>(bytes));
      }
    }
  }
  return code;
}

// A single adapter; tests can change it or add others through Adapters().
TRecordingEngine::TRecordingEngine(IClock& clock) : T3DEngine(clock) {
  TRecordingAdapter adapter;
  adapter.monitor = {0, 0, 1920, 1080};
  adapter.caps.pixelShaderVersion = PixelShaderVersion(3, 0);
  adapter.caps.maxTexWidth = adapter.caps.maxTexHeight = 8192;
  adapter.caps.maxAnisotropy = 16;
  adapter.caps.raster = kRasterAnisotropy | kRasterMipLodBias;
  adapter.caps.description = "Recording adapter";
  adapters_.push_back(adapter);
}

TIntRect TRecordingEngine::AdapterMonitor(int adapter) {
  if (adapter < 0 || adapter >= AdapterCount()) return {};
  return adapters_[static_cast<size_t>(adapter)].monitor;
}

bool TRecordingEngine::FetchCaps(int adapter, TDeviceCaps& caps) {
  if (adapter < 0 || adapter >= AdapterCount()) return false;
  caps = adapters_[static_cast<size_t>(adapter)].caps;
  return true;
}

bool TRecordingEngine::DoDisplayMode(int adapter, TDisplayMode& mode) {
  const TRecordingAdapter& a = adapters_[static_cast<size_t>(adapter)];
  mode = MonitorMode(a.monitor, a.refreshRate);
  return true;
}

TRef<T3DRenderer> TRecordingEngine::NewRenderer() {
  return MakeRef<TRecordingRenderer>(Clock());
}

int TRecordingEngine::CreateDevice(T3DRenderer& renderer, TDrawDevice&, TDevStore& store,
                                   const TRendererSetup&) {
  // The exchange returns a FailNextCreate code once and clears it.
  if (int code = std::exchange(failCreate_, kDxOk); code != kDxOk) return code;
  // A device is made only when the store has none, so renderers sharing a store share one device
  // and id; ids count from 1.
  if (!store.Device()) {
    auto device = MakeRef<TRecordingDevice>();
    device->id = ++devicesMade_;
    store.SetDevice(device);
  }
  // Assumes the renderer is a TRecordingRenderer, as NewRenderer makes.
  auto& recording = static_cast<TRecordingRenderer&>(renderer);
  recording.SetDevice(
      TRef<TRecordingDevice>::Share(static_cast<TRecordingDevice*>(store.Device())));
  return kDxOk;
}

}  // namespace dax::gfx
