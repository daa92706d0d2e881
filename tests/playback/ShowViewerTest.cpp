/*
 * Tests the show viewer against a fake window that records every call, with the viewer's three
 * callbacks pushing positions, actions and print images into the fixture's vectors. Each show has
 * three slides. Engine events are handed to HandleEngineEvent, whose result tells whether the
 * viewer took the event. The engine's request counter shows which loads and seeks were posted, and
 * position reports carrying an older request number must leave the viewer untouched. Window sizing
 * is checked against one fixed monitor layout, and one test runs a recording 3D engine end to end
 * through the event list.
 */
#include "playback/ShowViewer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ShowFixtures.h"
#include "gfx/device/RecordingBackend.h"

namespace dax::playback {
namespace {

// A window on one 1280 x 1024 monitor (a second one to its right) that records what the
// viewer asks of it.
class TFakeShowWindow : public IShowWindow {
 public:
  bool IsVisible() const override { return visible; }
  // Counts every call, so two first-frame events can be shown to make the window visible only
  // once.
  void ShowWindow() override {
    visible = true;
    ++shown;
  }
  void SetFrameStyle(TFrameStyle style) override { frame = style; }
  void SetBounds(const TScreenRect& outer) override { bounds = outer; }
  void SetFullScreen(bool on) override { fullScreen = on; }
  // Two monitors side by side: the first is 1280 x 1024 at the origin, the second runs from x 1280
  // to 3200 and is 1080 high, and the third rectangle spans both.
  TDisplayLayout Displays() const override {
    return {{{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}}, 0, {0, 0, 3200, 1080}};
  }
  // The frame adds 10 px across and 30 px down, so a framed 640 x 480 area becomes 650 x 510 and,
  // centred on the first monitor, starts at (1280 - 650) / 2 = 315 and (1024 - 510) / 2 = 257.
  void FrameSize(int& width, int& height) const override {
    width = 10;
    height = 30;
  }
  // A fixed client area; a resize reaches the viewer only through the listener's resized callback.
  TScreenRect ClientRect() const override { return {0, 0, 640, 480}; }
  uintptr_t NativeHandle() const override { return 1; }
  void SetListener(TListener l) override { listener = std::move(l); }

  // The optional fields stay empty until the viewer sets them, so a test can tell "never asked"
  // from any value.
  bool visible = false;
  int shown = 0;
  std::optional<TFrameStyle> frame;
  std::optional<TScreenRect> bounds;
  bool fullScreen = false;
  TListener listener;
};

// The slides end at 1000, 2000 and 3000 ms, which is where the end-to-end test's duration of 3000
// comes from.
std::string ThreeSlides(const std::string& main) {
  return "[Main]\n" + main +
         "[Times]\nopt_slidescount=3\nopt_synchpos1=1000\nopt_synchpos2=2000\n"
         "opt_synchpos3=3000\n[Slide1]\n[Slide2]\n[Slide3]\n";
}

// A position report tagged with the request number it answers; the viewer drops it unless that
// number is the engine's current one.
std::unique_ptr<TPositionReport> Report(int64_t request, int64_t time, int64_t duration, bool end) {
  auto report = std::make_unique<TPositionReport>();
  report->request = request;
  report->timeMs = time;
  report->durationMs = duration;
  report->end = end;
  return report;
}

std::unique_ptr<TActionRequest> Action(show::TActionKind kind, int32_t number,
                                       std::string text = {}) {
  auto request = std::make_unique<TActionRequest>();
  request->action = {kind, number, std::move(text)};
  return request;
}

// The engine runs without drawing (no 3D engine) and posts to a list nobody drains.
class ShowViewerTest : public ::testing::Test {
 protected:
  // The callbacks are, in order, position (time and end flag), action and print image.
  TRef<TDaxShowViewer> MakeViewer(TWindowSwitches switches = {},
                                  TRef<gfx::T3DEngine> engine3D = nullptr) {
    TShowViewerSetup setup;
    setup.engine3D = std::move(engine3D);
    setup.ui = &ui;
    setup.window = &window;
    setup.switches = switches;
    setup.programPath = "daxviewer";
    auto viewer = MakeRef<TDaxShowViewer>(std::move(setup));
    viewer->SetCallbacks({[this](double t, bool end) {
                            positions.push_back({t, end});
                          },
                          [this](const show::TDaxActionInfo& a) { actions.push_back(a); },
                          [this](const TBitmap* p) { prints.push_back(p); }});
    return viewer;
  }
  void Load(TDaxShowViewer& viewer, const std::string& main = "", double time = 0) {
    viewer.LoadShow(show::test::Opened(ThreeSlides(main)), time);
  }

