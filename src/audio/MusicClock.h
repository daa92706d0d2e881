// The music clock: a tick clock steered toward the time of the frames the device has consumed,
// by at most 1 ms per update (updates every 10 ms), in fractions of a millisecond. On a device
// without a thread of its own the clock is the frame time itself.
#pragma once

#include <cstdint>
#include <mutex>

#include "audio/AudioDevice.h"
#include "foundation/Clock.h"

namespace dax::audio {

class TMusicClock {
 public:
  TMusicClock(IAudioDevice& device, IClock& ticks) : device_(device), ticks_(ticks) {}

  // Continues from the stored value once the device's frames move.
  void Start();
  // Keeps the current value for the next start.
  void Stop();
  void Update();
  // Whole ms.
  int64_t Read();
  // The clock in ms with its fraction: on a device without a thread, frames ÷ 44.1.
  double ReadExact();
  // The first device frame at or after clock time ms.
  int64_t FrameAt(double ms);
  bool Running();

  // Frames consumed ÷ 44.1 plus the ms since the last pull (at most one period).
  double BufferTimeMs();

 private:
  double ReadLocked();

  IAudioDevice& device_;
  IClock& ticks_;
  std::mutex lock_;
  bool running_ = false;
  bool waiting_ = true;
  double stored_ = 0;
  double offset_ = 0;
  double initialDiff_ = 0;
  uint64_t startFrames_ = 0;
};

}  // namespace dax::audio
