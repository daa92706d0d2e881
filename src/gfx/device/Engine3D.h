// The engine: one per process. Makes renderers for draw devices (on the main thread), answers
// capability questions per adapter and chooses adapters for rectangles.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "foundation/RefObject.h"
#include "foundation/ThreadEventList.h"
#include "gfx/device/Device3D.h"
#include "gfx/device/DrawDevice.h"

namespace dax {
class IClock;
}

namespace dax::gfx {

// Event numbers of the records posted to the main thread: renderer initialisation, and the
// release of an exclusive renderer's device.
constexpr int32_t kRendererInitEvent = 4201;
constexpr int32_t kExclusiveReleaseEvent = 4202;
// How long the main thread waits for an exclusive device's other holders to let go.
constexpr int64_t kExclusiveReleaseWaitMs = 2000;

// Per adapter, the capabilities and identifier, fetched once and cached by adapter number.
class TCapsWrapper {
 public:
  using TFetch = std::function<bool(int adapter, TDeviceCaps& caps)>;
  explicit TCapsWrapper(TFetch fetch) : fetch_(std::move(fetch)) {}
  // Null when the adapter cannot be asked. Entries stay for the engine's life, so the
  // pointer does too.
  const TDeviceCaps* Get(int adapter);

 private:
  TFetch fetch_;
  std::mutex lock_;
  std::map<int, TDeviceCaps> cache_;
};

// Left out on Linux: the driver registry override for one adapter family (there is no
// registry; drivers are configured outside the player).
class T3DEngine : public TRefObject {
 public:
  explicit T3DEngine(IClock& clock);

  // Made at once on the main thread; from another thread the renderer is returned before
  // its device exists (not Ready) and the main thread makes it when it drains its list.
  TRef<T3DRenderer> CreateRenderer(TDrawDevice& device, const TDisplayMode& mode);

  // Capabilities by name ("pixelshaderversion", "maxtexwidth", "maxtexheight",
  // "maxanisotropy", "raster", "vendor"), case-insensitive; 0 for unknown names.
  int64_t Capability(const std::string& name, int adapter);
  // "vendor" gives the adapter's description; other names the empty text.
  std::string CapabilityText(const std::string& name, int adapter);
  // 0, 1 or 2; a forced class wins.
  int GpuClass(int adapter);
  void ForceGpuClass(std::optional<int> gpuClass) { forcedClass_ = gpuClass; }
  int AdapterForRect(const TIntRect& rect);
  bool DisplayMode(int adapter, TDisplayMode& mode);
  // No hidden sentinel device here (a loss shows on the renderer's own calls), so devices can
  // always be used.
  bool CheckDevice() { return true; }

  virtual int AdapterCount() = 0;
  virtual TIntRect AdapterMonitor(int adapter) = 0;

  // Settings handed down from the window side.
  void SetVerticalSync(int setting) { vsync_ = setting; }
  void SetExclusiveAllowed(bool allowed) { exclusiveAllowed_ = allowed; }
  void SetMainThread(TThreadEventList* list, std::thread::id id);
  // An exclusive renderer of `device` went: off the main thread the device is released on
  // the main thread (a record is posted); on it, with the renderer, as usual.
  void ReleaseExclusive(TDrawDevice& device);
  // Handles a record this engine posted; false for events that are not its own.
  bool HandleMainThreadEvent(int32_t event, std::unique_ptr<TEventData>& data);

  IClock& Clock() { return clock_; }
  TCapsWrapper& Caps() { return caps_; }

 protected:
  virtual bool FetchCaps(int adapter, TDeviceCaps& caps) = 0;
  virtual bool DoDisplayMode(int adapter, TDisplayMode& mode) = 0;
  // A renderer object without a device yet.
  virtual TRef<T3DRenderer> NewRenderer() = 0;
  // Creation step 6: make or reuse the store's device and the render path; a status code.
  virtual int CreateDevice(T3DRenderer& renderer, TDrawDevice& device, TDevStore& store,
                           const TRendererSetup& setup) = 0;
  // A renderer made on the main thread for `thread` is about to be used there.
  virtual void HandOver(T3DRenderer& renderer, std::thread::id thread) {
    (void)renderer, (void)thread;
  }

 private:
  bool InitRenderer(T3DRenderer& renderer, TDrawDevice& device, const TDisplayMode& mode);
  void FinishExclusiveRelease(TDrawDevice& device, TDevStore& store, const TIntRect& rect);
  bool OnMainThread() const;

  IClock& clock_;
  TCapsWrapper caps_;
  std::optional<int> forcedClass_;
  int vsync_ = 0;
  bool exclusiveAllowed_ = false;
  TThreadEventList* mainList_ = nullptr;
  std::thread::id mainThread_;
};

// Swap interval for a vertical-sync setting: 0 the default (one), 1 immediate, 2 one.
int SwapIntervalFor(int vsyncSetting);

}  // namespace dax::gfx
