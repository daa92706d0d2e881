#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "GfxTestSupport.h"
#include "gfx/device/RecordingBackend.h"
#include "gfx/device/Screen3D.h"
#include "platform/SdlWindow.h"

namespace dax::gfx {
namespace {

struct TNoEvents : platform::IWindowEvents {
  void KeyEvent(int, int, bool) override {}
  void MouseEvent(const playback::TMouseEvent&) override {}
  void MouseWheel(int, int) override {}
  void CloseRequested() override {}
  void TimerTick() override {}
};

// A screen whose renderer is asked for off the main thread is made by the SDL loop: the
// engine's record wakes the loop, which hands it back to the engine.
TEST(SdlLoop, DrainsTheEnginesMainThreadRecords) {
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::string error;
  if (!platform::InitSdlVideo(&error)) GTEST_SKIP() << "no SDL video: " << error;
  {
    platform::TSdlWindow window("test", 64, 64);
    ASSERT_TRUE(window.Valid());
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    test::TStepClock clock;
    auto engine = MakeRef<TRecordingEngine>(clock);
    TThreadEventList mainEvents;
    // No thread has the default id: every creation counts as asked from elsewhere.
    engine->SetMainThread(&mainEvents, std::thread::id{});
    int foreign = 0;
    window.SetMainThreadEvents(&mainEvents, [&](int32_t event, std::unique_ptr<TEventData> data) {
      if (!engine->HandleMainThreadEvent(event, data)) ++foreign;
    });

    auto device = MakeRef<TDrawDevice>(1, TIntRect{0, 0, 64, 64}, false);
    T3DScreen screen(engine.Get());
    screen.Attach(device.Get());
    EXPECT_FALSE(screen.BeginScene());  // posted, not made yet
    ASSERT_NE(screen.Renderer(), nullptr);
    SDL_PumpEvents();
    const Uint32 wake = window.WakeEventType();
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, wake, wake), 1);
    EXPECT_EQ(mainEvents.Pending(), 1u);

    TNoEvents events;
    window.PumpOnce(events, 0);
    EXPECT_EQ(mainEvents.Pending(), 0u);
    EXPECT_TRUE(screen.BeginScene());
    EXPECT_TRUE(screen.EndScene(false));

    // Unhooked, posts neither wake the loop nor run there.
    window.SetMainThreadEvents(nullptr, nullptr);
    ASSERT_TRUE(mainEvents.Post(12345));
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, wake, wake), 0);
    window.PumpOnce(events, 0);
    EXPECT_EQ(mainEvents.Pending(), 1u);
    EXPECT_EQ(foreign, 0);
  }
  platform::QuitSdl();
}

}  // namespace
}  // namespace dax::gfx
