// Texts as the built daxviewer renders them headless: white text on a dark slide, from the
// machine's fonts when the show stores no outlines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "E2EShows.h"
#include "foundation/Bitmap.h"
#include "foundation/Stream.h"
#include "image/StandardLoaders.h"
#include "support/TempDir.h"
#include "support/VectorTextWriter.h"

namespace dax {
namespace {

using dax::test::Quote;

constexpr int kW = 320;
constexpr int kH = 180;

class TextE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { image::RegisterStandardImageLoaders(); }

  // One 3000 ms slide, dark blue, holding `objects` in its root; `entries` are more files of
  // the show (name, bytes).
  std::string Pack(const std::string& name, const std::string& objects,
                   const std::vector<std::pair<std::string, std::string>>& entries = {}) {
    const std::string src = dir_.File(name);
    ::mkdir(src.c_str(), 0755);
    for (const auto& [entry, bytes] : entries) test::WriteFileBytes(src + "/" + entry, bytes);
    const std::string doc =
        "[Main]\r\nDaxVersion=5.6\r\nopt_scr_width=320\r\nopt_scr_height=180\r\n"
        "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=3000\r\n"
        "[Slide1]\r\nbstyle=1\r\nbcolor=4194304\r\n"
        "object Container:Root\r\n" +
        objects + "end\r\n";
    test::WriteFileBytes(src + "/Project.dax", doc);
    const std::string show = dir_.File(name + ".dxshow");
    EXPECT_EQ(
        test::ExecHeadless(Quote(DAXPACK_PATH) + " pack -o " + Quote(show) + " " + Quote(src)), 0);
    return show;
  }

  TBitmap Render(const std::string& show, int at) {
    const std::string out = dir_.File("frames-" + std::to_string(++renders_));
    EXPECT_EQ(test::ExecHeadless(Quote(DAXVIEWER_PATH) + " " + Quote(show) + " -render " +
                                 Quote(out) + " -times " + std::to_string(at)),
              0);
    return test::ReadPngFrame(out + "/t_" + std::to_string(at) + ".png");
  }

  test::TTempDir dir_;
  int renders_ = 0;
};

struct TInk {
  int white = 0;  // pixels of the text's colour
  int left = kW, right = -1, top = kH, bottom = -1;
};

TInk FindInk(const TBitmap& frame) {
  TInk ink;
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x) {
      const uint32_t p = frame.Pixel(x, y);
      if ((p >> 16 & 255) < 200 || (p >> 8 & 255) < 200 || (p & 255) < 200) continue;
      ++ink.white;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  return ink;
}

TEST_F(TextE2E, LiveTextDrawsWhiteOnTheDarkSlide) {
  const std::string show =
      Pack("hello",
           "  object Caption:Text\r\n    GUID={7E000000-0000-4000-8000-000000000001}\r\n"
           "    Text=HELLO\r\n    FontName=DejaVu Sans\r\n  end\r\n");
  const TBitmap frame = Render(show, 500);
  ASSERT_EQ(frame.Width(), kW);
  const TInk ink = FindInk(frame);
  // The text fits the slide's width: wide white strokes across most of it, centred.
  EXPECT_GT(ink.white, kW * kH / 20);
  EXPECT_LT(ink.left, kW / 6);
  EXPECT_GT(ink.right, kW * 5 / 6);
  EXPECT_NEAR((ink.top + ink.bottom) / 2, kH / 2, kH / 10);
  // The background stays where there is no text.
  EXPECT_EQ(frame.Pixel(2, 2) & 0xFFFFFF, 0x000040u);
}

// The outlines a show stores win over the machine's fonts: here the letter "A" is stored as a
// filled square.
TEST_F(TextE2E, StoredOutlinesDrawInsteadOfTheFont) {
  const std::string show =
      Pack("stored",
           "  object Letter:Text\r\n    GUID={7E000000-0000-4000-8000-000000000004}\r\n"
           "    Text=A\r\n    FontName=DejaVu Sans\r\n  end\r\n",
           test::SquareLetterEntries("DejaVu Sans", "", "A"));
  const TBitmap frame = Render(show, 500);
  ASSERT_EQ(frame.Width(), kW);
  const TInk ink = FindInk(frame);
  // A square of nearly the slide's height, filled: no letter fills its box like this.
  const int side = ink.bottom - ink.top + 1;
  EXPECT_GT(side, kH * 4 / 5);
  EXPECT_NEAR(ink.right - ink.left + 1, side, 3);
  EXPECT_GT(ink.white, side * side * 9 / 10);
}

TEST_F(TextE2E, CommentsAndTintedTexts) {
  const std::string show =
      Pack("tinted",
           "  object Note:Text\r\n    GUID={7E000000-0000-4000-8000-000000000002}\r\n"
           "    Text=NOTE\r\n    IsComment=1\r\n  end\r\n"
           "  object Red:Text\r\n    GUID={7E000000-0000-4000-8000-000000000003}\r\n"
           "    Text=RED\r\n    TextColor=#FF0000\r\n  end\r\n");
  const TBitmap frame = Render(show, 500);
  ASSERT_EQ(frame.Width(), kW);
  EXPECT_EQ(FindInk(frame).white, 0) << "a comment is not drawn, the other text is red";
  int red = 0;
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x) {
      const uint32_t p = frame.Pixel(x, y);
      red += (p >> 16 & 255) > 200 && (p >> 8 & 255) < 40 && (p & 255) < 80;
    }
  EXPECT_GT(red, kW * kH / 20);
}

}  // namespace
}  // namespace dax
