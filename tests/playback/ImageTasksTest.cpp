/*
 * Exercises TImageTaskQueue with tasks that log their key when their work runs and when their
 * completion runs. A shared future acts as a gate that keeps the worker inside a task, so the
 * tests can add, replace, cancel and stop while it is busy. The logs then show which tasks ran and
 * which completed.
 */
#include "playback/ImageTasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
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

// Both callbacks capture the log by reference, so the log has to outlive the queue and every task
// in it. A task without a valid gate returns at once.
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

// "first" blocks the worker; the duplicate "b" takes the queued one's place; "c" is cancelled
// while queued; "first" is cancelled while running, so it ran but is never completed.
TEST(ImageTasks, ReplaceCancelAndStop) {
  TLog log;
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  std::promise<void> lastDone;
  {
    TImageTaskQueue queue;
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
    // Waiting here keeps the queue's destructor at the end of the block from racing the remaining
    // tasks.
    lastDone.get_future().wait();
  }
  EXPECT_EQ(log.ran, (std::vector<std::string>{"first", "b"}));
  EXPECT_EQ(log.done, (std::vector<std::string>{"b"}));
}

// Stop has to wait for the running task and let go of what it captured; queued tasks are dropped
// unrun, and the queue refuses new tasks afterwards.
TEST(ImageTasks, StopWaitsForTheRunningTaskAndItsCaptures) {
  TLog log;
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  // Stands for what the task works on: gone (here: counted down) only after the task let go.
  auto target = std::make_shared<int>(0);
  std::weak_ptr<int> watch = target;
  TImageTaskQueue queue;
  queue.Add(MakeRef<TImageTask>(
      "slow", "", "", 0,
      [&log, gate, target](TImageTask& t) {
        {
          std::lock_guard lock(log.lock);
          log.ran.push_back(t.Key());
        }
        gate.wait();
        ++*target;
      },
      nullptr));
  // After this only the task's own copy keeps the int alive, so watch expires only once the queue
  // has released the task.
  target.reset();
  while (!queue.Busy()) std::this_thread::yield();
  queue.Add(Task(log, "queued"));
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    queue.Stop();
    stopped.store(true);
  });
  // Gives a Stop that wrongly returned early time to set the flag.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(stopped.load());  // the task still runs
  open.set_value();
  stopper.join();
  EXPECT_FALSE(queue.Busy());
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(queue.Pending(), 0u);
  EXPECT_FALSE(queue.Add(Task(log, "late")));
  EXPECT_EQ(log.ran, (std::vector<std::string>{"slow"}));
  EXPECT_TRUE(log.done.empty());
}

}  // namespace
}  // namespace dax::playback
