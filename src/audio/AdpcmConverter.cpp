/*
 * Decodes MS ADPCM sound data into interleaved 16-bit PCM for the converter base. Open checks the
 * format and picks a read size of whole blocks. Seek moves the stream to the block holding the
 * wanted frame and records how many leading frames to drop. ReadRaw fills the input buffer until a
 * short read marks the end. Convert decodes every whole block in it, and at the end the short tail
 * as well.
 */
#include "audio/AdpcmConverter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "foundation/Log.h"

namespace dax::audio {
namespace {

static_assert(std::endian::native == std::endian::little, "PCM output is written in host order");

constexpr size_t kRawBlockSize = 2048;
// 768 is the largest adaptation factor, so with delta capped here the product in Decode stays
// within INT32_MAX.
constexpr int64_t kMaxDelta = INT32_MAX / 768;
constexpr int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                 768, 614, 512, 409, 307, 230, 230, 230};

int16_t Le16(const uint8_t* p) {
  return static_cast<int16_t>(p[0] | (p[1] << 8));
}

struct TChannelState {
  int64_t c1 = 0, c2 = 0;
  int64_t delta = 0;
  int64_t s1 = 0, s2 = 0;

  // A nibble of 8 to 15 counts as itself minus 16, so 0xC adds -4 steps of delta. The step then
  // scales by the nibble's factor over 256 and never falls below 16.
  int16_t Decode(int nibble) {
    // The prediction is rounded down (arithmetic shift), as the system's decoder does.
    int64_t predicted = (s1 * c1 + s2 * c2) >> 8;
    int64_t value = predicted + (nibble >= 8 ? nibble - 16 : nibble) * delta;
    value = std::clamp<int64_t>(value, -32768, 32767);
    delta = (kAdaptation[nibble] * delta) >> 8;
    if (delta < 16) delta = 16;
    // Damaged blocks can grow the step without end; real streams stay far below this.
    if (delta > kMaxDelta) delta = kMaxDelta;
    s2 = s1;
    s1 = value;
    return static_cast<int16_t>(value);
  }
};

}  // namespace

bool TAdpcmConverter::Open(const TMediaInfo& info) {
  if (info.type != TSoundType::MsAdpcm) return false;
  if (!ParseAdpcmLayout(info.format, info.formatExtra, layout_)) return false;
  info_ = info;
  input_.format = info.format;
  output_.format = Pcm16Format(info.format.channels, info.format.samplesPerSec);
  size_t align = info.format.blockAlign;
  // Only whole blocks are read: an align of 512 reads 2048 bytes, and an align of 3000, being
  // above 2048, reads a single block.
  readSize_ = std::max(align, kRawBlockSize / align * align);
  Seek(0);
  return true;
}

void TAdpcmConverter::Seek(double ms) {
  input_.Clear();
  output_.Clear();
  ended_ = false;
  uint32_t rate = info_.format.samplesPerSec;
  // Example: at 22 050 Hz with 1012 frames per block, 100 ms is frame 2205, which is block 2, so
  // 2205 - 2024 = 181 decoded frames are dropped.
  int64_t frame = RoundHalfEvenBytes(ms / 1000.0 * rate);
  int64_t block = frame / layout_.samplesPerBlock;
  int64_t blocks = (info_.dataSize + info_.format.blockAlign - 1) / info_.format.blockAlign;
  // A time past the data lands at the end of the data, with nothing to drop.
  if (block > blocks) {
    block = blocks;
    frame = block * layout_.samplesPerBlock;
  }
  stream_.Seek(info_.dataOffset + block * info_.format.blockAlign, TSeekOrigin::Begin);
  dropFrames_ = static_cast<size_t>(frame - block * layout_.samplesPerBlock);
  currentTime_ = double(frame) * 1000.0 / rate;
}

bool TAdpcmConverter::ReadRaw() {
  if (ended_) return false;
  size_t got = input_.ReadFrom(stream_, readSize_, DataEnd());
  if (got < readSize_) ended_ = true;
  return got > 0;
}

bool TAdpcmConverter::Convert() {
  const size_t align = info_.format.blockAlign;
  const size_t channels = info_.format.channels;
  const size_t frameBytes = channels * 2;
  size_t offset = 0;
  size_t produced = 0;
  // A partial block waits for more input unless the stream has ended, in which case it decodes as
  // a short block. The consumed bytes leave the buffer only after the loop.
  while (input_.Fill() - offset >= align || (ended_ && input_.Fill() > offset)) {
    size_t bytes = std::min(align, input_.Fill() - offset);
    output_.Ensure(layout_.samplesPerBlock * frameBytes);
    auto* out = reinterpret_cast<int16_t*>(output_.WritePtr());
    size_t frames = DecodeBlock(input_.Data() + offset, bytes, out);
    size_t drop = std::min(frames, dropFrames_);
    if (drop) std::memmove(out, out + drop * channels, (frames - drop) * frameBytes);
    dropFrames_ -= drop;
    output_.Commit((frames - drop) * frameBytes);
    produced += (frames - drop) * frameBytes;
    offset += bytes;
  }
  input_.Consume(offset);
  AdvanceTime(produced);
  return !output_.Empty();
}

size_t TAdpcmConverter::DecodeBlock(const uint8_t* block, size_t bytes, int16_t* out) {
  const size_t channels = info_.format.channels;
  // The header holds 7 bytes per channel, each field grouped by channel: predictor indexes, then
  // deltas, then the newer sample s1, then the older s2, and s2 is written out first. A block too
  // short for its header gives no frames.
  if (bytes < 7 * channels) return 0;
  TChannelState state[8];
  for (size_t c = 0; c < channels; ++c) {
    size_t index = block[c];
    if (index >= layout_.coefficients.size()) {
      if (!reportedPredictor_) {
        TLogLine("MS ADPCM predictor index beyond the coefficient table, pair 0 used: ")
            .Int(static_cast<int64_t>(index));
        reportedPredictor_ = true;
      }
      index = 0;
    }
    state[c].c1 = layout_.coefficients[index].first;
    state[c].c2 = layout_.coefficients[index].second;
    state[c].delta = Le16(block + channels + 2 * c);
    state[c].s1 = Le16(block + 3 * channels + 2 * c);
    state[c].s2 = Le16(block + 5 * channels + 2 * c);
    out[c] = static_cast<int16_t>(state[c].s2);
    out[channels + c] = static_cast<int16_t>(state[c].s1);
  }
  size_t nibbles = (bytes - 7 * channels) * 2;
  // Example: a 1024-byte stereo block has (1024 - 14) × 2 = 2020 nibbles, so it gives 2 + 1010 =
  // 1012 frames.
  size_t frames = std::min<size_t>(layout_.samplesPerBlock, 2 + nibbles / channels);
  size_t samples = (frames - 2) * channels;
  const uint8_t* in = block + 7 * channels;
  int16_t* o = out + 2 * channels;
  size_t c = 0;
  // Nibbles alternate over the channels, high nibble first. An odd sample count leaves the last
  // byte's low nibble unused.
  for (size_t i = 0; i < samples; i += 2) {
    const uint8_t byte = in[i >> 1];
    o[i] = state[c].Decode(byte >> 4);
    if (++c == channels) c = 0;
    if (i + 1 < samples) {
      o[i + 1] = state[c].Decode(byte & 0x0F);
      if (++c == channels) c = 0;
    }
  }
  return frames;
}

}  // namespace dax::audio
