/*
 * Sums the registered voices into 16-bit frames. Each voice pointer sits in two lists, one per
 * lock: Mix holds only mixLock_ and Refill holds only refillLock_. Refill can then decode while
 * Mix runs. Add and Remove update both lists.
 */
#include "audio/Mixer.h"

#include <algorithm>
#include <cstring>

#include "audio/Volume.h"

namespace dax::audio {

TMixer::TMixer() : acc_(kChunkFrames * kMixChannels) {
  // Room for many voices up front, so adding one rarely reallocates under the mixing lock.
  refillVoices_.reserve(64);
  mixVoices_.reserve(64);
}

void TMixer::Add(TMusicChannel* voice) {
  {
    // The two locks are taken one after the other and never held together.
    std::lock_guard<std::mutex> lock(refillLock_);
    refillVoices_.push_back(voice);
  }
  std::lock_guard<std::mutex> lock(mixLock_);
  mixVoices_.push_back(voice);
}

void TMixer::Remove(TMusicChannel* voice) {
  {
    std::lock_guard<std::mutex> lock(refillLock_);
    std::erase(refillVoices_, voice);
  }
  std::lock_guard<std::mutex> lock(mixLock_);
  std::erase(mixVoices_, voice);
}

size_t TMixer::VoiceCount() {
  std::lock_guard<std::mutex> lock(mixLock_);
  return mixVoices_.size();
}

void TMixer::Mix(int16_t* out, size_t frames, uint64_t firstFrame) {
  const float* levels = LevelTable();
  std::lock_guard<std::mutex> lock(mixLock_);
  while (frames > 0) {
    // Output is mixed in chunks of at most 4096 frames, the size acc_ was built for, and
    // firstFrame advances by each chunk.
    size_t n = std::min(frames, kChunkFrames);
    std::fill_n(acc_.data(), n * kMixChannels, 0);
    for (TMusicChannel* voice : mixVoices_) {
      // The volume index is clamped to 0..10000 before it indexes the level table.
      int32_t index = std::clamp<int32_t>(voice->VolumeIndex(), 0, 10000);
      voice->MixInto(acc_.data(), n, levels[index], firstFrame);
    }
    for (size_t i = 0; i < n * kMixChannels; ++i)
      out[i] = static_cast<int16_t>(std::clamp<int32_t>(acc_[i], -32768, 32767));
    out += n * kMixChannels;
    frames -= n;
    firstFrame += n;
  }
}

void TMixer::Refill() {
  std::lock_guard<std::mutex> lock(refillLock_);
  for (TMusicChannel* voice : refillVoices_) voice->Refill();
}

}  // namespace dax::audio
