// The application-level screen of one drawer: follows its draw device, remakes the renderer
// when the device's rectangle, full-screen flag or monitor changes or the device was lost.
#pragma once

#include <functional>
#include <vector>

#include "gfx/Engine3D.h"

namespace dax::gfx {

class T3DScreen;

// An application-level object that owns a device resource and can make it again: listed
// on its screen, released with the renderer, remade lazily from what it keeps.
class TScreenResource {
 public:
  explicit TScreenResource(T3DScreen& screen);
  virtual ~TScreenResource();
  TScreenResource(const TScreenResource&) = delete;
  TScreenResource& operator=(const TScreenResource&) = delete;

  // Drops the device object; the source stays.
  virtual void ReleaseDevice() = 0;
  // The renderer is valid again after a frame without one.
  virtual void RendererBack() {}
  T3DScreen* Screen() const { return screen_; }

 private:
  friend class T3DScreen;
  T3DScreen* screen_;  // null once the screen went
};

class T3DScreen {
 public:
  // `engine` may be null: nothing is drawn then.
  explicit T3DScreen(T3DEngine* engine);
  ~T3DScreen();
  T3DScreen(const T3DScreen&) = delete;
  T3DScreen& operator=(const T3DScreen&) = delete;

  void Attach(TDrawDevice* device);
  // Begin scene steps 1, 3 and 4; false when there is nothing to draw on this frame.
  bool BeginScene();
  bool EndScene(bool present);

  T3DRenderer* Renderer() const { return renderer_.Get(); }
  // The renderer exists and its device is made.
  bool RendererReady() const { return renderer_ && renderer_->Ready() && !renderer_->Lost(); }

  const std::vector<TScreenResource*>& Resources() const { return resources_; }
  void ReleaseResources();
  // A render target; when the device is out of memory the managed textures of kinds 0 and
  // 3 are freed in halves (the last listed first) until it fits or all are gone.
  TRef<T3DTexture> CreateRenderTarget(int kind, int width, int height);
  // Told when a lost device dropped the renderer.
  void SetRenderLostCallback(std::function<void()> callback) { lost_ = std::move(callback); }

 private:
  friend class TScreenResource;
  bool NeedsNewRenderer() const;
  void DropRenderer();

  T3DEngine* engine_;
  TRef<TDrawDevice> device_;
  TRef<T3DRenderer> renderer_;
  TIntRect rect_;
  bool fullScreen_ = false;
  int monitor_ = -1;
  bool firstFrame_ = true;
  bool emptyLogged_ = false;
  bool wasValid_ = false;
  std::vector<TScreenResource*> resources_;  // borrowed: each removes itself
  std::function<void()> lost_;
};

}  // namespace dax::gfx
