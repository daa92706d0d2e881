// daxpack navbar, run as built: what it prints, its exit codes and the bar it draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "image/ImageLoader.h"
#include "image/PngLoader.h"
#include "image/StandardLoaders.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace dax::image {
namespace {

const std::string kGoldens = DAX_NAVBAR_GOLDENS;

// Three cells in a row; the buttons sit in the middle one, tiled.
const char* const kSkin =
    "[Common]\r\nColsCount=3\r\nRowsCount=1\r\n"
    "[CellWithObjects]\r\nCell=2,1\r\nLeftOffset=4\r\nTopOffset=2\r\nRightOffset=4\r\n"
    "BottomOffset=2\r\n"
    "[Cell(1:1)]\r\nflnm_Texture=side.png\r\nBounds=0,0,8,12\r\n"
    "[Cell(2:1)]\r\nflnm_Texture=side.png\r\nBounds=8,0,4,12\r\nTextureType=repeat\r\n"
    "[Cell(3:1)]\r\nflnm_Texture=side.png\r\nBounds=12,0,8,12\r\n"
    "[Objects]\r\nCount=3\r\n[Object1]\r\nSpace=2\r\nShiftPressed=1\r\n[Object2]\r\nSpace=2\r\n"
    "ShiftPressed=1\r\n[Object3]\r\nGrayNormal=1\r\n"
    "[Action-home]\r\nActionType=home\r\nflnm_BgTextureNormal=bg.png\r\n"
    "BgTextureNormalBounds=0,0,16,16\r\nBgTextureHoverBounds=16,0,16,16\r\n"
    "BgTexturePressedBounds=32,0,16,16\r\nflnm_BtnTextureNormal=btn.png\r\n"
    "BtnTextureNormalBounds=0,0,10,10\r\nBtnTextureHoverBounds=10,0,10,10\r\n"
    "BtnTexturePressedBounds=20,0,10,10\r\n"
    "[Action-pause]\r\nActionType=pause\r\nflnm_BgTextureNormal=bg.png\r\n"
    "BgTextureNormalBounds=0,0,16,16\r\nflnm_BtnTextureNormal=btn.png\r\n"
    "BtnTextureNormalBounds=0,0,10,10\r\nflnm_BtnTextureNormalPlay=play.png\r\n"
    "[Action-exit]\r\nActionType=exit\r\nflnm_BgTextureNormal=bg.png\r\n"
    "BgTextureNormalBounds=0,0,16,16\r\nflnm_BtnTextureNormal=btn.png\r\n"
    "BtnTextureNormalBounds=20,0,10,10\r\n";

// Colour channels scaled by the alpha: the soft edges darken as well as fade.
uint32_t Darkened(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
}

// A blue-grey frame with a lighter band through the middle.
TBitmap Side() {
  TBitmap b(20, 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) {
      const uint32_t v = static_cast<uint32_t>(40 + (y == 5 || y == 6 ? 60 : y * 4));
      b.SetPixel(x, y, 0xFF000000 | v << 16 | v << 8 | std::min(255u, v + 60));
    }
  return b;
}

// Three 16 x 16 discs (normal, hover, pressed) with soft, translucent edges.
TBitmap Background() {
  TBitmap b(48, 16);
  const uint32_t rgb[3][3] = {{90, 90, 110}, {140, 140, 170}, {60, 60, 80}};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 48; ++x) {
      const double d = std::hypot(x % 16 + 0.5 - 8, y + 0.5 - 8);
      const auto a = static_cast<uint32_t>(std::clamp((8 - d) * 128, 0.0, 255.0));
      const uint32_t* c = rgb[x / 16];
      b.SetPixel(x, y, Darkened(a, c[0], c[1], c[2]));
    }
  return b;
}

// Three 10 x 10 triangles: orange, yellow, red.
TBitmap Buttons() {
  TBitmap b(30, 10);
  const uint32_t colours[3] = {0xFFFF8000, 0xFFFFE000, 0xFFE02000};
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 30; ++x)
      if (x % 10 >= 2 && x % 10 < 2 + (y < 5 ? y + 1 : 10 - y) * 1.4)
        b.SetPixel(x, y, colours[x / 10]);
  return b;
}

// Two white bars: the toggle shown while paused.
TBitmap Play() {
  TBitmap b(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x : {1, 2, 5, 6}) b.SetPixel(x, y, 0xFFFFFFFF);
  return b;
}

