// The overlay as the engine draws it on llvmpipe (surfaceless EGL), 320 x 240, against golden
// frames: the logo in the four corners, the standard bar normal, hovered and pressed, the video
// bar at a time, the bar's hue turned half a turn, and a letterboxed slide's bands with a logo.
// DAX_UPDATE_GOLDENS=1 writes the frames drawn as the new goldens (look at them first).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GfxTestSupport.h"
#include "container/ShowLocator.h"
#include "gfx/device/GlBackend.h"
#include "image/ImageLibrary.h"
#include "image/PngLoader.h"
#include "image/StandardLoaders.h"
#include "platform/EglContext.h"
#include "playback/DaxEngine.h"
#include "playback/ThirdSlide.h"
#include "show/OpenedShow.h"

namespace dax::playback {
namespace {

constexpr int kWidth = 320, kHeight = 240;
const std::string kGoldens = DAX_OVERLAY_GOLDENS;

// Straight alpha, as pictures are read.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// 64 x 32: an opaque orange-to-purple ramp, its right quarter translucent white, its corners
// cut away.
TBitmap Logo() {
  TBitmap b(64, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool corner = (x < 4 || x >= 60) && (y < 4 || y >= 28);
      if (corner) continue;
      b.SetPixel(x, y,
                 x >= 48 ? Argb(128, 255, 255, 255)
                         : Argb(255, 240, static_cast<uint32_t>(160 - 4 * y),
                                static_cast<uint32_t>(40 + 6 * x)));
    }
  return b;
}

// The standard bar's textures: a blue-grey frame with a lighter band, three discs with soft
// edges (normal, hover, pressed) and three triangles (orange, yellow, red).
TBitmap Side() {
  TBitmap b(20, 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) {
      const uint32_t v = static_cast<uint32_t>(40 + (y == 5 || y == 6 ? 60 : y * 4));
      b.SetPixel(x, y, Argb(255, v, v, std::min(255u, v + 60)));
    }
  return b;
}

TBitmap Discs(int count, int side, const uint32_t (*rgb)[3]) {
  TBitmap b(count * side, side);
  const double r = side / 2.0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < count * side; ++x) {
      const double d = std::hypot(x % side + 0.5 - r, y + 0.5 - r);
      const auto a = static_cast<uint32_t>(std::clamp((r - d) * 128, 0.0, 255.0));
      const uint32_t* c = rgb[x / side];
      if (a > 0) b.SetPixel(x, y, Argb(a, c[0], c[1], c[2]));
    }
  return b;
}

TBitmap Triangles() {
  TBitmap b(30, 10);
  const uint32_t colours[3] = {0xFFFF8000, 0xFFFFE000, 0xFFE02000};
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 30; ++x)
      if (x % 10 >= 2 && x % 10 < 2 + (y < 5 ? y + 1 : 10 - y) * 1.4)
        b.SetPixel(x, y, colours[x / 10]);
  return b;
}

