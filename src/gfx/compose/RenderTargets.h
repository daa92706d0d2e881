// Pools of render targets of one size and content kind, taken and returned within a frame.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/device/Screen3D.h"

namespace dax::gfx {

// A pooled target: the device texture (each side a power of two) and the part in use.
class TRenderTargetTexture : public TRefObject {
 public:
  TRenderTargetTexture(TRef<T3DTexture> texture, int width, int height)
      : texture_(std::move(texture)), width_(width), height_(height) {}
  T3DTexture& Texture() const { return *texture_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The texture coordinates of the used part's far edges.
  float UMax() const { return static_cast<float>(width_) / static_cast<float>(texture_->Width()); }
  float VMax() const {
    return static_cast<float>(height_) / static_cast<float>(texture_->Height());
  }
  // What the target holds, as its user numbered it; 0 (unknown) once taken with Acquire.
  uint64_t Content() const { return content_; }
  void SetContent(uint64_t content) { content_ = content; }

 private:
  TRef<T3DTexture> texture_;
  int width_;
  int height_;
  uint64_t content_ = 0;
};

class TRenderTargetManager : public TScreenResource {
 public:
  // kTexTargetPremul or kTexTargetRgb.
  TRenderTargetManager(T3DScreen& screen, int kind) : TScreenResource(screen), kind_(kind) {}

  int Kind() const { return kind_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // A new size (each side at least 1) empties the pool.
  void SetSize(int width, int height);
  // The most recently released target, one holding no numbered content first, or a new
  // one; null when none can be made.
  TRef<TRenderTargetTexture> Acquire();
  void Release(TRef<TRenderTargetTexture> target);
  // `target` itself, content kept, when it is back in the pool; null when it was taken by
  // Acquire meanwhile or dropped (resize, lost device).
  TRef<TRenderTargetTexture> Take(const TRenderTargetTexture* target);
  int Free() const { return static_cast<int>(free_.size()); }
  int Made() const { return made_; }
  void ReleaseDevice() override { free_.clear(); }

 private:
  int kind_;
  int width_ = 1;
  int height_ = 1;
  int made_ = 0;
  std::vector<TRef<TRenderTargetTexture>> free_;
};

}  // namespace dax::gfx
