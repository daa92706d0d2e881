/*
 * Implements a locked event queue between threads. Post queues an event and returns. Send queues
 * an event with a rising ticket and blocks until Process has handled that ticket or the list
 * closes. Process drains the queue in order on the consumer thread and calls the handler outside
 * the lock. Close refuses new events, drops the pending ones and wakes every waiter.
 */
#include "foundation/ThreadEventList.h"

#include <chrono>

namespace dax {

TThreadEventList::~TThreadEventList() {
  Close();
}

bool TThreadEventList::Enqueue(TItem item) {
  // The wakeup is copied under the lock and called after it, so it may call back into the list.
  std::function<void()> wakeup;
  {
    std::lock_guard guard(lock_);
    if (closed_) return false;
    items_.push_back(std::move(item));
    wakeup = wakeup_;
  }
  arrived_.notify_all();
  if (wakeup) wakeup();
  return true;
}

bool TThreadEventList::Post(int32_t event, std::unique_ptr<TEventData> data) {
  // Ticket 0 marks an event nobody waits for.
  return Enqueue(TItem{event, std::move(data), 0});
}

bool TThreadEventList::Send(int32_t event, std::unique_ptr<TEventData> data) {
  std::unique_lock guard(lock_);
  if (closed_) return false;
  // Tickets are taken and queued under one lock, so queue order is ticket order.
  const uint64_t ticket = nextTicket_++;
  items_.push_back(TItem{event, std::move(data), ticket});
  std::function<void()> wakeup = wakeup_;
  guard.unlock();
  arrived_.notify_all();
  if (wakeup) wakeup();
  guard.lock();
  // A close wakes the sender too. It then reports true only if its ticket was handled before the
  // close.
  handled_.wait(guard, [&] { return closed_ || handledUpTo_ >= ticket; });
  return handledUpTo_ >= ticket;
}

size_t TThreadEventList::Process(const THandler& handler) {
  size_t count = 0;
  for (;;) {
    TItem item;
    {
      std::lock_guard guard(lock_);
      if (items_.empty()) break;
      item = std::move(items_.front());
      items_.pop_front();
    }
    try {
      // The handler runs without the lock, so it can post, send from other threads or query the
      // list.
      handler(item.event, std::move(item.data));
    } catch (...) {
      // A failing handler still counts its event as handled, so its sender returns before the
      // exception moves on.
      if (item.sendTicket) {
        std::lock_guard guard(lock_);
        handledUpTo_ = std::max(handledUpTo_, item.sendTicket);
        handled_.notify_all();
      }
      throw;
    }
    ++count;
    if (item.sendTicket) {
      std::lock_guard guard(lock_);
      handledUpTo_ = std::max(handledUpTo_, item.sendTicket);
      handled_.notify_all();
    }
  }
  return count;
}

bool TThreadEventList::WaitForEvent(int64_t timeoutMs) {
  std::unique_lock guard(lock_);
  // A negative timeout is treated as 0, which only checks the queue.
  arrived_.wait_for(guard, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                    [&] { return closed_ || !items_.empty(); });
  return !items_.empty();
}

void TThreadEventList::Close() {
  std::deque<TItem> dropped;
  {
    std::lock_guard guard(lock_);
    closed_ = true;
    // Swapping the pending events out lets Close free them after releasing the lock.
    dropped.swap(items_);
  }
  handled_.notify_all();
  arrived_.notify_all();
  // `dropped` frees the posted data here, outside the lock.
}

bool TThreadEventList::Closed() const {
  std::lock_guard guard(lock_);
  return closed_;
}

size_t TThreadEventList::Pending() const {
  std::lock_guard guard(lock_);
  return items_.size();
}

void TThreadEventList::SetWakeup(std::function<void()> wakeup) {
  std::lock_guard guard(lock_);
  wakeup_ = std::move(wakeup);
}

}  // namespace dax