  TThreadEventList ui;
  TFakeShowWindow window;
  struct TPosition {
    double time;
    bool end;
  };
  std::vector<TPosition> positions;
  std::vector<show::TDaxActionInfo> actions;
  std::vector<const TBitmap*> prints;
};

TEST_F(ShowViewerTest, WithoutAnEngineRequestsChangeOnlyTheViewersState) {
  auto viewer = MakeViewer();
  EXPECT_FALSE(viewer->HasEngine());
  EXPECT_TRUE(viewer->Paused());
  viewer->MouseEvent(0, 10, 2, 1, 10);
  viewer->Print();
  viewer->ShowHelp();
  viewer->CloseOverlay();
  viewer->SetPaused(false);
  EXPECT_FALSE(viewer->Paused());
  viewer->Seek(2500);
  // A negative seek is ignored, so the time stays at 2500.
  viewer->Seek(-1);
  EXPECT_EQ(viewer->CurrentTime(), 2500);
  // A report before there is an engine has no request to match.
  EXPECT_TRUE(viewer->HandleEngineEvent(ui_event::kPosition, Report(0, 100, 3000, false)));
  EXPECT_TRUE(positions.empty());
  EXPECT_EQ(viewer->CurrentTime(), 2500);
  EXPECT_FALSE(viewer->HasEngine());
}

TEST_F(ShowViewerTest, FirstLoadStartsTheEngineLaterLoadsAndSeeksArePostedRequests) {
  auto viewer = MakeViewer();
  Load(*viewer, "opt_scr_full=0\n", 1500);
  ASSERT_TRUE(viewer->HasEngine());
  EXPECT_TRUE(viewer->EngineRunning());
  EXPECT_EQ(viewer->Engine()->RequestCounter(), 0);  // opened directly, no request
  EXPECT_EQ(viewer->CurrentTime(), 1500);

  // A negative seek posts no request and keeps the loaded time.
  viewer->Seek(-5);
  EXPECT_EQ(viewer->Engine()->RequestCounter(), 0);
  EXPECT_EQ(viewer->CurrentTime(), 1500);
  // Each later seek, load or GoTo posts one request, so the counter goes 1, 2, 3.
  viewer->Seek(2500);
  EXPECT_EQ(viewer->Engine()->RequestCounter(), 1);
  EXPECT_EQ(viewer->CurrentTime(), 2500);
  Load(*viewer, "opt_scr_full=0\n", 0);
  EXPECT_EQ(viewer->Engine()->RequestCounter(), 2);
  viewer->GoTo(700, false);
  EXPECT_EQ(viewer->Engine()->RequestCounter(), 3);
  EXPECT_EQ(viewer->CurrentTime(), 700);
  EXPECT_FALSE(viewer->Paused());
}

TEST_F(ShowViewerTest, PositionReportsOfEarlierRequestsAreDropped) {
  auto viewer = MakeViewer();
  Load(*viewer, "opt_scr_full=0\n");
  viewer->Seek(2000);
  viewer->Seek(5000);
  const int64_t current = viewer->Engine()->RequestCounter();
  ASSERT_EQ(current, 2);
  // A number that 32 bits would have made the current one is stale too.
  for (int64_t stale : {int64_t{0}, int64_t{1}, current + (int64_t{1} << 32)}) {
    SCOPED_TRACE(stale);
    viewer->HandleEngineEvent(ui_event::kPosition, Report(stale, 2100, 9000, false));
    EXPECT_TRUE(positions.empty());
    EXPECT_EQ(viewer->CurrentTime(), 5000);
  }
  // Times past 32 bits come through whole.
  const int64_t late = int64_t{5} << 32;
  viewer->HandleEngineEvent(ui_event::kPosition, Report(current, late, late + 9000, true));
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0].time, static_cast<double>(late));
  EXPECT_TRUE(positions[0].end);
  EXPECT_EQ(viewer->CurrentTime(), static_cast<double>(late));
  EXPECT_EQ(viewer->Duration(), late + 9000);
}

