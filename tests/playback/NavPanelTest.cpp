#include "playback/NavPanel.h"

#include <gtest/gtest.h>

#include "NavBarFakes.h"

namespace dax::playback {
namespace {

using fake::TFakeBar;
using show::TActionKind;

TEST(NavPanel, PositionsAnchorsAndPlacing) {
  // A 100 × 50 item in a 1000 × 400 area at (10, 20), offset 0.
  const gfx::TIntRect area{10, 20, 1010, 420};
  struct Case {
    const char* name;
    int index;
    gfx::TIntRect placed;
  } cases[] = {
      {"Left-Top", 0, {10, 20, 110, 70}},         {"Top", 1, {460, 20, 560, 70}},
      {"Right-Top", 2, {910, 20, 1010, 70}},      {"right", 3, {910, 195, 1010, 245}},
      {"Right-Bottom", 4, {910, 370, 1010, 420}}, {"Bottom", 5, {460, 370, 560, 420}},
      {"Left-Bottom", 6, {10, 370, 110, 420}},    {"LEFT", 7, {10, 195, 110, 245}},
      {"Center", 8, {460, 195, 560, 245}},        {"Middle", 8, {460, 195, 560, 245}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PositionIndex(c.name), c.index);
    EXPECT_EQ(PlaceIn(area, AnchorOf(c.index, 0), 100, 50), c.placed);
  }
  // An offset of 5 % lands 2.5 % of the area inside its bottom-right corner.
  const gfx::TIntRect r = PlaceIn(area, AnchorOf(4, 5), 100, 50);
  EXPECT_EQ(r.right, 1010 - 25);
  EXPECT_EQ(r.bottom, 420 - 10);
  // And inward at the top-left as well.
  const gfx::TIntRect l = PlaceIn(area, AnchorOf(0, 5), 100, 50);
  EXPECT_EQ(l.left, 10 + 25);
  EXPECT_EQ(l.top, 20 + 10);
}

TEST(NavPanel, ButtonNamesAndBarIndexesGiveActions) {
  struct Case {
    const char* name;
    TActionKind kind;
  } cases[] = {
      {"home", TActionKind::GoToSlide},     {"Forward", TActionKind::NextSlide},
      {"BACKWARD", TActionKind::PrevSlide}, {"print", TActionKind::Print},
      {"pause", TActionKind::Pause},        {"help", TActionKind::Help},
      {"exit", TActionKind::Exit},          {"rewind", TActionKind::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const show::TDaxActionInfo action = NavNameAction(c.name);
    EXPECT_EQ(action.kind, c.kind);
    EXPECT_EQ(action.number, 0);  // "home" goes to the first slide
  }
  TNavPanel panel;
  EXPECT_EQ(panel.ActionOfButton(-1).kind, TActionKind::Pause);  // the video bar's play/pause
  EXPECT_EQ(panel.ActionOfButton(-2).kind, TActionKind::Exit);   // its exit button
  EXPECT_EQ(panel.ActionOfButton(0).kind, TActionKind::None);    // nothing shown
  EXPECT_EQ(panel.ActionOfButton(-3).kind, TActionKind::None);
}

class NavPanelTest : public ::testing::Test {
 protected:
  bool Build(const std::string& skin = "[Common]\n", TNavPanelSetup setup = {}) {
    if (setup.area.Empty()) setup.area = {0, 0, 320, 240};
    if (setup.buttons.empty()) setup.buttons = {"Forward", "rewind", "HELP"};
    setup.position = setup.position == "Center" ? "Bottom" : setup.position;
    return panel_.Build(bar_, Skin(skin), "skins/", setup, {});
  }
  // A pointer event at bar pixel (x, y) of the bar placed at the bottom centre (110, 220).
  TNavHit At(int type, int x, int y, int button = 1) {
    return panel_.Pointer(type, button, 0, 110 + x, 220 + y);
  }

  const ini::TIniFile& Skin(const std::string& text) {
    skins_.push_back(MakeRef<ini::TIniFile>());
    skins_.back()->LoadFromText(text);
    return *skins_.back();
  }

  std::vector<TRef<ini::TIniFile>> skins_;
  TRef<TFakeBar> bar_ = MakeRef<TFakeBar>();
  TNavPanel panel_;
};

TEST_F(NavPanelTest, SetsUpTheBarWithTheButtonsItKnows) {
  TNavPanelSetup setup;
  setup.dpiScale = 1.5;
  setup.hue = 180;
  ASSERT_TRUE(Build("[Common]\n", setup));
  EXPECT_EQ(bar_->loadedFolder, "skins/");
  // "rewind" is unknown to the bar: skipped.
  EXPECT_EQ(panel_.ShownNames(), (std::vector<std::string>{"forward", "help"}));
  EXPECT_EQ(bar_->Buttons(), (std::vector<int>{1, 2}));
  EXPECT_EQ(bar_->scale, 1.5);
  EXPECT_EQ(bar_->height, 0);
  EXPECT_EQ(bar_->Hue(), 180);
  EXPECT_EQ(panel_.Rect(), (gfx::TIntRect{110, 220, 210, 240}));
  ASSERT_TRUE(panel_.Picture());
  EXPECT_EQ(panel_.Picture().Width(), TFakeBar::kWidth);
  EXPECT_TRUE(panel_.TakeChange());
  EXPECT_FALSE(panel_.TakeChange());

  // With the view scale the height is a share of the area's: round(240 × 10 × 0.01).
  TNavPanel other;
  auto bar = MakeRef<TFakeBar>();
  TNavPanelSetup scaled;
  scaled.area = {0, 0, 320, 240};
  scaled.useViewScale = true;
  ASSERT_TRUE(other.Build(bar, Skin(""), "s/", scaled, {}));
  EXPECT_EQ(bar->height, 24);
  EXPECT_EQ(bar->scale, 0);
}

TEST_F(NavPanelTest, ClicksFireButtonsAndTheBackgroundConsumes) {
  ASSERT_TRUE(Build());
  // A move over the bar: hovered, the bar gets it in its own pixels.
  TNavHit move = At(kNavMove, 15, 5);
  EXPECT_TRUE(move.over);
  EXPECT_TRUE(panel_.Hovered());
  EXPECT_EQ(move.action.kind, TActionKind::PanelConsumed);
  ASSERT_FALSE(bar_->events.empty());
  EXPECT_EQ(bar_->events.back().x, 15);
  EXPECT_EQ(bar_->events.back().y, 5);

  // Down and up on the second shown button ("help").
  EXPECT_EQ(At(kNavDown, 35, 5).action.kind, TActionKind::PanelConsumed);
  EXPECT_EQ(At(kNavUp, 35, 5).action.kind, TActionKind::Help);
  // On the background: consumed, no slide action.
  At(kNavDown, 2, 5);
  EXPECT_EQ(At(kNavUp, 2, 5).action.kind, TActionKind::PanelConsumed);
  // A right click reaches no button.
  const size_t before = bar_->events.size();
  EXPECT_EQ(At(kNavUp, 15, 5, 4).action.kind, TActionKind::PanelConsumed);
  EXPECT_EQ(bar_->events.size(), before);
  // Off the panel nothing is the panel's, but the bar hears the move (it leaves its hover).
  const TNavHit away = panel_.Pointer(kNavMove, 0, 0, 5, 5);
  EXPECT_FALSE(away.over);
  EXPECT_EQ(away.action.kind, TActionKind::None);
  EXPECT_FALSE(panel_.Hovered());
  EXPECT_EQ(bar_->events.size(), before + 1);
  // A double click is not handed on.
  EXPECT_EQ(At(3, 15, 5).action.kind, TActionKind::PanelConsumed);
  EXPECT_EQ(bar_->events.size(), before + 1);
}

TEST_F(NavPanelTest, EveryNewImageIsANewPictureAndTheOldOneIsReleased) {
  ASSERT_TRUE(Build());
  const image::TImage first = panel_.Picture();
  panel_.TakeChange();
  bar_->Render(120, 30);
  panel_.SetTime(500);
  EXPECT_EQ(bar_->lastTime, 500);
  EXPECT_TRUE(panel_.TakeChange());
  EXPECT_NE(panel_.Picture().Store(), first.Store());
  EXPECT_EQ(panel_.Rect(), (gfx::TIntRect{100, 210, 220, 240}));
  const std::vector<image::TImage> released = panel_.TakeReleased();
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].Store(), first.Store());
  EXPECT_TRUE(bar_->Dirty().Empty());

