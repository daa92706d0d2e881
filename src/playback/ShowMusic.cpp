#include "playback/ShowMusic.h"

#include <algorithm>
#include <cmath>

namespace dax::playback {

double TClockMusic::PositionLocked() {
  double at = base_;
  if (playing_) at += static_cast<double>(clock_.NowMs() - startTick_);
  return std::min(at, limit_);
}

double TClockMusic::Position() {
  std::lock_guard guard(lock_);
  return PositionLocked();
}

double TClockMusic::Limit() {
  std::lock_guard guard(lock_);
  return limit_;
}

void TClockMusic::SetPosition(double ms, double limit) {
  std::lock_guard guard(lock_);
  base_ = ms;
  startTick_ = clock_.NowMs();
  limit_ = limit;
}

void TClockMusic::SetLimit(double limit) {
  std::lock_guard guard(lock_);
  base_ = PositionLocked();
  startTick_ = clock_.NowMs();
  limit_ = limit;
}

void TClockMusic::Play() {
  std::lock_guard guard(lock_);
  if (playing_) return;
  startTick_ = clock_.NowMs();
  playing_ = true;
}

void TClockMusic::Pause() {
  std::lock_guard guard(lock_);
  if (!playing_) return;
  base_ = PositionLocked();
  playing_ = false;
}

float TClockMusic::Volume() {
  std::lock_guard guard(lock_);
  return volume_;
}

void TClockMusic::SetVolume(float volume) {
  std::lock_guard guard(lock_);
  volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

}  // namespace dax::playback
