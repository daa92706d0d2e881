// Keyframe filters as the built daxviewer renders them headless: a picture graded from no
// filter to "Invert" over a second, and a red picture turned green by "HSL".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "E2EShows.h"
#include "foundation/Bitmap.h"
#include "foundation/Stream.h"
#include "image/PngLoader.h"
#include "image/StandardLoaders.h"
#include "support/TempDir.h"

namespace dax {
namespace {

using dax::test::Quote;

constexpr int kW = 320;
constexpr int kH = 180;
// The picture's two halves: no channel near mid-grey, so that half way to the inverse
// (mid-grey everywhere) differs from both ends on every channel.
constexpr uint32_t kLeft = 0xFFC8285A;
constexpr uint32_t kRight = 0xFF1EA0DC;

// Shift 16, 8 and 0 select red, green and blue; alpha is never compared.
int Channel(uint32_t argb, int shift) {
  return static_cast<int>(argb >> shift & 0xFF);
}

::testing::AssertionResult Near(uint32_t got, uint32_t want, int tolerance) {
  for (int shift : {16, 8, 0}) {
    if (std::abs(Channel(got, shift) - Channel(want, shift)) > tolerance)
      return ::testing::AssertionFailure() << std::hex << "got " << got << " want " << want;
  }
  return ::testing::AssertionSuccess();
}

class GradeE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { image::RegisterStandardImageLoaders(); }

  // One 3000 ms black slide holding a picture `picture` as large as the slide, whose
  // keyframes are `keyframes`.
  std::string Pack(const std::string& name, const TBitmap& picture, const std::string& keyframes) {
    const std::string src = dir_.File(name);
    ::mkdir(src.c_str(), 0755);
    // Failure is recorded, but the project is still written and packed.
    EXPECT_TRUE(image::WritePng(picture, src + "/picture.png"));
    const std::string doc =
        "[Main]\r\nDaxVersion=5.6\r\nopt_scr_width=320\r\nopt_scr_height=180\r\n"
        "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=3000\r\n"
        "[Slide1]\r\nbstyle=1\r\nbcolor=0\r\n"
        "object Container:Root\r\n"
        " object P:Image\r\n  GUID={0F000000-0000-4000-8000-000000000001}\r\n"
        "  ImageName=picture.png\r\n" +
        keyframes + " end\r\nend\r\n";
    test::WriteFileBytes(src + "/Project.dax", doc);
    const std::string show = dir_.File(name + ".dxshow");
    EXPECT_EQ(
        test::ExecHeadless(Quote(DAXPACK_PATH) + " pack -o " + Quote(show) + " " + Quote(src)), 0);
    return show;
  }

  test::TTempDir dir_;
};

TEST_F(GradeE2E, FromNoFilterToInvertPassesThroughMidGrey) {
  TBitmap picture(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) picture.SetPixel(x, y, x < kW / 2 ? kLeft : kRight);
  // Both keyframes grade (group 6 among "grps"); only the second has a filter.
  const std::string show = Pack("invert", picture,
                                "  object K1:KeyPoint\r\n   Time=0\r\n   grps=255\r\n  end\r\n"
                                "  object K2:KeyPoint\r\n   Time=1000\r\n   grps=255\r\n"
                                "   object Invert:Filter\r\n   end\r\n  end\r\n");
  const std::string out = dir_.File("invert-frames");
  ASSERT_EQ(test::ExecHeadless(Quote(DAXVIEWER_PATH) + " " + Quote(show) + " -render " +
                               Quote(out) + " -times 0 500 1000"),
            0);
  const TBitmap start = test::ReadPngFrame(out + "/t_0.png");
  const TBitmap half = test::ReadPngFrame(out + "/t_500.png");
  const TBitmap end = test::ReadPngFrame(out + "/t_1000.png");
  ASSERT_EQ(start.Width(), kW);
  ASSERT_EQ(half.Width(), kW);
  ASSERT_EQ(end.Width(), kW);
  // Flips the RGB bits and keeps the alpha opaque: kLeft 0xFFC8285A becomes 0xFF37D7A5.
  const auto inverse = [](uint32_t c) { return 0xFF000000u | (~c & 0xFFFFFFu); };
  // The sample points stay 20 px from the frame edges and from the seam at x = 160, away from any
  // blending between the halves.
  for (int y : {20, kH / 2, kH - 20}) {
    for (int x : {20, kW / 4, kW / 2 - 20, kW / 2 + 20, 3 * kW / 4, kW - 20}) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      const uint32_t want = x < kW / 2 ? kLeft : kRight;
      EXPECT_TRUE(Near(start.Pixel(x, y), want, 2));
      EXPECT_TRUE(Near(end.Pixel(x, y), inverse(want), 2));
      for (int shift : {16, 8, 0}) {
        const int v = Channel(half.Pixel(x, y), shift);
        // Half way between a channel c and its inverse 255 - c is 127.5 for any c, so rounding
        // gives 127 or 128 on every channel.
        EXPECT_TRUE(v == 127 || v == 128) << std::hex << half.Pixel(x, y);
      }
    }
  }
}

TEST_F(GradeE2E, HueTurnedBy120DegreesMakesRedGreen) {
  TBitmap picture(kW, kH);
  picture.Fill(0xFFFF0000);
  // The HSL filter is set on the only keyframe, at time 0, so the frame at 500 ms shows its full
  // effect.
  const std::string show = Pack("hsl", picture,
                                "  object K1:KeyPoint\r\n   Time=0\r\n"
                                "   object HSL:Filter\r\n    Hue=120\r\n   end\r\n  end\r\n");
  const std::string out = dir_.File("hsl-frames");
  ASSERT_EQ(test::ExecHeadless(Quote(DAXVIEWER_PATH) + " " + Quote(show) + " -render " +
                               Quote(out) + " -times 500"),
            0);
  const TBitmap frame = test::ReadPngFrame(out + "/t_500.png");
  ASSERT_EQ(frame.Width(), kW);
  for (int y : {20, kH / 2, kH - 20}) {
    // Red is expected to become pure green within 4 on each channel.
    for (int x : {20, kW / 2, kW - 20}) EXPECT_TRUE(Near(frame.Pixel(x, y), 0xFF00FF00, 4));
  }
}

}  // namespace
}  // namespace dax
