// The overlay as the built daxviewer renders it headless: the show's logo over the slides,
// and the bands around a narrower slide area painted in the hider colour beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "E2EShows.h"
#include "foundation/Bitmap.h"
#include "image/PngLoader.h"
#include "image/StandardLoaders.h"
#include "support/TempDir.h"

namespace dax {
namespace {

using dax::test::Quote;

constexpr uint32_t kYellow = 0xFFFF00;

class OverlayE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { image::RegisterStandardImageLoaders(); }
  void SetUp() override {
    // Three red, green, blue slides of 320 x 240, a yellow 40 x 20 logo 25 % of the slide
    // area high (60 px) in the bottom-right corner, blue bands (COLORREF 0xFF0000).
    const std::string src = test::MakeColourProject(
        dir_, "src", 1000,
        "opt_scr_width=320\r\nopt_scr_height=240\r\nopt_repeat=close\r\nopt_logo=1\r\n"
        "opt_logo_fn=logo.png\r\nopt_logo_pos=7\r\nopt_logo_size=25\r\n"
        "opt_scr_hidercolor=16711680\r\n");
    TBitmap logo(40, 20);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) logo.SetPixel(x, y, 0xFF000000u | kYellow);
    ASSERT_TRUE(image::WritePng(logo, src + "/logo.png"));
    show_ = dir_.File("logo.dxshow");
    ASSERT_EQ(
        test::ExecHeadless(Quote(DAXPACK_PATH) + " pack -o " + Quote(show_) + " " + Quote(src)), 0);
  }
  TBitmap Render(const std::string& name, const std::string& size) {
    const std::string out = dir_.File(name);
    EXPECT_EQ(test::ExecHeadless(Quote(DAXVIEWER_PATH) + " " + Quote(show_) + " -render " +
                                 Quote(out) + " -times 500 -size " + size),
              0);
    return test::ReadPngFrame(out + "/t_500.png");
  }

  test::TTempDir dir_;
  std::string show_;
};

uint32_t Rgb(const TBitmap& frame, int x, int y) {
  return frame.Pixel(x, y) & 0xFFFFFF;
}

TEST_F(OverlayE2E, LogoInTheBottomRightCorner) {
  const TBitmap frame = Render("full", "320x240");
  ASSERT_EQ(frame.Width(), 320);
  ASSERT_EQ(frame.Height(), 240);
  // 120 x 60 at (200, 180).
  EXPECT_EQ(Rgb(frame, 202, 182), kYellow);
  EXPECT_EQ(Rgb(frame, 318, 238), kYellow);
  EXPECT_EQ(Rgb(frame, 260, 210), kYellow);
  EXPECT_EQ(Rgb(frame, 197, 210), 0xFF0000u);
  EXPECT_EQ(Rgb(frame, 260, 177), 0xFF0000u);
  EXPECT_EQ(Rgb(frame, 160, 120), 0xFF0000u);
}

TEST_F(OverlayE2E, HiderBandsBesideTheLogo) {
  // The 320 x 240 slide area is centred in a 400 x 240 frame: bands of 40 on either side. The
  // logo keeps its shape, 120 x 60, in the area's bottom-right corner: at (240, 180).
  const TBitmap frame = Render("wide", "400x240");
  ASSERT_EQ(frame.Width(), 400);
  for (int y : {0, 120, 239}) {
    EXPECT_EQ(Rgb(frame, 0, y), 0x0000FFu) << y;
    EXPECT_EQ(Rgb(frame, 39, y), 0x0000FFu) << y;
    EXPECT_EQ(Rgb(frame, 360, y), 0x0000FFu) << y;
    EXPECT_EQ(Rgb(frame, 399, y), 0x0000FFu) << y;
  }
  EXPECT_EQ(Rgb(frame, 200, 120), 0xFF0000u);
  EXPECT_EQ(Rgb(frame, 242, 182), kYellow);
  EXPECT_EQ(Rgb(frame, 358, 238), kYellow);
  EXPECT_EQ(Rgb(frame, 237, 210), 0xFF0000u);
  EXPECT_EQ(Rgb(frame, 300, 177), 0xFF0000u);
}

}  // namespace
}  // namespace dax