TEST_F(ShowViewerTest, ActionsPrintImagesAndTheFirstFrameReachTheMainWindow) {
  auto viewer = MakeViewer();
  EXPECT_TRUE(viewer->HandleEngineEvent(ui_event::kAction,
                                        Action(show::TActionKind::RunApplication, 3, "notes.txt")));
  viewer->HandleEngineEvent(ui_event::kAction, Action(show::TActionKind::NextSlide, 0));
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].kind, show::TActionKind::RunApplication);
  EXPECT_EQ(actions[0].number, 3);
  EXPECT_EQ(actions[0].text, "notes.txt");
  EXPECT_EQ(actions[1].kind, show::TActionKind::NextSlide);
  EXPECT_EQ(actions[1].text, "");

  // An assigned image reaches the callback as a pointer to its own bitmap; an unassigned one
  // reaches it as null.
  auto image = std::make_unique<TPrintImage>();
  const TBitmap* expected = &image->image;
  image->assigned = true;
  viewer->HandleEngineEvent(ui_event::kPrintImage, std::move(image));
  viewer->HandleEngineEvent(ui_event::kPrintImage, std::make_unique<TPrintImage>());
  ASSERT_EQ(prints.size(), 2u);
  EXPECT_EQ(prints[0], expected);
  EXPECT_EQ(prints[1], nullptr);

  viewer->HandleEngineEvent(ui_event::kFirstFrame, nullptr);
  viewer->HandleEngineEvent(ui_event::kFirstFrame, nullptr);
  EXPECT_EQ(window.shown, 1);

  // Not the viewer's, or not what the engine sends: refused or ignored without harm.
  EXPECT_FALSE(viewer->HandleEngineEvent(4201, nullptr));
  // An empty payload or one of the wrong type is taken (true) but adds no action.
  EXPECT_TRUE(viewer->HandleEngineEvent(ui_event::kAction, nullptr));
  EXPECT_TRUE(viewer->HandleEngineEvent(ui_event::kAction, std::make_unique<TModeData>(true)));
  // A payload under another event's number is not taken for that event's.
  EXPECT_TRUE(
      viewer->HandleEngineEvent(ui_event::kPosition, Action(show::TActionKind::NextSlide, 0)));
  EXPECT_EQ(actions.size(), 2u);
}

TEST_F(ShowViewerTest, WindowModesSizeTheWindow) {
  struct TCase {
    std::string main;  // the document's, sized at the first load
    TWindowSwitches switches;
    TFrameStyle frame;
    bool fullScreen;
    TScreenRect bounds;
  };
  // Without a size in the document, the first case fills the first monitor and the second case
  // fills the second monitor's rect. The 800 x 600 borderless window is centred: (1280 - 800) / 2
  // = 240 and (1024 - 600) / 2 = 212. The framed cases centre 640 x 480 plus the frame, and the
  // switches alone turn Fixed into Resizable.
  const TCase cases[] = {
      {"", {}, TFrameStyle::None, true, {0, 0, 1280, 1024}},
      {"opt_scr_full=1\n", {false, false, 2}, TFrameStyle::None, true, {1280, 0, 3200, 1080}},
      {"opt_scr_full=0\nopt_scr_width=800\nopt_scr_height=600\n",
       {},
       TFrameStyle::None,
       false,
       {240, 212, 1040, 812}},
      {"opt_scr_full=0\nopt_withoutborder=0\n",
       {},
       TFrameStyle::Fixed,
       false,
       {315, 257, 965, 767}},
      {"opt_scr_full=0\nopt_withoutborder=0\n",
       {true, false, {}},
       TFrameStyle::Resizable,
       false,
       {315, 257, 965, 767}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.main);
    // Resets what the window recorded, so each case sees only its own viewer's calls.
    window = {};
    auto viewer = MakeViewer(c.switches);
    Load(*viewer, c.main);
    EXPECT_EQ(window.frame, c.frame);
    EXPECT_EQ(window.fullScreen, c.fullScreen);
    EXPECT_EQ(window.bounds, c.bounds);
    // Each case stops its viewer before the next one is made.
    viewer->Stop();
  }

  // Later requests from the engine.
  window = {};
  auto viewer = MakeViewer();
  auto request = std::make_unique<TWindowModeRequest>();
  request->width = 400;
  request->height = 300;
  request->mode = TWindowMode::Framed;
  viewer->HandleEngineEvent(ui_event::kWindowMode, std::move(request));
  EXPECT_EQ(window.frame, TFrameStyle::Fixed);
  EXPECT_FALSE(window.fullScreen);
  // The framed 400 x 300 request becomes 410 x 330 with the frame, centred at 435 and 347.
  EXPECT_EQ(window.bounds, (TScreenRect{435, 347, 845, 677}));
  window.bounds.reset();
  // An unknown mode leaves the bounds unset.
  viewer->SizeWindow(400, 300, 7);  // no such mode
  EXPECT_FALSE(window.bounds);
}