// A video skin of 400 x 40 with 30 x 30 buttons, 8 x 14 digits and a 12 x 20 thumb; its
// textures solid colours, the buttons' frames told apart by their green.
const char* const kVideoSkin =
    "[Common]\r\nVideoStyle=1\r\nBgLeft=4\r\nBgRight=4\r\nTrackLineLeft=2\r\n"
    "TrackLineRight=2\r\nflnm_back=vback.png\r\n"
    "[Pixel positions]\r\nBarSize=400,40\r\nTrackHeight=6\r\nBtnSize=30,30\r\n"
    "DigitSize=8,14\r\nVolumeControlLength=50\r\nLeftSpace=5\r\nButtonsTrackSpace=10\r\n"
    "TrackDigitsSpace=10\r\nDigitsSoundBtnSpace=10\r\nSoundBtnTrackSpace=5\r\nRightSpace=5\r\n"
    "[Trackbar]\r\nflnm_Line=vline.png\r\nflnm_Polzun=vthumb.png\r\n"
    "[Buttons]\r\nflnm_Normal=vbtn.png\r\nflnm_Hover=vbtn.png\r\nflnm_Click=vbtn.png\r\n";
constexpr uint32_t kVideoBack = 0xFF102030, kVideoLine = 0xFF808080, kVideoThumb = 0xFFE0E000;

uint32_t VideoFrame(int frame) {
  return 0xFF400000u | static_cast<uint32_t>(0x10 + 0x20 * frame) << 8;
}

TBitmap Solid(int w, int h, uint32_t argb) {
  TBitmap b(w, h);
  b.Fill(argb);
  return b;
}

// The seven 30 x 30 frames of a button strip side by side.
TBitmap VideoStrip() {
  TBitmap b(210, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 210; ++x) b.SetPixel(x, y, VideoFrame(x / 30));
  return b;
}

TBitmap ReadPicture(const std::string& path) {
  std::string bytes = dax::test::ReadFileBytes(path);
  TImage image = OpenImage(std::make_unique<TMemoryStream>(bytes), "bar.png");
  if (!image) return {};
  return *image.Store()->GetMipLevel(0, TPixelFormat::A8R8G8B8);
}

class NavbarCommand : public testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterStandardImageLoaders(); }
  void SetUp() override {
    const std::string show = dir_.File("show");
    std::filesystem::create_directories(show + "/skins");
    dax::test::WriteFileBytes(show + "/Project.dax", "[Main]\r\n[Slide1]\r\n");
    dax::test::WriteFileBytes(show + "/skins/bar.ini", kSkin);
    dax::test::WriteFileBytes(
        show + "/skins/bad.ini",
        std::string(kSkin).replace(std::string(kSkin).find("Cell=2,1"), 8, "Cell=2"));
    std::string missing = kSkin;
    missing.replace(missing.find("flnm_Texture=side.png"), 21, "flnm_Texture=none.png");
    dax::test::WriteFileBytes(show + "/skins/missing.ini", missing);
    dax::test::WriteFileBytes(show + "/skins/video.ini", "[Common]\r\nVideoStyle=1\r\n");
    // The video skin lies at the show's root, beside its textures.
    dax::test::WriteFileBytes(show + "/video.ini", kVideoSkin);
    ASSERT_TRUE(WritePng(Solid(20, 40, kVideoBack), show + "/vback.png"));
    ASSERT_TRUE(WritePng(Solid(10, 6, kVideoLine), show + "/vline.png"));
    ASSERT_TRUE(WritePng(Solid(12, 20, kVideoThumb), show + "/vthumb.png"));
    ASSERT_TRUE(WritePng(VideoStrip(), show + "/vbtn.png"));
    ASSERT_TRUE(WritePng(Side(), show + "/skins/side.png"));
    ASSERT_TRUE(WritePng(Background(), show + "/skins/bg.png"));
    ASSERT_TRUE(WritePng(Buttons(), show + "/skins/btn.png"));
    ASSERT_TRUE(WritePng(Play(), show + "/skins/play.png"));
    show_ = show + "/Project.dax";
  }

  // stdout, with stderr only when `withErrors`.
  std::string Navbar(const std::string& args, int& rc, bool withErrors = true) {
    return dax::test::RunCommand(
        std::string(DAXPACK_PATH) + " navbar " + args + (withErrors ? " 2>&1" : " 2>/dev/null"),
        rc);
  }
  std::string Out(const std::string& name) const { return dir_.File(name); }

  dax::test::TTempDir dir_;
  std::string show_;
};

