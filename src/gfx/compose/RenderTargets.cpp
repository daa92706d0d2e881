#include "gfx/compose/RenderTargets.h"

#include <algorithm>

#include "foundation/Assert.h"
#include "gfx/device/CustomTexture.h"

namespace dax::gfx {

void TRenderTargetManager::SetSize(int width, int height) {
  // A pool side of 0 (an empty screen halved) would make targets nothing can draw into.
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  free_.clear();
}

TRef<TRenderTargetTexture> TRenderTargetManager::Acquire() {
  if (!free_.empty()) {
    TRef<TRenderTargetTexture> target = std::move(free_.back());
    free_.pop_back();
    return target;
  }
  T3DScreen* screen = Screen();
  if (!screen) return nullptr;
  TRef<T3DTexture> texture =
      screen->CreateRenderTarget(kind_, NextPowerOfTwo(width_), NextPowerOfTwo(height_));
  if (!texture) return nullptr;
  // Drawn back with premultiplied over-compositing; drawing into it keeps alpha right.
  texture->Settings().premultiplied = kind_ == kTexTargetPremul;
  ++made_;
  return MakeRef<TRenderTargetTexture>(std::move(texture), width_, height_);
}

void TRenderTargetManager::Release(TRef<TRenderTargetTexture> target) {
  if (!target) return;
  if (target->Width() != width_ || target->Height() != height_ ||
      target->Texture().Kind() != kind_) {
    // A target of an older size (the pool was resized meanwhile) is simply dropped.
    if (target->Texture().Kind() != kind_) {
      ReportAssertion("Render target returned to the wrong pool", __FILE__, __LINE__);
    }
    return;
  }
  free_.push_back(std::move(target));
}

}  // namespace dax::gfx
