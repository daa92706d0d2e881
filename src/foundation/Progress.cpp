/*
 * Provides LoadProgress, which long loading work calls often. Under a global mode it does nothing,
 * aborts by throwing EOperationAborted, or hands out short pauses. In pausing mode, every 5 ms of
 * clock time per thread it yields (Yield) or sleeps 1 ms, using the set clock or else the program
 * clock.
 */
#include "foundation/Progress.h"

#include <atomic>

#include "foundation/Clock.h"
#include "foundation/Exceptions.h"

namespace dax {
namespace {
constexpr int64_t kProgressSliceMs = 5;
std::atomic<TProgressMode> gMode{TProgressMode::None};
std::atomic<IClock*> gClock{nullptr};
thread_local int64_t tLastPauseMs = -1;
}  // namespace

void SetLoadProgressMode(TProgressMode mode) {
  gMode.store(mode);
}
TProgressMode LoadProgressMode() {
  return gMode.load();
}
void SetLoadProgressClock(IClock* clock) {
  gClock.store(clock);
}

void LoadProgress() {
  TProgressMode mode = gMode.load(std::memory_order_relaxed);
  if (mode == TProgressMode::None) return;
  if (mode == TProgressMode::Abort) throw EOperationAborted();
  IClock* clock = gClock.load();
  if (!clock) clock = &ProgramClock();
  int64_t now = clock->NowMs();
  // The first call on a thread, or a clock that went back, restarts the slice instead of giving a
  // negative elapsed time.
  if (tLastPauseMs < 0 || now < tLastPauseMs) tLastPauseMs = now;
  if (now - tLastPauseMs < kProgressSliceMs) return;
  clock->SleepMs(mode == TProgressMode::Yield ? 0 : 1);
  tLastPauseMs = clock->NowMs();
}

}  // namespace dax
