#include "audio/MusicClock.h"

#include <algorithm>
#include <cmath>

namespace dax::audio {

double TMusicClock::BufferTimeMs() {
  uint64_t frames = 0;
  double last = -1;
  device_.Timing(frames, last);
  double ms = static_cast<double>(frames) * 1000.0 / kMixRate;
  if (!device_.Threaded()) return ms;
  if (last >= 0) {
    double period = device_.PeriodFrames() * 1000.0 / kMixRate;
    ms += std::clamp(ticks_.NowMsExact() - last, 0.0, period);
  }
  return ms;
}

void TMusicClock::Start() {
  std::lock_guard<std::mutex> lock(lock_);
  if (running_) return;
  running_ = true;
  waiting_ = true;
  startFrames_ = device_.FramesConsumed();
}

void TMusicClock::Stop() {
  std::lock_guard<std::mutex> lock(lock_);
  if (!running_) return;
  stored_ = ReadLocked();
  running_ = false;
}

bool TMusicClock::Running() {
  std::lock_guard<std::mutex> lock(lock_);
  return running_;
}

void TMusicClock::Update() {
  std::lock_guard<std::mutex> lock(lock_);
  if (!running_ || !device_.Threaded()) return;
  const double now = ticks_.NowMsExact();
  double buffer = BufferTimeMs();
  if (waiting_) {
    if (device_.FramesConsumed() == startFrames_) return;
    waiting_ = false;
    offset_ = now - stored_;
    initialDiff_ = buffer - stored_;
  }
  // At most 1 ms per update toward the frames' time; a smaller error is taken whole rather
  // than overshot, so the clock settles instead of swinging a millisecond around it.
  const double target = buffer - initialDiff_;
  offset_ -= std::clamp(target - (now - offset_), -1.0, 1.0);
}

double TMusicClock::ReadLocked() {
  if (!running_) return stored_;
  if (!device_.Threaded()) {
    uint64_t frames = device_.FramesConsumed() - startFrames_;
    return stored_ + static_cast<double>(frames) * 1000.0 / kMixRate;
  }
  // While waiting for the first frames the clock stays at its stored value.
  if (waiting_) return stored_;
  return ticks_.NowMsExact() - offset_;
}

int64_t TMusicClock::Read() {
  std::lock_guard<std::mutex> lock(lock_);
  return static_cast<int64_t>(std::floor(ReadLocked()));
}

double TMusicClock::ReadExact() {
  std::lock_guard<std::mutex> lock(lock_);
  return ReadLocked();
}

int64_t TMusicClock::FrameAt(double ms) {
  std::lock_guard<std::mutex> lock(lock_);
  // Frames from ms, with a little slack so that a time made from a frame count gives that
  // frame back despite rounding.
  auto frames = [](double t) {
    return static_cast<int64_t>(std::ceil(t * kMixRate / 1000.0 - 1e-6));
  };
  if (device_.Threaded() && running_ && !waiting_) return frames(ms + initialDiff_);
  return static_cast<int64_t>(startFrames_) + frames(ms - stored_);
}

}  // namespace dax::audio
