#include "playback/ThirdSlide.h"

#include <gtest/gtest.h>

#include <map>

#include "NavBarFakes.h"
#include "ShowFixtures.h"
#include "container/FileAccessor.h"
#include "image/StandardLoaders.h"
#include "support/TempDir.h"

namespace dax::playback {
namespace {

using fake::TFakeBar;
using show::TActionKind;

TEST(ThirdSlideMath, LogoLevelsHalveWhileTwiceTheTarget) {
  struct Case {
    int width, height;
    double target;
    int level;
  } cases[] = {
      {300, 300, 100, 1},                     // three times the target: one halving, not two
      {400, 400, 100, 2},                     // 400 -> 200 (still twice) -> 100
      {199, 199, 100, 0}, {600, 300, 50, 2},  // the width is measured against the target's width
      {601, 100, 50, 1},                      // the height decides: 100 -> 50
      {100, 100, 0.3, 7},                     // never past 1 x 1
      {1, 1, 0.01, 0},    {100, 100, 0, 0},  {0, 100, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " @ " +
                 std::to_string(c.target));
    EXPECT_EQ(LogoLevel(c.width, c.height, c.target), c.level);
  }
}

TEST(ThirdSlideMath, PixelAspectAndLogoPositions) {
  // A 4:3 design letterboxed into a 16:9 frame keeps its shape.
  EXPECT_DOUBLE_EQ(PixelAspect(1440, 1080, 800, 600), 1);
  // A 4:3 design stretched over a 16:9 area.
  EXPECT_DOUBLE_EQ(PixelAspect(1920, 1080, 800, 600), 4.0 / 3);
  EXPECT_DOUBLE_EQ(PixelAspect(320, 0, 320, 240), 1);  // no area height
  EXPECT_DOUBLE_EQ(PixelAspect(320, 240, 0, 240), 1);  // no design width
  EXPECT_DOUBLE_EQ(PixelAspect(320, 240, 320, 0), 1);  // no design height
  const int mapped[] = {7, 1, 3, 5, 8, 0, 2, 4, 6, 8};
  for (int p = 0; p < 10; ++p) EXPECT_EQ(LogoPositionIndex(p), mapped[p]) << p;
  EXPECT_EQ(LogoPositionIndex(-1), 8);
}

class ThirdSlideTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { image::RegisterStandardImageLoaders(); }
  void SetUp() override {
    pictures_ = MakeRef<image::TShowPictures>(container::DefaultAccessor(), nullptr);
    provider_ = pictures_->AddImageProvider(
        [](const std::string& name) -> TRef<image::TSysBitmapStore> {
          if (name != "logo.png") return nullptr;
          return MakeRef<image::TWrapperBitmapStore>(name, TBitmap(300, 150));
        },
        this);
    host_ = MakeRef<show::TDaxSlideHost>(container::DefaultAccessor(), nullptr);
    dax::test::WriteFileBytes(dir_.File("skin.ini"), "[Common]\nVideoStyle=0\n");
  }

  // An overlay over a 320 × 240 show filling the frame, with `main` in "Main".
  void Make(const std::string& main) {
    overlay_.reset();
    source_ = show::test::Source("[Main]\nopt_scr_width=320\nopt_scr_height=240\n" + main);
    auto makeDialog = [this](std::string_view name) -> TRef<show::TDaxDialog> {
      auto found = pausing_.find(std::string(name));
      if (found == pausing_.end()) return nullptr;
      auto dialog = MakeRef<show::TDaxDialog>(host_);
      dialog->SetName(std::string(name));
      dialog->SetPausing(found->second);
      return dialog;
    };
    const TOverlayContext context{*source_,         320, 240, {}, {},    {},        &clock_,
                                  {0, 0, 320, 240}, 320, 240, 1,  10000, pictures_, makeDialog};
    TThirdSlide::TSetup setup;
    setup.makeBar = [this](const ini::TIniFile&) -> TRef<TCustomNavBar> { return bar_; };
    overlay_.reset(new TThirdSlide(context, source_->Options(), setup));
  }
  std::string Panel(const std::string& more) {
    return "opt_fcp=1\nopt_nav_inifile=" + dir_.File("skin.ini") +
           "\nopt_cp=Bottom\nopt_newnavbuttons_count=2\nopt_newnavbutton1=forward\n"
           "opt_newnavbutton2=help\n" +
           more;
  }
  void At(int64_t ms) {
    clock_.MoveTo(ms);
    overlay_->SetTime(TFrameTime(0));
  }
  std::optional<TOverlayHit> Move(int x, int y) {
    return overlay_->HitTest({x, y, kNavMove, 0, 0, true});
  }
  // Draws a frame as the root does.
  void Frame() {
    overlay_->Draw(*drawer_);
    overlay_->AfterDraw(*drawer_);
  }
  float DialogOpacity(size_t i) { return overlay_->Dialogs()[i]->Opacity(); }

