// Background image work (object shadows, for one): a queue of keyed tasks run by one worker
// thread. A newer task with the same key replaces a queued one; cancelling suppresses the
// result of a running one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/Clock.h"
#include "foundation/RefObject.h"

namespace dax::playback {

class TImageTask : public TRefObject {
 public:
  using TWork = std::function<void(TImageTask& task)>;

  TImageTask(std::string key, std::string sourceName, std::string options, int32_t kind, TWork work,
             TWork onDone)
      : key_(std::move(key)),
        sourceName_(std::move(sourceName)),
        options_(std::move(options)),
        kind_(kind),
        work_(std::move(work)),
        onDone_(std::move(onDone)) {}

  const std::string& Key() const { return key_; }
  const std::string& SourceName() const { return sourceName_; }
  const std::string& Options() const { return options_; }
  int32_t Kind() const { return kind_; }
  // Long work may look at this and give up early.
  bool Cancelled() const { return cancelled_.load(); }

 private:
  friend class TImageTaskQueue;
  std::string key_;
  std::string sourceName_;
  std::string options_;
  int32_t kind_;
  TWork work_;
  TWork onDone_;  // called on the worker thread unless cancelled
  std::atomic<bool> cancelled_{false};
};

class TImageTaskQueue {
 public:
  static constexpr int64_t kStopWaitMs = 500;
  static constexpr int64_t kStopStepMs = 100;

  explicit TImageTaskQueue(IClock& clock);
  ~TImageTaskQueue();
  TImageTaskQueue(const TImageTaskQueue&) = delete;
  TImageTaskQueue& operator=(const TImageTaskQueue&) = delete;

  // Queues the task, dropping a queued one with the same key. Refused once stopped.
  bool Add(TRef<TImageTask> task);
  // Drops the queued task with this key and marks a running one cancelled.
  void Cancel(const std::string& key);
  // Cancels everything, waits up to 500 ms (in 100 ms steps of the clock) for the running
  // task, then empties the queue. The worker is joined when the queue is freed.
  void Stop();
  size_t Pending() const;
  bool Busy() const;

 private:
  void Work();
  // Refuses new tasks, cancels the running one and wakes the worker to end.
  void Shutdown();

  IClock& clock_;
  mutable std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<TRef<TImageTask>> queue_;
  TRef<TImageTask> running_;
  bool stopped_ = false;
  std::thread worker_;
};

}  // namespace dax::playback
