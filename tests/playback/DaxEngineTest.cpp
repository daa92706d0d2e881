#include "playback/DaxEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "GfxTestSupport.h"
#include "ShowFixtures.h"
#include "container/FileAccessor.h"
#include "foundation/Log.h"
#include "gfx/device/RecordingBackend.h"
#include "playback/ThirdSlide.h"

namespace dax::playback {
namespace {

// Steps on one thread: sleeping moves the time.
class TStepClock : public IClock {
 public:
  int64_t NowMs() override { return now_; }
  void SleepMs(int64_t ms) override { now_ += ms; }

 private:
  int64_t now_ = 0;
};

// Three slides of 1000 ms each (ends at 1000, 2000, 3000); `slide2` goes into the second.
std::string Show(const std::string& main, const std::string& slide2 = "") {
  return "[Main]\nopt_scr_width=320\nopt_scr_height=240\n" + main +
         "[Times]\nopt_slidescount=3\nopt_synchpos1=1000\nopt_synchpos2=2000\n"
         "opt_synchpos3=3000\n[Slide1]\n[Slide2]\n" +
         slide2 + "[Slide3]\n";
}

struct TReport {
  int64_t request, time, duration;
  bool end;
};

// An overlay that reports what the engine asks of it.
class TFakeOverlay : public IOverlay {
 public:
  struct TState {
    bool hold = false;
    bool modal = false;
    std::optional<TOverlayHit> hit;
    std::vector<std::string> dialogs;
    int closed = 0;
    int drawn = 0;
  };
  explicit TFakeOverlay(TState& state) : state_(state) {}

  std::optional<TOverlayHit> HitTest(const TOverlayPointer&) override { return state_.hit; }
  bool HoldsPlayback() const override { return state_.hold; }
  bool ModalShown() const override { return state_.modal; }
  void CloseModal() override {
    ++state_.closed;
    state_.modal = false;
  }
  void ShowDialog(std::string_view name) override { state_.dialogs.emplace_back(name); }
  gfx::TDrawItem* Item() override { return item_.Get(); }

 private:
  struct TItem : gfx::TDrawItem {
    explicit TItem(TState& state) : state(state) {}
    void Draw(gfx::TDeviceDrawer&) override { ++state.drawn; }
    TState& state;
  };
  TState& state_;
  // Shared: the root item keeps a reference to what it drew.
  TRef<TItem> item_ = MakeRef<TItem>(state_);
};

class DaxEngineTest : public ::testing::Test {
 protected:
  void Open(const std::string& text, bool perSlideActions = false, double at = 0,
            TOverlayMaker makeOverlay = {}) {
    gl_ = MakeRef<gfx::TRecordingEngine>(clock_);
    device_ = MakeRef<gfx::TDrawDevice>(1, gfx::TIntRect{0, 0, 320, 240}, false);
    controller_ = MakeRef<TDaxDrawController>(gl_, device_);
    TEngineSetup setup;
    setup.clock = &clock_;
    setup.controller = controller_;
    setup.ui = &ui_;
    setup.perSlideActions = perSlideActions;
    setup.steppedLoader = true;
    setup.smoothing = false;
    setup.makeOverlay = std::move(makeOverlay);
    engine_ = std::make_unique<TDaxEngine>(std::move(setup));
    ASSERT_TRUE(engine_->OpenShow(show::test::Opened(text), at));
  }

