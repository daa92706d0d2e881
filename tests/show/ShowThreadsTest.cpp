/*
 * Runs transition lookups, pool picks, timeline queries and slide-section lookups on four threads
 * at once against one show source. When all threads are joined it checks two things: no lookup
 * came back empty, and the section lookups grew the show's slide order to 140 entries.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ShowFixtures.h"

namespace dax::show {
namespace {

// The slide loader asks for transitions while the engine and the soundtrack read the
// timeline and the slide sections.
TEST(ShowThreads, TransitionsPicksAndSectionsFromSeveralThreads) {
  std::string text =
      "[Main]\nProjectFilePath=C:\\threads.dax\nobject TheEffect:AnEffect\n time=500\n"
      " object g:gates\n  stdidx=6\n  checked=1\n  direction=11110000\n end\n"
      " object m:mosaic\n  stdidx=8\n  checked=1\n end\n"
      " object c:custom\n  checked=1\n  sectionfield=checked\n end\nend\n"
      "[effect_c]\n[Times]\nopt_slidescount=40\n";
  // Gives slide i a sync position of i × 1000, for example 40000 for the fortieth slide.
  for (int i = 1; i <= 40; ++i) {
    text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * 1000) + "\n";
  }
  for (int i = 1; i <= 40; ++i) {
    // Slides cycle through the refs: i % 3 == 1 uses default, 2 uses c and 0 uses m, so slides 1,
    // 2 and 3 get default, c and m.
    text += "[Slide" + std::to_string(i) + "]\nobject TheEffect:AnEffect\n ref=" +
            (i % 3 == 0   ? "m"
             : i % 3 == 1 ? "default"
                          : "c") +
            "\n time=500\nend\n";
  }
  auto src = test::Source(text);
  // The effect declares three objects (g, m and c), and the pool must hold exactly that many.
  ASSERT_EQ(src->PoolCount(), 3u);
  std::atomic<int> missing{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < 2; ++k) {
    threads.emplace_back([&] {
      for (int round = 0; round < 50; ++round)
        for (int i = 0; i < 40; ++i)
          if (!src->SlideTransition(i).effect) ++missing;
    });
  }
  threads.emplace_back([&] {
    for (int k = 0; k < 2000; ++k) src->PickFromPool(k);
  });
  threads.emplace_back([&] {
    for (int k = 0; k < 2000; ++k) {
      src->SlideAtTime(k * 37.5);
      src->NextSlideTime(k * 20.0, k % 2 == 0);
      if (!src->SlideSection(k % 40)) ++missing;
      src->SlideSection(40 + k % 100);  // grows the show's slide order
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(missing.load(), 0);
  ASSERT_NE(src->SlideOrder(), nullptr);
  // Indexes 40 + k % 100 reach 139 at most, so the order grows from the 40 counted slides to 140
  // entries.
  EXPECT_EQ(src->SlideOrder()->Count(), 140);
}

}  // namespace
}  // namespace dax::show
