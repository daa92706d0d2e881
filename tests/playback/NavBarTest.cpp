/*
 * Tests the skinned navigation bar by loading INI skin text through TBarFixture and then checking
 * its geometry, pixels, pointer states, dirty rectangles, hue, toggle textures and refusals. The
 * fixture installs callbacks that count image changes, record fired indices, answer the paused
 * query from a field and serve solid textures from Texture. It then loads the skin, shows every
 * named button in order and lays out. TLogCatcher sends the log to a temporary file so that a case
 * can search the message a refused skin leaves.
 */
#include "playback/NavBar.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/Log.h"
#include "playback/InputEvents.h"
#include "support/TempDir.h"

namespace dax::playback {
namespace {

// Opaque colours with alpha in the top byte; Pixel results are compared against these exact
// values.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
constexpr uint32_t kGrey = 0xFF808080, kYellow = 0xFFFFFF00, kOrange = 0xFFFF8000;

// A 3 x 2 grid; the buttons sit in cell (2:1) behind 2, 1, 3 and 1 pixels of margin.
const char* const kSkin = R"([Common]
ColsCount=3
RowsCount=2
[CellWithObjects]
Cell=2,1
LeftOffset=2
TopOffset=1
RightOffset=3
BottomOffset=1
[Cell(1:1)]
flnm_Texture=side.png
Bounds=0,0,4,10
[Cell(2:1)]
flnm_Texture=side.png
TextureType=Repeat
Bounds=0,0,2,10
[Cell(3:1)]
flnm_Texture=side.png
[Cell(1:2)]
flnm_Texture=side.png
Bounds=0,0,4,3
[Cell(2:2)]
flnm_Texture=side.png
[Cell(3:2)]
flnm_Texture=side.png
[Objects]
Count=3
[Object1]
Space=1
ShiftPressed=1
[Object2]
Space=2
[Object3]
GrayNormal=1
[Action-Home]
ActionType=home
flnm_BtnTextureNormal=btn.png
BtnTextureNormalBounds=0,0,10,8
BtnTextureHoverBounds=10,0,10,8
BtnTexturePressedBounds=20,0,10,8
flnm_BgTextureNormal=bg.png
[Action-pause]
ActionType=pause
flnm_BtnTextureNormal=btn.png
BtnTextureNormalBounds=0,0,10,8
flnm_BtnTextureNormalPlay=play.png
flnm_BgTextureNormal=bg.png
[ACTION-EXIT]
ActionType=exit
flnm_BtnTextureNormal=btn.png
BtnTextureNormalBounds="0",0,10,8
flnm_BgTextureNormal=bg.png
[Action-unknown]
ActionType=unknown
)";

// Solid textures by name; btn.png holds red, green and blue 10-pixel frames.
TBitmap Texture(const std::string& path) {
  // Keys carry the "skin/" folder, so only files under that folder resolve; any other path
  // (none.png) yields an empty bitmap. wide.png is 9000 pixels wide so that it can push the bar
  // past its size limit.
  static const std::map<std::string, std::pair<int, int>> kSizes = {{"skin/side.png", {4, 10}},
                                                                    {"skin/btn.png", {30, 8}},
                                                                    {"skin/bg.png", {12, 10}},
                                                                    {"skin/play.png", {6, 6}},
                                                                    {"skin/wide.png", {9000, 2}}};
  auto found = kSizes.find(path);
  if (found == kSizes.end()) return {};
  TBitmap b(found->second.first, found->second.second);
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      uint32_t c = kGrey;
      // The columns x 0–9, 10–19 and 20–29 match the Normal, Hover and Pressed bounds in kSkin, so
      // each state draws a distinct colour.
      if (path == "skin/btn.png") c = x < 10 ? kRed : x < 20 ? kGreen : kBlue;
      if (path == "skin/bg.png") c = kYellow;
      if (path == "skin/play.png") c = kOrange;
      b.SetPixel(x, y, c);
    }
  }
  return b;
}

struct TBarFixture {
  TRef<TNavBar> bar = MakeRef<TNavBar>();
  std::vector<int> fired;
  bool paused = false;
  int changes = 0;

