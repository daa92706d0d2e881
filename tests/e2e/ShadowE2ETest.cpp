// Shadows as the built daxviewer renders them headless: made on the open show's task queue,
// waited for before the frame is written.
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

uint32_t Grey(uint32_t p) {
  return ((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / 3;
}

TEST(ShadowE2E, APngShapeCastsItsShadowDownAndToTheRight) {
  image::RegisterStandardImageLoaders();
  test::TTempDir dir;
  const std::string src = dir.File("show");
  ::mkdir(src.c_str(), 0755);
  // A white 40 x 40 square with a transparent margin of 12, in the middle of a light grey
  // 320 x 180 slide, shown at its own size; its shadow 20 pixels away at 45 degrees.
  TBitmap shape(64, 64);
  for (int y = 12; y < 52; ++y)
    for (int x = 12; x < 52; ++x) shape.SetPixel(x, y, 0xFFFFFFFF);
  ASSERT_TRUE(image::WritePng(shape, src + "/shape.png"));
  test::WriteFileBytes(src + "/Project.dax",
                       "[Main]\r\nDaxVersion=5.6\r\nopt_scr_width=320\r\nopt_scr_height=180\r\n"
                       "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=3000\r\n"
                       "[Slide1]\r\nbstyle=1\r\nbcolor=12632256\r\n"
                       "object Container:Root\r\n"
                       "  object S:Image\r\n    GUID={s}\r\n    ImageName=shape.png\r\n"
                       "    FitMode=None\r\n    ShadowEnable=1\r\n    ShadowDistance=20\r\n"
                       "    ShadowSize=4\r\n    ShadowOpacity=100\r\n  end\r\nend\r\n");
  const std::string show = dir.File("shadow.dxshow");
  ASSERT_EQ(test::ExecHeadless(Quote(DAXPACK_PATH) + " pack -o " + Quote(show) + " " + Quote(src)),
            0);
  const std::string out = dir.File("frames");
  ASSERT_EQ(test::ExecHeadless(Quote(DAXVIEWER_PATH) + " " + Quote(show) + " -render " +
                               Quote(out) + " -times 1000"),
            0);
  const TBitmap frame = test::ReadPngFrame(out + "/t_1000.png");
  ASSERT_EQ(frame.Width(), 320);
  ASSERT_EQ(frame.Height(), 180);
  // The square covers 140..179 x 70..109; its shadow is moved by 20 / √2 ≈ 14 each way.
  const uint32_t background = Grey(frame.Pixel(10, 10));
  EXPECT_GT(background, 150u);
  EXPECT_GT(Grey(frame.Pixel(160, 90)), 240u);              // the square itself, drawn over
  EXPECT_LT(Grey(frame.Pixel(188, 110)), background - 60);  // right of it, lower down
  EXPECT_LT(Grey(frame.Pixel(165, 118)), background - 60);  // below it, further right
  // Nothing above or to the left of the square.
  EXPECT_EQ(Grey(frame.Pixel(134, 90)), background);
  EXPECT_EQ(Grey(frame.Pixel(160, 64)), background);
}

}  // namespace
}  // namespace dax