// Three cells in a row; home, pause and exit in the middle one.
const char* const kBarSkin =
    "[Common]\r\nColsCount=3\r\nRowsCount=1\r\n"
    "[CellWithObjects]\r\nCell=2,1\r\nLeftOffset=4\r\nTopOffset=2\r\nRightOffset=4\r\n"
    "BottomOffset=2\r\n"
    "[Cell(1:1)]\r\nflnm_Texture=side.png\r\nBounds=0,0,8,12\r\n"
    "[Cell(2:1)]\r\nflnm_Texture=side.png\r\nBounds=8,0,4,12\r\nTextureType=repeat\r\n"
    "[Cell(3:1)]\r\nflnm_Texture=side.png\r\nBounds=12,0,8,12\r\n"
    "[Objects]\r\nCount=3\r\n[Object1]\r\nSpace=2\r\nShiftPressed=1\r\n[Object2]\r\nSpace=2\r\n"
    "ShiftPressed=1\r\n[Object3]\r\n"
    "[Action-home]\r\nActionType=home\r\nflnm_BgTextureNormal=bg.png\r\n"
    "BgTextureNormalBounds=0,0,16,16\r\nBgTextureHoverBounds=16,0,16,16\r\n"
    "BgTexturePressedBounds=32,0,16,16\r\nflnm_BtnTextureNormal=btn.png\r\n"
    "BtnTextureNormalBounds=0,0,10,10\r\nBtnTextureHoverBounds=10,0,10,10\r\n"
    "BtnTexturePressedBounds=20,0,10,10\r\n"
    "[Action-pause]\r\nActionType=pause\r\nflnm_BgTextureNormal=bg.png\r\n"
    "BgTextureNormalBounds=0,0,16,16\r\nBgTextureHoverBounds=16,0,16,16\r\n"
    "BgTexturePressedBounds=32,0,16,16\r\nflnm_BtnTextureNormal=btn.png\r\n"
    "BtnTextureNormalBounds=0,0,10,10\r\nBtnTextureHoverBounds=10,0,10,10\r\n"
    "BtnTexturePressedBounds=20,0,10,10\r\n"
    "[Action-exit]\r\nActionType=exit\r\nflnm_BgTextureNormal=bg.png\r\n"
    "BgTextureNormalBounds=0,0,16,16\r\nflnm_BtnTextureNormal=btn.png\r\n"
    "BtnTextureNormalBounds=20,0,10,10\r\n";
// The bar's natural size and its buttons' centres, in skin pixels.
constexpr int kBarWidth = 76, kBarHeight = 20;
constexpr int kButtonCentreX[3] = {20, 38, 56};

// A 300 x 24 video bar: 20 x 20 buttons, 6 x 12 digits, an 8 x 14 thumb.
const char* const kVideoSkin =
    "[Common]\r\nVideoStyle=1\r\nBgLeft=4\r\nBgRight=4\r\nTrackLineLeft=2\r\nTrackLineRight=2\r\n"
    "flnm_back=vback.png\r\n"
    "[Pixel positions]\r\nBarSize=300,24\r\nTrackHeight=4\r\nBtnSize=20,20\r\nDigitSize=6,12\r\n"
    "VolumeControlLength=30\r\nLeftSpace=4\r\nButtonsTrackSpace=6\r\nTrackDigitsSpace=6\r\n"
    "DigitsSoundBtnSpace=6\r\nSoundBtnTrackSpace=4\r\nRightSpace=4\r\n"
    "[Trackbar]\r\nflnm_Line=vline.png\r\nflnm_Polzun=vthumb.png\r\n"
    "[Buttons]\r\nflnm_Normal=vbtn.png\r\nflnm_Hover=vbtn.png\r\nflnm_Click=vbtn.png\r\n";

TBitmap VideoBack() {
  TBitmap b(20, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 20; ++x)
      b.SetPixel(x, y, y < 2 ? Argb(255, 120, 140, 180) : Argb(220, 20, 30, 50 + 2 * y));
  return b;
}

TBitmap Solid(int w, int h, uint32_t argb) {
  TBitmap b(w, h);
  b.Fill(argb);
  return b;
}

// The seven 20 x 20 frames (play, pause, backward, forward, sound, muted, exit): discs of
// their own colours.
TBitmap VideoButtons() {
  const uint32_t rgb[7][3] = {{60, 200, 60},   {200, 200, 60},  {60, 120, 220}, {60, 200, 220},
                              {220, 220, 220}, {120, 120, 120}, {230, 50, 50}};
  return Discs(7, 20, rgb);
}

// A slide of one colour (0x00BBGGRR) in a show of one 60 s slide, the window 320 x 240.
std::string ShowText(const std::string& main, int designWidth = kWidth,
                     int designHeight = kHeight) {
  return "[Main]\r\nDaxVersion=5.6\r\nopt_scr_width=" + std::to_string(designWidth) +
         "\r\nopt_scr_height=" + std::to_string(designHeight) + "\r\nopt_repeat=close\r\n" + main +
         "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=60000\r\n"
         "[Slide1]\r\nbstyle=1\r\nbcolor=4218944\r\n";
}

