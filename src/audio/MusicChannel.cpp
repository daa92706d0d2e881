/*
 * Opens a sound through the special-name hooks or a stream wrapper, builds its decoder and sizes a
 * two-second ring in the decoder's output format. Preload seeks and decodes up to 1.5 s into a
 * side buffer, and Play copies that into the ring and starts the fade-in. After that, Refill
 * (producer) and MixInto (consumer) share the ring through the ever-growing byte counters written_
 * and read_, taken modulo the ring size. decodeLock_ keeps Decode on one thread at a time across
 * preload, play and refill.
 */
#include "audio/MusicChannel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/AudioDevice.h"
#include "audio/ConverterFactory.h"

namespace dax::audio {
namespace {

// Rates beyond this are refused rather than given a ring of their size.
constexpr uint32_t kMaxVoiceRate = 384000;

// True only when frames already are the mix's 16-bit PCM layout and rate, so MixInto reads them
// without the resampler.
bool IsMixFormat(const TWaveFormat& f) {
  return f.formatTag == kFormatPcm && f.samplesPerSec == kMixRate && f.channels == kMixChannels &&
         f.bitsPerSample == 16;
}

}  // namespace

TMusicChannel::TMusicChannel(const TVoiceSetup& setup)
    : name_(setup.name), info_(setup.info), close_(setup.close) {
  std::unique_ptr<TWavConverter> decoder;
  // Any exception while opening or creating the decoder leaves decoder_ null, so the channel
  // reports itself unusable instead of throwing.
  try {
    if (setup.special) {
      if (setup.specialHooks && setup.specialHooks->converter)
        decoder = setup.specialHooks->converter(name_, info_, setup.open, setup.close);
    } else {
      TSoundName sound = SplitSoundName(name_);
      // MPEG inside RIFF is decoded from a view that starts at its data.
      stream_ = info_.mpegInRiff
                    ? TStreamWrapperClass::OpenShifted(sound.fileName, info_.dataOffset, setup.open)
                    : TStreamWrapperClass::Open(sound.fileName, setup.open);
      if (stream_) decoder = TConverterFactory::Create(*stream_, info_, name_);
    }
    if (decoder && !decoder->Open(info_)) decoder.reset();
  } catch (const std::exception&) {
    decoder.reset();
  }
  if (!decoder) return;
  // The voice takes the decoder's output format, which is not always the source's.
  format_ = decoder->OutputFormat();
  // With at most 6 channels of 16 bits a frame is at most 12 bytes, the size of the frame buffers
  // in MixInto.
  bool widthOk = format_.bitsPerSample == 8 || format_.bitsPerSample == 16;
  bool layoutOk = format_.channels == 1 || format_.channels == 2 || format_.channels == 6;
  // The rate cap bounds the ring at 2 × 384000 × 12 = 9,216,000 bytes.
  if (!widthOk || !layoutOk || format_.samplesPerSec == 0 || format_.samplesPerSec > kMaxVoiceRate)
    return;
  direct_ = IsMixFormat(format_);
  if (!direct_ && !resampler_.SetFormats(format_, Pcm16Format(kMixChannels, kMixRate))) return;
  frameBytes_ = static_cast<size_t>(format_.channels) * (format_.bitsPerSample / 8);
  // Two seconds of frames: 44100 Hz stereo 16-bit gives frameBytes_ 4 and a ring of 352,800 bytes.
  ring_.resize(2 * static_cast<size_t>(format_.samplesPerSec) * frameBytes_);
  // Set last, so Usable() is true only when every check above passed.
  decoder_ = std::move(decoder);
}

TMusicChannel::~TMusicChannel() {
  // The decoder goes before the stream it was created over is handed to the close callback.
  decoder_.reset();
  if (stream_) TStreamWrapperClass::Close(std::move(stream_), close_);
}

// Loops until the decoder output holds bytes or the decoder has ended; it has ended when a pass
// reads no input and adds no output. Until then n equals bytes, which callers keep a multiple of
// frameBytes_.
size_t TMusicChannel::Decode(uint8_t* out, size_t bytes) {
  TLocalBuffer& output = decoder_->Output();
  try {
    while (output.Fill() < bytes && !decoderEnded_) {
      size_t before = output.Fill();
      bool gotInput = decoder_->ReadRaw();
      decoder_->Convert();
      if (!gotInput && output.Fill() == before) decoderEnded_ = true;
    }
  } catch (const std::exception&) {
    decoderEnded_ = true;
  }
  size_t n = std::min(output.Fill(), bytes);
  // Once ended, only whole frames leave: with frameBytes_ 4 and 10 bytes left, 8 are copied and
  // the 2-byte fragment is cleared below.
  if (decoderEnded_) n -= n % frameBytes_;
  if (n > 0) {
    std::memcpy(out, output.Data(), n);
    output.Consume(n);
  }
  if (decoderEnded_ && output.Fill() < frameBytes_) output.Clear();
  return n;
}

void TMusicChannel::Preload(double ms) {
  if (!decoder_ || state_.load() != TState::Prepared) return;
  std::lock_guard<std::mutex> lock(decodeLock_);
  decoderEnded_ = false;
  try {
    decoder_->Seek(ms);
  } catch (const std::exception&) {
    decoderEnded_ = true;
  }
  seekOffsetMs_.store(ms);
  // Three quarters of the two-second ring is 1.5 s. For example, 352,800 × 3/4 = 264,600 bytes,
  // already a whole number of 4-byte frames.
  size_t prime = ring_.size() * 3 / 4;
  prime -= prime % frameBytes_;
  preload_.resize(prime);
  // Shrinks to what was actually decoded, so a short sound keeps only real data.
  preload_.resize(Decode(preload_.data(), prime));
  preloaded_ = true;
}

void TMusicChannel::Play(int fadeMs) {
  if (!decoder_ || state_.load() != TState::Prepared) return;
  // A voice that was never preloaded starts from 0 ms.
  if (!preloaded_) Preload(0);
  {
    std::lock_guard<std::mutex> lock(decodeLock_);
    if (!preload_.empty()) std::memcpy(ring_.data(), preload_.data(), preload_.size());
    // The release store makes the copied bytes visible to MixInto before it reads them.
    written_.store(preload_.size(), std::memory_order_release);
    std::vector<uint8_t>().swap(preload_);
    if (decoderEnded_ && decoder_->Output().Empty())
      reachedEnd_.store(true, std::memory_order_release);
  }
  // For example, 500 ms at 44100 Hz gives 22,050 frames. A fadeMs of 0 becomes 1 frame, so full
  // gain comes on the first frame.
  int64_t n = static_cast<int64_t>(fadeMs) * format_.samplesPerSec / 1000;
  fadeFrames_ = std::max<int64_t>(1, n);
  fadeCount_ = 0;
  gain_ = 0;
  fadingIn_ = true;
  // The fade fields are set before the state leaves Prepared, because MixInto skips Prepared
  // voices.
  state_.store(TState::Playing);
}

void TMusicChannel::Stop(int fadeMs) {
  if (state_.load() != TState::Playing) return;
  int64_t n = static_cast<int64_t>(fadeMs) * format_.samplesPerSec / 1000;
  state_.store(TState::FadingOut);
  // The length goes through an atomic because only the mixing side touches the fade fields;
  // MixInto picks it up once.
  fadeOutRequest_.store(std::max<int64_t>(1, n));
}

void TMusicChannel::Refill() {
  if (state_.load() == TState::Prepared || reachedEnd_.load() || drained_.load()) return;
  std::lock_guard<std::mutex> lock(decodeLock_);
  size_t size = ring_.size();
  uint64_t written = written_.load(std::memory_order_relaxed);
  uint64_t queued = written - read_.load(std::memory_order_acquire);
  // Fills what is free, at most half the ring: with 264,600 of 352,800 bytes queued, n is 88,200.
  size_t n = std::min<size_t>(size - queued, size / 2);
  n -= n % frameBytes_;
  if (n == 0) return;
  size_t at = written % size;
  size_t first = std::min(n, size - at);
  size_t got = Decode(ring_.data() + at, first);
  // Wraps to the ring start only if the part up to the ring end was filled completely.
  if (got == first && n > first) got += Decode(ring_.data(), n - first);
  // written_ moves only after the bytes are in place, so the reader never sees undecoded space.
  written_.store(written + got, std::memory_order_release);
  if (decoderEnded_ && decoder_->Output().Empty())
    reachedEnd_.store(true, std::memory_order_release);
}

float TMusicChannel::NextGain() {
  if (fadingIn_) {
    ++fadeCount_;
    gain_ = static_cast<float>(static_cast<double>(fadeCount_) / fadeFrames_);
    if (fadeCount_ >= fadeFrames_) {
      gain_ = 1;
      fadingIn_ = false;
    }
    return gain_;
  }
  if (fadingOut_) {
    ++fadeCount_;
    // The fade-out starts from the current gain and drops 1/fadeFrames_ per frame: from 0.5 over
    // 100 frames it reaches 0 at frame 50.
    gain_ = static_cast<float>(fadeStart_ - static_cast<double>(fadeCount_) / fadeFrames_);
    if (gain_ <= 0) {
      gain_ = 0;
      fadingOut_ = false;
      drained_.store(true);
    }
    return gain_;
  }
  // ApplyGain copies the frame untouched for any negative gain.
  return -1;  // unchanged
}

void TMusicChannel::ApplyGain(const uint8_t* in, uint8_t* out, float gain) const {
  if (gain < 0) {
    std::memcpy(out, in, frameBytes_);
    return;
  }
  // 8-bit samples are unsigned around 128 and are scaled toward that midpoint; 16-bit samples are
  // signed little-endian.
  if (format_.bitsPerSample == 8) {
    for (size_t i = 0; i < frameBytes_; ++i) {
      int s = in[i];
      if (s < 129)
        out[i] = static_cast<uint8_t>(128 - static_cast<int>(std::nearbyint(gain * (128 - s))));
      else
        out[i] = static_cast<uint8_t>(128 + static_cast<int>(std::nearbyint(gain * (s - 128))));
    }
    return;
  }
  for (size_t i = 0; i < frameBytes_; i += 2) {
    int16_t s = static_cast<int16_t>(in[i] | (in[i + 1] << 8));
    auto v = static_cast<uint16_t>(static_cast<int16_t>(std::nearbyint(gain * s)));
    out[i] = static_cast<uint8_t>(v & 0xFF);
    out[i + 1] = static_cast<uint8_t>(v >> 8);
  }
}

void TMusicChannel::MixInto(int32_t* acc, size_t frames, float level) {
  if (state_.load() == TState::Prepared || drained_.load()) return;
  // exchange consumes a Stop request exactly once.
  int64_t request = fadeOutRequest_.exchange(-1);
  if (request > 0) {
    fadingIn_ = false;
    fadingOut_ = true;
    fadeStart_ = gain_;
    fadeFrames_ = request;
    fadeCount_ = 0;
  }
  const size_t size = ring_.size();
  uint8_t frame[12];
  uint8_t faded[12];
  auto take = [&]() {
    if (drained_.load(std::memory_order_relaxed)) return false;
    uint64_t r = read_.load(std::memory_order_relaxed);
    // An empty ring is drained only if the end was reached and written_ is still unchanged. Refill
    // stores written_ before reachedEnd_, so data written in between is not lost.
    if (r == written_.load(std::memory_order_acquire)) {
      if (reachedEnd_.load(std::memory_order_acquire) &&
          r == written_.load(std::memory_order_acquire))
        drained_.store(true);
      else
        underruns_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    std::memcpy(frame, ring_.data() + r % size, frameBytes_);
    read_.store(r + frameBytes_, std::memory_order_release);
    consumed_.fetch_add(1, std::memory_order_relaxed);
    ApplyGain(frame, faded, NextGain());
    return true;
  };
  size_t i = 0;
  for (; i < frames; ++i) {
    int32_t l;
    int32_t r;
    if (direct_) {
      if (!take()) break;
      l = static_cast<int16_t>(faded[0] | (faded[1] << 8));
      r = static_cast<int16_t>(faded[2] | (faded[3] << 8));
    } else {
      bool more = true;
      // Feeds voice frames until the resampler can give one mix frame.
      while (more && resampler_.NeedsInput()) {
        more = take();
        if (more) resampler_.PushFrame(faded);
      }
      // Breaking leaves the rest of acc untouched, which is silence for this voice.
      if (!more) break;
      resampler_.EmitStereo(l, r);
    }
    if (level != 1.0f) {
      l = static_cast<int32_t>(std::lrint(static_cast<float>(l) * level));
      r = static_cast<int32_t>(std::lrint(static_cast<float>(r) * level));
    }
    acc[2 * i] += l;
    acc[2 * i + 1] += r;
  }
  mixed_.fetch_add(i, std::memory_order_relaxed);
}

double TMusicChannel::PositionMs() const {
  uint32_t rate = format_.samplesPerSec ? format_.samplesPerSec : 1;
  // A zero rate becomes 1 to avoid division by zero. For example, a seek to 1000 ms plus 22,050
  // frames consumed at 44100 Hz gives 1500 ms.
  return seekOffsetMs_.load() + static_cast<double>(consumed_.load()) * 1000.0 / rate;
}

}  // namespace dax::audio
