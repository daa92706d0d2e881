/*
 * Runs keyed image tasks one at a time on a worker thread that the constructor starts. Add and
 * Cancel edit the deque under lock_. Work takes the front task and records it in running_ while it
 * runs, and idle_ lets Stop wait until running_ is empty. Once Shutdown sets stopped_, the worker
 * returns at its next wakeup and leaves queued tasks unrun.
 */
#include "playback/ImageTasks.h"

#include <algorithm>
#include <exception>

#include "foundation/Log.h"

namespace dax::playback {

TImageTaskQueue::TImageTaskQueue() {
  worker_ = std::thread([this] { Work(); });
}

TImageTaskQueue::~TImageTaskQueue() {
  Shutdown();
  // The running task, if any, ends its work on its own; nothing it touches is freed before.
  if (worker_.joinable()) worker_.join();
}

void TImageTaskQueue::Shutdown() {
  {
    std::lock_guard lock(lock_);
    stopped_ = true;
    // This is only a flag: the running task sees it through Cancelled, and its onDone_ is skipped.
    if (running_) running_->cancelled_.store(true);
  }
  arrived_.notify_all();
}

bool TImageTaskQueue::Add(TRef<TImageTask> task) {
  {
    std::lock_guard lock(lock_);
    if (stopped_ || !task) return false;
    // At most one queued task per key. A running task with the same key is not touched and keeps
    // going.
    std::erase_if(queue_, [&](const TRef<TImageTask>& t) { return t->key_ == task->key_; });
    queue_.push_back(std::move(task));
  }
  arrived_.notify_one();
  return true;
}

void TImageTaskQueue::Cancel(const std::string& key) {
  std::lock_guard lock(lock_);
  std::erase_if(queue_, [&](const TRef<TImageTask>& t) { return t->key_ == key; });
  if (running_ && running_->key_ == key) running_->cancelled_.store(true);
}

void TImageTaskQueue::Stop() {
  Shutdown();
  // A timed wait would return with the task still using what the caller frees next.
  std::unique_lock lock(lock_);
  queue_.clear();
  // Waits with no timeout until Work clears running_. If the worker is idle or has already
  // returned, running_ is empty and this returns at once.
  idle_.wait(lock, [this] { return !running_; });
}

size_t TImageTaskQueue::Pending() const {
  std::lock_guard lock(lock_);
  return queue_.size();
}

bool TImageTaskQueue::Busy() const {
  std::lock_guard lock(lock_);
  return static_cast<bool>(running_);
}

void TImageTaskQueue::Work() {
  for (;;) {
    TRef<TImageTask> task;
    {
      std::unique_lock lock(lock_);
      arrived_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
      if (stopped_) return;
      task = queue_.front();
      queue_.pop_front();
      running_ = task;
    }
    try {
      if (task->work_) task->work_(*task);
      // A task cancelled during its work gets no onDone_ call. An exception from either call skips
      // the rest and is only logged.
      if (!task->Cancelled() && task->onDone_) task->onDone_(*task);
    } catch (const std::exception& e) {
      Log().Write(std::string("Image task failed: ") + e.what());
    }
    // What the task captured is let go before Stop may return.
    task->work_ = nullptr;
    task->onDone_ = nullptr;
    {
      std::lock_guard lock(lock_);
      running_.Reset();
    }
    idle_.notify_all();
  }
}

bool TShadowTaskQueue::Submit(const std::string& key,
                              std::function<void(const std::function<bool()>&)> work) {
  return queue_.Add(MakeRef<TImageTask>(
      key, "", "", kShadowTask,
      [work = std::move(work)](TImageTask& task) {
        // The work is handed a callback that stays true while the task is not cancelled, so long
        // work can poll it and stop early.
        if (work) work([&task] { return !task.Cancelled(); });
      },
      nullptr));
}

}  // namespace dax::playback
