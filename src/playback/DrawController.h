// The engine's drawing: the draw device given by the window side, the 3D drawer made on it at
// the first initialisation, and the state the engine's loop asks for every step.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "foundation/RefObject.h"
#include "gfx/compose/Drawer3D.h"
#include "gfx/device/DrawDevice.h"
#include "gfx/device/Engine3D.h"

namespace dax::playback {

// Bits of GetState.
namespace drawstate {
constexpr int kReady = 1;    // the drawer's screen is initialised
constexpr int kLost = 2;     // the device was lost and is not set up again yet
constexpr int kRefresh = 4;  // the window's geometry changed or a refresh was asked for
constexpr int kActive = 8;   // the window is active
}  // namespace drawstate

class TDaxDrawController : public TRefObject {
 public:
  TDaxDrawController(TRef<gfx::T3DEngine> engine, TRef<gfx::TDrawDevice> device);
  ~TDaxDrawController() override;

  // Makes the drawer on the first call. Its renderer comes with the first frame, on the
  // thread that draws (a GL context is current on one thread only).
  bool Init();
  int GetState();
  gfx::T3DDrawer* Drawer() const { return drawer_.Get(); }
  gfx::TDrawDevice& Device() const { return *device_; }
  // The client size the window side last gave (each side at least 0).
  gfx::TIntRect ClientRect() const;
  // The monitor the device is on (its rectangle when the engine knows no monitors).
  gfx::TIntRect MonitorRect() const;

  // From the window side (any thread): focus, a new client area, a refresh request.
  void SetWindowActive(bool active) { active_.store(active); }
  void SetClientRect(const gfx::TIntRect& rect);
  void RequestRefresh() { refresh_.store(true); }

 private:
  void Lost();

  TRef<gfx::T3DEngine> engine_;
  TRef<gfx::TDrawDevice> device_;
  TRef<gfx::T3DDrawer> drawer_;
  std::unique_ptr<gfx::TDeviceKilledMessenger> killed_;
  std::atomic<bool> active_{true};
  std::atomic<bool> refresh_{false};
  std::atomic<bool> lost_{false};
  mutable std::mutex rectLock_;
  gfx::TIntRect clientRect_;
  bool clientChanged_ = false;
};

}  // namespace dax::playback
