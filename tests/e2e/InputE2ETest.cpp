// Input scripts as the built daxviewer plays them headless: clicks, keys, the help page and the
// exit reach the show along the window's path, on the pictures' clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "E2EShows.h"
#include "foundation/Bitmap.h"
#include "image/StandardLoaders.h"
#include "support/TempDir.h"

namespace dax {
namespace {

using dax::test::Quote;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kYellow = 0xFFFF00;

class InputE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { image::RegisterStandardImageLoaders(); }
  void SetUp() override {
    // Red, green, blue slides of 2 s; a left click goes to the next slide; F1 opens a yellow
    // help page that holds the show while it is open.
    const std::string src = test::MakeColourProject(
        dir_, "src", 2000,
        "opt_scr_width=160\r\nopt_scr_height=120\r\nopt_leftmouse=Next slide\r\n");
    test::WriteFileBytes(src + "/Project.dax", test::ReadFileBytes(src + "/Project.dax") +
                                                   "[dialog_1_]\r\nhelp=1\r\nbstyle=1\r\n"
                                                   "bcolor=65535\r\n");
    show_ = dir_.File("input.dxshow");
    ASSERT_EQ(
        test::ExecHeadless(Quote(DAXPACK_PATH) + " pack -o " + Quote(show_) + " " + Quote(src)), 0);
  }

  // Renders 4 s at 10 pictures a second with `script`; the exit code and what it printed.
  int Render(const std::string& name, const std::string& script, std::string* out = nullptr) {
    const std::string path = dir_.File(name + ".txt");
    test::WriteFileBytes(path, script);
    const std::string command = "EGL_PLATFORM=surfaceless " + Quote(DAXVIEWER_PATH) + " " +
                                Quote(show_) + " -render " + Quote(dir_.File(name)) +
                                " -fps 10 -duration 4000 -input " + Quote(path) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    const int status = ::pclose(pipe);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string FramePath(const std::string& name, int k) {
    char file[32];
    std::snprintf(file, sizeof file, "/frame_%06d.png", k);
    return dir_.File(name) + file;
  }
  uint32_t Colour(const std::string& name, int k) {
    const TBitmap frame = test::ReadPngFrame(FramePath(name, k));
    return frame.Width() > 0 ? frame.Pixel(80, 60) & 0xFFFFFF : 0xDEADu;
  }

  test::TTempDir dir_;
  std::string show_;
};

TEST_F(InputE2E, StepsReachTheShowAsInAWindow) {
  const std::string script =
      "# clicks in the first second are ignored, as in a window\n"
      "500 down 40 40\n520 up 40 40\n"
      "1100 down 40 40\n1120 up 40 40\n"
      "1500 key space\n"
      "2500 key F1\n"
      "# the first Esc closes the page, the second ends the show\n"
      "3000 key Escape\n"
      "3500 key Escape\n";
  std::string printed;
  ASSERT_EQ(Render("a", script, &printed), 0) << printed;
  // The show ends with the picture at 3500 ms.
  EXPECT_NE(printed.find("35 frames -> "), std::string::npos) << printed;
  EXPECT_NE(::access(FramePath("a", 35).c_str(), F_OK), 0);
  struct Want {
    int frame;
    uint32_t colour;
  } want[] = {
      {9, kRed},      // the early click did nothing
      {14, kGreen},   // the click at 1100 went to the next slide
      {20, kGreen},   // paused at 1500: without the pause blue would come at 3000
      {29, kYellow},  // the help page
      {34, kGreen},   // closed again, still paused
  };
  for (const Want& w : want) EXPECT_EQ(Colour("a", w.frame), w.colour) << "frame " << w.frame;
  // Paused: the pictures before and after the help page are the same.
  EXPECT_EQ(test::ReadFileBytes(FramePath("a", 20)), test::ReadFileBytes(FramePath("a", 34)));

  // The same script gives the same pictures.
  ASSERT_EQ(Render("b", script), 0);
  for (int k : {14, 25, 27, 31, 34})
    EXPECT_EQ(test::ReadFileBytes(FramePath("a", k)), test::ReadFileBytes(FramePath("b", k)))
        << "frame " << k;
}

TEST_F(InputE2E, ABadScriptLineStopsBeforeAnything) {
  std::string printed;
  EXPECT_EQ(Render("bad", "100 move 1 2\n200 jump 3 4\n", &printed), 64);
  EXPECT_NE(printed.find("bad.txt, line 2: \"jump\" is none of move, down, up, key"),
            std::string::npos)
      << printed;
  EXPECT_NE(::access(FramePath("bad", 0).c_str(), F_OK), 0);
}

}  // namespace
}  // namespace dax