TEST_F(NavbarCommand, PrintsTheSizeAndEachButton) {
  int rc = -1;
  std::string text = Navbar("'" + show_ + "' skins/bar.ini '" + Out("bar.png") + "'", rc, false);
  ASSERT_EQ(rc, 0) << text;
  // 8 + (4 + 4 + 3 × 16 + 2 + 2) + 8 wide, 2 + 2 + 16 high.
  EXPECT_EQ(text,
            "size: 76x20\n"
            "button home: 12,2 16x16\n"
            "button pause: 30,2 16x16\n"
            "button exit: 48,2 16x16\n");
  const TBitmap bar = ReadPicture(Out("bar.png"));
  EXPECT_EQ(bar.Width(), 76);
  EXPECT_EQ(bar.Height(), 20);

  // Given names keep their order; one the skin does not provide is skipped.
  text = Navbar("'" + show_ + "' skins/bar.ini '" + Out("two.png") +
                    "' --buttons Exit,print,home --width 300 --height 40",
                rc, false);
  ASSERT_EQ(rc, 0) << text;
  EXPECT_EQ(text, "size: 60x20\nbutton exit: 12,2 16x16\nbutton home: 30,2 16x16\n");

  // A missing texture draws the placeholder picture instead.
  text = Navbar("'" + show_ + "' skins/missing.ini '" + Out("missing.png") + "'", rc);
  EXPECT_EQ(rc, 0) << text;
}

TEST_F(NavbarCommand, ExitCodes) {
  const std::string show = "'" + show_ + "' ";
  const std::string out = " '" + Out("x.png") + "'";
  const struct {
    std::string args;
    int rc;
    const char* says;
  } kCases[] = {
      {"", 2, "give SHOW, SKIN and OUT.png"},
      {show + "skins/bar.ini" + out + " --height 20 --scale 2", 2, "not both"},
      {show + "skins/bar.ini" + out + " --hover 0 --press 1", 2, "not both"},
      {show + "skins/bar.ini" + out + " --width 0", 2, "--width"},
      {show + "skins/bar.ini" + out + " --scale -1", 2, "--scale"},
      {show + "skins/bar.ini" + out + " --time", 2, "--time"},
      {show + "skins/bar.ini" + out + " --buttons home,,exit", 2, "empty name"},
      {show + "skins/bar.ini" + out + " --colour red", 2, "unknown option --colour"},
      // Arguments come before the skin: a missing skin with a bad argument is a usage error.
      {show + "skins/none.ini" + out + " --hover x", 2, "--hover"},
      {show + "skins/bar.ini" + out + " --press 3", 2, "the bar shows 3 buttons, no button 3"},
      {"'" + Out("nowhere.dax") + "' skins/bar.ini" + out, 1, "cannot open"},
      {show + "skins/none.ini" + out, 1, "cannot read skin skins/none.ini"},
      {show + "skins/bad.ini" + out, 1, "Incorrect number of parameters in field \"Cell\""},
      {show + "skins/video.ini" + out + " --time 1000 --duration 60000", 1, "BarSize"},
      {show + "skins/bar.ini '" + Out("no/such/dir.png") + "'", 1, "cannot write"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args);
    int rc = -1;
    const std::string text = Navbar(c.args, rc);
    EXPECT_EQ(rc, c.rc) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    if (c.rc == 2) {
      EXPECT_NE(text.find("usage: daxpack navbar"), std::string::npos) << text;
    }
  }
}