  // The callbacks go in before Load so that the bar already has loadTexture and the others while
  // it reads the skin. A failed Load returns false without choosing buttons or laying out.
  bool Load(const std::string& text, const std::string& folder = "skin/") {
    TNavBarCallbacks callbacks;
    callbacks.imageChanged = [this] { ++changes; };
    callbacks.fired = [this](int index) { fired.push_back(index); };
    // Reads the field on each call, so a test can flip paused later and the bar sees the new
    // answer.
    callbacks.paused = [this] { return paused; };
    callbacks.loadTexture = Texture;
    bar->SetCallbacks(std::move(callbacks));
    auto skin = MakeRef<ini::TIniFile>();
    skin->LoadFromText(text);
    if (!bar->Load(*skin, folder)) return false;
    std::vector<int> all;
    for (size_t i = 0; i < bar->Names().size(); ++i) all.push_back(static_cast<int>(i));
    bar->SetButtons(all);
    bar->Layout();
    return true;
  }
  void Event(int type, int x, int y, uint32_t shift = 0) {
    // The bar takes (button, shift, type, y, x), with y before x; moves carry button 0 and every
    // other type carries button 1.
    bar->Pointer(type == kNavMove ? 0 : 1, shift, type, y, x);
  }
};

class TLogCatcher {
 public:
  // The destructor closes the log, so one catcher per case keeps each case's messages in its own
  // file.
  TLogCatcher() { Log().OpenFile(dir_.File("log.txt")); }
  ~TLogCatcher() { Log().Close(); }
  std::string Text() const { return test::ReadFileBytes(dir_.File("log.txt")); }

 private:
  test::TTempDir dir_;
};

TEST(NavBarTest, LaysOutTheGridAndTheButtons) {
  TBarFixture f;
  ASSERT_TRUE(f.Load(kSkin));
  // The unknown action type is left out, and "ACTION-EXIT" still loads because section names match
  // regardless of case.
  EXPECT_EQ(f.bar->Names(), (std::vector<std::string>{"home", "pause", "exit"}));
  // Objects cell: 2 + 3 + (12 + 1) + (12 + 2) + (12 + 0) wide, 1 + 1 + 10 high.
  EXPECT_EQ(f.bar->Image().Width(), 4 + 44 + 4);
  // 12 is row one (1 + 1 + 10, from the offsets and the 10-pixel background), and 3 is row two,
  // from Cell(1:2)'s cut-out height.
  EXPECT_EQ(f.bar->Image().Height(), 12 + 3);
  // The first button starts at x 4 + 2 (side column plus LeftOffset) and spans the 12 × 10
  // background. Each later button begins after the previous right edge plus that object's Space:
  // 18 + 1 = 19, then 31 + 2 = 33.
  const std::vector<gfx::TIntRect> want = {{6, 1, 18, 11}, {19, 1, 31, 11}, {33, 1, 45, 11}};
  EXPECT_EQ(f.bar->ButtonRects(), want);
  // Cell takes zero-based column and row: column 2 starts after 4 + 44 pixels, and row 1 starts
  // below the 12-pixel first row.
  EXPECT_EQ(f.bar->Cell(2, 1).left, 48);
  EXPECT_EQ(f.bar->Cell(2, 1).top, 12);
  EXPECT_EQ(f.bar->Cell(1, 1).width, 44);
  EXPECT_EQ(f.bar->Cell(0, 1).height, 3);
  // Cells, background, the button centred in it (offset 1, 1), the grey variant.
  const TBitmap& image = f.bar->Image();
  EXPECT_EQ(image.Pixel(0, 0), kGrey);
  EXPECT_EQ(image.Pixel(5, 5), kGrey);
  EXPECT_EQ(image.Pixel(6, 1), kYellow);
  EXPECT_EQ(image.Pixel(7, 2), kRed);
  EXPECT_EQ(image.Pixel(34, 2), 0xFF4C4C4Cu);  // (77 × 255) >> 8
  // The bottom-right pixel falls in the last column's grey side texture.
  EXPECT_EQ(image.Pixel(51, 14), kGrey);
}

