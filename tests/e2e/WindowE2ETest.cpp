// The windowed player in this test's own process, where SDL events can be pushed into its
// loop. SDL's GL windows leak inside the GL driver (unloaded before the leak check), so this
// suite runs without leak detection; every other ASan check stays.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "E2EShows.h"
#include "app/StartUp.h"
#include "support/TempDir.h"

namespace {

using dax::test::Quote;

// Three solid-colour slides of a minute each, so that only the key can bring the second one
// this soon.
std::string MakeThreeSlideProject(dax::test::TTempDir& dir) {
  return dax::test::MakeColourProject(
      dir, "three", 60000, "opt_scr_full=0\r\nopt_scr_width=320\r\nopt_scr_height=240\r\n");
}

// Polls the log until `text` is in it; bounded.
bool LogShows(const std::string& path, const std::string& text, int maxMs = 15000) {
  for (int waited = 0; waited < maxMs; waited += 20) {
    if (dax::test::ReadFileBytes(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void PushKey(SDL_Keycode key) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  SDL_PushEvent(&event);
  event.type = SDL_KEYUP;
  event.key.state = SDL_RELEASED;
  SDL_PushEvent(&event);
}

// The windowed player in this process: a Right-arrow key pushed into its event loop moves the
// engine to the second slide.
TEST(WindowE2E, RightArrowReachesTheNextSlide) {
  dax::test::TTempDir dir;
  std::string show = dir.File("three.dxshow");
  const std::string pack = Quote(DAXPACK_PATH) + " pack -o " + Quote(show) + " " +
                           Quote(MakeThreeSlideProject(dir)) + " >/dev/null";
  ASSERT_EQ(std::system(pack.c_str()), 0);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string program = dir.File("viewer");
  const std::string log = dir.File("viewer.log");

  bool playing = false, seekAsked = false, secondSlide = false;
  std::thread user([&] {
    playing = LogShows(log, "SetActive(True) - Start by NewActive");
    // The main window takes input only after its first second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    if (playing) PushKey(SDLK_RIGHT);
    seekAsked = playing && LogShows(log, "TDaxEngine: Process AsyncEvent SetPosition");
    secondSlide = seekAsked && LogShows(log, "slide list synched : 60000-120000");
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
  int code = dax::app::RunDaxViewer(program, {show, "-filelog"});
  user.join();
  EXPECT_EQ(code, 0);
  const std::string text = dax::test::ReadFileBytes(log);
  EXPECT_TRUE(playing) << text;
  EXPECT_TRUE(seekAsked) << text;
  EXPECT_TRUE(secondSlide) << text;
  EXPECT_NE(text.find("Program stoped : "), std::string::npos);
}

}  // namespace
