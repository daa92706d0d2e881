/*
 * Renders the virtual device by pulling from its source one period at a time and counting frames,
 * and that count is also its clock.
 */
#include "audio/AudioDevice.h"

#include <algorithm>
#include <cstring>

namespace dax::audio {

// Time comes from the frame count, not from a clock: 44 100 frames read as 1000 ms.
double TVirtualAudioDevice::LastCallbackMs() const {
  return static_cast<double>(frames_.load()) * 1000.0 / kMixRate;
}

void TVirtualAudioDevice::Render(size_t frames, int16_t* out) {
  while (frames > 0) {
    // With a period of 1024, 2500 frames go as 1024, 1024 and 452. Each chunk refills first and
    // then mixes from the count taken before it.
    size_t n = std::min<size_t>(frames, period_);
    if (source_) {
      source_->Refill();
      source_->Mix(out, n, frames_.load());
    } else {
      std::memset(out, 0, n * kMixChannels * sizeof(int16_t));
    }
    frames_ += n;
    out += n * kMixChannels;
    frames -= n;
  }
}

std::vector<int16_t> TVirtualAudioDevice::Render(size_t frames) {
  std::vector<int16_t> out(frames * kMixChannels);
  Render(frames, out.data());
  return out;
}

}  // namespace dax::audio
