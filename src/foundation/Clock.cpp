/*
 * Provides the clocks. The monotonic clock reads and sleeps on steady_clock. The virtual clock
 * keeps its time under one mutex and parks each SleepMs caller in a map ordered by deadline, until
 * Advance reaches that deadline and flags the entry. Every change is signalled on one condition
 * variable, so sleepers, Advance and WaitForSleepers each re-check the map. The program clock is a
 * process-wide atomic pointer that starts at a file-local monotonic clock.
 */
#include "foundation/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace dax {

int64_t TMonotonicClock::NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

double TMonotonicClock::NowMsExact() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void TMonotonicClock::SleepMs(int64_t ms) {
  // A zero or negative sleep gives up the time slice instead of returning at once.
  if (ms <= 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t TVirtualClock::NowMs() {
  std::lock_guard guard(lock_);
  return now_;
}

void TVirtualClock::SleepMs(int64_t ms) {
  std::unique_lock guard(lock_);
  // A negative sleep counts as zero, so its deadline is the current time. The rising ticket keeps
  // sleepers with equal deadlines in arrival order.
  auto key = std::make_pair(now_ + (ms > 0 ? ms : 0), nextTicket_++);
  auto it = sleepers_.emplace(key, false).first;
  // Lets WaitForSleepers see the new sleeper.
  changed_.notify_all();
  changed_.wait(guard, [&] { return it->second; });
  // Erasing the entry and signalling again is what releases Advance from its wait for this
  // sleeper.
  sleepers_.erase(it);
  changed_.notify_all();
}

void TVirtualClock::Advance(int64_t ms) {
  std::unique_lock guard(lock_);
  const int64_t target = now_ + ms;
  for (;;) {
    auto it = sleepers_.begin();
    while (it != sleepers_.end() && it->second) ++it;  // already woken, not yet gone
    if (it == sleepers_.end() || it->first.first > target) break;
    // Worked case: now 100, sleepers at deadlines 130 and 150, Advance(40) gives target 140. The
    // loop sets the time to 130, wakes that sleeper and waits for it. Then 150 is past 140, so the
    // loop stops and the time becomes 140.
    now_ = std::max(now_, it->first.first);
    it->second = true;
    auto key = it->first;
    changed_.notify_all();
    // The woken thread may sleep again before this returns. A new deadline at or before the target
    // is then found by the next pass.
    changed_.wait(guard, [&] { return sleepers_.find(key) == sleepers_.end(); });
  }
  now_ = target;
}

void TVirtualClock::WaitForSleepers(size_t count) {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] {
    size_t asleep = 0;
    for (auto& [key, woken] : sleepers_)
      if (!woken) ++asleep;
    return asleep >= count;
  });
}

size_t TVirtualClock::SleeperCount() {
  std::lock_guard guard(lock_);
  size_t asleep = 0;
  for (auto& [key, woken] : sleepers_)
    if (!woken) ++asleep;
  return asleep;
}

namespace {
TMonotonicClock gMonotonic;
// Only the pointer is stored: a clock set with SetProgramClock must outlive its use as the program
// clock.
std::atomic<IClock*> gProgramClock{&gMonotonic};
}  // namespace

IClock& ProgramClock() {
  return *gProgramClock.load(std::memory_order_acquire);
}

void SetProgramClock(IClock* clock) {
  gProgramClock.store(clock ? clock : &gMonotonic, std::memory_order_release);
}

}  // namespace dax