TEST_F(NavbarCommand, VideoBarAtATime) {
  // DejaVu Sans only, as the text goldens have it: the time display needs a font.
  const std::string fonts = "FONTCONFIG_FILE='" + kGoldens + "/../draw/fonts.conf' ";
  auto run = [&](const std::string& name, const std::string& options, int& rc) {
    return dax::test::RunCommand(fonts + DAXPACK_PATH + " navbar '" + show_ + "' video.ini '" +
                                     Out(name) + "' --width 600 --scale 1 --buttons backward " +
                                     options + " 2>&1",
                                 rc);
  };
  int rc = -1;
  std::string text = run("half.png", "--time 30000 --duration 60000", rc);
  ASSERT_EQ(rc, 0) << text;
  // 5 | play 30 | backward 30 | 10 | track | 10 | digits 88 | 10 | volume 30 | 5 | slider 50 |
  // 5, the row ending one button early for the exit button in the top right corner.
  EXPECT_EQ(text,
            "size: 600x40\n"
            "button play: 5,5 30x30\n"
            "button backward: 35,5 30x30\n"
            "button volume: 480,5 30x30\n"
            "button exit: 570,0 30x30\n");
  const TBitmap half = ReadPicture(Out("half.png"));
  ASSERT_EQ(half.Width(), 600);
  ASSERT_EQ(half.Height(), 40);
  // Playing: the pause frame; the chosen button, volume and exit their own frames.
  EXPECT_EQ(half.Pixel(20, 20), VideoFrame(1));
  EXPECT_EQ(half.Pixel(50, 20), VideoFrame(2));
  EXPECT_EQ(half.Pixel(495, 20), VideoFrame(4));
  EXPECT_EQ(half.Pixel(585, 15), VideoFrame(6));
  // The track runs from 75 to 372; at half the duration the 12 px thumb's centre is halfway
  // along its travel: x 217 to 229. Left and right of it the line, above it the background.
  for (int x : {218, 223, 228}) EXPECT_EQ(half.Pixel(x, 20), kVideoThumb) << x;
  for (int x : {100, 215, 231, 360}) EXPECT_EQ(half.Pixel(x, 20), kVideoLine) << x;
  EXPECT_EQ(half.Pixel(100, 5), kVideoBack);

  // The time display (382 to 470): white glyphs of "00:30 / 01:00" on the background, inside
  // the digit height's band; the start shows other digits.
  int white = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 382; x < 470; ++x) {
      const uint32_t p = half.Pixel(x, y);
      if (y < 10 || y >= 30) {
        ASSERT_EQ(p, kVideoBack) << x << "," << y;
      }
      if ((p >> 16 & 255) > 0xC0 && (p & 255) > 0xC0) ++white;
    }
  EXPECT_GT(white, 30);
  text = run("start.png", "--time 0 --duration 60000 --paused", rc);
  ASSERT_EQ(rc, 0) << text;
  const TBitmap start = ReadPicture(Out("start.png"));
  ASSERT_EQ(start.Width(), 600);
  EXPECT_EQ(start.Pixel(20, 20), VideoFrame(0));  // paused: the play frame
  for (int x : {76, 81, 86}) EXPECT_EQ(start.Pixel(x, 20), kVideoThumb) << x;
  EXPECT_EQ(start.Pixel(223, 20), kVideoLine);
  int differ = 0;
  for (int y = 10; y < 30; ++y)
    for (int x = 382; x < 470; ++x) differ += start.Pixel(x, y) != half.Pixel(x, y);
  EXPECT_GT(differ, 10);
}

TEST_F(NavbarCommand, NormalHoveredPressedAndPausedMatchTheGolden) {
  // One picture, the bar four times from top to bottom: normal, the first button hovered, the
  // second pressed, normal while paused. Compared byte for byte: the bar is drawn on the CPU.
  // DAX_UPDATE_GOLDENS=1 writes the result as the new golden (look at it first).
  const char* kStates[] = {"", "--hover 0", "--press 1", "--paused"};
  TBitmap sheet(76, 80);
  int row = 0;
  for (const char* state : kStates) {
    SCOPED_TRACE(state);
    int rc = -1;
    const std::string out = Out("state.png");
    const std::string text = Navbar("'" + show_ + "' skins/bar.ini '" + out + "' " + state, rc);
    ASSERT_EQ(rc, 0) << text;
    const TBitmap bar = ReadPicture(out);
    ASSERT_EQ(bar.Width(), 76);
    ASSERT_EQ(bar.Height(), 20);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 76; ++x) sheet.SetPixel(x, row * 20 + y, bar.Pixel(x, y));
    ++row;
  }
  const std::string golden = kGoldens + "/states.png";
  if (std::getenv("DAX_UPDATE_GOLDENS")) {
    ASSERT_TRUE(WritePng(sheet, golden));
  }
  const TBitmap want = ReadPicture(golden);
  ASSERT_EQ(want.Width(), sheet.Width());
  ASSERT_EQ(want.Height(), sheet.Height());
  for (int y = 0; y < sheet.Height(); ++y)
    for (int x = 0; x < sheet.Width(); ++x)
      ASSERT_EQ(sheet.Pixel(x, y), want.Pixel(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace dax::image