TEST_F(ShowViewerTest, AStoppedViewerPostsAndReportsNothing) {
  auto viewer = MakeViewer();
  Load(*viewer, "opt_scr_full=0\n");
  viewer->Stop();
  EXPECT_FALSE(viewer->EngineRunning());
  viewer->Seek(1000);
  // The first load opened the engine directly, so a counter still at 0 shows the seek after Stop
  // posted nothing.
  EXPECT_EQ(viewer->Engine()->RequestCounter(), 0);
  EXPECT_TRUE(viewer->HandleEngineEvent(ui_event::kPosition, Report(0, 100, 3000, true)));
  EXPECT_TRUE(viewer->HandleEngineEvent(ui_event::kAction, Action(show::TActionKind::Exit, 0)));
  EXPECT_TRUE(positions.empty());
  EXPECT_TRUE(actions.empty());
  // The engine's own events still in the list go without harm.
  ui.Process([&](int32_t event, std::unique_ptr<TEventData> data) {
    viewer->HandleEngineEvent(event, std::move(data));
  });
  EXPECT_TRUE(positions.empty());
}

// The whole road on a recording 3D engine: the engine draws, the first frame shows the window,
// and after a seek only reports of that seek move the viewer.
TEST_F(ShowViewerTest, TheEnginesEventsComeBackThroughTheList) {
  // The recording engine runs on the program's real clock, so the drain below polls with a bound
  // instead of stepping time.
  auto engine3D = MakeRef<gfx::TRecordingEngine>(ProgramClock());
  auto viewer = MakeViewer({}, engine3D);
  Load(*viewer, "opt_scr_full=0\nopt_scr_width=320\nopt_scr_height=240\n");
  ASSERT_NE(viewer->Controller(), nullptr);
  EXPECT_EQ(viewer->Controller()->ClientRect(), (gfx::TIntRect{0, 0, 320, 240}));
  viewer->SetPaused(false);
  // Bounded: the engine's thread runs on the program's clock.
  auto drainUntil = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) {
      ui.WaitForEvent(50);
      ui.Process([&](int32_t event, std::unique_ptr<TEventData> data) {
        EXPECT_TRUE(viewer->HandleEngineEvent(event, std::move(data))) << event;
      });
    }
    return done();
  };
  ASSERT_TRUE(drainUntil([&] { return window.visible && !positions.empty(); }));
  viewer->Seek(2500);
  positions.clear();
  ASSERT_TRUE(drainUntil([&] { return !positions.empty(); }));
  // After the seek, only reports answering it can arrive, so the first time reported is at least
  // 2500.
  EXPECT_GE(positions.front().time, 2500);
  EXPECT_EQ(viewer->Duration(), 3000);

  // The window's size changes reach the engine's drawing through the controller.
  window.listener.resized(800, 600);
  EXPECT_EQ(viewer->Controller()->ClientRect(), (gfx::TIntRect{0, 0, 800, 600}));
  viewer->Stop();
}

}  // namespace
}  // namespace dax::playback
