/*
 * Tracks the draw device for the engine's loop. The window side sets activity, client size and
 * refresh requests from any thread, and the device-killed messenger marks the device lost.
 * GetState folds all of these into drawstate bits and clears the one-shot flags as it reads them.
 * Init makes the drawer once, attached to the given device.
 */
#include "playback/DrawController.h"

#include "foundation/Log.h"

namespace dax::playback {

TDaxDrawController::TDaxDrawController(TRef<gfx::T3DEngine> engine, TRef<gfx::TDrawDevice> device)
    : engine_(std::move(engine)), device_(std::move(device)) {
  clientRect_ = device_->Rect();
  killed_ = std::make_unique<gfx::TDeviceKilledMessenger>(*device_, [this] { Lost(); });
}

TDaxDrawController::~TDaxDrawController() {
  if (drawer_) drawer_->Close();
}

void TDaxDrawController::Lost() {
  TLogLine("TDaxDrawController.RndLost");
  lost_.store(true);
}

bool TDaxDrawController::Init() {
  if (!drawer_) {
    drawer_ = MakeRef<gfx::T3DDrawer>(engine_.Get());
    drawer_->Attach(device_.Get());
  }
  return true;
}

gfx::TIntRect TDaxDrawController::MonitorRect() const {
  if (engine_ && engine_->AdapterCount() > 0) {
    const gfx::TIntRect monitor = engine_->AdapterMonitor(engine_->AdapterForRect(device_->Rect()));
    if (!monitor.Empty()) return monitor;
  }
  return device_->Rect();
}

gfx::TIntRect TDaxDrawController::ClientRect() const {
  std::lock_guard guard(rectLock_);
  return clientRect_;
}

void TDaxDrawController::SetClientRect(const gfx::TIntRect& rect) {
  std::lock_guard guard(rectLock_);
  if (rect == clientRect_) return;
  clientRect_ = rect;
  clientChanged_ = true;
}

int TDaxDrawController::GetState() {
  int state = 0;
  if (active_.load()) state |= drawstate::kActive;
  gfx::TIntRect client;
  bool changed = false;
  {
    std::lock_guard guard(rectLock_);
    client = clientRect_;
    changed = clientChanged_;
    // The flag is cleared under the same lock as the copy, so a size set after this point is
    // reported on the next call rather than dropped.
    clientChanged_ = false;
  }
  if (changed) {
    // A new client size means new back buffers: the engine treats it as a lost device and
    // reopens the show for the new size once the renderer is back.
    device_->SetBounds(client, device_->OriginX(), device_->OriginY());
    lost_.store(true);
  }
  if (refresh_.exchange(false)) {
    TLogLine("TDaxDrawController.DeviceRefresh: DrawDevice Refresh!");
    state |= drawstate::kRefresh;
  }
  if (drawer_) {
    const gfx::TIntRect& screen = drawer_->ScreenRect();
    // A drawer screen whose size differs from the client area asks for a refresh, for example a
    // client of 800x600 against a screen of 1024x768. An empty rectangle on either side skips the
    // check.
    if (!client.Empty() && !screen.Empty() &&
        (client.Width() != screen.Width() || client.Height() != screen.Height())) {
      state |= drawstate::kRefresh;
    }
    if (drawer_->IsReady()) state |= drawstate::kReady;
  }
  if (lost_.load()) {
    state |= drawstate::kLost;
    // Lost is cleared only once the drawer reports ready, so kLost stays set across steps until
    // the renderer has been set up again.
    if (state & drawstate::kReady) {
      TLogLine("TDaxDrawController.GetState: Inited, not Reinited");
      lost_.store(false);
    }
  }
  return state;
}

}  // namespace dax::playback