TEST(NavBarTest, PointerStatesAndFiring) {
  TBarFixture f;
  ASSERT_TRUE(f.Load(kSkin));
  // (8, 4) lies inside button 0's rectangle (6, 1, 18, 11), so the hover frame shows green there.
  f.Event(kNavMove, 8, 4);
  EXPECT_EQ(f.bar->ButtonState(0), kNavHover);
  EXPECT_EQ(f.bar->Image().Pixel(8, 4), kGreen);
  f.Event(kNavDown, 8, 4);
  EXPECT_EQ(f.bar->ButtonState(0), kNavPressed);
  // Pressed: blue, moved right and down by one pixel.
  EXPECT_EQ(f.bar->Image().Pixel(7, 2), kYellow);
  // Shifted by one pixel, the 10 × 8 frame spans x 8–17 and y 3–10, so (17, 10) is its last pixel
  // and (7, 2) now shows the background.
  EXPECT_EQ(f.bar->Image().Pixel(17, 10), kBlue);
  // Dragged off the button it shows normal, back on it pressed again.
  f.Event(kNavMove, 25, 4, shift::kLeft);
  EXPECT_EQ(f.bar->ButtonState(0), kNavNormal);
  EXPECT_EQ(f.bar->ButtonState(1), kNavNormal);
  f.Event(kNavMove, 8, 4, shift::kLeft);
  EXPECT_EQ(f.bar->ButtonState(0), kNavPressed);
  f.Event(kNavUp, 8, 4);
  EXPECT_EQ(f.fired, std::vector<int>{0});
  EXPECT_EQ(f.bar->ButtonState(0), kNavHover);

  // A press on one button released over another fires nothing.
  f.fired.clear();
  f.Event(kNavDown, 8, 4);
  f.Event(kNavMove, 25, 4, shift::kLeft);
  f.Event(kNavUp, 25, 4);
  EXPECT_TRUE(f.fired.empty());
  EXPECT_EQ(f.bar->ButtonState(1), kNavHover);

  // A drag that began outside lights nothing; leaving the bar clears every state.
  f.Event(kNavMove, 40, 4, shift::kLeft);
  EXPECT_EQ(f.bar->ButtonState(2), kNavNormal);
  // x = -1 is left of the bar.
  f.Event(kNavMove, -1, 4);
  EXPECT_EQ(f.bar->ButtonState(1), kNavNormal);
  // A press off the bar or with another button does nothing.
  f.Event(kNavDown, 100, 4);
  f.bar->Pointer(4, 0, kNavDown, 4, 8);
  f.Event(kNavUp, 8, 4);
  EXPECT_TRUE(f.fired.empty());
}

TEST(NavBarTest, DisabledNeverChanges) {
  TBarFixture f;
  ASSERT_TRUE(f.Load(kSkin));
  // Index 1 is the second shown button, pause.
  f.bar->SetDisabled(1, true);
  const TBitmap before = f.bar->Image();
  for (int type : {kNavMove, kNavDown, kNavMove, kNavUp, kNavMove}) {
    f.Event(type, 25, 4);
    EXPECT_EQ(f.bar->ButtonState(1), kNavDisabled);
  }
  EXPECT_TRUE(f.fired.empty());
  // Comparing raw bytes proves that no pixel anywhere was redrawn.
  EXPECT_EQ(f.bar->Image().Bytes(), before.Bytes());
  // Disabled survives a new layout.
  f.bar->Layout();
  EXPECT_EQ(f.bar->ButtonState(1), kNavDisabled);
}

