// The engine on its own thread with the loader on another, as the program runs them: the
// user-interface side only posts events and reads reports.
#include <gtest/gtest.h>

#include "ShowFixtures.h"
#include "playback/DaxEngine.h"

namespace dax::playback {
namespace {

struct TReports {
  TThreadEventList list;
  int64_t request = 0, time = 0;

  // Waits up to five seconds for a report that satisfies `done`.
  template <typename F>
  bool WaitFor(F done) {
    TMonotonicClock clock;
    const int64_t until = clock.NowMs() + 5000;
    while (clock.NowMs() < until) {
      list.WaitForEvent(10);
      bool met = false;
      list.Process([&](int32_t event, std::unique_ptr<TEventData> data) {
        auto* report = EventAs<TPositionReport>(event, data.get());
        if (!report) return;
        request = report->request;
        time = report->timeMs;
        met = met || done();
      });
      if (met) return true;
    }
    return false;
  }
};

TEST(DaxEngineThread, PlaysSeeksAndStops) {
  TReports ui;
  TEngineSetup setup;
  setup.ui = &ui.list;
  setup.paused = false;
  TDaxEngine engine(std::move(setup));
  ASSERT_TRUE(engine.OpenShow(show::test::Opened("[Main]\nopt_scr_width=320\nopt_scr_height=240\n"
                                                 "[Times]\nopt_slidescount=2\nopt_synchpos1=60000\n"
                                                 "opt_synchpos2=120000\n[Slide1]\n[Slide2]\n"),
                              0));
  engine.Start();
  EXPECT_TRUE(ui.WaitFor([&] { return ui.time >= 100; }));
  auto seek = std::make_unique<TOpenParams>();
  seek->request = engine.NextRequest();
  seek->timeMs = 70000;
  seek->paused = false;
  PostEvent(engine.Events(), std::move(seek));
  EXPECT_TRUE(ui.WaitFor([&] { return ui.request == 1 && ui.time >= 70050; }));
  PostEvent(engine.Events(), std::make_unique<TModeData>(true));
  engine.Stop();
}

}  // namespace
}  // namespace dax::playback
