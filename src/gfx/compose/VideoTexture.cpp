/*
 * Turns decoded YUV frames or 32-bit pictures into one of three storage layouts, keeps the last
 * converted frame in memory, and writes it into device textures that are made only when needed.
 * Upload converts, then Keep stores the frame and rewrites any existing textures; Prepare makes
 * missing textures and fills them from the kept frame, so a frame survives ReleaseDevice. The
 * drawer's clip list is guarded by DrawMutex, and textures, frame and quad list by DeviceMutex;
 * where both are held, DrawMutex is taken first. The free functions build the per-standard
 * YUV-to-RGB lookup table and choose a frame's shader and constants.
 */
#include "gfx/compose/VideoTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dax::gfx {

namespace {

constexpr int kHdLines = 720;

uint8_t ClampByte(double v) {
  // Clamps first, then rounds to nearest: 255.6 gives 255, −3 gives 0, and 127.5 gives 128.
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

// Limited-range luma stretched to full range, as a grey R5G6B5 pixel.
uint16_t Grey565(double luma) {
  const uint16_t g = ClampByte(luma);
  // The top 5 bits of g go to red and blue and the top 6 to green, so g = 200 packs 25, 50, 25.
  return static_cast<uint16_t>((g >> 3) << 11 | (g >> 2) << 5 | (g >> 3));
}

double FullRangeLuma(uint8_t y) {
  // Maps Y = 16 to 0 and Y = 235 to 255; values outside that range go below 0 or above 255 and are
  // clamped later by ClampByte.
  return (y - 16.0) * 255.0 / 219.0;
}

void SetGrey565(TBitmap& bitmap, int x, int y, double luma) {
  const uint16_t pixel = Grey565(luma);
  // Two bytes per pixel at byte offset x × 2, copied in the machine's byte order.
  std::memcpy(bitmap.Scanline(y) + x * 2, &pixel, 2);
}

// Writes a kept frame in the format the surface takes: its own, or A8R8G8B8 for backends
// that only take 32-bit pixels.
bool WriteTexture(T3DTexture& texture, const TBitmap& bitmap) {
  TRef<T3DSurface> surface = texture.Surface(0);
  if (!surface) return false;
  const TPixelFormat want = surface->LockFormat();
  // Two 4-byte formats count as matching and are written unconverted.
  if (bitmap.Format() == want || (BytesPerPixel(bitmap.Format()) == 4 && BytesPerPixel(want) == 4))
    return surface->WriteBitmap(bitmap, 0, 0);
  // Only a 4-byte target can be converted to; any other mismatch fails.
  if (BytesPerPixel(want) != 4) return false;
  TBitmap wide(bitmap.Width(), bitmap.Height());
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* row = bitmap.Scanline(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      uint32_t r = 0, g = 0, b = 0;
      // A source that is not L8 is read as R5G6B5.
      if (bitmap.Format() == TPixelFormat::L8) {
        r = g = b = row[x];
      } else {
        uint16_t p = 0;
        std::memcpy(&p, row + x * 2, 2);
        // Expands each channel to 8 bits: 31 gives 255, and 16 gives 131 after integer division.
        r = (p >> 11 & 31) * 255 / 31;
        g = (p >> 5 & 63) * 255 / 63;
        b = (p & 31) * 255 / 31;
      }
      wide.SetPixel(x, y, 0xFF000000u | r << 16 | g << 8 | b);
    }
  }
  return surface->WriteBitmap(wide, 0, 0);
}

}  // namespace

TVideoStandard VideoStandardFor(int height) {
  // 720 lines or more count as HD: 720 gives Bt709, and 576 gives Bt601.
  return height >= kHdLines ? TVideoStandard::Bt709 : TVideoStandard::Bt601;
}

std::array<double, 3> YuvToRgb(TVideoStandard standard, double y, double u, double v) {
  const double kr = standard == TVideoStandard::Bt709 ? 0.2126 : 0.299;
  const double kb = standard == TVideoStandard::Bt709 ? 0.0722 : 0.114;
  const double kg = 1.0 - kr - kb;
  // Y is stretched from 16..235 to 0..255; Cb and Cr are centred on 128 and stretched from
  // 16..240. Example: Y = 235 with U = V = 128 gives (255, 255, 255) in either standard.
  const double luma = (y - 16.0) * 255.0 / 219.0;
  const double cb = (u - 128.0) * 255.0 / 224.0;
  const double cr = (v - 128.0) * 255.0 / 224.0;
  // With V = 240 under BT.601, cr = 127.5, so red gains 2 × 0.701 × 127.5 ≈ 178.8 over the luma.
  return {luma + 2.0 * (1.0 - kr) * cr,
          luma - 2.0 * kb * (1.0 - kb) / kg * cb - 2.0 * kr * (1.0 - kr) / kg * cr,
          luma + 2.0 * (1.0 - kb) * cb};
}

