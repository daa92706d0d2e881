/*
 * Runs a silent position from clock ticks: base_ plus the milliseconds since startTick_ while
 * playing, never past limit_. Every public method holds lock_, and each move or limit change
 * re-anchors base_ and startTick_ to the current tick.
 */
#include "playback/ShowMusic.h"

#include <algorithm>
#include <cmath>

namespace dax::playback {

// Caller holds lock_. Example: base_ 1000, started at tick 500, now tick 800 gives 1300, which a
// limit of 1200 caps to 1200.
double TSilentMusic::PositionLocked() {
  double at = base_;
  if (playing_) at += static_cast<double>(clock_.NowMs() - startTick_);
  return std::min(at, limit_);
}

double TSilentMusic::Position() {
  std::lock_guard guard(lock_);
  return PositionLocked();
}

double TSilentMusic::Limit() {
  std::lock_guard guard(lock_);
  return limit_;
}

void TSilentMusic::SetPosition(double ms, double limit) {
  std::lock_guard guard(lock_);
  base_ = ms;
  startTick_ = clock_.NowMs();
  limit_ = limit;
}

void TSilentMusic::SetLimit(double limit) {
  std::lock_guard guard(lock_);
  // Folds the run so far into base_ before the new limit, so the position goes on from where it
  // stood; a value already capped by the old limit stays capped.
  base_ = PositionLocked();
  startTick_ = clock_.NowMs();
  limit_ = limit;
}

void TSilentMusic::Play() {
  std::lock_guard guard(lock_);
  if (playing_) return;
  // Anchors at the current tick so the time spent paused is not counted.
  startTick_ = clock_.NowMs();
  playing_ = true;
}

void TSilentMusic::Pause() {
  std::lock_guard guard(lock_);
  if (!playing_) return;
  // Folds the elapsed time into base_, so Position stays put while paused.
  base_ = PositionLocked();
  playing_ = false;
}

float TSilentMusic::Volume() {
  std::lock_guard guard(lock_);
  return volume_;
}

void TSilentMusic::SetVolume(float volume) {
  std::lock_guard guard(lock_);
  // Same rule as the play clock: NaN gives 0, and other values are clamped to [0, 1].
  volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

}  // namespace dax::playback
