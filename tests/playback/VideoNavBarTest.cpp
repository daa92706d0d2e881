#include "playback/VideoNavBar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/Log.h"
#include "support/TempDir.h"
#include "text/FontSource.h"

namespace dax::playback {
namespace {

using gfx::TIntRect;

constexpr uint32_t kBack = 0xFF102030;
constexpr uint32_t kLine = 0xFF808080;
constexpr uint32_t kThumb = 0xFFE0E000;

// Frame f of strip s (0 normal, 1 hover, 2 click): told apart by its colour.
uint32_t FrameColour(int strip, int frame) {
  return 0xFF000000u | static_cast<uint32_t>(0x40 + 0x40 * strip) << 16 |
         static_cast<uint32_t>(0x10 + 0x20 * frame) << 8;
}

TBitmap Solid(int w, int h, uint32_t argb) {
  TBitmap b(w, h);
  b.Fill(argb);
  return b;
}

TBitmap Strip(int strip, int frames) {
  TBitmap b(30 * frames, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < b.Width(); ++x) b.SetPixel(x, y, FrameColour(strip, x / 30));
  return b;
}

// Skin sizes: a 400 × 40 bar, 30 × 30 buttons, 8 × 14 digits, a 12 × 20 thumb.
std::string SkinText(const std::string& pixelPositions = "BarSize=400,40\n") {
  return "[Common]\nVideoStyle=1\nBgLeft=4\nBgRight=4\nTrackLineLeft=2\nTrackLineRight=2\n"
         "flnm_back=back.png\n"
         "[Pixel positions]\n" +
         pixelPositions +
         "TrackHeight=6\nBtnSize=30,30\nDigitSize=8,14\nVolumeControlLength=50\n"
         "LeftSpace=5\nButtonsTrackSpace=10\nTrackDigitsSpace=10\nDigitsSoundBtnSpace=10\n"
         "SoundBtnTrackSpace=5\nRightSpace=5\n"
         "[Trackbar]\nflnm_Line=line.png\nflnm_Polzun=thumb.png\n"
         "[Buttons]\nflnm_Normal=n.png\nflnm_Hover=h.png\nflnm_Click=c.png\n";
}

// A bar over the skin above and an engine that records what the bar asks of it.
struct TBarRig {
  TRef<TVideoNavBar> bar = MakeRef<TVideoNavBar>();
  TRef<ini::TIniFile> skin = MakeRef<ini::TIniFile>();
  std::map<std::string, TBitmap> textures;
  std::vector<std::string> loaded;
  std::vector<int> fired;
  std::vector<double> seeks;
  std::vector<float> volumes;
  bool paused = false;
  bool exit = false;
  int changes = 0;

  explicit TBarRig(const std::string& text = SkinText(), int stripFrames = 7) {
    textures["skin/back.png"] = Solid(20, 40, kBack);
    textures["skin/line.png"] = Solid(10, 6, kLine);
    textures["skin/thumb.png"] = Solid(12, 20, kThumb);
    textures["skin/n.png"] = Strip(0, stripFrames);
    textures["skin/h.png"] = Strip(1, stripFrames);
    textures["skin/c.png"] = Strip(2, stripFrames);
    skin->LoadFromText(text);
    TNavBarCallbacks c;
    c.imageChanged = [this] { ++changes; };
    // The engine pauses and resumes on -1, as the panel's action 5 does.
    c.fired = [this](int i) {
      fired.push_back(i);
      if (i == -1) paused = !paused;
    };
    c.paused = [this] { return paused; };
    c.seek = [this](double ms) { seeks.push_back(ms); };
    c.setVolume = [this](float v) { volumes.push_back(v); };
    c.exitWanted = [this] { return exit; };
    c.loadTexture = [this](const std::string& path) {
      loaded.push_back(path);
      auto found = textures.find(path);
      return found == textures.end() ? TBitmap() : found->second;
    };
    bar->SetCallbacks(std::move(c));
  }

