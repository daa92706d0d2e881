/*
 * Tests the thread handoff of the recording engine. The thread passed to SetMainThread owns all
 * device work. When CreateRenderer is called from another thread, it returns a renderer at once
 * but posts the device creation to the main thread's event list. Until that list is processed
 * through HandleMainThreadEvent, the renderer is not ready and no device exists. Releasing an
 * exclusive renderer off the main thread is deferred the same way. The main thread then releases
 * the device, waits on the clock when something else still holds it, and places the window back
 * over the monitor.
 */
#include <gtest/gtest.h>

#include <thread>

#include "GfxTestSupport.h"
#include "gfx/device/RecordingBackend.h"

namespace dax::gfx {
namespace {

TEST(EngineThreads, CreationAskedOffTheMainThreadIsReadyOnceTheListIsDrained) {
  test::TStepClock clock;
  auto engine = MakeRef<TRecordingEngine>(clock);
  TThreadEventList mainList;
  // The test thread registers itself as main, so every std::thread below counts as off the main
  // thread.
  engine->SetMainThread(&mainList, std::this_thread::get_id());
  auto device = MakeRef<TDrawDevice>(1, TIntRect{0, 0, 32, 32}, false);
  TDisplayMode mode;
  engine->DisplayMode(0, mode);

  TRef<T3DRenderer> renderer;
  std::thread worker([&] { renderer = engine->CreateRenderer(*device, mode); });
  worker.join();
  ASSERT_TRUE(renderer);
  // The renderer exists but has no device yet: BeginScene fails, nothing has been made, and one
  // event waits on the list.
  EXPECT_FALSE(renderer->Ready());
  EXPECT_FALSE(renderer->BeginScene());
  EXPECT_EQ(engine->DevicesMade(), 0);
  EXPECT_EQ(mainList.Pending(), 1u);

  // Process passes each queued event to the engine, which makes the device on this thread. It
  // returns how many events it handled.
  size_t handled = mainList.Process([&](int32_t event, std::unique_ptr<TEventData> data) {
    EXPECT_TRUE(engine->HandleMainThreadEvent(event, data));
  });
  EXPECT_EQ(handled, 1u);
  EXPECT_TRUE(renderer->Ready());
  EXPECT_EQ(engine->DevicesMade(), 1);
  EXPECT_EQ(device->Renderers().size(), 1u);

  // A failed creation leaves the renderer lost, so its owner asks again.
  std::thread failing([&] {
    // CreateRenderer still returns a renderer here. The failure shows only once the main list is
    // processed, as a renderer that is lost rather than ready.
    engine->FailNextCreate(kDxFailed);
    renderer = engine->CreateRenderer(*device, mode);
  });
  failing.join();
  mainList.Process([&](int32_t event, std::unique_ptr<TEventData> data) {
    engine->HandleMainThreadEvent(event, data);
  });
  EXPECT_FALSE(renderer->Ready());
  EXPECT_TRUE(renderer->Lost());
}

}  // namespace
}  // namespace dax::gfx

namespace dax::gfx {
namespace {

TEST(EngineThreads, AnExclusiveDeviceLetGoOffTheMainThreadIsReleasedThere) {
  // Runs once with the backend device held only by the renderer, and once with an extra reference
  // kept by the test.
  for (bool heldElsewhere : {false, true}) {
    SCOPED_TRACE(heldElsewhere);
    test::TStepClock clock;
    test::TLogCatcher log;
    auto engine = MakeRef<TRecordingEngine>(clock);
    engine->SetExclusiveAllowed(true);
    TThreadEventList mainList;
    engine->SetMainThread(&mainList, std::this_thread::get_id());
    auto device = MakeRef<TDrawDevice>(1, TIntRect{0, 0, 32, 32}, true);
    TDisplayMode mode;
    engine->DisplayMode(0, mode);
    TRef<T3DRenderer> renderer = engine->CreateRenderer(*device, mode);
    ASSERT_TRUE(renderer && renderer->Exclusive());
    // Something that never lets go of the device, such as a texture kept too long.
    TRef<TRefObject> holder;
    // The extra reference keeps the store's device alive past the renderer's release.
    if (heldElsewhere) holder = TRef<TRefObject>::Share(device->Store()->Device());

    std::thread worker([&] { renderer.Reset(); });
    worker.join();
    EXPECT_TRUE(log.Has("T3DRenderer9.Dispose: exclusive mode, not main thread"));
    ASSERT_NE(device->Store()->Device(), nullptr);  // not yet: the main thread does it

    // TStepClock moves only when something sleeps, so any time that passes during Process is time
    // the disposal spent waiting.
    const int64_t before = clock.NowMs();
    mainList.Process([&](int32_t event, std::unique_ptr<TEventData> data) {
      EXPECT_TRUE(engine->HandleMainThreadEvent(event, data));
    });
    EXPECT_EQ(device->Store()->Device(), nullptr);
    EXPECT_TRUE(log.Has("Dispose FullScreen, R= "));
    EXPECT_EQ(device->Placement(), mode.monitor);
    if (heldElsewhere) {
      // At most two seconds, then the device goes all the same.
      EXPECT_EQ(clock.NowMs() - before, kExclusiveReleaseWaitMs);
      EXPECT_TRUE(log.Has("Dispose FullScreen: device still held after 2000 ms, released"));
    } else {
      // With no other holder, the release takes place without any sleep.
      EXPECT_EQ(clock.NowMs(), before);
      EXPECT_FALSE(log.Has("still held"));
    }
  }
}

}  // namespace
}  // namespace dax::gfx