std::shared_ptr<const TBitmap> MakeVideoTable(int height) {
  constexpr int n = TCustomColoringTexture::kLattice;
  const TVideoStandard standard = VideoStandardFor(height);
  // n columns (v) by n × n rows (y × n + u), matching the volume's slice layout.
  auto table = std::make_shared<TBitmap>(n, n * n);
  // Lattice index 0 maps to 0 and n − 1 to 255, so the lattice covers the whole byte range and the
  // conversion clamps values outside limited range.
  const auto level = [](int i) { return i * 255.0 / (n - 1); };
  for (int y = 0; y < n; ++y) {
    for (int u = 0; u < n; ++u) {
      for (int v = 0; v < n; ++v) {
        const std::array<double, 3> rgb = YuvToRgb(standard, level(y), level(u), level(v));
        table->SetPixel(v, y * n + u,
                        0xFF000000u | uint32_t{ClampByte(rgb[0])} << 16 |
                            uint32_t{ClampByte(rgb[1])} << 8 | ClampByte(rgb[2]));
      }
    }
  }
  return table;
}

TVideoShaderPlan PlanVideoShader(const TVideoDrawParams& params, int planeHeight, float blend) {
  TVideoShaderPlan plan;
  const bool deinterlace = params.field == 1 || params.field == 2;
  // The push order fixes the registers: blend in register 0, then the deinterlace pair in 1 and 2
  // when it is there, then the chroma key pair in the next two registers.
  plan.constants.push_back({blend, 0, 0, 0});
  if (deinterlace) {
    // The second field is the odd lines: the shader reads rows offset + 2k.
    const bool second = params.field == 2;
    plan.constants.push_back({static_cast<float>(planeHeight), 0, 0, 0});
    // Field 1 pushes (0, 0) and field 2 pushes (1, −1).
    plan.constants.push_back({second ? 1.0f : 0.0f, second ? -1.0f : 0.0f, 0, 0});
  }
  if (params.chromaKey) {
    const float t = params.threshold;
    plan.constants.push_back({params.keyU, params.keyV, 0, 0});
    // The threshold and its reciprocal; a threshold of 0 gets 0 instead of a division by zero.
    plan.constants.push_back({t, t != 0 ? 1.0f / t : 0.0f, 0, 0});
  }
  if (params.chromaKey) {
    // The two flags pick one of four shaders.
    plan.shader = deinterlace ? TShaderId::ColorGradeChromaDeinter : TShaderId::ColorGradeChromakey;
  } else {
    plan.shader = deinterlace ? TShaderId::ColorGradeDeinter : TShaderId::ColorGradeVideo;
  }
  return plan;
}

T3DYUV::T3DYUV(T3DDrawer& drawer, int width, int height, TVideoStorage storage)
    : TScreenResource(drawer.Screen()),
      drawer_(TRef<T3DDrawer>::Share(&drawer)),
      width_(width),
      height_(height),
      storage_(storage) {
  {
    // The clip is registered with the drawer before textures are made, and DrawMutex is released
    // before DeviceMutex is taken.
    std::lock_guard lock(DrawMutex());
    drawer.videos_.push_back(this);
  }
  std::lock_guard lock(DeviceMutex());
  // This can fail, for example while the renderer is not ready; Prepare tries again whenever
  // textures_ is empty.
  MakeTextures();
}

// The drawer is kept alive by its clips, so the list it holds stays valid; the textures
// go before the reference is dropped, while this object is whole.
void T3DYUV::Dispose() {
  {
    std::lock_guard lock(DrawMutex());
    // DeviceMutex is taken inside DrawMutex, the same order used everywhere both are held.
    std::erase(drawer_->videos_, this);
    std::lock_guard device(DeviceMutex());
    textures_.clear();
    quadList_.Reset();
  }
  drawer_.Reset();
  TVideoFrameBuffer::Dispose();
}

// The kept frame and hasFrame_ stay, so the next Prepare makes new textures and refills them.
void T3DYUV::ReleaseDevice() {
  std::lock_guard lock(DeviceMutex());
  textures_.clear();
  quadList_.Reset();
}

