// The audio device on SDL2: 44 100 Hz stereo 16-bit in 1 024-frame callbacks, which SDL
// converts to what the hardware takes. Not ready when no device opens (the show then runs on
// the tick clock).
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/AudioDevice.h"
#include "foundation/Clock.h"

namespace dax::platform {

class TSdlAudioDevice : public audio::IAudioDevice {
 public:
  // Opens the default output device; the clock stamps each callback.
  explicit TSdlAudioDevice(IClock& clock);
  ~TSdlAudioDevice() override;
  TSdlAudioDevice(const TSdlAudioDevice&) = delete;
  TSdlAudioDevice& operator=(const TSdlAudioDevice&) = delete;

  bool Ready() const override { return device_ != 0; }
  void Start(audio::IMixSource* source) override;
  void Stop() override;
  uint64_t FramesConsumed() const override { return frames_.load(); }
  double LastCallbackMs() const override { return last_.load(); }
  void Timing(uint64_t& frames, double& lastMs) const override;
  uint32_t PeriodFrames() const override { return period_; }
  bool Threaded() const override { return true; }

 private:
  static void Callback(void* user, uint8_t* stream, int len);

  IClock& clock_;
  bool subsystem_ = false;
  uint32_t device_ = 0;
  uint32_t period_ = audio::kPeriodFrames;
  // Written under SDL's device lock, read by the callback.
  audio::IMixSource* source_ = nullptr;
  std::atomic<uint64_t> frames_{0};
  std::atomic<double> last_{-1};
  // Odd while the callback updates frames_ and last_ (readers retry then).
  std::atomic<uint32_t> sequence_{0};
};

}  // namespace dax::platform