  // Steps the loop for `ms` of clock time (each step sleeps 1 or 3 ms, so times below are
  // within a few steps); checks on the way that nothing unprepared is drawn.
  void Run(int64_t ms) {
    const int64_t until = clock_.NowMs() + ms;
    while (clock_.NowMs() < until) {
      const int64_t drawn = engine_->FramesDrawn();
      clock_.SleepMs(engine_->MainLoop());
      Drain();
      if (engine_->FramesDrawn() == drawn) continue;
      const double t = engine_->ShowTime();
      for (const TRef<TDrawContainer>& c : engine_->Slides()) {
        if (c && t >= c->times.start && t <= c->times.endWithNext) {
          EXPECT_TRUE(c->prepared.load()) << "slide " << c->index << " at " << t;
        }
      }
    }
  }
  void Drain() {
    ui_.Process([this](int32_t event, std::unique_ptr<TEventData> data) {
      if (auto* r = EventAs<TPositionReport>(event, data.get()))
        reports_.push_back({r->request, r->timeMs, r->durationMs, r->end});
      if (event == ui_event::kFirstFrame) ++firstFrames_;
      if (auto* request = EventAs<TActionRequest>(event, data.get())) {
        actions_.push_back(static_cast<int32_t>(request->action.kind));
        if (!request->action.text.empty()) texts_.push_back(request->action.text);
      }
      if (EventAs<TPrintImage>(event, data.get())) ++prints_;
      if (auto* mode = EventAs<TWindowModeRequest>(event, data.get()))
        windowMode_ = {mode->width, mode->height, static_cast<int32_t>(mode->mode)};
    });
  }
  template <class T>
  void Post(std::unique_ptr<T> data) {
    PostEvent(engine_->Events(), std::move(data));
  }
  void SetPaused(bool paused) { Post(std::make_unique<TModeData>(paused)); }
  void Seek(double t, int64_t request) {
    auto seek = std::make_unique<TOpenParams>();
    seek->request = request;
    seek->timeMs = t;
    seek->paused = engine_->Paused();
    Post(std::move(seek));
  }
  double Now() { return engine_->ShowTime(); }