TEST(NavBarTest, HoverRedrawsOnlyItsDirtyRectangle) {
  TBarFixture f;
  ASSERT_TRUE(f.Load(kSkin));
  // Right after loading, the dirty area is the whole 52 × 15 image.
  EXPECT_EQ(f.bar->Dirty(), (gfx::TIntRect{0, 0, 52, 15}));
  f.bar->ClearDirty();
  const TBitmap before = f.bar->Image();
  const int changes = f.changes;
  // (40, 5) is inside button 2's rectangle (33, 1, 45, 11), and entering it reports exactly one
  // image change.
  f.Event(kNavMove, 40, 5);
  EXPECT_EQ(f.changes, changes + 1);
  const gfx::TIntRect dirty = f.bar->Dirty();
  EXPECT_EQ(dirty, (gfx::TIntRect{33, 1, 45, 11}));
  const TBitmap& after = f.bar->Image();
  for (int y = 0; y < after.Height(); ++y) {
    for (int x = 0; x < after.Width(); ++x) {
      const bool inside = x >= dirty.left && x < dirty.right && y >= dirty.top && y < dirty.bottom;
      if (!inside) {
        ASSERT_EQ(after.Pixel(x, y), before.Pixel(x, y)) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(after.Pixel(35, 3), kRed);  // grey only while normal
  // Moving within the same button changes nothing.
  f.bar->ClearDirty();
  f.Event(kNavMove, 42, 6);
  // Staying on the hovered button changes no state, so nothing is marked dirty.
  EXPECT_TRUE(f.bar->Dirty().Empty());
}

TEST(NavBarTest, Hue180TurnsColoursToTheOppositeHue) {
  TBarFixture plain, turned;
  // The hue is set before Load and still affects what the loaded bar draws.
  turned.bar->SetHue(180);
  ASSERT_TRUE(plain.Load(kSkin));
  ASSERT_TRUE(turned.Load(kSkin));
  const struct {
    int x, y;
    uint32_t want;
  } kCases[] = {{7, 2, 0xFF00FFFF},  // red -> cyan
                {6, 1, 0xFF0000FF},  // yellow -> blue
                {0, 0, kGrey}};      // greys stay
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(turned.bar->Image().Pixel(c.x, c.y), c.want);
  }
  // A hovered button is turned as well, and only once.
  turned.Event(kNavMove, 8, 4);
  EXPECT_EQ(turned.bar->Image().Pixel(8, 4), 0xFFFF00FFu);  // green -> magenta
  EXPECT_EQ(plain.bar->Image().Pixel(0, 0), kGrey);
}

TEST(NavBarTest, ToggleTexturesFollowThePausedAnswer) {
  TBarFixture f;
  ASSERT_TRUE(f.Load(kSkin));
  // At time 0 the pause button shows its normal red frame at x 20–29, centred one pixel into its
  // background at x 19.
  f.bar->SetTime(0);
  EXPECT_EQ(f.bar->Image().Pixel(25, 6), kRed);
  f.paused = true;
  f.bar->ClearDirty();
  // With paused now true, the next tick swaps in play.png and marks only the pause button's
  // rectangle dirty.
  f.bar->SetTime(40);
  // The 6 x 6 toggle centred in the background (offset 3, 2).
  EXPECT_EQ(f.bar->Image().Pixel(22, 3), kOrange);
  EXPECT_EQ(f.bar->Dirty(), (gfx::TIntRect{19, 1, 31, 11}));
  f.bar->ClearDirty();
  f.bar->SetTime(80);
  // An unchanged paused answer leaves nothing to redraw.
  EXPECT_TRUE(f.bar->Dirty().Empty());
}

TEST(NavBarTest, ButtonsBeyondTheSlotsOrUnknownAreLeftOut) {
  TBarFixture f;
  ASSERT_TRUE(f.Load(kSkin));
  // 7 and -1 name no action, and kSkin has three object slots, so only the first three valid
  // indices are placed.
  f.bar->SetButtons({2, 7, -1, 0, 1, 0});
  f.bar->Layout();
  // Slots: exit, home, pause; the repeated home has no slot left.
  ASSERT_EQ(f.bar->ButtonRects().size(), 3u);
  EXPECT_EQ(f.bar->ButtonRects()[0], (gfx::TIntRect{6, 1, 18, 11}));
}

// Only the first occurrence is replaced; a missing pattern fails the test, so no case silently
// runs the unchanged skin.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(NavBarTest, MalformedSkinsMakeNoBar) {
  const struct {
    const char* name;
    std::string skin;
    std::string folder;
    std::string logged;
  } kCases[] = {
      {"cell count", Replace(kSkin, "Cell=2,1", "Cell=2"), "skin/",
       "Incorrect number of parameters in field \"Cell\""},
      {"cell bounds", Replace(kSkin, "Bounds=0,0,4,10", "Bounds=0,0,4"), "skin/",
       "Incorrect number of parameters in field \"Bounds\" in [Cell(1:1)]"},
      {"button bounds", Replace(kSkin, "HoverBounds=10,0,10,8", "HoverBounds=0,0,20"), "skin/",
       "Bounds should contains 4 values. For example: BtnTextureNormalBounds=0,0,20,20. But DAX "
       "found only 3 values."},
      {"quoted comma", Replace(kSkin, "=\"0\",0,10,8", "=\"0,0\",10,8"), "skin/",
       "But DAX found only 3 values."},
      {"folder", kSkin, "skin", "Path delimiter nof found!"},
      {"no grid", Replace(kSkin, "ColsCount=3", ""), "skin/",
       "Navigation bar: a grid of 0 x 2 cells is refused"},
      {"large grid", Replace(kSkin, "RowsCount=2", "RowsCount=65"), "skin/",
       "Navigation bar: a grid of 3 x 65 cells is refused"},
      {"objects cell", Replace(kSkin, "Cell=2,1", "Cell=4,1"), "skin/",
       "Navigation bar: the cell with objects (4:1) lies outside the grid"},
      {"objects cell 0", Replace(kSkin, "Cell=2,1", "Cell=0,1"), "skin/", "lies outside the grid"},
  };
  // Each case must make Load return false and log its text. Quotes keep "0,0" as one value, so
  // that bounds line counts three. A folder without a trailing delimiter is refused. Objects-cell
  // columns 0 and 4 both fall outside the three columns, which count from 1.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TLogCatcher log;
    TBarFixture f;
    EXPECT_FALSE(f.Load(c.skin, c.folder));
    EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    // The panel never lays out a bar that did not load, but a stray call draws nothing.
    f.bar->Layout();
    EXPECT_TRUE(f.bar->Image().Empty());
    f.Event(kNavDown, 1, 1);
    EXPECT_TRUE(f.bar->ButtonRects().empty());
  }
}

