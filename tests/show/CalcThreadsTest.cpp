/*
 * Stresses the function registry from several threads at once. Four threads register uniquely
 * named constants while four others compile and run a QSplineGraph expression and look up another
 * writer's names. Disagreements are counted in an atomic rather than asserted inside the threads.
 * After all threads join, every registered constant must be found with its value, and shutdown
 * must clear them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "show/CalcParser.h"

namespace dax::show {
namespace {

std::string ThreadName(int thread, int i) {
  // Names are unique per thread and index: thread 2, index 7 gives "Thread2Value7", registered
  // with the value 2007.
  return "Thread" + std::to_string(thread) + "Value" + std::to_string(i);
}

// Four threads register while four look up, compile and run (the direct easing curve included,
// which must not share scratch state between calls).
TEST(CalcThreads, RegisterAndLookUpFromSeveralThreads) {
  constexpr int kPerThread = 200;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i)
        RegisterFunction(MakeRef<TMathConst>(ThreadName(t, i), t * 1000 + i));
    });
  }
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &mismatches] {
      TExpressionParser parser;
      TCalcStack stack;
      double x = 0;
      double x1 = 0.1 * t;
      auto vx = MakeRef<TCalcVariable>("x", &x);
      auto vx1 = MakeRef<TCalcVariable>("x1", &x1);
      struct TVars {
        TCalcFunc* x;
        TCalcFunc* x1;
      } vars{vx.Get(), vx1.Get()};
      auto resolve = [](std::string_view name, void* user) -> TRef<TCalcFunc> {
        auto* v = static_cast<TVars*>(user);
        // Share takes a new reference from the raw pointers, whose owners vx and vx1 outlive the
        // parser.
        if (name == "x") return TRef<TCalcFunc>::Share(v->x);
        if (name == "x1") return TRef<TCalcFunc>::Share(v->x1);
        return nullptr;
      };
      // Sin(Pi/2) folds to 1 and is subtracted again from each reading below.
      if (!parser.Compile("QSplineGraph(x, x1, 0, 1 - x1, 1) + Sin(Pi/2)", resolve, &vars)) {
        ++mismatches;
        return;
      }
      for (int i = 0; i < kPerThread; ++i) {
        x = i / double(kPerThread);
        const double y = RunValue(parser.Commands(), stack) - 1;
        // A symmetric curve: y(x) + y(1 - x) = 1.
        x = 1 - x;
        const double mirrored = RunValue(parser.Commands(), stack) - 1;
        // The inner controls (x1, 0) and (1-x1, 1) mirror each other through the point (0.5, 0.5).
        // The two readings must therefore sum to 1 within 0.002.
        if (std::fabs(y + mirrored - 1) > 0.002) ++mismatches;
        // The writer thread may not have registered this name yet, so only a found entry is
        // checked.
        TRef<TCalcFunc> found = FindFunction(ThreadName((t + 1) % 4, i));
        if (found && static_cast<TMathConst*>(found.Get())->Value() != ((t + 1) % 4) * 1000 + i)
          ++mismatches;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < kPerThread; ++i) {
      TRef<TCalcFunc> found = FindFunction(ThreadName(t, i));
      ASSERT_TRUE(found) << ThreadName(t, i);
      EXPECT_EQ(static_cast<TMathConst*>(found.Get())->Value(), t * 1000 + i);
    }
  }
  ShutdownFunctionRegistry();
  EXPECT_FALSE(FindFunction(ThreadName(0, 0)));
}

}  // namespace
}  // namespace dax::show
