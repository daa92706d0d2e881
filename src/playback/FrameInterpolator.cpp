/*
 * Smooths frame times. After kSkip frames pass through raw, each input interval goes into a
 * 32-slot ring with a running sum. Once the ring is full, the output starts from a prediction and
 * moves a sixth of the way toward the raw time.
 */
#include "playback/FrameInterpolator.h"

#include <cstddef>

namespace dax::playback {

void TFrameInterpolator::Clear() {
  skip_ = kSkip;
  count_ = 0;
  index_ = 0;
  sum_ = 0;
  ring_.fill(0);
}

void TFrameInterpolator::SetReset(bool on) {
  if (on) {
    reset_ = true;
    resetEnd_ = false;
  } else if (reset_) {
    resetEnd_ = true;
  }
}

double TFrameInterpolator::Next(double x) {
  double out = x;
  if (reset_ || skip_ > 0) {
    if (!reset_) --skip_;
  } else {
    ++count_;
    if (count_ > kRing) sum_ -= ring_[static_cast<size_t>(index_)];
    const double d = x - lastIn_;
    sum_ += d;
    ring_[static_cast<size_t>(index_)] = d;
    index_ = (index_ + 1) % kRing;
    if (count_ > kRing) {
      // Multiplying by 0.03125 takes the mean of the 32 intervals. With 40 ms intervals, sum_ is
      // 1280 and the prediction is lastOut_ + 40; a raw time 12 above that yields prediction + 2.
      const double predicted = lastOut_ + sum_ * 0.03125;
      out = predicted + (x - predicted) * (1.0 / 6);
    }
  }
  lastOut_ = out;
  lastIn_ = x;
  if (resetEnd_) {
    resetEnd_ = false;
    reset_ = false;
  }
  return out;
}

}  // namespace dax::playback