TEST(NavBarTest, OversizedOrDegenerateCutOuts) {
  {
    // The third column takes wide.png's 9000 pixels: 4 + 44 + 9000 = 9048.
    SCOPED_TRACE("bar over 8192 pixels");
    TLogCatcher log;
    TBarFixture f;
    const std::string skin =
        Replace(kSkin, "[Cell(3:1)]\nflnm_Texture=side.png", "[Cell(3:1)]\nflnm_Texture=wide.png");
    // The skin still loads; only the image is refused, so the bar has no picture and no button
    // rectangles.
    ASSERT_TRUE(f.Load(skin));
    EXPECT_TRUE(f.bar->Image().Empty());
    EXPECT_NE(log.Text().find("Navigation bar: a bar of 9048 x 15 pixels is refused"),
              std::string::npos);
    f.Event(kNavMove, 1, 1);
    EXPECT_TRUE(f.bar->ButtonRects().empty());
  }
  {
    SCOPED_TRACE("cut-outs clipped to the texture");
    TBarFixture f;
    // The cut-out is clipped to the 4 × 10 texture, so column one stays 4 wide and the bar keeps
    // its height.
    ASSERT_TRUE(f.Load(Replace(kSkin, "Bounds=0,0,4,10", "Bounds=-5,-5,1000,2147483647")));
    EXPECT_EQ(f.bar->Cell(0, 0).width, 4);
    EXPECT_EQ(f.bar->Image().Height(), 15);
  }
  {
    SCOPED_TRACE("empty cut-out in a tiled cell");
    TBarFixture f;
    // An empty cut-out in the repeating cell tiles nothing, but the column width still comes from
    // the objects, so the bar remains 52 wide.
    ASSERT_TRUE(f.Load(Replace(kSkin, "Bounds=0,0,2,10", "Bounds=3,3,0,0")));
    EXPECT_EQ(f.bar->Image().Width(), 52);
    EXPECT_EQ(f.bar->Image().Pixel(4, 11), 0u);  // the objects cell's margin stays clear
  }
  {
    SCOPED_TRACE("missing textures and huge offsets");
    TBarFixture f;
    // The load succeeds even with every side texture missing and a huge LeftOffset, but no image
    // results.
    std::string skin = Replace(kSkin, "LeftOffset=2", "LeftOffset=2147483647");
    ASSERT_TRUE(f.Load(Replace(skin, "flnm_Texture=side.png", "flnm_Texture=none.png")));
    EXPECT_TRUE(f.bar->Image().Empty());
  }
}

TEST(NavBarTest, FactoryMakesTheStandardBar) {
  auto skin = MakeRef<ini::TIniFile>();
  skin->LoadFromText(kSkin);
  // With kSkin the factory returns the standard TNavBar, which the dynamic_cast below confirms.
  TRef<TCustomNavBar> bar = MakeNavBar(*skin);
  ASSERT_TRUE(bar);
  EXPECT_NE(dynamic_cast<TNavBar*>(bar.Get()), nullptr);
}

}  // namespace
}  // namespace dax::playback
