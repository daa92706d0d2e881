// Background image work (object shadows, for one): a queue of keyed tasks run by one worker
// thread. A newer task with the same key replaces a queued one; cancelling suppresses the
// result of a running one. Tasks hold what they work on by reference, never borrow it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/RefObject.h"
#include "show/ShadowTasks.h"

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
  TImageTaskQueue();
  ~TImageTaskQueue();
  TImageTaskQueue(const TImageTaskQueue&) = delete;
  TImageTaskQueue& operator=(const TImageTaskQueue&) = delete;

  // Queues the task, dropping a queued one with the same key. Refused once stopped.
  bool Add(TRef<TImageTask> task);
  // Drops the queued task with this key and marks a running one cancelled.
  void Cancel(const std::string& key);
  // Cancels everything, empties the queue and waits until the running task (told to give up)
  // has ended: whatever it used may be freed once this returns. The worker is joined when the
  // queue is freed.
  void Stop();
  size_t Pending() const;
  bool Busy() const;

 private:
  void Work();
  // Refuses new tasks, cancels the running one and wakes the worker to end.
  void Shutdown();

  mutable std::mutex lock_;
  std::condition_variable arrived_;
  std::condition_variable idle_;  // the running task ended
  std::deque<TRef<TImageTask>> queue_;
  TRef<TImageTask> running_;
  bool stopped_ = false;
  std::thread worker_;
};

// The slide host's shadow tasks over one queue: one per open show, stopped when it closes.
class TShadowTaskQueue : public show::TShadowTasks {
 public:
  static constexpr int32_t kShadowTask = 1;

  bool Submit(const std::string& key,
              std::function<void(const std::function<bool()>&)> work) override;
  void Cancel(const std::string& key) override { queue_.Cancel(key); }
  // Refuses new work and waits for the running task.
  void Stop() { queue_.Stop(); }
  const TImageTaskQueue& Queue() const { return queue_; }

 private:
  TImageTaskQueue queue_;
};

}  // namespace dax::playback
