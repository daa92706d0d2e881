#include "playback/StopPlan.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "ShowFixtures.h"

namespace dax::playback {
namespace {

// Three slides of 1000 ms each; `slide1` and `slide2` go into the first and second.
std::string Show(const std::string& main, const std::string& slide1 = "",
                 const std::string& slide2 = "") {
  return "[Main]\n" + main +
         "[Times]\nopt_slidescount=3\nopt_synchpos1=1000\nopt_synchpos2=2000\n"
         "opt_synchpos3=3000\n[Slide1]\n" +
         slide1 + "[Slide2]\n" + slide2 + "[Slide3]\n";
}

TEST(RepStopInfo, LoopBackByWholeLoops) {
  struct Case {
    double t, stop, loop;
    std::optional<double> back;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c : {
           Case{2300, 2000, 1000, 1300}, Case{2000, 2000, 1000, 1000},
           Case{12000.5, 2000, 1000, 1000.5},  // ten seconds late: ten loops in one go
           Case{2000, 2000, 0, std::nullopt},  // a pause
           Case{2100, 2000, -5, std::nullopt}, Case{2100, 2000, inf, std::nullopt},
           Case{1e300, 2000, 1000, 1000},  // too far to count loops: the last one
       }) {
    TRepStopInfo stop;
    stop.stopTime = c.stop;
    stop.loopLength = c.loop;
    EXPECT_EQ(stop.LoopBack(c.t), c.back) << c.t << " " << c.loop;
  }
  // A tiny loop after a ten-second stall: one subtraction, landing just below the stop.
  TRepStopInfo tiny;
  tiny.stopTime = 2000;
  tiny.loopLength = 0.001;
  const std::optional<double> back = tiny.LoopBack(12000);
  ASSERT_TRUE(back);
  EXPECT_LT(*back, 2000);
  EXPECT_GE(*back, 2000 - 0.001 - 1e-9);
  tiny.loopLength = 1e-20;  // shorter than a step of the time: a pause
  EXPECT_FALSE(tiny.LoopBack(2000));
}

TEST(StopPlan, StopsByEndActionAndEndMode) {
  struct Case {
    const char* name;
    std::string show;
    bool perSlide;
    double from;
    bool active;
    int64_t slide;
    double time, loop;
  };
  const Case cases[] = {
      {"no per-slide actions: the end of a closing show",
       Show("opt_repeat=close\n", "", "Pers_EndAction=pause\n"), false, 0, false, 2, 3000, 0},
      {"a repeating show never ends", Show("opt_repeat=repeat\n"), true, 1500, false, 3,
       TRepStopInfo::kNever, 0},
      {"pause at the slide's end", Show("opt_repeat=close\n", "", "Pers_EndAction=pause\n"), true,
       0, true, 1, 2000, 0},
      {"loop over the slide's loop length", Show("", "", "Pers_EndAction=loop\n"), true, 0, true, 1,
       2000, 1000},
      {"a stop already passed is not one", Show("opt_repeat=close\n", "", "Pers_EndAction=pause\n"),
       true, 2000, false, 2, 3000, 0},
      // Under "repeat" one pass is searched, so the first slide's stop is the next pass's.
      {"one pass ahead", Show("opt_repeat=repeat\n", "Pers_EndAction=pause\n"), true, 1500, true, 3,
       4000, 0},
      {"an empty end action pauses a manual show",
       Show("opt_manualshow=1\nopt_repeat=close\n", "", "Pers_EndAction=\n"), true, 1200, true, 1,
       2000, 0},
      {"and only a manual show", Show("opt_repeat=close\n", "", "Pers_EndAction=\n"), true, 1200,
       false, 2, 3000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRef<show::TDaxSource> source = show::test::Source(c.show);
    TStopPlan plan;
    plan.SetShow(source.Get(), c.perSlide);
    plan.NextStop(c.from);
    EXPECT_EQ(plan.Info().stopActive, c.active);
    EXPECT_EQ(plan.Info().stopSlide, c.slide);
    EXPECT_EQ(plan.StopTime(), c.time);
    EXPECT_EQ(plan.Info().loopLength, c.loop);
    EXPECT_EQ(plan.StopReached(c.time), c.active);
  }
}

TEST(StopPlan, LaunchesOnceAtTheSlideStart) {
  TRef<show::TDaxSource> source =
      show::test::Source(Show("opt_repeat=close\n", "", "Pers_RunApp=1\nRunAppFN=tool.sh\n"));
  TStopPlan plan;
  plan.SetShow(source.Get(), true);
  plan.NextLaunch(0);
  EXPECT_EQ(plan.Info().launchSlide, 1);
  EXPECT_EQ(plan.Info().launchTime, 1001);
  EXPECT_FALSE(plan.TakeLaunch(1000));
  EXPECT_EQ(plan.TakeLaunch(1001), "tool.sh");
  EXPECT_FALSE(plan.TakeLaunch(2500));
  // A launch from before the start: taken late, it is still taken once.
  plan.NextLaunch(0);
  EXPECT_EQ(plan.TakeLaunch(2900), "tool.sh");
  EXPECT_FALSE(plan.TakeLaunch(2950));

  plan.SetShow(source.Get(), false);  // per-slide actions off: nothing launches
  plan.NextLaunch(0);
  EXPECT_EQ(plan.Info().launchTime, TRepStopInfo::kNever);
  EXPECT_FALSE(plan.TakeLaunch(1e9));
}

}  // namespace
}  // namespace dax::playback
