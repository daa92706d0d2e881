// The output device the mixer plays through: 44 100 Hz stereo 16-bit, counting the frames it
// has consumed. Real devices pull on their own thread; the virtual device renders on the
// caller's thread, so the same calls give the same bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dax::audio {

constexpr uint32_t kMixRate = 44100;
constexpr uint16_t kMixChannels = 2;
constexpr uint32_t kPeriodFrames = 1024;

// What a device pulls its frames from.
class IMixSource {
 public:
  virtual ~IMixSource() = default;
  // Fills `frames` interleaved stereo frames, the first of which is the device's frame
  // `firstFrame` (counted from its start). Real-time: no allocation, decoding or waiting on a
  // decoder.
  virtual void Mix(int16_t* out, size_t frames, uint64_t firstFrame) = 0;
  // Tops up the voices' rings from their decoders (never on a real device's own thread).
  virtual void Refill() = 0;
};

class IAudioDevice {
 public:
  virtual ~IAudioDevice() = default;
  virtual bool Ready() const = 0;
  // Starts pulling from source (which outlives Stop); Stop waits for a running pull to end.
  virtual void Start(IMixSource* source) = 0;
  virtual void Stop() = 0;
  virtual uint64_t FramesConsumed() const = 0;
  // Tick (ms, with its fraction) of the last pull; -1 before the first.
  virtual double LastCallbackMs() const = 0;
  // Frames consumed and the tick of the pull that took the last of them, read together (a
  // device whose pulls run on their own thread must not let a pull fall between the two).
  virtual void Timing(uint64_t& frames, double& lastMs) const {
    frames = FramesConsumed();
    lastMs = LastCallbackMs();
  }
  virtual uint32_t PeriodFrames() const = 0;
  // True when the device pulls on a thread of its own, so refills need a thread too.
  virtual bool Threaded() const = 0;
};

// Pulls only when told: Render refills, mixes and counts on the caller's thread, one period at
// a time.
class TVirtualAudioDevice : public IAudioDevice {
 public:
  explicit TVirtualAudioDevice(uint32_t periodFrames = kPeriodFrames)
      : period_(periodFrames ? periodFrames : 1) {}

  bool Ready() const override { return true; }
  void Start(IMixSource* source) override { source_ = source; }
  void Stop() override { source_ = nullptr; }
  uint64_t FramesConsumed() const override { return frames_.load(); }
  double LastCallbackMs() const override;
  uint32_t PeriodFrames() const override { return period_; }
  bool Threaded() const override { return false; }

  // Writes `frames` interleaved stereo frames to out (silence without a source).
  void Render(size_t frames, int16_t* out);
  std::vector<int16_t> Render(size_t frames);
  // Moves the frame count without rendering (to test counts past 32 bits).
  void SkipFrames(uint64_t frames) { frames_ += frames; }

 private:
  IMixSource* source_ = nullptr;
  uint32_t period_;
  std::atomic<uint64_t> frames_{0};
};

}  // namespace dax::audio
