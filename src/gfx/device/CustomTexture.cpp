/*
 * Screen resources that make their device objects on first use: a power-of-two texture filled from
 * a source bitmap, with halved mip levels when asked for; a shader compiled from code; and a
 * colour lookup table shown as a 3D volume or a 2D strip depending on its size. Each accessor
 * caches its device object and returns it on later calls. When the screen is not ready or making
 * the object fails, it returns null and leaves the cache empty, so the next call tries again.
 */
#include "gfx/device/CustomTexture.h"

#include <algorithm>

namespace dax::gfx {

int NextPowerOfTwo(int n) {
  int p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

TBitmap HalveBitmap(const TBitmap& level) {
  // Odd sizes round down but never below 1: 5 × 1 halves to 2 × 1.
  const int w = std::max(1, level.Width() / 2);
  const int h = std::max(1, level.Height() / 2);
  TBitmap half(w, h, level.Format());
  const int bpp = BytesPerPixel(level.Format());
  // 565 levels are not averaged per channel bits; their first pixel stands for the four.
  const int channels = level.Format() == TPixelFormat::R5G6B5 ? 0 : bpp;
  for (int y = 0; y < h; ++y) {
    // Edge indices are clamped, so a one-row level reads row 0 twice.
    const int y0 = std::min(2 * y, level.Height() - 1);
    const int y1 = std::min(2 * y + 1, level.Height() - 1);
    for (int x = 0; x < w; ++x) {
      const int x0 = std::min(2 * x, level.Width() - 1);
      const int x1 = std::min(2 * x + 1, level.Width() - 1);
      uint8_t* out = half.Scanline(y) + x * bpp;
      if (channels == 0) {
        std::copy_n(level.Scanline(y0) + x0 * bpp, bpp, out);
        continue;
      }
      for (int c = 0; c < channels; ++c) {
        const int sum = level.Scanline(y0)[x0 * bpp + c] + level.Scanline(y0)[x1 * bpp + c] +
                        level.Scanline(y1)[x0 * bpp + c] + level.Scanline(y1)[x1 * bpp + c];
        // A rounded average: 1, 2, 2, 2 gives (7 + 2) / 4 = 2.
        out[c] = static_cast<uint8_t>((sum + 2) / 4);
      }
    }
  }
  return half;
}

TCustomTexture::TCustomTexture(T3DScreen& screen, int kind, int width, int height, bool mips,
                               std::shared_ptr<const TBitmap> source)
    : TScreenResource(screen),
      kind_(kind),
      width_(std::max(1, width)),
      height_(std::max(1, height)),
      texWidth_(NextPowerOfTwo(width_)),
      texHeight_(NextPowerOfTwo(height_)),
      mips_(mips),
      source_(std::move(source)) {
  settings_.useMips = mips;
  // Only kTexTargetPremul is marked premultiplied.
  settings_.premultiplied = kind == kTexTargetPremul;
}

T3DTexture* TCustomTexture::Device() {
  if (texture_) return texture_.Get();
  T3DScreen* screen = Screen();
  if (!screen || !screen->RendererReady()) return nullptr;
  if (IsRenderTargetKind(kind_)) {
    texture_ = screen->CreateRenderTarget(kind_, texWidth_, texHeight_);
  } else {
    T3DRenderer& r = *screen->Renderer();
    int levels = 1;
    if (mips_ && r.DeviceInfo().anisotropy) {
      while ((std::max(texWidth_, texHeight_) >> (levels - 1)) > 1) ++levels;
    }
    texture_ = r.CreateTexture(kind_, texWidth_, texHeight_, levels);
    // A failed upload drops the texture so that the next call makes it again.
    if (texture_ && !Upload(*texture_)) texture_.Reset();
  }
  if (texture_) texture_->Settings() = settings_;
  return texture_.Get();
}

// Level i holds the image scaled down by 2^i, each made by halving the one before.
bool TCustomTexture::Upload(T3DTexture& texture) {
  // With no source the texture stays as created, which counts as success.
  if (!source_ || source_->Empty()) return true;
  TBitmap level = *source_;
  for (int i = 0; i < texture.Levels(); ++i) {
    if (i > 0) level = HalveBitmap(level);
    TRef<T3DSurface> surface = texture.Surface(i);
    if (!surface) return false;
    const int w = std::min(level.Width(), surface->Width());
    const int h = std::min(level.Height(), surface->Height());
    // Each level must fit inside its surface; a larger surface is fine, as with 300 × 200 in 512 ×
    // 256, whose next level 150 × 100 sits in 256 × 128.
    if (w != level.Width() || h != level.Height()) return false;
    if (!surface->WriteBitmap(level, 0, 0)) return false;
  }
  return true;
}

TShader::TShader(T3DScreen& screen, std::string code)
    : TScreenResource(screen), code_(std::move(code)) {}

T3DShader* TShader::Device() {
  if (shader_) return shader_.Get();
  T3DScreen* screen = Screen();
  if (!screen || !screen->RendererReady()) return nullptr;
  // Made once; a null result is retried on the next call.
  shader_ = screen->Renderer()->CreateShader(true, code_);
  return shader_.Get();
}

TCustomColoringTexture::TCustomColoringTexture(T3DScreen& screen,
                                               std::shared_ptr<const TBitmap> table)
    : TScreenResource(screen), table_(std::move(table)) {}

bool TCustomColoringTexture::IsVolume() const {
  // These two size checks decide whether Volume or Strip can return anything.
  return table_ && BytesPerPixel(table_->Format()) == 4 && table_->Width() == kLattice &&
         table_->Height() == kLattice * kLattice;
}

bool TCustomColoringTexture::IsStrip() const {
  return table_ && BytesPerPixel(table_->Format()) == 4 && table_->Width() == kStripWidth &&
         table_->Height() == kStripHeight;
}

// The table's rows are already the volume's slices (b) of rows (g) of texels (r).
TVolumeTexture* TCustomColoringTexture::Volume() {
  if (volume_) return volume_.Get();
  T3DScreen* screen = Screen();
  if (!IsVolume() || !screen || !screen->RendererReady()) return nullptr;
  volume_ = screen->Renderer()->CreateVolumeTexture(kLattice, kLattice, kLattice);
  if (!volume_) return nullptr;
  TBitmap* box = volume_->LockBox(false);
  if (!box) {
    volume_.Reset();
    return nullptr;
  }
  for (int y = 0; y < table_->Height(); ++y) {
    // Each table row supplies kLattice × 4 bytes, one row of the box.
    std::copy_n(table_->Scanline(y), kLattice * 4, box->Scanline(y));
  }
  // A failed unlock drops the volume, so the next call builds it again.
  if (!volume_->UnlockBox()) volume_.Reset();
  return volume_.Get();
}

T3DTexture* TCustomColoringTexture::Strip() {
  if (strip_) return strip_.Get();
  T3DScreen* screen = Screen();
  if (!IsStrip() || !screen || !screen->RendererReady()) return nullptr;
  strip_ = screen->Renderer()->CreateTexture(kTexManagedArgb, kStripWidth, kStripHeight, 1);
  // The strip is written once, when it is made; a failed write drops it.
  if (strip_ && !strip_->Surface(0)->WriteBitmap(*table_, 0, 0)) strip_.Reset();
  return strip_.Get();
}

}  // namespace dax::gfx
