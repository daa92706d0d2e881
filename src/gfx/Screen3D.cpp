/*
 * Keeps one renderer for the attached draw device, and the list of screen resources that hold
 * device objects made on it. BeginScene runs each frame and replaces the renderer when the device
 * was lost or its rectangle, full-screen flag or monitor changed; before dropping it, every listed
 * resource releases its device object. Once a renderer is ready again, the resources hear
 * RendererBack. EndScene closes the frame and may present it, and CreateRenderTarget retries an
 * out-of-memory render target by freeing managed textures from the same list.
 */
#include "gfx/Screen3D.h"

#include "foundation/Log.h"
#include "gfx/CustomTexture.h"

namespace dax::gfx {

// Registers itself on the screen; the screen's destructor clears screen_, so the destructor below
// skips a screen that is already gone.
TScreenResource::TScreenResource(T3DScreen& screen) : screen_(&screen) {
  screen.resources_.push_back(this);
}

TScreenResource::~TScreenResource() {
  if (screen_) std::erase(screen_->resources_, this);
}

T3DScreen::T3DScreen(T3DEngine* engine) : engine_(engine) {}

// The list only borrows its resources, so they can outlive the screen: their back-pointers are
// nulled after release, and their own destructors then leave the freed list alone.
T3DScreen::~T3DScreen() {
  ReleaseResources();
  for (TScreenResource* r : resources_) r->screen_ = nullptr;
  DropRenderer();
}

void T3DScreen::ReleaseResources() {
  for (TScreenResource* r : resources_) r->ReleaseDevice();
}

void T3DScreen::Attach(TDrawDevice* device) {
  DropRenderer();
  device_ = TRef<TDrawDevice>::Share(device);
}

// wasValid_ is cleared even when there is no renderer, so the next ready frame calls RendererBack
// on every resource; Detach and release happen under the device mutex.
void T3DScreen::DropRenderer() {
  wasValid_ = false;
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
  // True as well when the rectangle now lies on another adapter than the one the renderer was made
  // for.
  return engine_ && engine_->AdapterForRect(r) != monitor_;
}

bool T3DScreen::BeginScene() {
  if (!device_) {
    TLogLine("No window to draw");
    return false;
  }
  // A lost renderer is dropped outright; the saved rectangle notes whether it was exclusive, and
  // NeedsNewRenderer then asks for a new renderer within this same call.
  if (renderer_ && renderer_->Lost()) {
    TLogLine("T3DRenderer9: DEVICE LOST!");
    device_->SavedRect().avoidExclusive = renderer_->Exclusive();
    ReleaseResources();
    DropRenderer();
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
  // A renderer whose device is not made yet draws nothing; the frame counts as invalid, so
  // resources hear RendererBack later.
  if (!renderer_->Ready()) {
    wasValid_ = false;
    return false;
  }
  if (!wasValid_) {
    for (TScreenResource* r : resources_) r->RendererBack();
  }
  wasValid_ = true;
  renderer_->SetCullMode(TCullMode::None);
  // Only on a new renderer: the back buffer is bound as the target and the viewport set to the
  // whole rectangle.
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
  // Present runs even when EndScene failed; the result is false if either one failed.
  if (present) ok = renderer_->Present() && ok;
  return ok;
}

}  // namespace dax::gfx

namespace dax::gfx {

TRef<T3DTexture> T3DScreen::CreateRenderTarget(int kind, int width, int height) {
  if (!RendererReady()) return nullptr;
  TRef<T3DTexture> texture = renderer_->CreateTexture(kind, width, height, 1);
  TLogLine("Rt Create First Attempt Ok= ").Bool(static_cast<bool>(texture));
  // Only an out-of-memory failure is retried; any other result, null included, is returned as it
  // is.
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
