/*
 * Converts PCM and float wave data to playable PCM. 8- and 16-bit PCM pass through, while float
 * and 24- or 32-bit samples become 16-bit PCM with the same rate and channels. Raw bytes are read
 * in blocks, up to the data end, into input_ and converted into output_. currentTime_ advances by
 * the output bytes produced. MakeAvailable drives this until the requested output is buffered,
 * padding with silence at the end.
 */
#include "audio/WavConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dax::audio {
namespace {

constexpr size_t kBlockSize = 4096;
// Three times kBlockSize, so 24-bit blocks hold whole 3-byte samples.
constexpr size_t kBlockSize24 = 12288;

int16_t Le16(const uint8_t* p) {
  return static_cast<int16_t>(p[0] | (p[1] << 8));
}

int16_t FloatTo16(float x) {
  if (std::isnan(x)) return 0;
  x = std::clamp(x, -1.0f, 1.0f);
  // Round half to even, the format's rounding (the default floating-point mode).
  return static_cast<int16_t>(std::nearbyint(x * 32767.0f));
}

}  // namespace

TWaveFormat Pcm16Format(uint16_t channels, uint32_t rate) {
  TWaveFormat f;
  f.formatTag = kFormatPcm;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.blockAlign = static_cast<uint16_t>(channels * 2);
  f.avgBytesPerSec = rate * f.blockAlign;
  f.bitsPerSample = 16;
  return f;
}

bool TWavConverter::Open(const TMediaInfo& info) {
  const TWaveFormat& f = info.format;
  bool isFloat = info.type == TSoundType::Float;
  if (info.type != TSoundType::Pcm && !isFloat) return false;
  if (f.channels == 0 || f.samplesPerSec == 0 || f.blockAlign == 0) return false;
  if (isFloat ? f.bitsPerSample != 32
              : (f.bitsPerSample != 8 && f.bitsPerSample != 16 && f.bitsPerSample != 24 &&
                 f.bitsPerSample != 32))
    return false;
  if (f.blockAlign != f.channels * (f.bitsPerSample / 8)) return false;
  info_ = info;
  input_.format = f;
  blockSize_ = f.bitsPerSample == 24 ? kBlockSize24 : kBlockSize;
  // Example: 44100 Hz stereo float becomes 16-bit stereo with 4-byte frames and 176400 bytes per
  // second.
  if (isFloat || f.bitsPerSample > 16)
    output_.format = Pcm16Format(f.channels, f.samplesPerSec);
  else
    output_.format = f;
  Seek(0);
  return true;
}

void TWavConverter::Seek(double ms) {
  input_.Clear();
  output_.Clear();
  const TWaveFormat& f = info_.format;
  if (f.blockAlign && f.avgBytesPerSec) {
    int64_t bytes = RoundHalfEvenBytes(ms / 1000.0 * f.avgBytesPerSec);
    // 1 ms of 24-bit stereo (264600 bytes per second) is 264.6 bytes, rounded to 265, then cut
    // down to 44 whole 6-byte frames, 264 bytes.
    int64_t position = info_.dataOffset + f.blockAlign * (bytes / f.blockAlign);
    stream_.Seek(std::min(position, DataEnd()), TSeekOrigin::Begin);
  }
  currentTime_ = ms;
}

int64_t TWavConverter::RoundHalfEvenBytes(double value) {
  if (!(value > 0)) return 0;
  // NaN and non-positive values give 0; the cap keeps the cast inside the int64 range.
  return static_cast<int64_t>(std::nearbyint(std::min(value, 9.0e15)));
}

int64_t TWavConverter::DataEnd() const {
  return static_cast<int64_t>(info_.dataOffset) + info_.dataSize;
}

bool TWavConverter::ReadRaw() {
  return input_.ReadFrom(stream_, blockSize_, DataEnd()) > 0;
}

bool TWavConverter::Convert() {
  size_t before = output_.Fill();
  if (output_.format.bitsPerSample == input_.format.bitsPerSample &&
      output_.format.formatTag == input_.format.formatTag) {
    output_.Ensure(input_.Fill());
    output_.Append(input_.Data(), input_.Fill());
    input_.Clear();
  } else {
    ConvertTo16();
  }
  // Time follows output bytes: 4096 bytes of 16-bit stereo at 44100 Hz add about 23.2 ms.
  AdvanceTime(output_.Fill() - before);
  return !output_.Empty();
}

void TWavConverter::ConvertTo16() {
  const TWaveFormat& f = input_.format;
  size_t frameBytes = f.blockAlign;
  // Only whole frames are converted; a partial frame stays in input_ for the next read.
  size_t frames = input_.Fill() / frameBytes;
  size_t samples = frames * f.channels;
  output_.Ensure(samples * 2);
  const uint8_t* in = input_.Data();
  uint8_t* out = output_.WritePtr();
  size_t width = f.bitsPerSample / 8;
  for (size_t i = 0; i < samples; ++i, in += width) {
    int16_t v;
    if (info_.type == TSoundType::Float) {
      float x;
      std::memcpy(&x, in, 4);
      v = FloatTo16(x);
    } else {
      // 24- and 32-bit integer samples keep their upper 16 bits.
      v = Le16(in + width - 2);
    }
    out[2 * i] = static_cast<uint8_t>(v & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  }
  output_.Commit(samples * 2);
  input_.Consume(frames * frameBytes);
}

void TWavConverter::AdvanceTime(size_t outputBytes) {
  if (output_.format.avgBytesPerSec)
    currentTime_ += static_cast<double>(outputBytes) * 1000.0 / output_.format.avgBytesPerSec;
}

bool TWavConverter::MakeAvailable(size_t n) {
  while (output_.Fill() < n) {
    size_t before = output_.Fill();
    bool gotInput = ReadRaw();
    Convert();
    // No new bytes and no new output means the data has ended: the shortfall is filled with
    // silence (128 for unsigned 8-bit, 0 otherwise) without advancing currentTime_, and false
    // reports it.
    if (!gotInput && output_.Fill() == before) {
      size_t missing = n - output_.Fill();
      output_.Ensure(missing);
      std::memset(output_.WritePtr(), output_.format.bitsPerSample == 8 ? 128 : 0, missing);
      output_.Commit(missing);
      return false;
    }
  }
  return true;
}

}  // namespace dax::audio
