/*
 * Keeps the per-window drawing surface and its shared device store, with borrowed lists of the
 * renderers and lost-device messengers attached to them. Changes to the bounds or to full-screen
 * reach each attached renderer through TellRenderers, under the device mutex.
 * TDrawDevice::RemoveRenderer takes a renderer off both the draw device's list and its store's
 * list. A TDeviceKilledMessenger joins its device's list when constructed and erases itself when
 * destroyed.
 */
#include "gfx/device/DrawDevice.h"

#include <algorithm>

#include "gfx/device/Device3D.h"

namespace dax::gfx {

void TDevStore::AddRenderer(T3DRenderer* renderer) {
  // Adding a renderer twice leaves one entry, so a single RemoveRenderer takes it out.
  if (std::find(renderers_.begin(), renderers_.end(), renderer) == renderers_.end()) {
    renderers_.push_back(renderer);
  }
}

void TDevStore::RemoveRenderer(T3DRenderer* renderer) {
  std::erase(renderers_, renderer);
}

void TDevStore::Dispose() {
  std::lock_guard guard(DeviceMutex());
  // The device reference is dropped while the device mutex is held, the same lock taken around
  // renderer notifications and list changes.
  device_.Reset();
  renderers_.clear();
  TRefObject::Dispose();
}

TDrawDevice::TDrawDevice(uintptr_t window, const TIntRect& rect, bool fullScreen)
    : window_(window), fullScreen_(fullScreen), rect_(rect) {}

void TDrawDevice::SetBounds(const TIntRect& rect, int originX, int originY) {
  if (rect.SameAs(rect_) && originX == originX_ && originY == originY_) return;
  rect_ = rect;
  originX_ = originX;
  originY_ = originY;
  TellRenderers();
}

void TDrawDevice::SetFullScreen(bool fullScreen) {
  if (fullScreen == fullScreen_) return;
  fullScreen_ = fullScreen;
  TellRenderers();
}

void TDrawDevice::TellRenderers() {
  std::lock_guard guard(DeviceMutex());
  for (T3DRenderer* r : renderers_) r->DrawDeviceChanged();
}

void TDrawDevice::AddRenderer(T3DRenderer* renderer) {
  std::lock_guard guard(DeviceMutex());
  if (std::find(renderers_.begin(), renderers_.end(), renderer) == renderers_.end()) {
    renderers_.push_back(renderer);
  }
}

void TDrawDevice::RemoveRenderer(T3DRenderer* renderer) {
  std::lock_guard guard(DeviceMutex());
  std::erase(renderers_, renderer);
  // The renderer also leaves the store's list when a store exists.
  if (store_) store_->RemoveRenderer(renderer);
}

TDevStore& TDrawDevice::FindOrMakeStore() {
  if (!store_) store_ = MakeRef<TDevStore>();
  return *store_;
}

void TDrawDevice::DeviceKilled() {
  // A messenger may go while another is told.
  const std::vector<TDeviceKilledMessenger*> list = killed_;
  for (TDeviceKilledMessenger* m : list) {
    // Each messenger is looked up again in the live list, so one destroyed by an earlier callback
    // is skipped rather than called.
    if (std::find(killed_.begin(), killed_.end(), m) != killed_.end() && m->killed_) m->killed_();
  }
}

TDeviceKilledMessenger::TDeviceKilledMessenger(TDrawDevice& device, std::function<void()> killed)
    : device_(TRef<TDrawDevice>::Share(&device)), killed_(std::move(killed)) {
  device.killed_.push_back(this);
}

TDeviceKilledMessenger::~TDeviceKilledMessenger() {
  std::erase(device_->killed_, this);
}

void TDrawDevice::Dispose() {
  store_.Reset();
  TRefObject::Dispose();
}

}  // namespace dax::gfx
