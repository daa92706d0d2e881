// daxpack draw on the machine's OpenGL: each scene in draw/ against its golden frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "container/ShowPacker.h"
#include "image/ImageLoader.h"
#include "image/PngLoader.h"
#include "image/StandardLoaders.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace dax::image {
namespace {

const std::string kScenes = DAX_DRAW_SCENES;

// Four quadrants (red, green, blue, a white-to-black ramp) with a one-pixel checker strip
// across the middle, so that blur and sharpen show.
TBitmap Quarters() {
  TBitmap b(160, 120);
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      uint32_t c;
      if (y >= 56 && y < 64) {
        c = ((x + y) & 1) ? 0xFFFFFFFF : 0xFF000000;
      } else if (y < 60) {
        c = x < 80 ? 0xFFE02020 : 0xFF20C020;
      } else if (x < 80) {
        c = 0xFF2040E0;
      } else {
        const uint32_t v = static_cast<uint32_t>(255 - (x - 80) * 3);
        c = 0xFF000000 | v << 16 | v << 8 | v;
      }
      b.SetPixel(x, y, c);
    }
  }
  return b;
}

// Vertical bands: white, mid grey, black, orange, blue.
TBitmap Mask() {
  TBitmap b(160, 120);
  const uint32_t bands[] = {0xFFFFFFFF, 0xFF808080, 0xFF000000, 0xFFFF8000, 0xFF0000FF};
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) b.SetPixel(x, y, bands[x / 32]);
  }
  return b;
}

// A button theme, 90 x 30: a light-to-dark vertical gradient inside a dark border, with
// orange 30-pixel caps, so that the three slices show.
TBitmap Theme() {
  TBitmap b(90, 30);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 90; ++x) {
      const uint32_t v = static_cast<uint32_t>(230 - y * 5);
      uint32_t c = (x < 30 || x >= 60) ? (0xFF000000 | v << 16 | (v / 2) << 8)
                                       : (0xFF000000 | (v / 3) << 16 | (v / 2) << 8 | v);
      if (x < 2 || y < 2 || x >= 88 || y >= 28) c = 0xFF101010;
      b.SetPixel(x, y, c);
    }
  }
  return b;
}

// A 64 x 64 ring with soft edges: coverage in alpha, transparent inside and out.
TBitmap Ring() {
  TBitmap b(64, 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const double d = std::hypot(x + 0.5 - 32, y + 0.5 - 32);
      const double a = std::clamp(std::min(28 - d, d - 12) / 2, 0.0, 1.0);
      b.SetPixel(x, y, static_cast<uint32_t>(a * 255 + 0.5) << 24 | 0xF0A020);
    }
  }
  return b;
}

TBitmap ReadPicture(const std::string& path) {
  std::string bytes = dax::test::ReadFileBytes(path);
  TImage image = OpenImage(std::make_unique<TMemoryStream>(bytes), "frame.png");
  if (!image) return {};
  return *image.Store()->GetMipLevel(0, TPixelFormat::A8R8G8B8);
}

