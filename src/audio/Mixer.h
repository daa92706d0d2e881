// Sums the playing voices into the device's frames: 32-bit sums, clipped to 16 bits. The mixing
// side takes only the short lock of its voice list; decoding happens in Refill, elsewhere.
#pragma once

#include <mutex>
#include <vector>

#include "audio/AudioDevice.h"
#include "audio/MusicChannel.h"

namespace dax::audio {

class TMixer : public IMixSource {
 public:
  TMixer();

  void Add(TMusicChannel* voice);
  // When it returns, neither Mix nor Refill uses the voice any more.
  void Remove(TMusicChannel* voice);
  size_t VoiceCount();

  void Mix(int16_t* out, size_t frames, uint64_t firstFrame) override;
  void Refill() override;

 private:
  static constexpr size_t kChunkFrames = 4096;

  std::mutex refillLock_;
  std::vector<TMusicChannel*> refillVoices_;
  std::mutex mixLock_;
  std::vector<TMusicChannel*> mixVoices_;
  std::vector<int32_t> acc_;  // mixing side only
};

}  // namespace dax::audio