bool T3DYUV::Upload(const TYUVImage& frame) {
  std::lock_guard lock(DeviceMutex());
  // On any false return nothing changes, so the previous frame stays kept.
  if (frame.Width() != width_ || frame.Height() != height_) return false;
  // Chroma sizes round up: a width of 1921 gives 961.
  const int cw = (width_ + 1) / 2;
  const int ch = (height_ + 1) / 2;
  std::array<const uint8_t*, 3> planes{};
  std::array<int, 3> pitches{};
  for (int p = 0; p < 3; ++p) {
    planes[p] = frame.Plane(p, pitches[p]);
    // A null plane, or a pitch shorter than the plane's row width, fails the upload.
    if (!planes[p] || pitches[p] < (p == 0 ? width_ : cw)) return false;
  }
  const auto row = [&](int p, int y) {
    // The row offset is computed in size_t so that y × pitch cannot overflow int.
    return planes[p] + static_cast<size_t>(y) * static_cast<size_t>(pitches[p]);
  };
  const auto at = [&](int p, int x, int y) { return row(p, y)[x]; };
  std::vector<TBitmap> kept;
  switch (storage_) {
    case TVideoStorage::Planes:
      for (int p = 0; p < 3; ++p) {
        const int w = p == 0 ? width_ : cw;
        const int h = p == 0 ? height_ : ch;
        // Rows are copied without the source pitch's padding into bitmaps of exactly the plane's
        // size.
        TBitmap& plane = kept.emplace_back(w, h, TPixelFormat::L8);
        for (int y = 0; y < h; ++y)
          std::memcpy(plane.Scanline(y), row(p, y), static_cast<size_t>(w));
      }
      break;
    case TVideoStorage::Rgba: {
      // Devices without the plane shaders get the frame converted here.
      const TVideoStandard standard = VideoStandardFor(height_);
      TBitmap& rgba = kept.emplace_back(width_, height_);
      for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
          const std::array<double, 3> c =
              YuvToRgb(standard, at(0, x, y), at(1, x / 2, y / 2), at(2, x / 2, y / 2));
          rgba.SetPixel(x, y,
                        0xFF000000u | uint32_t{ClampByte(c[0])} << 16 |
                            uint32_t{ClampByte(c[1])} << 8 | ClampByte(c[2]));
        }
      }
      break;
    }
    case TVideoStorage::Grey: {
      TBitmap& grey = kept.emplace_back(width_, height_, TPixelFormat::R5G6B5);
      for (int y = 0; y < height_; ++y) {
        // Only Y is used; the chroma planes are read for pitch checks but ignored.
        for (int x = 0; x < width_; ++x) SetGrey565(grey, x, y, FullRangeLuma(at(0, x, y)));
      }
      break;
    }
  }
  Keep(std::move(kept));
  return true;
}

bool T3DYUV::Upload(const TBitmap& frame) {
  std::lock_guard lock(DeviceMutex());
  // Only 4-byte pictures of the clip's exact size are taken.
  if (frame.Width() != width_ || frame.Height() != height_ || BytesPerPixel(frame.Format()) != 4) {
    return false;
  }
  // Planes are filled from the decoder's YUV only; a picture would need converting back.
  if (storage_ == TVideoStorage::Planes) return false;
  // For X8R8G8B8 the alpha byte is forced to 0xFF; other 4-byte formats keep their alpha.
  const bool opaque = frame.Format() == TPixelFormat::X8R8G8B8;
  std::vector<TBitmap> kept;
  if (storage_ == TVideoStorage::Rgba) {
    TBitmap& rgba = kept.emplace_back(width_, height_);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x)
        rgba.SetPixel(x, y, frame.Pixel(x, y) | (opaque ? 0xFF000000u : 0u));
    }
  } else {
    TBitmap& grey = kept.emplace_back(width_, height_, TPixelFormat::R5G6B5);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const uint32_t p = frame.Pixel(x, y);
        SetGrey565(grey, x, y,
                   0.299 * (p >> 16 & 255) + 0.587 * (p >> 8 & 255) + 0.114 * (p & 255));
      }
    }
  }
  Keep(std::move(kept));
  return true;
}

void T3DYUV::Keep(std::vector<TBitmap> frame) {
  frame_ = std::move(frame);
  // hasFrame_ is set even if the texture write fails, so textures made later are filled from this
  // frame.
  hasFrame_ = true;
  // A texture that cannot take the frame is made again on the next draw.
  if (!textures_.empty() && !WriteTextures()) textures_.clear();
}

