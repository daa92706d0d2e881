/*
 * Drives a real SDL window, using the offscreen driver when no display is set. It checks the
 * window's visibility and stacking state, how pushed SDL events become IWindowEvents callbacks,
 * and that its run loop ends on Quit. A recorder keeps every callback so each test can compare
 * what arrived.
 */
#include "platform/SdlWindow.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace dax::platform {
namespace {

// Key downs are kept together with their shift flags, while key ups are only counted.
struct TRecorder : IWindowEvents {
  std::vector<std::pair<int, int>> keys;  // key, shift (downs only)
  int ups = 0;
  std::vector<playback::TMouseEvent> mouse;
  std::vector<int> wheel;
  int closes = 0;
  int ticks = 0;
  void KeyEvent(int key, int shift, bool down) override {
    if (down)
      keys.push_back({key, shift});
    else
      ++ups;
  }
  void MouseEvent(const playback::TMouseEvent& event) override { mouse.push_back(event); }
  void MouseWheel(int delta, int) override { wheel.push_back(delta); }
  void CloseRequested() override { ++closes; }
  void TimerTick() override { ++ticks; }
};

struct SdlWindowTest : ::testing::Test {
  void SetUp() override {
    // The last argument 0 keeps any driver already chosen in the environment; if no video can
    // start, the test is skipped rather than failed.
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    if (!InitSdlVideo(&error)) GTEST_SKIP() << "no SDL video: " << error;
  }
  void TearDown() override { QuitSdl(); }
};

TEST_F(SdlWindowTest, CreatedHiddenShownOnRequest) {
  TSdlWindow window("test", 320, 200);
  ASSERT_TRUE(window.Valid());
  EXPECT_FALSE(window.IsVisible());
  window.ShowWindow();
  EXPECT_TRUE(window.IsVisible());
  window.SetTopMost(true);
  EXPECT_TRUE(window.IsTopMost());
  window.SetCursorShape(TCursorShape::None);
  window.SetCursorShape(TCursorShape::Hand);
  EXPECT_GT(DisplayColorDepth(), 0);
  EXPECT_TRUE(window.DisplayIccProfile().empty());  // the offscreen display publishes none
}

TEST_F(SdlWindowTest, EventsArriveTranslated) {
  TSdlWindow window("test", 320, 200);
  ASSERT_TRUE(window.Valid());
  window.ShowWindow();
  // Events produced by creating and showing the window are pumped and flushed, so only the events
  // pushed below reach the recorder.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = SDL_GetWindowID(window.Handle());
  key.key.keysym.sym = SDLK_RIGHT;
  key.key.keysym.mod = KMOD_LCTRL;
  SDL_PushEvent(&key);
  key.type = SDL_KEYUP;
  // The same event sent again as a key up adds to the up count and adds no key.
  SDL_PushEvent(&key);

  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.windowID = key.key.windowID;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.clicks = 2;
  click.button.x = 10;
  click.button.y = 20;
  SDL_PushEvent(&click);

  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = key.key.windowID;
  // Two wheel steps down arrive as -240, which is 120 per step.
  wheel.wheel.y = -2;
  SDL_PushEvent(&wheel);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);

  TRecorder recorder;
  // A single pump hands every queued event to the recorder, and SDL_QUIT becomes a close request.
  window.PumpOnce(recorder, 50);
  ASSERT_EQ(recorder.keys.size(), 1u);
  EXPECT_EQ(recorder.keys[0].first, 39);
  EXPECT_EQ(recorder.keys[0].second & 8, 8);
  EXPECT_EQ(recorder.ups, 1);
  ASSERT_EQ(recorder.mouse.size(), 2u);  // the down, then the double click
  EXPECT_EQ(recorder.mouse[0].type, playback::TMouseEventType::Down);
  EXPECT_EQ(recorder.mouse[1].type, playback::TMouseEventType::DoubleClick);
  EXPECT_EQ(recorder.mouse[1].button, playback::TMouseButton::Left);
  EXPECT_EQ(recorder.mouse[1].x, 10);
  EXPECT_EQ(recorder.wheel, std::vector<int>{-240});
  EXPECT_EQ(recorder.closes, 1);
}

TEST_F(SdlWindowTest, RunEndsOnQuit) {
  TSdlWindow window("test", 64, 64);
  ASSERT_TRUE(window.Valid());
  struct TQuitOnTick : TRecorder {
    TSdlWindow* window = nullptr;
    void TimerTick() override {
      // Calling Quit inside the third tick ends Run, and no further tick follows.
      if (++ticks == 3) window->Quit();
    }
  } events;
  events.window = &window;
  window.Run(events, 5000);
  EXPECT_TRUE(window.QuitRequested());
  EXPECT_EQ(events.ticks, 3);
}

}  // namespace
}  // namespace dax::platform