class DrawCommand : public testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterStandardImageLoaders(); }
  void SetUp() override {
    const std::string show = dir_.File("show");
    std::filesystem::create_directory(show);
    dax::test::WriteFileBytes(show + "/Project.dax", "[Main]\r\n[Slide1]\r\n");
    ASSERT_TRUE(WritePng(Quarters(), show + "/quarters.png"));
    ASSERT_TRUE(WritePng(Mask(), show + "/mask.png"));
    std::string error;
    auto input = container::CollectPackInput(show, error);
    ASSERT_TRUE(input) << error;
    show_ = dir_.File("show.dxshow");
    ASSERT_EQ(container::WritePackedShow(*input, {}, show_), "");
    // A show of one slide: a keyframed picture, a gradient box and a mask.
    const std::string slides = dir_.File("slides");
    std::filesystem::create_directory(slides);
    std::filesystem::copy_file(kScenes + "/slides.dax", slides + "/Project.dax");
    ASSERT_TRUE(WritePng(Quarters(), slides + "/quarters.png"));
    slides_ = slides + "/Project.dax";
    // Keyframe filters: "HSL", "Levels", and half way to "Invert", flat and tilted.
    const std::string grade = dir_.File("grade");
    std::filesystem::create_directory(grade);
    std::filesystem::copy_file(kScenes + "/grade.dax", grade + "/Project.dax");
    ASSERT_TRUE(WritePng(Quarters(), grade + "/quarters.png"));
    grade_ = grade + "/Project.dax";
    // Texts and buttons: the picture is the macros' main image, the theme the button's.
    const std::string texts = dir_.File("texts");
    std::filesystem::create_directory(texts);
    std::filesystem::copy_file(kScenes + "/texts.dax", texts + "/Project.dax");
    ASSERT_TRUE(WritePng(Quarters(), texts + "/quarters.png"));
    ASSERT_TRUE(WritePng(Theme(), texts + "/theme.png"));
    texts_ = texts + "/Project.dax";

    const std::string shadows = dir_.File("shadows");
    std::filesystem::create_directory(shadows);
    std::filesystem::copy_file(kScenes + "/shadows.dax", shadows + "/Project.dax");
    ASSERT_TRUE(WritePng(Ring(), shadows + "/ring.png"));
    shadows_ = shadows + "/Project.dax";
  }

  std::string Draw(const std::string& scene, const std::string& out, int& rc,
                   const std::string& extra = "") {
    return dax::test::RunCommand(std::string(DAXPACK_PATH) + " draw '" + show_ + "' '" + scene +
                                     "' '" + out + "' " + extra + " 2>&1",
                                 rc);
  }

  // Compares `out` with the golden `name`.png (or replaces it with DAX_UPDATE_GOLDENS=1);
  // a few levels anywhere, as drivers round blends and filters slightly differently.
  static void ExpectGolden(const std::string& out, const std::string& name, int width = 320,
                           int height = 240) {
    const std::string golden = kScenes + "/" + name + ".png";
    if (std::getenv("DAX_UPDATE_GOLDENS")) {
      std::filesystem::copy_file(out, golden, std::filesystem::copy_options::overwrite_existing);
    }
    const TBitmap got = ReadPicture(out);
    const TBitmap want = ReadPicture(golden);
    ASSERT_EQ(got.Width(), width);
    ASSERT_EQ(got.Height(), height);
    ASSERT_EQ(want.Width(), got.Width());
    ASSERT_EQ(want.Height(), got.Height());
    EXPECT_LE(LargestDifference(got, want), 4);
  }
  static int LargestDifference(const TBitmap& a, const TBitmap& b) {
    int worst = 0;
    for (int y = 0; y < a.Height(); ++y) {
      for (int x = 0; x < a.Width(); ++x) {
        for (int shift = 0; shift < 24; shift += 8) {
          worst = std::max(worst, std::abs(static_cast<int>(a.Pixel(x, y) >> shift & 0xFF) -
                                           static_cast<int>(b.Pixel(x, y) >> shift & 0xFF)));
        }
      }
    }
    return worst;
  }

  dax::test::TTempDir dir_;
  std::string show_;
  std::string slides_;
  std::string grade_;
  std::string texts_;
  std::string shadows_;
};

TEST_F(DrawCommand, ScenesMatchTheirGoldens) {
  // DAX_UPDATE_GOLDENS=1 writes the frames drawn as the new goldens (look at them first).
  for (const char* name : {"boxes", "hider", "opacity", "rotate", "mask", "blur", "sharpen"}) {
    SCOPED_TRACE(name);
    const std::string out = dir_.File(std::string(name) + ".png");
    int rc = -1;
    const std::string text = Draw(kScenes + "/" + name + ".ini", out, rc);
    ASSERT_EQ(rc, 0) << text;
    ExpectGolden(out, name);
  }
}

TEST_F(DrawCommand, SlidesAtTwoTimesMatchTheirGoldens) {
  // The picture is scaled, moved, turned, zoomed, panned and faded by its keyframes.
  for (const char* at : {"0", "1500"}) {
    SCOPED_TRACE(at);
    const std::string out = dir_.File(std::string("slide_") + at + ".png");
    int rc = -1;
    const std::string text = dax::test::RunCommand(
        std::string(DAXPACK_PATH) + " slide '" + slides_ + "' 1 '" + out + "' --at " + at + " 2>&1",
        rc);
    ASSERT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("slide 1 at " + std::string(at) + " ms: 320x240"), std::string::npos)
        << text;
    ExpectGolden(out, std::string("slide_") + at);
  }
  int rc = -1;
  const std::string text = dax::test::RunCommand(
      std::string(DAXPACK_PATH) + " slide '" + slides_ + "' 2 '" + dir_.File("x.png") + "' 2>&1",
      rc);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(text.find("the show has slides 1 to 1"), std::string::npos) << text;
}