// The luma plane alone, as grey: what is left when the device has no L8 textures.
void T3DYUV::ToGrey() {
  storage_ = TVideoStorage::Grey;
  // The storage changes even without a frame, so MakeTextures goes on to make a 565 texture.
  if (!hasFrame_ || frame_.empty()) return;
  TBitmap grey(width_, height_, TPixelFormat::R5G6B5);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x)
      SetGrey565(grey, x, y, FullRangeLuma(frame_[0].Scanline(y)[x]));
  }
  frame_.clear();
  frame_.push_back(std::move(grey));
}

// The planes have the clip's exact sizes (drawn clamped and without mip maps, which
// devices able to run the plane shaders allow), so one set of texture coordinates serves
// all three and a plane's row count is its height.
bool T3DYUV::MakeTextures() {
  T3DScreen* screen = Screen();
  if (!screen || !screen->RendererReady()) return false;
  T3DRenderer& renderer = *screen->Renderer();
  std::vector<TRef<T3DTexture>> made;
  if (storage_ == TVideoStorage::Planes) {
    // Whether the Y plane can be made decides between giving up and falling back to grey.
    TRef<T3DTexture> y = renderer.CreateTexture(kTexManagedLum, width_, height_, 1);
    if (y) {
      const int cw = (width_ + 1) / 2;
      const int ch = (height_ + 1) / 2;
      made = {y, renderer.CreateTexture(kTexManagedLum, cw, ch, 1),
              renderer.CreateTexture(kTexManagedLum, cw, ch, 1)};
    } else if (renderer.Lost() || renderer.Status() == kDxOutOfMemory) {
      return false;
    } else {
      // The device refuses L8 textures.
      ToGrey();
    }
  }
  // Not chained with the Planes block: after ToGrey the storage is Grey and gets its texture here.
  if (storage_ == TVideoStorage::Rgba) {
    made = {renderer.CreateTexture(kTexManagedArgb, width_, height_, 1)};
  } else if (storage_ == TVideoStorage::Grey) {
    made = {renderer.CreateTexture(kTexManaged565, width_, height_, 1)};
  }
  for (const TRef<T3DTexture>& t : made) {
    // One missing texture fails the whole set and leaves textures_ as it was.
    if (!t) return false;
    t->Settings() = TTextureSettings{};
  }
  textures_ = std::move(made);
  if (hasFrame_ && !WriteTextures()) {
    textures_.clear();
    return false;
  }
  return true;
}

bool T3DYUV::WriteTextures() {
  // The frame and texture counts must match: three kept planes against one texture fail.
  if (frame_.size() != textures_.size()) return false;
  for (size_t i = 0; i < textures_.size(); ++i) {
    if (!WriteTexture(*textures_[i], frame_[i])) return false;
  }
  return true;
}

bool T3DYUV::Prepare(std::array<T3DTexture*, 3>& textures, int& count) {
  std::lock_guard lock(DeviceMutex());
  count = 0;
  // On failure count stays 0.
  if (textures_.empty() && !MakeTextures()) return false;
  // Textures can exist before the first frame arrives; there is then nothing to draw.
  if (!hasFrame_) return false;
  // count ends at 3 for Planes and 1 for the other storages.
  for (const TRef<T3DTexture>& t : textures_) textures[static_cast<size_t>(count++)] = t.Get();
  return true;
}

T3DVertexList* T3DYUV::QuadList() {
  std::lock_guard lock(DeviceMutex());
  T3DScreen* screen = Screen();
  if (!quadList_ && screen && screen->RendererReady()) {
    // Six vertices for two triangles, made once per device and dropped by ReleaseDevice.
    quadList_ = screen->Renderer()->CreateVertexList(6, sizeof(TScreenVertex), kScreenVertexFvf);
  }
  return quadList_.Get();
}

TCustomColoringTexture* T3DYUV::ConversionVolume(T3DDrawer& drawer, int height) {
  // Slot 0 is BT.601 and slot 1 is BT.709; every clip of one standard on a drawer shares the same
  // volume.
  const size_t index = VideoStandardFor(height) == TVideoStandard::Bt709 ? 1 : 0;
  TRef<TCustomColoringTexture>& volume = drawer.videoVolumes_[index];
  // Table and volume are made on first use and reused after that.
  if (!volume) volume = MakeRef<TCustomColoringTexture>(drawer.Screen(), MakeVideoTable(height));
  return volume.Get();
}

}  // namespace dax::gfx
