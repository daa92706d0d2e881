// One voice of an output channel: a decoder streaming into a 2-second ring in the voice's
// format, and the mixing side that fades, converts to the mix format, scales by the level and
// adds into the mix. The ring has one producer (Refill) and one consumer (MixInto).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/MediaInfo.h"
#include "audio/PcmResampler.h"
#include "audio/StreamWrapper.h"
#include "audio/WavConverter.h"

namespace dax::audio {

// Special names (composite descriptions) fill their media information and give their decoder
// without a stream of the open callback; the decoder gets the callbacks to open files of its
// own.
struct TSpecialNameHooks {
  // A recognised name whose information is refused makes no channel; it is never opened as a
  // file.
  std::function<bool(const std::string& name)> recognises;
  std::function<bool(const std::string& name, TMediaInfo& info)> info;
  std::function<std::unique_ptr<TWavConverter>(const std::string& name, const TMediaInfo& info,
                                               const TSoundOpenFn& open,
                                               const TSoundCloseFn& close)>
      converter;
};

struct TVoiceSetup {
  std::string name;
  TMediaInfo info;
  TSoundOpenFn open;
  TSoundCloseFn close;
  bool special = false;
  const TSpecialNameHooks* specialHooks = nullptr;
};

class TMusicChannel {
 public:
  enum class TState { Prepared = 0, Playing = 1, FadingOut = 2 };

  explicit TMusicChannel(const TVoiceSetup& setup);
  ~TMusicChannel();
  TMusicChannel(const TMusicChannel&) = delete;
  TMusicChannel& operator=(const TMusicChannel&) = delete;

  // The decoder accepted the media information.
  bool Usable() const { return decoder_ != nullptr; }
  const TWaveFormat& Format() const { return format_; }

  // Seeks a prepared voice to ms and decodes the first 1.5 s.
  void Preload(double ms);
  bool Preloaded() const { return preloaded_; }
  // Primes the ring with the preloaded block and starts the fade-in (frames from fadeMs).
  void Play(int fadeMs);
  // Fades out over fadeMs from the next mixed frame on.
  void Stop(int fadeMs);

  TState State() const { return state_.load(); }
  // Decodes into the ring: at most half of it, never more than is free.
  void Refill();
  // Adds `frames` mix-format frames into acc (interleaved stereo), scaled by level.
  void MixInto(int32_t* acc, size_t frames, float level);

  // 10 001-step volume index (hundredths + 10 000) read by the mixer.
  void SetVolumeIndex(int32_t index) { volumeIndex_.store(index); }
  int32_t VolumeIndex() const { return volumeIndex_.load(); }

  // Seek offset + frames consumed, in ms.
  double PositionMs() const;
  uint64_t FramesConsumed() const { return consumed_.load(); }
  // Mixing passes that found the ring empty before the end of the sound (silence, the voice
  // stays where it is).
  uint64_t Underruns() const { return underruns_.load(); }
  // Mix frames this voice has added sound to.
  uint64_t MixedFrames() const { return mixed_.load(); }
  // Nothing more will be heard: the sound ended and the ring ran dry, or a fade-out reached 0.
  bool Drained() const { return drained_.load(); }
  bool ReachedEnd() const { return reachedEnd_.load(); }

 private:
  size_t Decode(uint8_t* out, size_t bytes);
  void Write(const uint8_t* bytes, size_t n);
  float NextGain();
  void ApplyGain(const uint8_t* in, uint8_t* out, float gain) const;

  std::string name_;
  TMediaInfo info_;
  TSoundCloseFn close_;
  std::unique_ptr<TAudioStream> stream_;
  std::unique_ptr<TWavConverter> decoder_;
  TWaveFormat format_;
  size_t frameBytes_ = 0;

  // The decoder and preload state, used by the channel's thread before play and by the refill
  // side after.
  std::mutex decodeLock_;
  std::vector<uint8_t> preload_;
  bool preloaded_ = false;
  bool decoderEnded_ = false;
  std::atomic<double> seekOffsetMs_{0};

  std::vector<uint8_t> ring_;
  std::atomic<uint64_t> written_{0};
  std::atomic<uint64_t> read_{0};
  std::atomic<bool> reachedEnd_{false};

  std::atomic<TState> state_{TState::Prepared};
  std::atomic<int64_t> fadeOutRequest_{-1};
  std::atomic<int32_t> volumeIndex_{10000};
  std::atomic<uint64_t> consumed_{0};
  std::atomic<uint64_t> underruns_{0};
  std::atomic<uint64_t> mixed_{0};
  std::atomic<bool> drained_{false};

  // Mixing side only.
  TPcmResampler resampler_;
  bool direct_ = false;
  bool fadingIn_ = false;
  bool fadingOut_ = false;
  int64_t fadeFrames_ = 1;
  int64_t fadeCount_ = 0;
  float fadeStart_ = 0;
  float gain_ = 1;
};

}  // namespace dax::audio