int Diff(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8)
    d = std::max(
        d, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
  return d;
}

// Frames side by side, left to right, then top to bottom in rows of `columns`.
TBitmap Sheet(const std::vector<TBitmap>& frames, int columns) {
  const int rows = (static_cast<int>(frames.size()) + columns - 1) / columns;
  TBitmap sheet(kWidth * columns, kHeight * rows);
  for (size_t k = 0; k < frames.size(); ++k) {
    const int left = static_cast<int>(k) % columns * kWidth;
    const int top = static_cast<int>(k) / columns * kHeight;
    for (int y = 0; y < frames[k].Height() && y < kHeight; ++y)
      for (int x = 0; x < frames[k].Width() && x < kWidth; ++x)
        sheet.SetPixel(left + x, top + y, frames[k].Pixel(x, y) | 0xFF000000u);
  }
  return sheet;
}

class OverlayGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // DejaVu Sans alone for the video bar's digits, as the text goldens have it, before
    // fontconfig first looks.
    ::setenv("FONTCONFIG_FILE", DAX_OVERLAY_FONTS, 1);
    ::setenv("EGL_PLATFORM", "surfaceless", 0);
    image::RegisterStandardImageLoaders();
    // As the program starts without "-noicc" or "-icc".
    image::SetColorSwitches(false, std::nullopt);
  }

  void SetUp() override {
    std::string error;
    if (!host_.Open(&error)) {
      if (std::getenv("CI")) FAIL() << error;
      GTEST_SKIP() << error;
    }
    folder_ = dir_.File("show");
    std::filesystem::create_directories(folder_);
    const std::pair<const char*, TBitmap> pictures[] = {
        {"logo.png", Logo()},
        {"side.png", Side()},
        {"bg.png", Discs(3, 16, kDiscColours)},
        {"btn.png", Triangles()},
        {"vback.png", VideoBack()},
        {"vline.png", Solid(10, 4, Argb(255, 150, 150, 160))},
        {"vthumb.png", Solid(8, 14, Argb(255, 240, 220, 40))},
        {"vbtn.png", VideoButtons()},
    };
    for (const auto& [name, bitmap] : pictures)
      ASSERT_TRUE(image::WritePng(bitmap, folder_ + "/" + name)) << name;
    dax::test::WriteFileBytes(folder_ + "/bar.ini", kBarSkin);
    dax::test::WriteFileBytes(folder_ + "/video.ini", kVideoSkin);
  }

  void TearDown() override { Close(); }

  // Opens the show of `text` paused at `timeMs` on a fresh engine and steps until its frame is
  // ready.
  void Open(const std::string& text, double timeMs = 0) {
    Close();
    dax::test::WriteFileBytes(folder_ + "/Project.dax", text);
    locator_ = container::OpenProjectFile(folder_ + "/Project.dax");
    ASSERT_TRUE(locator_);
    auto opened = MakeRef<show::TOpenedShow>(locator_->AccessorRef(), locator_->DocumentRef(),
                                             image::MakeShowPictures(*locator_),
                                             show::TShowOptions::Read(*locator_->Document()));
    gl_ = MakeRef<gfx::TGlEngine>(clock_, host_);
    auto device = MakeRef<gfx::TDrawDevice>(0, gfx::TIntRect{0, 0, kWidth, kHeight}, false);
    TEngineSetup setup;
    setup.clock = &clock_;
    setup.controller = MakeRef<TDaxDrawController>(gl_, device);
    setup.paused = true;
    setup.steppedLoader = true;
    setup.smoothing = false;
    setup.makeOverlay = [this](const TOverlayContext& context) {
      TOverlayPtr made = ThirdSlideMaker(1)(context);
      overlay_ = static_cast<TThirdSlide*>(made.get());
      return made;
    };
    engine_ = std::make_unique<TDaxEngine>(std::move(setup));
    std::string error;
    ASSERT_TRUE(engine_->OpenShow(opened, timeMs, &error)) << error;
    ASSERT_NE(overlay_, nullptr);
    Step(timeMs);
  }

  // Seeks to `timeMs` (paused) and steps until the frame is ready.
  void Step(double timeMs) {
    auto seek = std::make_unique<TOpenParams>();
    seek->request = engine_->NextRequest();
    seek->timeMs = timeMs;
    seek->paused = true;
    PostEvent(engine_->Events(), std::move(seek));
    engine_->MainLoop();
    for (int i = 0; i < 2000 && !engine_->ReadyAt(engine_->ShowTime()); ++i)
      clock_.SleepMs(std::max<int64_t>(engine_->MainLoop(), 1));
    ASSERT_TRUE(engine_->ReadyAt(engine_->ShowTime()));
  }

  // A pointer event in window pixels, then a few steps of the loop.
  void Pointer(int type, int x, int y) {
    auto mouse = std::make_unique<TMouseData>();
    mouse->type = type;
    mouse->button = type == 0 ? 0 : 1;
    mouse->x = x;
    mouse->y = y;
    PostEvent(engine_->Events(), std::move(mouse));
    for (int i = 0; i < 3; ++i) clock_.SleepMs(std::max<int64_t>(engine_->MainLoop(), 1));
  }

  // The centre of the standard bar's button `k` in the window.
  std::pair<int, int> ButtonCentre(int k) const {
    const gfx::TIntRect r = overlay_->Panel().Rect();
    return {r.left + kButtonCentreX[k] * r.Width() / kBarWidth,
            r.top + (kBarHeight / 2) * r.Height() / kBarHeight};
  }

  TBitmap Frame() {
    TBitmap frame;
    EXPECT_TRUE(engine_->Capture(frame));
    return frame;
  }

  void Close() {
    overlay_ = nullptr;
    engine_.reset();
    gl_.Reset();
    locator_.reset();
  }

  // Compares with the golden `name`.png within 2 levels a channel; DAX_UPDATE_GOLDENS=1
  // writes it first.
  static void ExpectGolden(const TBitmap& sheet, const std::string& name) {
    const std::string golden = kGoldens + "/" + name + ".png";
    if (std::getenv("DAX_UPDATE_GOLDENS")) {
      ASSERT_TRUE(image::WritePng(sheet, golden));
    }
    image::TImage picture = image::OpenImage(
        std::make_unique<TMemoryStream>(dax::test::ReadFileBytes(golden)), "golden.png");
    ASSERT_TRUE(picture) << golden;
    const TBitmap want = *picture.Store()->GetMipLevel(0, TPixelFormat::A8R8G8B8);
    ASSERT_EQ(want.Width(), sheet.Width());
    ASSERT_EQ(want.Height(), sheet.Height());
    int off = 0, worst = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < sheet.Height(); ++y)
      for (int x = 0; x < sheet.Width(); ++x) {
        const int d = Diff(sheet.Pixel(x, y), want.Pixel(x, y));
        worst = std::max(worst, d);
        if (d > 2 && off++ == 0) firstX = x, firstY = y;
      }
    EXPECT_EQ(off, 0) << name << ": worst " << worst << ", first at " << firstX << "," << firstY;
  }

  static constexpr uint32_t kDiscColours[3][3] = {{90, 90, 110}, {140, 140, 170}, {60, 60, 80}};

  dax::test::TTempDir dir_;
  std::string folder_;
  gfx::test::TStepClock clock_;
  platform::TEglHost host_{kWidth, kHeight};
  TRef<gfx::TGlEngine> gl_;
  std::unique_ptr<container::TDaxShowLocator> locator_;
  std::unique_ptr<TDaxEngine> engine_;
  TThirdSlide* overlay_ = nullptr;
};

