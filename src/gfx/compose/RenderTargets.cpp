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
    // The most recent one that holds nothing its user may come back for, else the most
    // recent of all.
    auto it = std::find_if(free_.rbegin(), free_.rend(),
                           [](const TRef<TRenderTargetTexture>& t) { return t->Content() == 0; });
    auto at = it == free_.rend() ? free_.end() - 1 : std::next(it).base();
    TRef<TRenderTargetTexture> target = std::move(*at);
    free_.erase(at);
    // Whoever takes it draws over what it held.
    target->SetContent(0);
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

TRef<TRenderTargetTexture> TRenderTargetManager::Take(const TRenderTargetTexture* target) {
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->Get() != target) continue;
    TRef<TRenderTargetTexture> found = std::move(*it);
    free_.erase(it);
    return found;
  }
  return nullptr;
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
