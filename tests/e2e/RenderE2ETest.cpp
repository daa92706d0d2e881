// Renders shows headless with the built daxviewer and reads the frames back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "E2EShows.h"
#include "foundation/Bitmap.h"
#include "foundation/Stream.h"
#include "image/ImageLoader.h"
#include "image/StandardLoaders.h"
#include "support/TempDir.h"

namespace dax {
namespace {

using dax::test::Quote;

uint32_t Centre(const TBitmap& frame) {
  // The colour at the frame's middle, without alpha.
  return frame.Pixel(frame.Width() / 2, frame.Height() / 2) & 0xFFFFFF;
}

class RenderE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { image::RegisterStandardImageLoaders(); }
  void SetUp() override {
    // Three 1000 ms slides at 160 x 120 with opt_repeat=close; the tests below rely on these times
    // and this size.
    const std::string src = test::MakeColourProject(
        dir_, "src", 1000, "opt_scr_width=160\r\nopt_scr_height=120\r\nopt_repeat=close\r\n");
    show_ = dir_.File("rgb.dxshow");
    ASSERT_EQ(
        test::ExecHeadless(Quote(DAXPACK_PATH) + " pack -o " + Quote(show_) + " " + Quote(src)), 0);
  }
  int Render(const std::string& folder, const std::string& args) {
    return test::ExecHeadless(Quote(DAXVIEWER_PATH) + " " + Quote(show_) + " -render " +
                              Quote(folder) + " " + args);
  }

  test::TTempDir dir_;
  std::string show_;
};

TEST_F(RenderE2E, SlidesAtTheirTimesAndTheSameBytesTwice) {
  const std::string a = dir_.File("a"), b = dir_.File("b");
  // 500, 1500 and 2500 ms fall in slides 1, 2 and 3. Folder b gets no -size, and the byte
  // comparison below expects it to match a, rendered at the design size 160x120.
  ASSERT_EQ(Render(a, "-times 500 1500 2500 -size 160x120"), 0);
  ASSERT_EQ(Render(b, "-times 500 1500 2500"), 0);
  const struct {
    const char* name;
    uint32_t rgb;
  } expected[] = {{"t_500.png", 0xFF0000}, {"t_1500.png", 0x00FF00}, {"t_2500.png", 0x0000FF}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    const TBitmap frame = test::ReadPngFrame(a + "/" + e.name);
    ASSERT_EQ(frame.Width(), 160);
    ASSERT_EQ(frame.Height(), 120);
    EXPECT_EQ(Centre(frame), e.rgb);
    EXPECT_EQ(test::ReadFileBytes(a + "/" + e.name), test::ReadFileBytes(b + "/" + e.name));
  }
}

TEST_F(RenderE2E, FramesPerSecondOverADuration) {
  const std::string out = dir_.File("fps");
  // 1000 ms at 10 pictures a second gives frames 0 to 9, so frame 10 must not exist.
  ASSERT_EQ(Render(out, "-fps 10 -duration 1000 -size 80x60"), 0);
  for (int k = 0; k < 11; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06d.png", k);
    struct stat info {};
    EXPECT_EQ(::stat((out + name).c_str(), &info) == 0, k < 10) << name;
  }
  EXPECT_EQ(test::ReadPngFrame(out + "/frame_000009.png").Width(), 80);
}

TEST_F(RenderE2E, ExitCodes) {
  test::WriteFileBytes(dir_.File("file"), "x");
  // The target lies under a regular file, so the output folder cannot be made and the exit code is
  // 4.
  EXPECT_EQ(Render(dir_.File("file") + "/sub", "-times 0"), 4);  // the folder cannot be made
  EXPECT_EQ(Render(dir_.File("x"), "-fps 0"), 64);
  // Times the engine cannot step to, and negative values taken for switches: refused at once.
  EXPECT_EQ(Render(dir_.File("x"), "-times 1e17"), 64);
  EXPECT_EQ(Render(dir_.File("x"), "-size -5x10"), 64);
  EXPECT_EQ(Render(dir_.File("x"), "-fps 5 -duration -5"), 64);
  // -headless without -render exits 0.
  EXPECT_EQ(test::ExecHeadless(Quote(DAXVIEWER_PATH) + " " + Quote(show_) + " -headless"), 0);
  // Past the end of a show that closes: its last moment.
  ASSERT_EQ(Render(dir_.File("late"), "-times 99999 -size 16x12"), 0);
  EXPECT_EQ(Centre(test::ReadPngFrame(dir_.File("late") + "/t_99999.png")), 0x0000FFu);
}

}  // namespace
}  // namespace dax