const std::string kLogo = "opt_logo=1\r\nopt_logo_fn=logo.png\r\nopt_logo_size=20\r\n";
const std::string kBar =
    "opt_fcp=1\r\nopt_nav_inifile=bar.ini\r\nopt_newnavbuttons_count=3\r\nopt_newnavbutton1="
    "home\r\n"
    "opt_newnavbutton2=pause\r\nopt_newnavbutton3=exit\r\nopt_nav_usevideoscale=1\r\n"
    "opt_nav_viewscale=15\r\nopt_cp=Bottom\r\nopt_nav_offset=5\r\n";

TEST_F(OverlayGl, LogoInTheFourCorners) {
  // Left-top, right-top; left-bottom, right-bottom; 48 px high with a 5 % offset.
  std::vector<TBitmap> frames;
  for (int position : {5, 6, 8, 7}) {
    SCOPED_TRACE(position);
    ASSERT_NO_FATAL_FAILURE(Open(ShowText(
        kLogo + "opt_logo_offset=5\r\nopt_logo_pos=" + std::to_string(position) + "\r\n")));
    frames.push_back(Frame());
    ASSERT_EQ(frames.back().Width(), kWidth);
  }
  ExpectGolden(Sheet(frames, 2), "logo_corners");
}

TEST_F(OverlayGl, StandardBarNormalHoveredPressed) {
  ASSERT_NO_FATAL_FAILURE(Open(ShowText(kBar)));
  ASSERT_FALSE(overlay_->Panel().Rect().Empty());
  std::vector<TBitmap> frames{Frame()};
  const auto [homeX, homeY] = ButtonCentre(0);
  Pointer(0, homeX, homeY);
  ASSERT_TRUE(overlay_->Panel().Hovered());
  frames.push_back(Frame());
  // Pressed on "pause", held there.
  const auto [pauseX, pauseY] = ButtonCentre(1);
  Pointer(0, pauseX, pauseY);
  Pointer(1, pauseX, pauseY);
  frames.push_back(Frame());
  for (size_t k = 1; k < frames.size(); ++k) {
    int changed = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) changed += frames[k].Pixel(x, y) != frames[0].Pixel(x, y);
    EXPECT_GT(changed, 20) << k;
  }
  ExpectGolden(Sheet(frames, 3), "bar_states");
}

