// A worker thread with an event queue: a start hook, steps until told to stop, an end hook.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "foundation/ThreadEventList.h"

namespace dax::playback {

class TDaxThread {
 public:
  TDaxThread() = default;
  TDaxThread(const TDaxThread&) = delete;
  TDaxThread& operator=(const TDaxThread&) = delete;
  // Subclasses stop the thread in their own destructor, before their members go.
  virtual ~TDaxThread();

  void Start();
  // Asks the steps to end; the current step finishes first.
  void RequestTerminate() { terminate_.store(true); }
  // Requests termination, closes the queue and waits for the thread.
  void Stop();
  bool Running() const { return running_.load(); }
  bool Terminated() const { return terminate_.load(); }
  TThreadEventList& Events() { return events_; }

 protected:
  virtual void StartHook() {}
  virtual void Step() = 0;
  virtual void EndHook() {}

 private:
  void Run();

  TThreadEventList events_;
  std::thread thread_;
  std::atomic<bool> terminate_{false};
  std::atomic<bool> running_{false};
};

}  // namespace dax::playback