  // Loads, sizes and lays out as the panel does: "backward" chosen.
  bool Build(int width, double scale, double durationMs = 600000,
             const std::string& folder = "skin/") {
    if (!bar->Load(*skin, folder)) return false;
    bar->SetWidth(width);
    bar->SetScale(scale);
    bar->SetButtons({0});
    bar->Layout();
    bar->SetDuration(durationMs);
    return true;
  }

  void Click(int x, int y) {
    bar->Pointer(1, 0, kNavDown, y, x);
    bar->Pointer(1, 0, kNavUp, y, x);
  }
  uint32_t At(int x, int y) const { return bar->Image().Pixel(x, y); }
  static int CentreX(const TIntRect& r) { return (r.left + r.right) / 2; }
  static int CentreY(const TIntRect& r) { return (r.top + r.bottom) / 2; }
};

// Log lines written while the sink points at a file.
class TLogCapture {
 public:
  TLogCapture() : path_(dir_.File("log.txt")) { Log().OpenFile(path_); }
  ~TLogCapture() { Log().OpenNone(); }
  std::string Text() {
    Log().OpenNone();
    return test::ReadFileBytes(path_);
  }

 private:
  test::TTempDir dir_;
  std::string path_;
};

TEST(VideoNavBar, LayoutFollowsTheSkinSizesAndGaps) {
  TBarRig rig;
  ASSERT_TRUE(rig.Build(600, 1));
  EXPECT_EQ(rig.bar->Names(), (std::vector<std::string>{"backward", "forward"}));
  EXPECT_EQ(rig.loaded,
            (std::vector<std::string>{"skin/back.png", "skin/line.png", "skin/thumb.png",
                                      "skin/n.png", "skin/h.png", "skin/c.png"}));
  ASSERT_EQ(rig.bar->Image().Width(), 600);
  ASSERT_EQ(rig.bar->Image().Height(), 40);
  EXPECT_DOUBLE_EQ(rig.bar->Scale(), 1);
  // 5 | play 30 | backward 30 | 10 | track | 10 | digits 8×8 + 2×4 + 16 | 10 | volume 30 | 5 |
  // slider 50 | 5
  EXPECT_EQ(rig.bar->ButtonRects(),
            (std::vector<TIntRect>{{5, 5, 35, 35}, {35, 5, 65, 35}, {510, 5, 540, 35}}));
  EXPECT_EQ(rig.bar->TrackRect(), (TIntRect{75, 0, 402, 40}));
  EXPECT_EQ(rig.bar->DigitsRect(), (TIntRect{412, 0, 500, 40}));
  EXPECT_EQ(rig.bar->SliderRect(), (TIntRect{545, 0, 595, 40}));

  // Playing shows "pause"; the chosen button its own frame; volume the sound frame; the thumb
  // at time 0 on the track's left end; background between the parts.
  EXPECT_EQ(rig.At(20, 20), FrameColour(0, 1));
  EXPECT_EQ(rig.At(50, 20), FrameColour(0, 2));
  EXPECT_EQ(rig.At(525, 20), FrameColour(0, 4));
  EXPECT_EQ(rig.At(80, 20), kThumb);
  EXPECT_EQ(rig.At(200, 20), kLine);
  EXPECT_EQ(rig.At(200, 5), kBack);

  // A height in pixels sets the scale from "BarSize": 80 px is scale 2, whose track (54 px)
  // is not 100 px longer than the 24 px thumb, so it is halved once.
  TBarRig tall;
  ASSERT_TRUE(tall.bar->Load(*tall.skin, "skin/"));
  tall.bar->SetWidth(600);
  tall.bar->SetHeight(80);
  tall.bar->SetButtons({0});
  tall.bar->Layout();
  EXPECT_DOUBLE_EQ(tall.bar->Scale(), 1);
  EXPECT_EQ(tall.bar->TrackRect(), (TIntRect{75, 0, 402, 40}));
}

// A skin document at the show's root has the folder "": its textures are read by their bare
// names, as the standard bar reads them.
TEST(VideoNavBar, ASkinAtTheShowsRootReadsItsTexturesThere) {
  TBarRig rig;
  std::map<std::string, TBitmap> atRoot;
  for (auto& [path, bitmap] : rig.textures) atRoot[path.substr(path.find('/') + 1)] = bitmap;
  rig.textures = atRoot;
  ASSERT_TRUE(rig.Build(600, 1, 600000, ""));
  EXPECT_EQ(rig.loaded, (std::vector<std::string>{"back.png", "line.png", "thumb.png", "n.png",
                                                  "h.png", "c.png"}));
  ASSERT_EQ(rig.bar->Image().Width(), 600);
  EXPECT_EQ(rig.At(20, 20), FrameColour(0, 1));
  EXPECT_EQ(rig.At(80, 20), kThumb);
  EXPECT_EQ(rig.At(200, 5), kBack);
}

TEST(VideoNavBar, HoverAndPressPickTheirStrips) {
  TBarRig rig;
  ASSERT_TRUE(rig.Build(600, 1));
  rig.bar->Pointer(0, 0, kNavMove, 20, 50);
  EXPECT_EQ(rig.At(50, 20), FrameColour(1, 2));
  rig.bar->ClearDirty();
  rig.bar->Pointer(1, 0, kNavDown, 20, 50);
  EXPECT_EQ(rig.At(50, 20), FrameColour(2, 2));
  // Only the button was redrawn.
  EXPECT_EQ(rig.bar->Dirty(), (TIntRect{35, 5, 65, 35}));
  // Released over another button: nothing fires.
  rig.bar->Pointer(1, 0, kNavUp, 20, 20);
  EXPECT_TRUE(rig.fired.empty());
  EXPECT_EQ(rig.At(50, 20), FrameColour(0, 2));
  EXPECT_EQ(rig.At(20, 20), FrameColour(1, 1));
  // Released over it: it fires its index in the shown list.
  rig.Click(50, 20);
  rig.Click(20, 20);
  EXPECT_EQ(rig.fired, (std::vector<int>{0, -1}));
  // Now paused, play/pause shows "play".
  rig.bar->Pointer(0, 0, kNavMove, 39, 599);
  EXPECT_EQ(rig.At(20, 20), FrameColour(0, 0));
}

TEST(VideoNavBar, TrackDragPausesSeeksAndRestores) {
  for (bool startPaused : {false, true}) {
    SCOPED_TRACE(startPaused);
    TBarRig rig;
    rig.paused = startPaused;
    ASSERT_TRUE(rig.Build(600, 1, 600000));
    const TIntRect track = rig.bar->TrackRect();
    const int thumb = rig.bar->ThumbWidth();
    const int travel = track.Width() - thumb;
    const double msPerPixel = 600000.0 / travel;
    rig.bar->Pointer(1, 0, kNavDown, 20, track.left + 100);
    // A press pauses a playing show and seeks nothing yet.
    EXPECT_EQ(rig.fired, startPaused ? std::vector<int>{} : std::vector<int>{-1});
    EXPECT_TRUE(rig.paused);
    EXPECT_TRUE(rig.seeks.empty());
    // 0, 50 and 100 % of the thumb's travel, then past both ends.
    for (double part : {0.0, 0.5, 1.0}) {
      rig.bar->Pointer(1, 0, kNavMove, 20,
                       track.left + thumb / 2 + static_cast<int>(part * travel + 0.5));
      ASSERT_FALSE(rig.seeks.empty());
      EXPECT_NEAR(rig.seeks.back(), part * 600000, msPerPixel) << part;
    }
    rig.bar->Pointer(1, 0, kNavMove, 5, 0);
    EXPECT_EQ(rig.seeks.back(), 0);
    rig.bar->Pointer(1, 0, kNavMove, 5, 599);
    EXPECT_EQ(rig.seeks.back(), 600000);
    // The shown time follows the drag, not the engine's time.
    rig.bar->SetTime(1000);
    EXPECT_EQ(rig.bar->TimeText(), "10:00 / 10:00");
    const size_t seeksBefore = rig.seeks.size();
    rig.bar->Pointer(1, 0, kNavUp, 20, track.left + thumb / 2 + travel / 2);
    EXPECT_EQ(rig.seeks.size(), seeksBefore + 1);
    EXPECT_NEAR(rig.seeks.back(), 300000, msPerPixel);
    // Release restores: a show that was playing plays again.
    EXPECT_EQ(rig.fired, (startPaused ? std::vector<int>{} : std::vector<int>{-1, -1}));
    EXPECT_EQ(rig.paused, startPaused);
    // After the release the thumb sits where it was let go, centred on that time.
    const int centre = track.left + thumb / 2 + travel / 2;
    EXPECT_EQ(rig.At(centre - thumb / 2 + 1, 20), kThumb);
    EXPECT_EQ(rig.At(centre + thumb / 2 + 1, 20), kLine);
  }
}

TEST(VideoNavBar, MuteRemembersTheVolumeAndTheSliderSetsIt) {
  TBarRig rig;
  ASSERT_TRUE(rig.Build(600, 1));
  rig.bar->SetVolume(0.6f);
  const TIntRect volume = rig.bar->ButtonRects()[2];
  rig.Click(TBarRig::CentreX(volume), TBarRig::CentreY(volume));
  EXPECT_TRUE(rig.bar->Muted());
  EXPECT_EQ(rig.At(TBarRig::CentreX(volume), TBarRig::CentreY(volume)), FrameColour(1, 5));
  rig.Click(TBarRig::CentreX(volume), TBarRig::CentreY(volume));
  EXPECT_FALSE(rig.bar->Muted());
  EXPECT_EQ(rig.volumes, (std::vector<float>{0.0f, 0.6f}));

  // Dragging on the slider: each change reaches the engine, held to 0...1.
  rig.volumes.clear();
  const TIntRect slider = rig.bar->SliderRect();
  rig.bar->Pointer(1, 0, kNavDown, 20, slider.left);
  rig.bar->Pointer(1, 0, kNavMove, 20, slider.left + slider.Width() / 2);
  rig.bar->Pointer(1, 0, kNavMove, 20, slider.right + 40);
  rig.bar->Pointer(1, 0, kNavUp, 20, slider.right + 40);
  ASSERT_EQ(rig.volumes.size(), 3u);
  EXPECT_EQ(rig.volumes[0], 0.0f);
  EXPECT_NEAR(rig.volumes[1], 0.5f, 0.05f);
  EXPECT_EQ(rig.volumes[2], 1.0f);
  EXPECT_FLOAT_EQ(rig.bar->Volume(), 1.0f);
  // Muting at full volume and unmuting gives full volume back.
  rig.Click(TBarRig::CentreX(volume), TBarRig::CentreY(volume));
  rig.Click(TBarRig::CentreX(volume), TBarRig::CentreY(volume));
  EXPECT_EQ(rig.volumes.back(), 1.0f);
}

TEST(VideoNavBar, TimeText) {
  struct Case {
    double time, duration;
    const char* text;
  };
  const Case cases[] = {
      {0, 59 * 60000.0, "00:00 / 59:00"},
      {61999, 59 * 60000.0, "01:01 / 59:00"},
      {3599999, 3599999, "59:59 / 59:59"},
      {0, 60 * 60000.0, "00:00:00 / 01:00:00"},
      {3725000, 36000000, "01:02:05 / 10:00:00"},
      {-5000, 60000, "00:00 / 01:00"},        // before the start
      {90000, 60000, "01:00 / 01:00"},        // past the end
      {1e300, 1e300, "99:59:59 / 99:59:59"},  // far beyond two digits of hours
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatVideoTime(c.time, c.duration), c.text);
  }
}

TEST(VideoNavBar, HoursWidenTheDisplayAndTimeRedrawsOnlyItsParts) {
  TBarRig rig;
  ASSERT_TRUE(rig.Build(600, 1, 59 * 60000.0));
  EXPECT_EQ(rig.bar->TimeText(), "00:00 / 59:00");
  EXPECT_EQ(rig.bar->DigitsRect().Width(), 88);
  rig.bar->ClearDirty();
  rig.changes = 0;
  rig.bar->SetTime(400);  // same second, same thumb pixel
  EXPECT_TRUE(rig.bar->Dirty().Empty());
  EXPECT_EQ(rig.changes, 0);
  rig.bar->SetTime(61000);
  EXPECT_EQ(rig.bar->TimeText(), "01:01 / 59:00");
  const TIntRect dirty = rig.bar->Dirty();
  EXPECT_GE(dirty.left, rig.bar->TrackRect().left);
  EXPECT_LE(dirty.right, rig.bar->DigitsRect().right);
  // The thumb and the second moved at once: the display is redrawn too, not only the track.
  EXPECT_EQ(dirty.right, rig.bar->DigitsRect().right);
  EXPECT_GT(rig.changes, 0);

  rig.bar->SetDuration(60 * 60000.0);
  EXPECT_EQ(rig.bar->TimeText(), "00:01:01 / 01:00:00");
  // 12 digits, 4 colons and the separator: the track gives way.
  EXPECT_EQ(rig.bar->DigitsRect().Width(), 12 * 8 + 4 * 4 + 16);
  EXPECT_EQ(rig.bar->DigitsRect().right, 500);
  EXPECT_EQ(rig.bar->TrackRect().right, 500 - 128 - 10);
}

TEST(VideoNavBar, DigitsAreDrawnFromTheDefaultFont) {
  if (!text::TFontSource::Instance().Choose("sans-serif", 0))
    GTEST_SKIP() << "no font on this machine";
  TBarRig rig;
  ASSERT_TRUE(rig.Build(600, 1));
  const TIntRect d = rig.bar->DigitsRect();
  int white = 0;
  for (int y = d.top; y < d.bottom; ++y)
    for (int x = d.left; x < d.right; ++x)
      if ((rig.At(x, y) >> 16 & 255) > 0xC0) ++white;
  EXPECT_GT(white, 20);
  // Digits stay inside their rows: nothing white above or below the digit height's band.
  for (int x = d.left; x < d.right; ++x) {
    EXPECT_EQ(rig.At(x, 1), kBack);
    EXPECT_EQ(rig.At(x, 38), kBack);
  }
}

// Run by its own test with fontconfig pointed at no fonts; skipped where fonts exist.
TEST(VideoNavBar, WithoutAFontTheDisplayStaysEmpty) {
  if (text::TFontSource::Instance().Choose("sans-serif", 0))
    GTEST_SKIP() << "this machine has fonts";
  TBarRig rig;
  ASSERT_TRUE(rig.Build(600, 1));
  rig.bar->SetTime(61000);
  EXPECT_EQ(rig.bar->TimeText(), "01:01 / 10:00");
  const TIntRect d = rig.bar->DigitsRect();
  for (int y = d.top; y < d.bottom; ++y)
    for (int x = d.left; x < d.right; ++x) ASSERT_EQ(rig.At(x, y), kBack) << x << "," << y;
  EXPECT_EQ(rig.At(20, 20), FrameColour(0, 1));
}

TEST(VideoNavBar, NarrowAreasHalveThenSwitchOff) {
  struct Case {
    const char* name;
    int width;
    std::string skin;
    bool on;
    double scale;
  };
  // At scale 1 the fixed parts take 75 + 198 px, at 0.5 37 + 98 px.
  const std::string skin = SkinText();
  // Only a left gap: each halving gains the track little, and the bar's 3 px height runs out.
  const std::string flat =
      "[Pixel positions]\nBarSize=100,3\nLeftSpace=40\n[Trackbar]\nflnm_Polzun=thumb.png\n";
  const Case cases[] = {
      {"roomy: no halving", 600, skin, true, 1},
      {"tight: halved once", 350, skin, true, 0.5},
      {"no room for the thumb: off", 280, skin, false, 0},
      {"no width given: the skin's bar width", 0, SkinText("BarSize=800,40\n"), true, 1},
      {"halving stops above a zero height", 100, flat, true, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBarRig rig(c.skin);
    ASSERT_TRUE(rig.Build(c.width, 1));
    EXPECT_DOUBLE_EQ(rig.bar->Scale(), c.scale);
    EXPECT_EQ(rig.bar->Image().Empty(), !c.on);
    if (c.on) continue;
    // Switched off: nothing drawn, nothing hit, nothing fired.
    EXPECT_TRUE(rig.bar->ButtonRects().empty());
    rig.Click(20, 20);
    rig.bar->Pointer(1, 0, kNavDown, 20, 100);
    rig.bar->Pointer(1, 0, kNavUp, 20, 100);
    rig.bar->SetTime(5000);
    EXPECT_TRUE(rig.fired.empty());
    EXPECT_TRUE(rig.seeks.empty());
    EXPECT_EQ(rig.changes, 0);
  }

  // Nothing but the thumb: halving gains the track nothing, so it stops at once.
  TBarRig bare("[Pixel positions]\nBarSize=100,40\n[Trackbar]\nflnm_Polzun=thumb.png\n");
  ASSERT_TRUE(bare.Build(100, 1));
  EXPECT_DOUBLE_EQ(bare.bar->Scale(), 1);
  EXPECT_EQ(bare.bar->TrackRect().Width(), 100);
}

TEST(VideoNavBar, ExitOnlyWhenWanted) {
  for (bool wanted : {false, true}) {
    SCOPED_TRACE(wanted);
    TBarRig rig;
    rig.exit = wanted;
    ASSERT_TRUE(rig.Build(600, 1));
    const std::vector<TIntRect> rects = rig.bar->ButtonRects();
    ASSERT_EQ(rects.size(), wanted ? 4u : 3u);
    if (!wanted) {
      rig.Click(585, 10);
      EXPECT_TRUE(rig.fired.empty());
      continue;
    }
    // Top right corner; the row ends a button earlier.
    EXPECT_EQ(rects[3], (TIntRect{570, 0, 600, 30}));
    EXPECT_EQ(rig.bar->SliderRect(), (TIntRect{515, 0, 565, 40}));
    EXPECT_EQ(rig.At(585, 15), FrameColour(0, 6));
    rig.Click(585, 10);
    EXPECT_EQ(rig.fired, (std::vector<int>{-2}));
  }
}

TEST(VideoNavBar, MalformedSkinsGiveNoBar) {
  struct Case {
    const char* name;
    std::string text;
    const char* folder;
    const char* logged;
  };
  const Case cases[] = {
      {"folder without delimiter", SkinText(), "skin", "Path delimiter nof found!"},
      {"no BarSize", SkinText(""), "skin/", "\"BarSize\""},
      {"zero side", SkinText("BarSize=400,0\n"), "skin/", "\"BarSize\""},
      {"negative side", SkinText("BarSize=-400,40\n"), "skin/", "\"BarSize\""},
      {"over 8192", SkinText("BarSize=9000,40\n"), "skin/", "\"BarSize\""},
      {"one value", SkinText("BarSize=400\n"), "skin/", "\"BarSize\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBarRig rig(c.text);
    TLogCapture log;
    EXPECT_FALSE(rig.bar->Load(*rig.skin, c.folder));
    EXPECT_NE(log.Text().find(c.logged), std::string::npos);
    rig.bar->SetWidth(600);
    rig.bar->SetHeight(40);
    rig.bar->Layout();
    EXPECT_TRUE(rig.bar->Image().Empty());
    rig.Click(20, 20);
    EXPECT_TRUE(rig.fired.empty());
  }

  // An area wider than 8192 px, a scale that makes the bar too tall, or no height at all.
  for (auto [width, scale] : {std::pair{9000, 1.0}, {600, 300.0}, {600, 0.0}, {600, -1.0}}) {
    SCOPED_TRACE(width);
    TBarRig rig;
    ASSERT_TRUE(rig.bar->Load(*rig.skin, "skin/"));
    rig.bar->SetWidth(width);
    rig.bar->SetScale(scale);
    rig.bar->Layout();
    EXPECT_TRUE(rig.bar->Image().Empty());
  }
}

TEST(VideoNavBar, ShortStripsAndMissingTexturesDrawWhatTheyHave) {
  // Three frames: play, pause and backward are there; volume and exit cut from beyond the
  // strip show the background.
  TBarRig rig(SkinText(), 3);
  rig.exit = true;
  ASSERT_TRUE(rig.Build(600, 1));
  const std::vector<TIntRect> rects = rig.bar->ButtonRects();
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(rig.At(TBarRig::CentreX(rects[1]), 20), FrameColour(0, 2));
  EXPECT_EQ(rig.At(TBarRig::CentreX(rects[2]), 20), kBack);
  EXPECT_EQ(rig.At(TBarRig::CentreX(rects[3]), 15), kBack);

  // Textures that are missing (the loader gives nothing): the bar lays out and stays clear.
  TBarRig bare;
  bare.textures.clear();
  ASSERT_TRUE(bare.Build(600, 1));
  EXPECT_EQ(bare.bar->Image().Width(), 600);
  EXPECT_EQ(bare.At(20, 20), 0u);
  bare.Click(20, 20);
  EXPECT_EQ(bare.fired, (std::vector<int>{-1}));
}

// Skins, texture sizes, areas and pointer paths drawn at random: whatever a stranger's show
// holds, the bar stays inside its limits and its rectangles inside its picture.
TEST(VideoNavBar, RandomSkinsStayInBounds) {
  std::mt19937 random(28);
  const auto pick = [&](std::initializer_list<int64_t> values) {
    return *(values.begin() + random() % values.size());
  };
  const auto number = [&] { return pick({-5, 0, 1, 3, 40, 300, 8192, 9000, 2147483647}); };
  const auto small = [&] { return std::to_string(random() % 40); };
  const auto pairText = [&] {
    switch (random() % 8) {
      case 0:
        return std::string();
      case 1:
        return std::to_string(number());
      case 2:
        return std::string("x,y");
      case 3:
        return std::to_string(number()) + "," + std::to_string(number());
      default:
        return small() + "," + small();
    }
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  int drawn = 0, fired = 0;
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE(round);
    std::string text =
        "[Common]\nDefaultScale=" + std::to_string(number()) +
        "\nBgLeft=" + std::to_string(number()) + "\nBgRight=" + small() +
        "\nTrackLineLeft=" + small() + "\nTrackLineRight=" + std::to_string(number()) +
        "\nflnm_back=back.png\n[Pixel positions]\nBarSize=" +
        (random() % 3 ? std::to_string(random() % 600 + 1) + "," + std::to_string(random() % 60 + 1)
                      : pairText()) +
        "\nBtnSize=" + pairText() + "\nDigitSize=" + pairText() + "\n";
    for (const char* key :
         {"TrackHeight", "VolumeControlLength", "LeftSpace", "ButtonsTrackSpace",
          "TrackDigitsSpace", "DigitsSoundBtnSpace", "SoundBtnTrackSpace", "RightSpace"})
      text += std::string(key) + "=" + (random() % 8 ? small() : std::to_string(number())) + "\n";
    text +=
        "[Trackbar]\nflnm_Line=line.png\nflnm_Polzun=thumb.png\n[Buttons]\n"
        "flnm_Normal=n.png\nflnm_Hover=h.png\nflnm_Click=c.png\n";
    TBarRig rig(text, static_cast<int>(random() % 9));
    for (const char* name : {"back.png", "line.png", "thumb.png"}) {
      const auto format = random() % 4 ? TPixelFormat::A8R8G8B8
                                       : (random() % 2 ? TPixelFormat::X8R8G8B8 : TPixelFormat::L8);
      rig.textures[std::string("skin/") + name] =
          TBitmap(static_cast<int>(random() % 70), static_cast<int>(random() % 70), format);
    }
    rig.exit = random() % 2;
    if (!rig.bar->Load(*rig.skin, "skin/")) continue;
    rig.bar->SetWidth(static_cast<int>(pick({-5, 0, 1, 50, 300, 1000, 1000, 1000, 9000})));
    if (random() % 8 == 0)
      rig.bar->SetHeight(static_cast<int>(number()));
    else if (random() % 2)
      rig.bar->SetHeight(static_cast<int>(random() % 100));
    else
      rig.bar->SetScale(std::ldexp(1.0, static_cast<int>(random() % 8) - 4));
    rig.bar->SetButtons({static_cast<int>(random() % 4) - 1, static_cast<int>(random() % 3)});
    rig.bar->Layout();
    const double durations[] = {0, -1, nan, inf, 59000, 3600000, 1e18};
    rig.bar->SetDuration(durations[random() % 7]);
    const TBitmap& image = rig.bar->Image();
    drawn += !image.Empty();
    ASSERT_LE(image.Width(), 8192);
    ASSERT_LE(image.Height(), 8192);
    const TIntRect whole{0, 0, image.Width(), image.Height()};
    for (const TIntRect& r : rig.bar->ButtonRects()) {
      EXPECT_GE(r.left, 0);
      EXPECT_GE(r.top, 0);
      EXPECT_LE(r.right, whole.right);
      EXPECT_LE(r.bottom, whole.bottom);
    }
    for (int event = 0; event < 40; ++event) {
      const int x = static_cast<int>(random() % (whole.right + 40)) - 20;
      const int y = static_cast<int>(random() % (whole.bottom + 40)) - 20;
      rig.bar->Pointer(static_cast<int>(random() % 3), 0, static_cast<int>(random() % 4), y, x);
      if (random() % 4 == 0) rig.bar->SetTime(durations[random() % 7] * (random() % 3) / 2);
    }
    const TIntRect dirty = rig.bar->Dirty();
    if (!dirty.Empty()) {
      EXPECT_GE(dirty.left, 0);
      EXPECT_GE(dirty.top, 0);
      EXPECT_LE(dirty.right, whole.right);
      EXPECT_LE(dirty.bottom, whole.bottom);
    }
    for (double ms : rig.seeks) EXPECT_TRUE(std::isfinite(ms) && ms >= 0);
    for (float v : rig.volumes) EXPECT_TRUE(v >= 0 && v <= 1);
    fired += !rig.fired.empty() || !rig.seeks.empty() || !rig.volumes.empty();
  }
  // The draw reached real bars and real reactions, not only rejected skins.
  EXPECT_GT(drawn, 60);
  EXPECT_GT(fired, 20);
}

TEST(VideoNavBar, HueTurnsTheBar) {
  TBarRig rig;
  rig.bar->SetHue(180);
  ASSERT_TRUE(rig.Build(600, 1));
  TBitmap expected = Solid(1, 1, kThumb);
  ShiftHue(expected, {0, 0, 1, 1}, 180);
  EXPECT_EQ(rig.At(80, 20), expected.Pixel(0, 0));
  EXPECT_NE(rig.At(80, 20), kThumb);
  EXPECT_EQ(rig.At(200, 20), kLine);  // greys stay
}

}  // namespace
}  // namespace dax::playback
