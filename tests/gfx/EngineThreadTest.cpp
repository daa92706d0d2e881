#include <gtest/gtest.h>

#include <thread>

#include "GfxTestSupport.h"
#include "gfx/RecordingBackend.h"

namespace dax::gfx {
namespace {

TEST(EngineThreads, CreationAskedOffTheMainThreadIsReadyOnceTheListIsDrained) {
  test::TStepClock clock;
  auto engine = MakeRef<TRecordingEngine>(clock);
  TThreadEventList mainList;
  engine->SetMainThread(&mainList, std::this_thread::get_id());
  auto device = MakeRef<TDrawDevice>(1, TIntRect{0, 0, 32, 32}, false);
  TDisplayMode mode;
  engine->DisplayMode(0, mode);

  TRef<T3DRenderer> renderer;
  std::thread worker([&] { renderer = engine->CreateRenderer(*device, mode); });
  worker.join();
  ASSERT_TRUE(renderer);
  EXPECT_FALSE(renderer->Ready());
  EXPECT_FALSE(renderer->BeginScene());
  EXPECT_EQ(engine->DevicesMade(), 0);
  EXPECT_EQ(mainList.Pending(), 1u);

  size_t handled = mainList.Process([&](int32_t event, std::unique_ptr<TEventData> data) {
    EXPECT_TRUE(engine->HandleMainThreadEvent(event, data));
  });
  EXPECT_EQ(handled, 1u);
  EXPECT_TRUE(renderer->Ready());
  EXPECT_EQ(engine->DevicesMade(), 1);
  EXPECT_EQ(device->Renderers().size(), 1u);

  // A failed creation leaves the renderer lost, so its owner asks again.
  std::thread failing([&] {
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
