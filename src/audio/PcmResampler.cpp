/*
 * Reads each input frame as a left and right value in the signed 16-bit range, folding mono or six
 * channels into two. It keeps the last three values per side and makes each output frame by
 * quadratic interpolation at a position held in the integer counter step_. SetFormats checks both
 * layouts and resets. Callers then call PushFrame while NeedsInput() holds and EmitFrame or
 * EmitStereo while it does not. Process runs that loop over a block, and OutputFrames repeats its
 * counting on a copy of step_ so buffers can be sized first.
 */
#include "audio/PcmResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dax::audio {
namespace {

// 8-bit samples are unsigned around 128 (200 gives 72 × 256 = 18432); 24- and 32-bit integers keep
// their top two little-endian bytes; floats are clamped to ±1 and scaled by 32767, with NaN read
// as 0.
int32_t ReadValue(const uint8_t* p, int bits, bool isFloat) {
  switch (bits) {
    case 8:
      return (static_cast<int32_t>(p[0]) - 128) * 256;
    case 16:
      return static_cast<int16_t>(p[0] | (p[1] << 8));
    case 24:
      return static_cast<int16_t>(p[1] | (p[2] << 8));
    default: {
      if (!isFloat) return static_cast<int16_t>(p[2] | (p[3] << 8));
      float x;
      std::memcpy(&x, p, 4);
      if (std::isnan(x)) return 0;
      x = std::clamp(x, -1.0f, 1.0f);
      return static_cast<int32_t>(std::nearbyint(static_cast<double>(x) * 32767.0));
    }
  }
}

}  // namespace

bool TPcmResampler::SetFormats(const TWaveFormat& input, const TWaveFormat& output) {
  bool inFloat = input.formatTag == kFormatFloat;
  bool inOk = input.samplesPerSec > 0 &&
              (input.channels == 1 || input.channels == 2 || input.channels == 6) &&
              (inFloat ? input.bitsPerSample == 32
                       : (input.bitsPerSample == 8 || input.bitsPerSample == 16 ||
                          input.bitsPerSample == 24 || input.bitsPerSample == 32));
  bool outOk = output.samplesPerSec > 0 && (output.channels == 1 || output.channels == 2) &&
               (output.bitsPerSample == 8 || output.bitsPerSample == 16);
  if (!inOk || !outOk) return false;
  inRate_ = input.samplesPerSec;
  outRate_ = output.samplesPerSec;
  inChannels_ = input.channels;
  inBits_ = input.bitsPerSample;
  inFloat_ = inFloat;
  outChannels_ = output.channels;
  outBits_ = output.bitsPerSample;
  inFrameBytes_ = static_cast<size_t>(inChannels_) * (inBits_ / 8);
  outFrameBytes_ = static_cast<size_t>(outChannels_) * (outBits_ / 8);
  Reset();
  return true;
}

void TPcmResampler::Reset() {
  // Setting step_ to outRate_ makes NeedsInput() true, so a PushFrame must come first, and primed_
  // false lets that frame fill the whole history.
  step_ = outRate_;
  primed_ = false;
}

void TPcmResampler::PushFrame(const uint8_t* frame) {
  size_t width = static_cast<size_t>(inBits_ / 8);
  int32_t l;
  int32_t r;
  if (inChannels_ == 1) {
    l = r = ReadValue(frame, inBits_, inFloat_);
  } else if (inChannels_ == 2) {
    l = ReadValue(frame, inBits_, inFloat_);
    r = ReadValue(frame + width, inBits_, inFloat_);
  } else {
    int32_t c[6];
    for (int i = 0; i < 6; ++i) c[i] = ReadValue(frame + i * width, inBits_, inFloat_);
    // Folded without attenuation: centre and low frequencies go to both sides.
    l = c[0] + c[2] + c[3] + c[4];
    r = c[1] + c[2] + c[3] + c[5];
  }
  if (!primed_) {
    // The history starts as the first frame, so the output starts at its value.
    left_[0] = left_[1] = left_[2] = l;
    right_[0] = right_[1] = right_[2] = r;
    primed_ = true;
  } else {
    left_[0] = left_[1];
    left_[1] = left_[2];
    left_[2] = l;
    right_[0] = right_[1];
    right_[1] = right_[2];
    right_[2] = r;
  }
  // Callers push only while NeedsInput() holds, so the unsigned step_ stays non-negative; when
  // downsampling it can stay at or above outRate_, e.g. 44100 in and 22050 out takes two pushes
  // per output.
  step_ -= outRate_;
}

int32_t TPcmResampler::Interpolate(const int32_t* p) const {
  // t = 1 + f / d: the quadratic through (0, p0), (1, p1), (2, p2) times 2 d², exactly.
  int64_t d = outRate_;
  int64_t f = static_cast<int64_t>(step_);
  // At f = 0 only 2·p1·d² remains, giving p1; at f = d only 2·p2·d² remains, giving p2.
  int64_t numerator = p[0] * f * (f - d) + 2 * p[1] * (d + f) * (d - f) + p[2] * (d + f) * f;
  int64_t value = numerator / (2 * d * d);  // halved once, toward zero
  return static_cast<int32_t>(std::clamp<int64_t>(value, -32768, 32767));
}

void TPcmResampler::EmitStereo(int32_t& left, int32_t& right) {
  left = Interpolate(left_);
  right = Interpolate(right_);
  // With 22050 in and 44100 out, step_ goes 0, 22050, 44100 over two emits, so each input frame
  // yields two outputs.
  step_ += inRate_;
}

void TPcmResampler::EmitFrame(uint8_t* out) {
  int32_t l;
  int32_t r;
  EmitStereo(l, r);
  int32_t values[2] = {l, r};
  int count = outChannels_;
  if (count == 1) values[0] = (l + r) / 2;
  for (int i = 0; i < count; ++i) {
    if (outBits_ == 8) {
      *out++ = static_cast<uint8_t>(values[i] / 256 + 128);
    } else {
      uint16_t v = static_cast<uint16_t>(static_cast<int16_t>(values[i]));
      *out++ = static_cast<uint8_t>(v & 0xFF);
      *out++ = static_cast<uint8_t>(v >> 8);
    }
  }
}

size_t TPcmResampler::OutputFrames(size_t inputFrames) const {
  // The same stepping as Process, without the values.
  uint64_t step = step_;
  size_t frames = 0;
  for (size_t i = 0; i < inputFrames; ++i) {
    step -= outRate_;
    if (step >= outRate_) continue;
    // Outputs made before step reaches outRate_ again, rounded up: step 0, outRate_ 44100 and
    // inRate_ 22050 give (44100 + 22049) / 22050 = 2.
    uint64_t count = (outRate_ - step + inRate_ - 1) / inRate_;
    frames += count;
    step += count * inRate_;
  }
  return frames;
}

size_t TPcmResampler::Process(const uint8_t* input, size_t inputFrames, uint8_t* output) {
  size_t frames = 0;
  for (size_t i = 0; i < inputFrames; ++i) {
    PushFrame(input + i * inFrameBytes_);
    while (!NeedsInput()) {
      EmitFrame(output + frames * outFrameBytes_);
      ++frames;
    }
  }
  return frames;
}

}  // namespace dax::audio