  struct TRelease {
    void operator()(TThirdSlide* overlay) const { overlay->Destroy(); }
  };
  dax::test::TTempDir dir_;
  TSteppedClock clock_;
  TRef<image::TShowPictures> pictures_;
  TRef<image::TCallbackHandle> provider_;
  TRef<show::TDaxSlideHost> host_;
  TRef<show::TDaxSource> source_;
  TRef<TFakeBar> bar_ = MakeRef<TFakeBar>();
  TRef<gfx::TDeviceDrawer> drawer_ = MakeRef<gfx::TDeviceDrawer>();
  std::map<std::string, bool> pausing_ = {{"help", true}, {"A", true}, {"B", false}, {"C", true}};
  std::unique_ptr<TThirdSlide, TRelease> overlay_;
};

TEST_F(ThirdSlideTest, LogoSizedByHalvingAndPlacedInItsCorner) {
  // Target height 10 % of 240 = 24: drawn 48 × 24; 300 × 150 halves twice (to 75 × 38).
  Make("opt_logo=1\nopt_logo_fn=logo.png\nopt_logo_pos=7\nopt_logo_opacity=50\n");
  ASSERT_EQ(overlay_->LogoIndex(), 0);
  const TOverlayImage& logo = overlay_->Images()[0];
  EXPECT_EQ(logo.rect, (gfx::TIntRect{272, 216, 320, 240}));
  EXPECT_EQ(logo.level, 2);
  EXPECT_EQ(logo.opacity, 50);
  EXPECT_FALSE(logo.cached.IsPlaceholder());

  // With an offset of 10 % the top-left logo sits 5 % inside.
  Make("opt_logo=1\nopt_logo_fn=logo.png\nopt_logo_pos=5\nopt_logo_offset=10\n");
  EXPECT_EQ(overlay_->Images()[0].rect, (gfx::TIntRect{16, 12, 64, 36}));

  struct Case {
    const char* main;
    bool shown;
  } cases[] = {
      {"opt_logo=0\nopt_logo_fn=logo.png\n", false},
      {"opt_logo=1\n", false},
      {"opt_logo=1\nopt_logo_fn=logo.png\nopt_logo_size=0.1\n", false},  // 0.24 px high
      {"opt_logo=1\nopt_logo_fn=logo.png\nopt_logo_size=0.3\n", true},   // 0.72 rounds to 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.main);
    Make(c.main);
    EXPECT_EQ(overlay_->LogoIndex() >= 0, c.shown);
  }
}

TEST_F(ThirdSlideTest, AMissingLogoShowsThePlaceholder) {
  Make("opt_logo=1\nopt_logo_fn=" + dir_.File("missing.png") + "\n");
  ASSERT_EQ(overlay_->LogoIndex(), 0);
  EXPECT_TRUE(overlay_->Images()[0].cached.IsPlaceholder());
  EXPECT_FALSE(overlay_->Images()[0].rect.Empty());
}

TEST_F(ThirdSlideTest, ThePanelFadesInOnAMoveAndOutWhenIdle) {
  Make(Panel("opt_hidenavbar=1\nopt_nav_hideinterval=3\n"));
  ASSERT_EQ(overlay_->BarIndex(), 0);
  EXPECT_EQ(overlay_->Images()[0].rect, (gfx::TIntRect{110, 220, 210, 240}));
  At(0);
  EXPECT_EQ(overlay_->PanelOpacity(), 0);
  EXPECT_EQ(overlay_->NavigationState(), 0);
  Move(5, 5);  // the first position is only recorded
  At(50);
  EXPECT_EQ(overlay_->PanelOpacity(), 0);

  clock_.MoveTo(100);
  Move(50, 50);
  struct Step {
    int64_t ms;
    double opacity;
  };
  // In over 500 ms; out over 1000 ms once more than 3 s passed since the move.
  for (const Step& s : {Step{100, 0}, Step{350, 50}, Step{600, 100}, Step{3100, 100},
                        Step{3101, 100}, Step{3601, 50}}) {
    At(s.ms);
    EXPECT_DOUBLE_EQ(overlay_->PanelOpacity(), s.opacity) << s.ms;
  }
  EXPECT_EQ(overlay_->Images()[0].opacity, 50);
  EXPECT_TRUE(overlay_->PanelHidden());

  // A move halfway out turns the fade round from where it was.
  Move(80, 80);
  for (const Step& s : {Step{3601, 50}, Step{3726, 75}, Step{3851, 100}}) {
    At(s.ms);
    EXPECT_DOUBLE_EQ(overlay_->PanelOpacity(), s.opacity) << s.ms;
  }
  EXPECT_EQ(overlay_->NavigationState(), 1);

  // Resting on the panel keeps it shown.
  Move(150, 230);
  for (int64_t t = 4000; t <= 12000; t += 1000) At(t);
  EXPECT_DOUBLE_EQ(overlay_->PanelOpacity(), 100);
  EXPECT_EQ(overlay_->NavigationState(), 2);
  clock_.MoveTo(12000);
  Move(10, 10);
  At(15001);
  At(16001);
  EXPECT_DOUBLE_EQ(overlay_->PanelOpacity(), 0);
  EXPECT_EQ(overlay_->NavigationState(), 0);
}

TEST_F(ThirdSlideTest, FadesOfNoLengthAreInstant) {
  Make(
      Panel("opt_hidenavbar=1\nopt_nav_hideinterval=1\nopt_nav_fadein=0\n"
            "opt_nav_hidefadeout=0\n"));
  At(0);
  clock_.MoveTo(10);
  Move(0, 0);
  Move(100, 100);
  At(10);
  EXPECT_DOUBLE_EQ(overlay_->PanelOpacity(), 100);
  At(1011);
  EXPECT_DOUBLE_EQ(overlay_->PanelOpacity(), 0);
}

TEST_F(ThirdSlideTest, WithoutAutoHideThePanelStaysAndClicksAreConsumed) {
  Make(Panel(""));
  At(0);
  EXPECT_EQ(overlay_->PanelOpacity(), 100);
  EXPECT_EQ(overlay_->NavigationState(), 1);
  // Down and up on the first shown button ("forward"), then on the background.
  EXPECT_EQ(overlay_->HitTest({125, 230, kNavDown, 1, 0, true})->action.kind,
            TActionKind::PanelConsumed);
  const std::optional<TOverlayHit> up = overlay_->HitTest({125, 230, kNavUp, 1, 0, true});
  ASSERT_TRUE(up);
  EXPECT_EQ(up->element, "NavPanel");
  EXPECT_EQ(up->action.kind, TActionKind::NextSlide);
  overlay_->HitTest({112, 230, kNavDown, 1, 0, true});
  EXPECT_EQ(overlay_->HitTest({112, 230, kNavUp, 1, 0, true})->action.kind,
            TActionKind::PanelConsumed);
  // A re-test never acts and the bar hears nothing of it.
  const size_t events = bar_->events.size();
  EXPECT_EQ(overlay_->HitTest({125, 230, kNavUp, 1, 0, false})->action.kind,
            TActionKind::PanelConsumed);
  EXPECT_EQ(bar_->events.size(), events);
  // A double click over the panel goes no further.
  EXPECT_EQ(overlay_->HitTest({125, 230, 3, 1, 0, true})->action.kind, TActionKind::PanelConsumed);
  EXPECT_EQ(bar_->events.size(), events);
  // Off the panel the slides are hit.
  EXPECT_FALSE(overlay_->HitTest({10, 10, kNavUp, 1, 0, true}));
}

TEST_F(ThirdSlideTest, HelpTwiceOpensAndClosesWithFades) {
  Make("");
  clock_.MoveTo(1000);
  overlay_->ShowDialog("help");
  ASSERT_EQ(overlay_->Dialogs().size(), 1u);
  EXPECT_TRUE(overlay_->ModalShown());
  EXPECT_TRUE(overlay_->HoldsPlayback());
  // The fade starts with the first frame that shows the dialog.
  At(1050);
  EXPECT_EQ(DialogOpacity(0), 0);
  Frame();
  EXPECT_TRUE(overlay_->Dialogs()[0]->DrawnOnce());
  At(1100);
  EXPECT_EQ(DialogOpacity(0), 0);
  At(1200);
  EXPECT_FLOAT_EQ(DialogOpacity(0), 50);
  At(1300);
  EXPECT_FLOAT_EQ(DialogOpacity(0), 100);

  overlay_->ShowDialog("help");  // the same name closes it
  ASSERT_EQ(overlay_->Dialogs().size(), 1u);
  At(1400);
  EXPECT_FLOAT_EQ(DialogOpacity(0), 100);
  At(1450);
  EXPECT_FLOAT_EQ(DialogOpacity(0), 75);
  At(1590);
  ASSERT_EQ(overlay_->Dialogs().size(), 1u);
  EXPECT_FLOAT_EQ(DialogOpacity(0), 5);
  // Under 1 % it is gone.
  At(1600);
  EXPECT_TRUE(overlay_->Dialogs().empty());
  EXPECT_FALSE(overlay_->ModalShown());
  EXPECT_FALSE(overlay_->HoldsPlayback());

  // A show without such a dialog shows nothing.
  overlay_->ShowDialog("About");
  EXPECT_TRUE(overlay_->Dialogs().empty());
}

TEST_F(ThirdSlideTest, NavigationClosesThePausingDialogs) {
  Make("");
  At(0);
  for (const char* name : {"A", "B", "C"}) {
    overlay_->ShowDialog(name);
    Frame();
    At(0);
  }
  ASSERT_EQ(overlay_->Dialogs().size(), 3u);
  // Each new dialog ended the fade of the one before.
  EXPECT_EQ(DialogOpacity(0), 100);
  EXPECT_EQ(DialogOpacity(1), 100);
  At(200);
  EXPECT_EQ(DialogOpacity(2), 100);

  overlay_->ClosePanels();
  // "A" went at once; "C", the top-most pausing one, fades out; "B" does not pause the show.
  ASSERT_EQ(overlay_->Dialogs().size(), 2u);
  EXPECT_EQ(overlay_->Dialogs()[0]->Name(), "B");
  EXPECT_TRUE(overlay_->HoldsPlayback());
  At(300);
  At(400);
  ASSERT_EQ(overlay_->Dialogs().size(), 2u);
  EXPECT_FLOAT_EQ(DialogOpacity(1), 50);
  At(500);
  ASSERT_EQ(overlay_->Dialogs().size(), 1u);
  EXPECT_EQ(overlay_->Dialogs()[0]->Name(), "B");
  EXPECT_FALSE(overlay_->HoldsPlayback());
  EXPECT_TRUE(overlay_->ModalShown());

  // A fade-out running is not started again; removing at once ends it.
  overlay_->CloseModal();
  At(600);
  overlay_->CloseModal();
  At(700);
  EXPECT_FLOAT_EQ(DialogOpacity(0), 50);
  overlay_->RemoveDialog(0);
  EXPECT_FALSE(overlay_->ModalShown());
  overlay_->RemoveDialog(3);  // out of range: nothing
}

}  // namespace
}  // namespace dax::playback