  // A bar that switched itself off shows nothing and takes no pointer.
  bar_->Render(0, 0);
  panel_.SetTime(600);
  EXPECT_FALSE(panel_.Picture());
  EXPECT_TRUE(panel_.Rect().Empty());
  const size_t events = bar_->events.size();
  const TNavHit hit = At(kNavDown, 10, 10);
  EXPECT_FALSE(hit.over);
  EXPECT_EQ(hit.action.kind, TActionKind::None);
  EXPECT_EQ(bar_->events.size(), events);
}

TEST_F(NavPanelTest, WithoutABarNothingIsDrawnOrHit) {
  EXPECT_FALSE(Build("[Common]\nLoads=0\n"));
  EXPECT_FALSE(panel_.HasBar());
  EXPECT_FALSE(panel_.Picture());
  EXPECT_FALSE(panel_.Pointer(kNavDown, 1, 0, 160, 230).over);
  TNavPanel none;
  EXPECT_FALSE(none.Build(nullptr, Skin(""), "x/", {}, {}));
  EXPECT_EQ(none.Pointer(kNavUp, 1, 0, 0, 0).action.kind, TActionKind::None);
}

TEST_F(NavPanelTest, TheVideoStyleSpansTheAreaAndMapsItsOwnButtons) {
  TNavPanelSetup setup;
  setup.area = {20, 10, 300, 230};
  int seeks = 0;
  ASSERT_TRUE(panel_.Build(bar_, Skin("[Common]\nVideoStyle=1\n"), "v/", setup,
                           {{}, [&seeks](double) { ++seeks; }, [] { return true; }}));
  EXPECT_TRUE(panel_.VideoStyle());
  EXPECT_EQ(panel_.Rect().left, 20);
  EXPECT_EQ(panel_.Rect().right, 300);
  // The bar's own callbacks reach the engine's.
  EXPECT_TRUE(bar_->Callbacks().paused());
  bar_->Callbacks().seek(1000);
  EXPECT_EQ(seeks, 1);
}

}  // namespace
}  // namespace dax::playback