TEST_F(DrawCommand, GradedSlidesMatchTheirGoldens) {
  // A volume ("HSL" hue 120), a strip ("Levels"), and half way from no filter to "Invert",
  // flat and under a 30 degree tilt.
  const struct {
    int slide;
    const char* at;
    const char* golden;
  } cases[] = {{1, "0", "grade_hsl"},
               {2, "0", "grade_levels"},
               {3, "500", "grade_invert_half"},
               {4, "500", "grade_invert_tilted"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    const std::string out = dir_.File(std::string(c.golden) + ".png");
    int rc = -1;
    const std::string text =
        dax::test::RunCommand(std::string(DAXPACK_PATH) + " slide '" + grade_ + "' " +
                                  std::to_string(c.slide) + " '" + out + "' --at " + c.at + " 2>&1",
                              rc);
    ASSERT_EQ(rc, 0) << text;
    ExpectGolden(out, c.golden, 256, 144);
  }
}

TEST_F(DrawCommand, TextsAndButtonsMatchTheirGolden) {
  // Live text from DejaVu Sans alone (the show stores no outlines): three colours and
  // alignments, macros of the slide and its main image, a button with its theme and one
  // without.
  const std::string out = dir_.File("texts.png");
  int rc = -1;
  const std::string text =
      dax::test::RunCommand("FONTCONFIG_FILE='" + kScenes + "/fonts.conf' " + DAXPACK_PATH +
                                " slide '" + texts_ + "' 1 '" + out + "' 2>&1",
                            rc);
  ASSERT_EQ(rc, 0) << text;
  ExpectGolden(out, "texts");
}

TEST_F(DrawCommand, ShadowsOfAPictureWithAlphaMatchTheirGolden) {
  // A soft-edged ring casting its shadow down and to the right: plain (spread 0, black) on
  // the left, the "Cone" contour (spread 1, dark blue) on the right.
  const std::string out = dir_.File("shadows.png");
  int rc = -1;
  const std::string text = dax::test::RunCommand(
      std::string(DAXPACK_PATH) + " slide '" + shadows_ + "' 1 '" + out + "' 2>&1", rc);
  ASSERT_EQ(rc, 0) << text;
  ExpectGolden(out, "shadows", 256, 144);
}

TEST_F(DrawCommand, SharpenChangesTheFrameOnlyOnClassTwo) {
  const std::string plain = dir_.File("plain.ini");
  dax::test::WriteFileBytes(
      plain, "[Scene]\nSize=320,240\n[Image]\nName=quarters.png\nRect=0,0,320,240\n");
  const auto draw = [&](const std::string& scene, const std::string& extra) {
    const std::string out = dir_.File("frame.png");
    int rc = -1;
    const std::string text = Draw(scene, out, rc, extra);
    EXPECT_EQ(rc, 0) << text;
    return ReadPicture(out);
  };
  const TBitmap unsharpened = draw(plain, "");
  EXPECT_GE(LargestDifference(draw(kScenes + "/sharpen.ini", ""), unsharpened), 20);
  EXPECT_EQ(LargestDifference(draw(kScenes + "/sharpen.ini", "--gpuclass 1"), unsharpened), 0);
}

TEST_F(DrawCommand, BadScenesAndMissingPicturesFailWithAMessage) {
  struct Case {
    const char* scene;
    int rc;
    const char* message;
  } cases[] = {
      {"[Box]\nRect=0,0,10,10\n", 1, "has no [Scene]"},
      {"[Scene]\nSize=0,10\n", 1, "needs Size=W,H"},
      {"[Scene]\nSize=10,10\n[Box]\nRect=5,5,1,1\n", 1, "needs Rect=L,T,R,B"},
      {"[Scene]\nSize=10,10\n[Box]\nRect=0,0,5,5\nType=9\n", 1, "box Type is 0 to 8"},
      {"[Scene]\nSize=10,10\n[Image]\nName=none.png\nRect=0,0,5,5\n", 1, "no picture none.png"},
      {"[Scene]\nSize=10,10\n[Circle]\n", 1, "unknown object [Circle]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    const std::string scene = dir_.File("scene.ini");
    dax::test::WriteFileBytes(scene, c.scene);
    const std::string out = dir_.File("bad.png");
    int rc = -1;
    const std::string text = Draw(scene, out, rc);
    EXPECT_EQ(rc, c.rc) << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
}  // namespace dax::image
