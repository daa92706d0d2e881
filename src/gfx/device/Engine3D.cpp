/*
 * Holds the process-wide path that creates renderers and the capability queries for each adapter.
 * On the main thread, CreateRenderer initialises a renderer at once; from another thread it posts
 * a record, which HandleMainThreadEvent later turns into InitRenderer and HandOver.
 * ReleaseExclusive likewise posts a record that FinishExclusiveRelease handles on the main thread.
 * InitRenderer fills a TRendererSetup from the draw device, the display mode and the cached
 * adapter capabilities, then calls the backend's CreateDevice. Capability, CapabilityText and
 * GpuClass all read through TCapsWrapper, which caches each adapter after its first successful
 * fetch.
 */
#include "gfx/device/Engine3D.h"

#include "foundation/Assert.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/Strings.h"

namespace dax::gfx {

namespace {

// The posted records carry references, so the device and store outlive the releasing renderer
// until the main thread handles the record.
struct TExclusiveReleaseRecord : TEventData {
  TRef<TDrawDevice> device;
  TRef<TDevStore> store;
  TIntRect rect;
};

struct TRendererInitRecord : TEventData {
  TRef<TDrawDevice> device;
  TDisplayMode mode;
  TRef<T3DRenderer> renderer;
  std::thread::id requester;  // the thread that will draw with it
};

}  // namespace

const TDeviceCaps* TCapsWrapper::Get(int adapter) {
  {
    std::lock_guard guard(lock_);
    auto it = cache_.find(adapter);
    // A cached adapter returns without fetching.
    if (it != cache_.end()) return &it->second;
  }
  // Fetched outside the lock: the backend takes the device mutex, which callers may hold.
  TDeviceCaps caps;
  if (!fetch_(adapter, caps)) return nullptr;
  std::lock_guard guard(lock_);
  // If two threads fetch the same adapter at once, emplace keeps the first entry and drops the
  // second result. A failed fetch is not cached, so the next call tries again. Map nodes do not
  // move, so the returned pointer stays valid.
  return &cache_.emplace(adapter, std::move(caps)).first->second;
}

// Settings 0 and 2 both give an interval of one, and 1 gives zero (present at once). Any other
// setting goes to AssertFailed.
int SwapIntervalFor(int vsyncSetting) {
  switch (vsyncSetting) {
    case 0:
      return 1;
    case 1:
      return 0;
    case 2:
      return 1;
  }
  AssertFailed("Wrong vertical sync setting", __FILE__, __LINE__);
}

T3DEngine::T3DEngine(IClock& clock)
    : clock_(clock),
      caps_([this](int adapter, TDeviceCaps& caps) { return FetchCaps(adapter, caps); }),
      mainThread_(std::this_thread::get_id()) {}

void T3DEngine::SetMainThread(TThreadEventList* list, std::thread::id id) {
  mainList_ = list;
  mainThread_ = id;
}

bool T3DEngine::OnMainThread() const {
  return std::this_thread::get_id() == mainThread_;
}

TRef<T3DRenderer> T3DEngine::CreateRenderer(TDrawDevice& device, const TDisplayMode& mode) {
  TRef<T3DRenderer> renderer = NewRenderer();
  if (!renderer) return nullptr;
  // Off the main thread, creation is deferred: the record keeps the device and renderer alive and
  // names the requesting thread, and a failed post returns no renderer. Without a main list,
  // initialisation runs on the calling thread.
  if (!OnMainThread() && mainList_) {
    auto record = std::make_unique<TRendererInitRecord>();
    record->device = TRef<TDrawDevice>::Share(&device);
    record->mode = mode;
    record->renderer = renderer;
    record->requester = std::this_thread::get_id();
    if (!mainList_->Post(kRendererInitEvent, std::move(record))) return nullptr;
    return renderer;
  }
  if (!InitRenderer(*renderer, device, mode)) return nullptr;
  return renderer;
}

void T3DEngine::ReleaseExclusive(TDrawDevice& device) {
  // Nothing is posted on the main thread, without a main list, or when the device has no store.
  if (OnMainThread() || !mainList_ || !device.Store()) return;
  TLogLine("T3DRenderer9.Dispose: exclusive mode, not main thread");
  auto record = std::make_unique<TExclusiveReleaseRecord>();
  record->device = TRef<TDrawDevice>::Share(&device);
  record->store = TRef<TDevStore>::Share(device.Store());
  record->rect = device.SavedRect().rect;
  mainList_->Post(kExclusiveReleaseEvent, std::move(record));
}

// The device goes once nothing else holds it, or after kExclusiveReleaseWaitMs: a holder
// that never lets go must not hang the main thread.
void T3DEngine::FinishExclusiveRelease(TDrawDevice& device, TDevStore& store,
                                       const TIntRect& rect) {
  const int64_t start = clock_.NowMs();
  // The store holds one reference itself, so a count above one means another holder still has the
  // device. The loop polls every millisecond.
  while (store.Device() && store.Device()->RefCount() > 1) {
    if (clock_.NowMs() - start >= kExclusiveReleaseWaitMs) {
      TLogLine("Dispose FullScreen: device still held after ")
          .Int(kExclusiveReleaseWaitMs)
          .Add(" ms, released");
      break;
    }
    clock_.SleepMs(1);
  }
  {
    std::lock_guard guard(DeviceMutex());
    // The device is cleared under the same mutex that InitRenderer holds while creating devices.
    store.SetDevice(nullptr);
  }
  device.SetPlacement(rect);
  TLogLine("Dispose FullScreen, R= ").Rect(rect.left, rect.top, rect.right, rect.bottom);
}

bool T3DEngine::HandleMainThreadEvent(int32_t event, std::unique_ptr<TEventData>& data) {
  if (event == kExclusiveReleaseEvent) {
    // A record of the wrong type is not treated as handled.
    auto* release = dynamic_cast<TExclusiveReleaseRecord*>(data.get());
    if (!release) return false;
    FinishExclusiveRelease(*release->device, *release->store, release->rect);
    return true;
  }
  if (event != kRendererInitEvent) return false;
  auto* record = dynamic_cast<TRendererInitRecord*>(data.get());
  if (!record) return false;
  // A renderer that failed here stays not ready; its owner drops it and asks again.
  if (!InitRenderer(*record->renderer, *record->device, record->mode)) {
    std::lock_guard guard(DeviceMutex());
    record->renderer->MarkLost();
    // Returns true even on failure, because the record was this engine's and has been consumed.
    return true;
  }
  // The renderer is for the thread that asked: what creation left bound here goes.
  std::lock_guard guard(DeviceMutex());
  HandOver(*record->renderer, record->requester);
  return true;
}

bool T3DEngine::InitRenderer(T3DRenderer& renderer, TDrawDevice& device, const TDisplayMode& mode) {
  std::lock_guard guard(DeviceMutex());
  TSavedRect& saved = device.SavedRect();
  // Full screen uses the monitor rectangle of the mode; windowed uses the draw device's own
  // rectangle.
  saved.rect = device.FullScreen() ? mode.monitor : device.Rect();

  TRendererSetup setup;
  // Exclusive mode needs full screen, permission from the window side, and no avoidExclusive mark
  // left by an earlier loss in exclusive mode.
  setup.exclusive = device.FullScreen() && exclusiveAllowed_ && !saved.avoidExclusive;
  if (device.FullScreen() && !setup.exclusive) {
    device.SetPlacement(mode.monitor);
    TLogLine("Setwndposlocal ")
        .Rect(mode.monitor.left, mode.monitor.top, mode.monitor.right, mode.monitor.bottom);
  }
  // Desktop composition is not asked for here: the vertical-sync setting decides both ways.
  setup.swapInterval = SwapIntervalFor(vsync_);

  TDevStore& store = device.FindOrMakeStore();
  setup.rect = saved.rect;
  setup.refreshRate = mode.refreshRate;
  if (setup.exclusive) {
    TLogLine("T3DEngine9.InternalCreateRenderer - exclusive");
  } else {
    TLogLine("T3DEngine9.InternalCreateRenderer: init windowed device: ")
        .Rect(setup.rect.left, setup.rect.top, setup.rect.right, setup.rect.bottom);
  }
  // Capabilities come from the adapter whose monitor overlaps the saved rectangle most. When they
  // cannot be fetched, setup.caps keeps its defaults.
  if (const TDeviceCaps* caps = caps_.Get(AdapterForRect(saved.rect))) setup.caps = *caps;

  const int code = CreateDevice(renderer, device, store, setup);
  TLogLine("T3DEngine9.InternalCreateRenderer: create device res= ").Int(code);
  if (code != kDxOk) {
    LogDxStatus(code);
    return false;
  }
  // Attaching, registering with the store and SetUp come only after CreateDevice succeeds, so a
  // failed renderer is not added to the store's list.
  renderer.AttachTo(&device);
  renderer.SetEngine(this);
  store.AddRenderer(&renderer);
  renderer.SetUp(setup);
  return true;
}

int64_t T3DEngine::Capability(const std::string& name, int adapter) {
  const TDeviceCaps* caps = caps_.Get(adapter);
  if (!caps) return 0;
  // Names are matched in lower case, so "MaxTexWidth" equals "maxtexwidth". An adapter without
  // capabilities and an unknown name both give 0.
  const std::string key = AsciiLower(name);
  if (key == "pixelshaderversion") return caps->pixelShaderVersion;
  if (key == "maxtexwidth") return caps->maxTexWidth;
  if (key == "maxtexheight") return caps->maxTexHeight;
  if (key == "maxanisotropy") return caps->maxAnisotropy;
  if (key == "raster") return caps->raster;
  if (key == "vendor") return caps->vendor;
  return 0;
}

std::string T3DEngine::CapabilityText(const std::string& name, int adapter) {
  const TDeviceCaps* caps = caps_.Get(adapter);
  if (!caps || AsciiLower(name) != "vendor") return {};
  return caps->description;
}

int T3DEngine::GpuClass(int adapter) {
  if (forcedClass_) return *forcedClass_;
  // Only the low 16 bits of the shader version count. Example: 0x300 on Intel gives class 2, 0x200
  // on Intel gives 1, and any vendor below 0x200 gives 0. An adapter without capabilities reads as
  // version 0, hence class 0.
  const uint32_t version =
      static_cast<uint32_t>(Capability("pixelshaderversion", adapter)) & 0xFFFF;
  if (version < 0x200) return 0;
  if (Capability("vendor", adapter) == kVendorIntel) return version >= 0x300 ? 2 : 1;
  return 2;
}

int T3DEngine::AdapterForRect(const TIntRect& rect) {
  int best = 0;
  int64_t bestArea = 0;
  const int count = AdapterCount();
  // The adapter with the largest overlap wins. Ties keep the lower index, and a rectangle that
  // overlaps no monitor gives adapter 0.
  for (int i = 0; i < count; ++i) {
    const int64_t area = AdapterMonitor(i).IntersectionArea(rect);
    if (area > bestArea) {
      best = i;
      bestArea = area;
    }
  }
  return best;
}

bool T3DEngine::DisplayMode(int adapter, TDisplayMode& mode) {
  // Adapters outside 0 to AdapterCount()-1 fail before the backend is asked.
  if (adapter < 0 || adapter >= AdapterCount()) return false;
  return DoDisplayMode(adapter, mode);
}

}  // namespace dax::gfx
