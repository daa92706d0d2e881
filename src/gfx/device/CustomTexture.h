// Application-level textures and shaders: they keep their source and make their device
// object lazily, again after every new renderer.
#pragma once

#include <memory>
#include <string>

#include "gfx/device/Screen3D.h"

namespace dax::gfx {

class TCustomTexture : public TRefObject, public TScreenResource {
 public:
  // Managed kinds upload `source` (A8R8G8B8 or X8R8G8B8 for kind 0, L8 for kind 3, R5G6B5
  // for kind 4) whenever the device texture is made; render targets start empty.
  TCustomTexture(T3DScreen& screen, int kind, int width, int height, bool mips,
                 std::shared_ptr<const TBitmap> source = nullptr);

  int Kind() const { return kind_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The device size: each side rounded up to a power of two, and the parts the image fills.
  int TexWidth() const { return texWidth_; }
  int TexHeight() const { return texHeight_; }
  float ScaleU() const { return static_cast<float>(width_) / static_cast<float>(texWidth_); }
  float ScaleV() const { return static_cast<float>(height_) / static_cast<float>(texHeight_); }
  TTextureSettings& Settings() { return settings_; }
  bool HasDevice() const { return static_cast<bool>(texture_); }

  // The device texture, made (and filled) when missing; null when it cannot be made.
  T3DTexture* Device();
  void ReleaseDevice() override { texture_.Reset(); }

 private:
  bool Upload(T3DTexture& texture);

  int kind_;
  int width_;
  int height_;
  int texWidth_;
  int texHeight_;
  bool mips_;
  std::shared_ptr<const TBitmap> source_;
  TTextureSettings settings_;
  TRef<T3DTexture> texture_;
};

class TShader : public TRefObject, public TScreenResource {
 public:
  TShader(T3DScreen& screen, std::string code);
  const std::string& Code() const { return code_; }
  T3DShader* Device();
  void ReleaseDevice() override { shader_.Reset(); }
  void RendererBack() override { Device(); }

 private:
  std::string code_;
  TRef<T3DShader> shader_;
};

// A colour lookup for grading: a 32 × 1024 table laid out like a colour profile's table
// (lattice colour (r, g, b) at pixel (r, b × 32 + g)) becomes a 32³ volume; a 256 × 16
// strip of curves becomes a 2D texture. Other sizes make nothing.
class TCustomColoringTexture : public TRefObject, public TScreenResource {
 public:
  static constexpr int kLattice = 32;
  static constexpr int kStripWidth = 256;
  static constexpr int kStripHeight = 16;

  TCustomColoringTexture(T3DScreen& screen, std::shared_ptr<const TBitmap> table);
  bool IsVolume() const;
  bool IsStrip() const;
  // Made when missing; null for the other shape or when it cannot be made.
  TVolumeTexture* Volume();
  T3DTexture* Strip();
  void ReleaseDevice() override {
    volume_.Reset();
    strip_.Reset();
  }

 private:
  std::shared_ptr<const TBitmap> table_;
  TRef<TVolumeTexture> volume_;
  TRef<T3DTexture> strip_;
};

// The next power of two at or above `n` (at least 1).
int NextPowerOfTwo(int n);
// A level half the size (at least one pixel), each pixel the mean of up to four.
TBitmap HalveBitmap(const TBitmap& level);

}  // namespace dax::gfx
