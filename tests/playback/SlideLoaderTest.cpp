#include "playback/SlideLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "ShowFixtures.h"

namespace dax::playback {
namespace {

using show::test::Source;

std::string ThreeSlides(const std::string& main) {
  return "[Main]\nopt_scr_width=800\nopt_scr_height=600\nprojectname=Trip\n" + main +
         "[Times]\nopt_slidescount=3\nopt_synchpos1=1000\nopt_synchpos2=2000\n"
         "opt_synchpos3=3000\n[Slide1]\n[Slide2]\n[Slide3]\n";
}

// The loader runs on the virtual clock: each Advance of 10 ms is one step, and every change
// reaches the engine's list as a snapshot the loader waits on.
TEST(SlideLoader, FillsTheWindowOneSlidePerStep) {
  TVirtualClock clock;
  TThreadEventList engine;
  std::vector<std::vector<int64_t>> snapshots;
  auto drain = [&] {
    engine.Process([&](int32_t event, std::unique_ptr<TEventData> data) {
      EXPECT_EQ(event, 101);
      auto* s = static_cast<TSlideData*>(data.get());
      std::vector<int64_t> indices;
      for (int k = 0; k < s->count; ++k)
        indices.push_back(s->containers[static_cast<size_t>(k)]->index);
      snapshots.push_back(indices);
    });
  };
  std::atomic<int> created{0};
  {
    TDaxSlideLoader loader(Source(ThreeSlides("")), 3, clock);
    loader.SetSnapshotTarget(&engine);
    loader.SetOnCreated([&](TDrawContainer& c) {
      EXPECT_TRUE(c.slide);
      ++created;
    });
    loader.SetScreen(1600, 1200, false);
    EXPECT_EQ(loader.SlideRect(), (TSlideRect{0, 0, 1600, 1200}));
    loader.Timing().SetTime(1500);
    loader.Start();
    // One step: the loader runs until it sleeps again, sending what changed on the way.
    auto step = [&] {
      clock.Advance(TDaxSlideLoader::kStepMs);
      while (clock.SleeperCount() == 0)
        if (engine.WaitForEvent(1)) drain();
      drain();
    };
    while (clock.SleeperCount() == 0)
      if (engine.WaitForEvent(1)) drain();
    drain();
    step();
    step();
    step();  // the window is full: nothing sent
    EXPECT_EQ(snapshots.size(), 3u);
    loader.Timing().SetTime(2500);
    step();  // slide 1 goes, slide 4 comes
    loader.RequestTerminate();
    clock.Advance(TDaxSlideLoader::kStepMs);
  }
  EXPECT_EQ(snapshots,
            (std::vector<std::vector<int64_t>>{{1}, {1, 2}, {1, 2, 3}, {2, 3}, {2, 3, 4}}));
  EXPECT_EQ(created.load(), 4);
}

}  // namespace
}  // namespace dax::playback