  TStepClock clock_;
  TThreadEventList ui_;
  TRef<gfx::TRecordingEngine> gl_;
  TRef<gfx::TDrawDevice> device_;
  TRef<TDaxDrawController> controller_;
  std::unique_ptr<TDaxEngine> engine_;
  std::vector<TReport> reports_;
  std::vector<int32_t> actions_;
  std::vector<int32_t> windowMode_;
  std::vector<std::string> texts_;
  int firstFrames_ = 0;
  int prints_ = 0;
};

TEST_F(DaxEngineTest, PlaysAfterTheSlidesAreThereAndPausesWithoutAJump) {
  Open(Show("opt_repeat=close\n"));
  Drain();
  // opt_scr_full defaults to 1: full screen at the monitor's size.
  const gfx::TIntRect monitor = controller_->MonitorRect();
  EXPECT_EQ(windowMode_, (std::vector<int32_t>{monitor.Width(), monitor.Height(), 0}));
  Run(100);
  EXPECT_FALSE(engine_->Playing());  // paused as the viewer created it
  EXPECT_EQ(Now(), 0);
  EXPECT_EQ(firstFrames_, 1);
  SetPaused(false);
  Run(500);
  EXPECT_TRUE(engine_->Playing());
  const double before = Now();
  EXPECT_NEAR(before, 500, 15);
  SetPaused(true);
  Run(10);
  const double paused = Now();
  EXPECT_EQ(paused, before);  // the frame shown stays
  Run(1000);
  EXPECT_EQ(Now(), paused);  // the clock stands while paused
  SetPaused(false);
  const int64_t resumed = clock_.NowMs();
  Run(200);
  // It goes on from there, as far as the clock went: no jump.
  EXPECT_NEAR(Now() - paused, static_cast<double>(clock_.NowMs() - resumed), 15);
  EXPECT_GT(engine_->FramesDrawn(), 1);
}

TEST_F(DaxEngineTest, TheLastOfQueuedSeeksCounts) {
  Open(Show(""));
  SetPaused(false);
  Run(100);
  Seek(1500, 1);
  Seek(2500, 2);
  Run(3);
  EXPECT_NEAR(Now(), 2500, 5);
  ASSERT_FALSE(reports_.empty());
  EXPECT_EQ(reports_.back().request, 2);
  for (const TReport& r : reports_) EXPECT_NE(r.request, 1);
  Run(200);
  EXPECT_NEAR(Now(), 2700, 20);  // the pause state carried through the seeks
}

TEST_F(DaxEngineTest, PauseStopLandsOnTheSlideEndAndNextContinues) {
  Open(Show("", "Pers_EndAction=pause\n"), true);
  EXPECT_TRUE(engine_->StopInfo().stopActive);
  EXPECT_EQ(engine_->StopInfo().stopTime, 2000);
  SetPaused(false);
  Run(2600);
  EXPECT_EQ(Now(), 2000);
  EXPECT_TRUE(engine_->WaitingForUser());
  EXPECT_FALSE(engine_->Playing());
  // The next-slide key clears the wait (and seeks past the stop).
  engine_->ClearWaitingForUser();
  Run(300);
  EXPECT_GT(Now(), 2000);
  EXPECT_FALSE(engine_->StopInfo().stopActive);
}

TEST_F(DaxEngineTest, LoopRepeatsTheSlideUntilASeekLeavesIt) {
  Open(Show("", "Pers_EndAction=loop\n"), true);
  EXPECT_EQ(engine_->StopInfo().loopLength, 1000);
  SetPaused(false);
  Run(2300);
  EXPECT_GE(Now(), 1000);
  EXPECT_LT(Now(), 2000);
  Run(10000);  // a long run stays inside the slide
  EXPECT_GE(Now(), 1000);
  EXPECT_LT(Now(), 2000);
  clock_.SleepMs(10000);  // a stall: many loops in one step
  Run(10);
  EXPECT_GE(Now(), 1000);
  EXPECT_LT(Now(), 2000);
  Seek(2500, 1);
  Run(200);
  EXPECT_GT(Now(), 2500);
}

TEST_F(DaxEngineTest, PerSlideLaunchRunsOnceWhilePlaying) {
  Open(Show("opt_repeat=close\n", "Pers_RunApp=1\nRunAppFN=tool.sh\n"), true);
  EXPECT_EQ(engine_->StopInfo().launchTime, 1001);
  SetPaused(false);
  Run(2500);
  EXPECT_EQ(actions_,
            (std::vector<int32_t>{static_cast<int32_t>(show::TActionKind::RunApplication)}));
  EXPECT_EQ(texts_, (std::vector<std::string>{"tool.sh"}));
  EXPECT_EQ(engine_->StopInfo().launchTime, TRepStopInfo::kNever);
}

TEST_F(DaxEngineTest, MouseActionsAndPrintGoToTheWindow) {
  Open(Show(""));
  Run(50);
  auto mouse = std::make_unique<TMouseData>();
  mouse->type = 2;  // a button released over nothing: the mapped action
  mouse->button = 1;
  mouse->action = {show::TActionKind::NextSlide, 0, {}};
  Post(std::move(mouse));
  Post(std::make_unique<TMouseData>());  // no action mapped: nothing
  engine_->Events().Post(engine_event::kPrint);
  Run(10);
  EXPECT_EQ(actions_, (std::vector<int32_t>{static_cast<int32_t>(show::TActionKind::NextSlide)}));
  EXPECT_EQ(prints_, 1);
}

TEST_F(DaxEngineTest, ThePointerMarksTheObjectUnderItAndRedrawsOnAChange) {
  // A 40 x 40 box in the middle of the 320 x 240 second slide; the show stands still.
  Open(Show("",
            "object Container:Root\n  object B:Box\n    GUID={b}\n    Size=40,40\n  end\n"
            "end\n"),
       false, 1500);
  Run(50);
  show::TDaxObject* box = nullptr;
  for (const TRef<TDrawContainer>& c : engine_->Slides())
    if (c && c->index == 1 && c->slide->ChildCount() == 1) box = c->slide->Child(0);
  ASSERT_NE(box, nullptr);
  struct TStep {
    int x, y, type;
    uint8_t state;
  };
  const TStep steps[] = {
      {160, 120, 0, show::TDaxObject::kPointerHover},
      {165, 125, 1, show::TDaxObject::kPointerPressed},
      {170, 120, 0, show::TDaxObject::kPointerPressed},  // held while moving
      {170, 120, 2, show::TDaxObject::kPointerHover},
      {10, 10, 0, show::TDaxObject::kPointerNone},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(std::to_string(step.x) + "," + std::to_string(step.y) + " " +
                 std::to_string(step.type));
    const int64_t drawn = engine_->FramesDrawn();
    auto mouse = std::make_unique<TMouseData>();
    mouse->x = step.x;
    mouse->y = step.y;
    mouse->type = step.type;
    Post(std::move(mouse));
    Run(10);
    EXPECT_EQ(box->PointerState(), step.state);
    // A change of state is drawn although the show time stands; a move within the same
    // state draws nothing new.
    const bool changed = &step == &steps[0] || step.state != (&step - 1)->state;
    EXPECT_EQ(engine_->FramesDrawn() > drawn, changed);
  }
}

TEST_F(DaxEngineTest, ShowEndByEndMode) {
  struct Case {
    const char* repeat;
    bool runsOn;
  };
  for (const Case& c : {Case{"close", false}, Case{"stop", false}, Case{"repeat", true}}) {
    SCOPED_TRACE(c.repeat);
    reports_.clear();
    Open(Show(std::string("opt_repeat=") + c.repeat + "\n"));
    SetPaused(false);
    Run(3500);
    int ends = 0;
    for (const TReport& r : reports_) ends += r.end ? 1 : 0;
    if (c.runsOn) {
      EXPECT_GT(Now(), 3300);
      EXPECT_EQ(ends, 0);
    } else {
      EXPECT_EQ(Now(), 3000);
      EXPECT_EQ(ends, 1);  // one end report
      EXPECT_EQ(reports_.back().time, 3000);
      EXPECT_FALSE(engine_->Playing());  // and it stays stopped
    }
    engine_.reset();
  }
}

TEST_F(DaxEngineTest, InactiveWindowStopsTheClock) {
  Open(Show(""));
  SetPaused(false);
  Run(500);
  controller_->SetWindowActive(false);
  Run(3);
  const double at = Now();
  Run(1000);
  EXPECT_EQ(Now(), at);
  controller_->SetWindowActive(true);
  const int64_t resumed = clock_.NowMs();
  Run(100);
  EXPECT_NEAR(Now() - at, static_cast<double>(clock_.NowMs() - resumed), 15);
}

TEST_F(DaxEngineTest, ActiveWindowOnlyMattersWhenTheShowSaysSo) {
  Open(Show("opt_pausewheninactive=0\n"));
  SetPaused(false);
  controller_->SetWindowActive(false);
  Run(100);
  ASSERT_TRUE(engine_->Playing());
  const double at = Now();
  const int64_t from = clock_.NowMs();
  Run(500);
  EXPECT_NEAR(Now() - at, static_cast<double>(clock_.NowMs() - from), 15);
}

TEST_F(DaxEngineTest, LostDeviceAndNewSizeReopenAtTheSameTime) {
  Open(Show(""));
  SetPaused(false);
  Run(1200);
  const double before = Now();
  gfx::test::TLogCatcher log;
  static_cast<gfx::TRecordingRenderer*>(controller_->Drawer()->Renderer())->LoseDevice();
  controller_->SetClientRect({0, 0, 400, 300});
  Run(20);
  const double at = Now();
  EXPECT_NE(log.Text().find("OpenInt on diff size: 400 300"), std::string::npos) << log.Text();
  EXPECT_NE(log.Text().find("DrawDevice Reinited (Slides:"), std::string::npos);
  EXPECT_GE(at, before);  // reopened where it stood, no jump
  EXPECT_LE(at, before + 20);
  EXPECT_EQ(engine_->Loader()->SlideRect(), (TSlideRect{0, 0, 400, 300}));
  Run(200);
  EXPECT_TRUE(engine_->Playing());
  EXPECT_NEAR(Now(), at + 200, 30);
  EXPECT_EQ(firstFrames_, 2);  // the window is shown again once the new device draws
}

TEST_F(DaxEngineTest, OverlayIsAskedFirstHoldsPlaybackAndDrawsOverTheSlides) {
  TFakeOverlay::TState overlay;
  Open(Show(""), false, 0,
       [&overlay](const TOverlayContext&) { return std::make_unique<TFakeOverlay>(overlay); });
  SetPaused(false);
  Run(300);
  ASSERT_TRUE(engine_->Playing());
  EXPECT_GT(overlay.drawn, 0);

  // Over the overlay, a click acts on its element, not on what the mouse mapping found.
  overlay.hit = TOverlayHit{"NavPanel", {show::TActionKind::PrevSlide, 0, {}}};
  auto click = std::make_unique<TMouseData>();
  click->type = 2;
  click->action = {show::TActionKind::NextSlide, 0, {}};
  Post(std::move(click));
  Run(5);
  EXPECT_EQ(actions_, (std::vector<int32_t>{static_cast<int32_t>(show::TActionKind::PrevSlide)}));
  EXPECT_EQ(engine_->Hover().className, "NavPanel");

  // A dialog that pauses stops the clock; the main window sees the modal element.
  overlay.hold = overlay.modal = true;
  Run(5);
  const double held = Now();
  Run(500);
  EXPECT_EQ(Now(), held);
  EXPECT_TRUE(engine_->OverlayBusy());
  engine_->Events().Post(engine_event::kCloseOverlay);
  overlay.hold = false;
  Run(100);
  EXPECT_EQ(overlay.closed, 1);
  EXPECT_FALSE(engine_->OverlayBusy());
  EXPECT_GT(Now(), held);

  // Help goes to the overlay: the F1 event and the help action alike.
  engine_->Events().Post(engine_event::kHelp);
  overlay.hit.reset();
  auto help = std::make_unique<TMouseData>();
  help->type = 2;
  help->action = {show::TActionKind::Help, 0, {}};
  Post(std::move(help));
  Run(5);
  EXPECT_EQ(overlay.dialogs, (std::vector<std::string>{"help", "help"}));
}

// Kind 15 shows the dialog its text names, 16 closes a shown modal dialog (else it is the exit
// with code 1 of the main window), 20 (the panel took the event) reaches nobody.
TEST_F(DaxEngineTest, DialogActionsGoToTheOverlay) {
  TFakeOverlay::TState overlay;
  Open(Show(""), false, 0,
       [&overlay](const TOverlayContext&) { return std::make_unique<TFakeOverlay>(overlay); });
  Run(50);
  auto act = [this](show::TDaxActionInfo action) {
    auto click = std::make_unique<TMouseData>();
    click->type = 2;
    click->action = std::move(action);
    Post(std::move(click));
    Run(5);
  };
  act({show::TActionKind::ShowDialog, 0, "About"});
  EXPECT_EQ(overlay.dialogs, (std::vector<std::string>{"About"}));
  overlay.modal = true;
  act({show::TActionKind::ExitWithCode1, 0, {}});
  EXPECT_EQ(overlay.closed, 1);
  EXPECT_TRUE(actions_.empty());
  act({show::TActionKind::ExitWithCode1, 0, {}});
  act({show::TActionKind::PanelConsumed, 0, {}});
  EXPECT_EQ(actions_, (std::vector<int32_t>{16}));

  // Over the panel the event is the panel's: the mapped click action is dropped.
  overlay.hit = TOverlayHit{"NavPanel", {show::TActionKind::PanelConsumed, 0, {}}};
  auto down = std::make_unique<TMouseData>();
  down->type = 1;
  down->button = 1;
  down->action = {show::TActionKind::NextSlide, 0, {}};
  Post(std::move(down));
  act({show::TActionKind::NextSlide, 0, {}});
  EXPECT_EQ(actions_, (std::vector<int32_t>{16}));
  EXPECT_TRUE(engine_->Hover().reacting);
}

// The overlay the program uses, on the engine's clock: F1 shows the show's help page, which
// holds playback; a click on its close button (action 16) fades it out and the show goes on.
TEST_F(DaxEngineTest, HelpDialogHoldsPlaybackUntilItsButtonClosesIt) {
  Open(Show("", "") +
           "[dialog_1_]\nhelp=1\nobject Container:Root\n"
           "  object Close:Box\n    GUID={c}\n    Size=100,50\n    Action=16\n  end\nend\n",
       false, 0, ThirdSlideMaker(1));
  SetPaused(false);
  Run(200);
  ASSERT_TRUE(engine_->Playing());
  engine_->Events().Post(engine_event::kHelp);
  Run(50);
  EXPECT_TRUE(engine_->OverlayBusy());
  const double held = Now();
  Run(300);
  EXPECT_EQ(Now(), held);

  // Outside the button the click is the slides' (nothing mapped here); on it, the dialog's.
  auto click = [this](int x, int y) {
    auto up = std::make_unique<TMouseData>();
    up->type = 2;
    up->button = 1;
    up->x = x;
    up->y = y;
    Post(std::move(up));
    Run(5);
  };
  click(10, 10);
  EXPECT_TRUE(engine_->OverlayBusy());
  click(160, 120);
  Run(300);
  EXPECT_FALSE(engine_->OverlayBusy());
  EXPECT_TRUE(actions_.empty());  // the close went to the dialog, not to the main window
  Run(100);
  EXPECT_GT(Now(), held);
}

}  // namespace
}  // namespace dax::playback
