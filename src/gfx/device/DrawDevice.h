// The surface the window side gives to draw on, and the device store shared by the
// renderers of one draw device.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/RefObject.h"
#include "gfx/device/DeviceTypes.h"

namespace dax::gfx {

class T3DRenderer;
class TDeviceKilledMessenger;

// One per draw device: the device (for OpenGL, the context) shared by all its renderers.
class TDevStore : public TRefObject {
 public:
  TRefObject* Device() const { return device_.Get(); }
  void SetDevice(TRef<TRefObject> device) { device_ = std::move(device); }
  const std::vector<T3DRenderer*>& Renderers() const { return renderers_; }
  void AddRenderer(T3DRenderer* renderer);
  void RemoveRenderer(T3DRenderer* renderer);

 protected:
  void Dispose() override;

 private:
  TRef<TRefObject> device_;
  std::vector<T3DRenderer*> renderers_;  // borrowed: each renderer removes itself
};

// What the device creation remembers of a draw device across renderers.
struct TSavedRect {
  TIntRect rect;
  bool avoidExclusive = false;  // set after a loss in exclusive mode
};

class TDrawDevice : public TRefObject {
 public:
  TDrawDevice(uintptr_t window, const TIntRect& rect, bool fullScreen);

  uintptr_t Window() const { return window_; }
  bool FullScreen() const { return fullScreen_; }
  const TIntRect& Rect() const { return rect_; }
  int OriginX() const { return originX_; }
  int OriginY() const { return originY_; }

  // Both tell every attached renderer, unless nothing changes (two empty rectangles are
  // the same rectangle).
  void SetBounds(const TIntRect& rect, int originX, int originY);
  void SetFullScreen(bool fullScreen);

  const std::vector<T3DRenderer*>& Renderers() const { return renderers_; }
  void AddRenderer(T3DRenderer* renderer);
  void RemoveRenderer(T3DRenderer* renderer);

  TDevStore* Store() const { return store_.Get(); }
  TDevStore& FindOrMakeStore();
  TSavedRect& SavedRect() { return saved_; }

  // Where a full-screen window that is not exclusive was placed last (creation step 2).
  const TIntRect& Placement() const { return placement_; }
  void SetPlacement(const TIntRect& rect) { placement_ = rect; }

  // A screen on this device lost its renderer: every registered messenger is told.
  void DeviceKilled();

  void SetRefreshCallback(std::function<void()> callback) { refresh_ = std::move(callback); }
  void RequestRefresh() {
    if (refresh_) refresh_();
  }

 protected:
  void Dispose() override;

 private:
  void TellRenderers();

  uintptr_t window_;
  bool fullScreen_;
  TIntRect rect_;
  int originX_ = 0;
  int originY_ = 0;
  std::vector<T3DRenderer*> renderers_;  // borrowed: each renderer detaches itself
  TRef<TDevStore> store_;
  TSavedRect saved_;
  TIntRect placement_;
  std::function<void()> refresh_;
  friend class TDeviceKilledMessenger;
  std::vector<TDeviceKilledMessenger*> killed_;  // borrowed: each removes itself
};

// Registered with a draw device while alive; tells its owner when a renderer on that
// device was lost (the owner then knows to set its drawing up again).
class TDeviceKilledMessenger {
 public:
  TDeviceKilledMessenger(TDrawDevice& device, std::function<void()> killed);
  ~TDeviceKilledMessenger();
  TDeviceKilledMessenger(const TDeviceKilledMessenger&) = delete;
  TDeviceKilledMessenger& operator=(const TDeviceKilledMessenger&) = delete;

 private:
  friend class TDrawDevice;
  TRef<TDrawDevice> device_;
  std::function<void()> killed_;
};

}  // namespace dax::gfx
