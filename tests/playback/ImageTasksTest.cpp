#include "playback/ImageTasks.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dax::playback {
namespace {

// Tasks record what ran and what completed; a gate holds the worker inside a task.
struct TLog {
  std::mutex lock;
  std::vector<std::string> ran, done;
};

TRef<TImageTask> Task(TLog& log, const std::string& key, std::shared_future<void> gate = {}) {
  return MakeRef<TImageTask>(
      key, "pic.png", "16:0", 1,
      [&log, gate](TImageTask& t) {
        {
          std::lock_guard lock(log.lock);
          log.ran.push_back(t.Key());
        }
        if (gate.valid()) gate.wait();
      },
      [&log](TImageTask& t) {
        std::lock_guard lock(log.lock);
        log.done.push_back(t.Key());
      });
}

TEST(ImageTasks, ReplaceCancelAndStop) {
  TVirtualClock clock;
  TLog log;
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  std::promise<void> lastDone;
  {
    TImageTaskQueue queue(clock);
    ASSERT_TRUE(queue.Add(Task(log, "first", gate)));
    while (!queue.Busy()) std::this_thread::yield();  // the worker holds "first"
    queue.Add(Task(log, "b"));
    queue.Add(Task(log, "c"));
    queue.Add(Task(log, "b"));  // replaces the queued "b"
    EXPECT_EQ(queue.Pending(), 2u);
    queue.Cancel("c");
    EXPECT_EQ(queue.Pending(), 1u);
    queue.Cancel("first");  // running: its result is dropped
    queue.Add(MakeRef<TImageTask>("last", "", "", 0, nullptr,
                                  [&](TImageTask&) { lastDone.set_value(); }));
    open.set_value();
    lastDone.get_future().wait();
  }
  EXPECT_EQ(log.ran, (std::vector<std::string>{"first", "b"}));
  EXPECT_EQ(log.done, (std::vector<std::string>{"b"}));
}

TEST(ImageTasks, StopWaitsAtMostHalfASecondOfItsClock) {
  TVirtualClock clock;
  TLog log;
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  {
    TImageTaskQueue queue(clock);
    queue.Add(Task(log, "slow", gate));
    while (!queue.Busy()) std::this_thread::yield();
    queue.Add(Task(log, "queued"));
    std::thread stopper([&] { queue.Stop(); });
    for (int i = 0; i < 5; ++i) {
      clock.WaitForSleepers(1);
      clock.Advance(TImageTaskQueue::kStopStepMs);
    }
    stopper.join();  // returned with "slow" still running
    EXPECT_TRUE(queue.Busy());
    EXPECT_EQ(queue.Pending(), 0u);
    EXPECT_FALSE(queue.Add(Task(log, "late")));
    open.set_value();
  }  // the worker is joined here
  EXPECT_EQ(log.ran, (std::vector<std::string>{"slow"}));
  EXPECT_TRUE(log.done.empty());
}

}  // namespace
}  // namespace dax::playback