TEST_F(OverlayGl, BarHueTurnedHalfway) {
  ASSERT_NO_FATAL_FAILURE(Open(ShowText(kBar + "opt_nav_hue=180\r\n")));
  ExpectGolden(Sheet({Frame()}, 1), "bar_hue180");
}

TEST_F(OverlayGl, VideoBarAtATime) {
  // 00:20:34 of 01:00:00: hours shown, the thumb a third along the track; paused: "play".
  ASSERT_NO_FATAL_FAILURE(
      Open("[Main]\r\nDaxVersion=5.6\r\nopt_scr_width=320\r\nopt_scr_height=240\r\n"
           "opt_repeat=close\r\nopt_fcp=1\r\nopt_nav_inifile=video.ini\r\nopt_cp=Bottom\r\n"
           "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=3600000\r\n"
           "[Slide1]\r\nbstyle=1\r\nbcolor=4218944\r\n",
           1234567));
  const gfx::TIntRect r = overlay_->Panel().Rect();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, kWidth);
  EXPECT_EQ(r.bottom, kHeight);
  ExpectGolden(Sheet({Frame()}, 1), "video_bar");
}

TEST_F(OverlayGl, HiderBandsWithALogo) {
  // A 320 x 160 show in the 320 x 240 window: blue bands of 40 above and below
  // (COLORREF 0xFF0000), the logo at the slide area's bottom right.
  ASSERT_NO_FATAL_FAILURE(
      Open(ShowText(kLogo + "opt_logo_pos=7\r\nopt_scr_hidercolor=16711680\r\n", 320, 160)));
  const TBitmap frame = Frame();
  for (int x : {0, 160, 319})
    for (int y : {0, 39, 200, 239})
      EXPECT_EQ(frame.Pixel(x, y) & 0xFFFFFF, 0x0000FFu) << x << "," << y;
  ExpectGolden(Sheet({frame}, 1), "hider_logo");
}

}  // namespace
}  // namespace dax::playback
