#include "gfx/Screen3D.h"

#include "foundation/Log.h"

namespace dax::gfx {

T3DScreen::T3DScreen(T3DEngine* engine) : engine_(engine) {}

T3DScreen::~T3DScreen() {
  DropRenderer();
}

void T3DScreen::Attach(TDrawDevice* device) {
  DropRenderer();
  device_ = TRef<TDrawDevice>::Share(device);
}

void T3DScreen::DropRenderer() {
  if (!renderer_) return;
  std::lock_guard guard(DeviceMutex());
  renderer_->Detach();
  renderer_.Reset();
}

bool T3DScreen::NeedsNewRenderer() const {
  if (!renderer_) return true;
  const TIntRect& r = device_->Rect();
  // A one-pixel change already needs new back buffers; equal empty rectangles do not.
  if (!(r == rect_) && !(r.Empty() && rect_.Empty())) return true;
  if (device_->FullScreen() != fullScreen_) return true;
  return engine_ && engine_->AdapterForRect(r) != monitor_;
}

bool T3DScreen::BeginScene() {
  if (!device_) {
    TLogLine("No window to draw");
    return false;
  }
  if (renderer_ && renderer_->Lost()) {
    TLogLine("T3DRenderer9: DEVICE LOST!");
    device_->SavedRect().avoidExclusive = renderer_->Exclusive();
    DropRenderer();
    if (lost_) lost_();
  }
  if (NeedsNewRenderer()) {
    const TIntRect r = device_->Rect();
    if (renderer_) TLogLine("T3DScreen.BeginScene, R= ").Rect(r.left, r.top, r.right, r.bottom);
    DropRenderer();
    rect_ = r;
    fullScreen_ = device_->FullScreen();
    firstFrame_ = true;
    // A minimised window has an empty rectangle: 1/width and the projection would divide by
    // zero, so there is no renderer until it has a size again.
    if (r.Empty()) {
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
  if (!renderer_->Ready()) return false;
  renderer_->SetCullMode(TCullMode::None);
  if (firstFrame_) {
    auto back = renderer_->GetBackBuffer();
    renderer_->SetRenderTarget(back.Get());
    renderer_->SetViewport({0, 0, rect_.Width(), rect_.Height()}, 0, 1.0f);
    firstFrame_ = false;
  }
  return renderer_->BeginScene();
}

bool T3DScreen::EndScene(bool present) {
  if (!renderer_ || !renderer_->Ready()) return false;
  bool ok = renderer_->EndScene();
  if (present) ok = renderer_->Present() && ok;
  return ok;
}

}  // namespace dax::gfx
