// The application-level screen of one drawer: follows its draw device, remakes the renderer
// when the device's rectangle, full-screen flag or monitor changes or the device was lost.
#pragma once

#include <functional>

#include "gfx/Engine3D.h"

namespace dax::gfx {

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
  // Told when a lost device dropped the renderer.
  void SetRenderLostCallback(std::function<void()> callback) { lost_ = std::move(callback); }

 private:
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
  std::function<void()> lost_;
};

}  // namespace dax::gfx
