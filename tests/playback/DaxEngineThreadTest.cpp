// The engine on its own thread with the loader on another, as the program runs them: the
// user-interface side only posts events and reads reports.
#include <gtest/gtest.h>

#include "ShowFixtures.h"
#include "container/FileAccessor.h"
#include "playback/DaxEngine.h"

namespace dax::playback {
namespace {

struct TReports {
  TThreadEventList list;
  int32_t request = 0, time = 0;

  // Waits up to five seconds for a report that satisfies `done`.
  template <typename F>
  bool WaitFor(F done) {
    TMonotonicClock clock;
    const int64_t until = clock.NowMs() + 5000;
    while (clock.NowMs() < until) {
      list.WaitForEvent(10);
      bool met = false;
      list.Process([&](int32_t event, std::unique_ptr<TEventData> data) {
        auto* d = static_cast<TDaxEventData*>(data.get());
        if (event != ui_event::kPosition) return;
        request = d->values[0];
        time = d->values[1];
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
  ASSERT_TRUE(engine.OpenShow(container::DefaultAccessor(),
                              show::test::Doc("[Main]\nopt_scr_width=320\nopt_scr_height=240\n"
                                              "[Times]\nopt_slidescount=2\nopt_synchpos1=60000\n"
                                              "opt_synchpos2=120000\n[Slide1]\n[Slide2]\n"),
                              nullptr, 0));
  engine.Start();
  EXPECT_TRUE(ui.WaitFor([&] { return ui.time >= 100; }));
  auto seek = std::make_unique<TOpenParams>();
  seek->request = engine.NextRequest();
  seek->timeMs = 70000;
  seek->paused = false;
  engine.Events().Post(engine_event::kOpen, std::move(seek));
  EXPECT_TRUE(ui.WaitFor([&] { return ui.request == 1 && ui.time >= 70050; }));
  engine.Events().Post(engine_event::kMode, std::make_unique<TModeData>(true));
  engine.Stop();
}

}  // namespace
}  // namespace dax::playback
