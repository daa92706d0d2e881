#include "SoundFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "audio/MediaInfo.h"
#include "support/RunCommand.h"

namespace dax::audio::test {

const TCoefficients& StandardCoefficients() {
  static const TCoefficients table = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                      {240, 0}, {460, -208}, {392, -232}};
  return table;
}

// Channel c scales every tone by 1 + 0.01 * c so that the channels differ, and tone k starts at
// phase k radians. The sum of three unit sines times 0.5 / 3 keeps every sample within ±0.5.
std::vector<float> MultiTone(size_t frames, int channels, int rate) {
  std::vector<float> out(frames * channels);
  const double tones[3] = {440.0, 1234.5, 3210.0};
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      double t = double(i) / rate, v = 0;
      for (int k = 0; k < 3; ++k) v += std::sin(2 * M_PI * tones[k] * (1 + 0.01 * c) * t + k);
      out[i * channels + c] = static_cast<float>(v * 0.5 / 3);
    }
  return out;
}

// Expects samples in [-1, 1], as MultiTone's are. For example, 0.5 * 32767 = 16383.5 rounds away
// from zero to 16384.
std::vector<int16_t> ToPcm16(const std::vector<float>& samples) {
  std::vector<int16_t> out(samples.size());
  for (size_t i = 0; i < samples.size(); ++i)
    out[i] = static_cast<int16_t>(std::lround(samples[i] * 32767.0));
  return out;
}

// Low byte first, so 0x1234 gives the bytes 34 12.
std::string Le16(uint16_t v) {
  return std::string{char(v & 0xFF), char(v >> 8)};
}
// Low half first, so 0x12345678 gives the bytes 78 56 34 12.
std::string Le32(uint32_t v) {
  return Le16(uint16_t(v & 0xFFFF)) + Le16(uint16_t(v >> 16));
}

// Writes the six fixed fields (16 bytes). With withExtraSize the size comes from extra.size()
// rather than from the format's last field, giving 18 + extra bytes. Without it, extra is ignored.
std::string FmtChunk(const TWaveFormat& f, const std::string& extra, bool withExtraSize) {
  std::string b = Le16(f.formatTag) + Le16(f.channels) + Le32(f.samplesPerSec) +
                  Le32(f.avgBytesPerSec) + Le16(f.blockAlign) + Le16(f.bitsPerSample);
  if (withExtraSize) b += Le16(uint16_t(extra.size())) + extra;
  return Chunk("fmt ", b);
}

// The size field excludes the pad byte that follows an odd body, so Chunk("LIST", "abc") is 4 + 4
// + 3 + 1 = 12 bytes.
std::string Chunk(const std::string& id, const std::string& body) {
  std::string c = id + Le32(uint32_t(body.size())) + body;
  if (body.size() & 1) c += '\0';
  return c;
}

// The RIFF size counts "WAVE" plus the chunks, which is the file length minus the 8-byte RIFF
// header.
std::string Riff(const std::string& chunks) {
  return "RIFF" + Le32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
}

// Copies the samples' in-memory bytes, so the data is little-endian only on a little-endian host.
std::string PcmWav(const std::vector<int16_t>& samples, int channels, int rate) {
  TWaveFormat f = Pcm16Format(uint16_t(channels), uint32_t(rate));
  std::string data(samples.size() * 2, '\0');
  std::memcpy(data.data(), samples.data(), data.size());
  return Riff(FmtChunk(f) + Chunk("data", data));
}

// Uses 4 bytes per float sample. At 8000 Hz stereo this gives 64000 average bytes per second and a
// block align of 8.
std::string FloatWav(const std::vector<float>& samples, int channels, int rate) {
  TWaveFormat f{kFormatFloat,
                uint16_t(channels),
                uint32_t(rate),
                uint32_t(rate * channels * 4),
                uint16_t(channels * 4),
                32,
                0};
  std::string data(samples.size() * 4, '\0');
  std::memcpy(data.data(), samples.data(), data.size());
  return Riff(FmtChunk(f) + Chunk("data", data));
}

namespace {

// Adaptation factor indexed by the 4-bit code. Encode scales delta by factor / 256.
constexpr int kAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                            768, 614, 512, 409, 307, 230, 230, 230};

// Per-channel encoder state: c1 and c2 are the predictor coefficients in 1/256 units, delta is the
// step, s1 is the newest reconstructed sample and s2 the one before it.
struct TEncoderState {
  int c1, c2, delta, s1, s2;
  int Encode(int x) {
    // With c1 = 512, c2 = -256, s1 = 100 and s2 = 90, the prediction is (51200 - 23040) >> 8 =
    // 110.
    int predicted = (s1 * c1 + s2 * c2) >> 8;
    int code = int(std::lround(double(x - predicted) / delta));
    code = std::clamp(code, -8, 7);
    // The state keeps the reconstructed value rather than x, so the predictor follows the decoded
    // signal and not the input.
    int value = std::clamp(predicted + code * delta, -32768, 32767);
    // Two's complement in 4 bits, so code -3 becomes nibble 13.
    int nibble = code & 15;
    // Delta never drops below 16. For example, delta 100 with nibble 4 gives (307 * 100) >> 8 =
    // 119.
    delta = std::max((kAdapt[nibble] * delta) >> 8, 16);
    s2 = s1;
    s1 = value;
    return nibble;
  }
};

}  // namespace

std::string AdpcmWav(const std::vector<int16_t>& samples, int channels, int rate, int blockAlign,
                     const TCoefficients& coefficients, uint32_t seed) {
  // Samples per block per channel: each channel's 7-byte header holds 2 samples, and every
  // remaining byte holds 2 nibbles shared across the channels. Mono with block align 256 gives
  // (256 - 7) * 2 + 2 = 500, and stereo with 512 gives (512 - 14) * 2 / 2 + 2 = 500.
  const int spb = (blockAlign - 7 * channels) * 2 / channels + 2;
  const size_t frames = samples.size() / channels;
  std::mt19937 random(seed);
  std::string data;
  for (size_t first = 0; first < frames; first += spb) {
    size_t count = std::min<size_t>(spb, frames - first);
    // A block needs at least the two header samples, so a last block of 0 or 1 frames is dropped.
    if (count < 2) break;
    auto at = [&](size_t f, int c) { return int(samples[(first + f) * channels + c]); };
    std::vector<TEncoderState> st(channels);
    std::string block;
    for (int c = 0; c < channels; ++c) {
      // The predictor index and the initial delta (16 to 215) come from the seeded generator, so
      // the same seed always yields the same file.
      int p = int(random() % coefficients.size());
      // The header stores frame 1 before frame 0, matching the s1-then-s2 write order below.
      st[c] = {coefficients[p].first, coefficients[p].second, 16 + int(random() % 200), at(1, c),
               at(0, c)};
      // The predictor index is stored as one byte.
      block += char(p);
    }
    for (int c = 0; c < channels; ++c) block += Le16(uint16_t(st[c].delta));
    for (int c = 0; c < channels; ++c) block += Le16(uint16_t(st[c].s1));
    for (int c = 0; c < channels; ++c) block += Le16(uint16_t(st[c].s2));
    // Nibbles are packed high first in interleaved channel order. pending holds a high nibble that
    // is still waiting for its low partner.
    int pending = -1;
    for (size_t f = 2; f < count; ++f)
      for (int c = 0; c < channels; ++c) {
        int nibble = st[c].Encode(at(f, c));
        if (pending < 0) {
          pending = nibble;
        } else {
          block += char((pending << 4) | nibble);
          pending = -1;
        }
      }
    // An odd total of nibbles leaves a final byte whose low nibble is zero.
    if (pending >= 0) block += char(pending << 4);
    // Only full blocks are padded out to blockAlign. A short last block keeps its natural length.
    if (count == size_t(spb)) block.resize(blockAlign, '\0');
    data += block;
  }
  // Extra format bytes: samples per block, the coefficient count, then each coefficient pair as
  // two 16-bit values.
  std::string extra = Le16(uint16_t(spb)) + Le16(uint16_t(coefficients.size()));
  for (auto [a, b] : coefficients) extra += Le16(uint16_t(a)) + Le16(uint16_t(b));
  TWaveFormat f{kFormatMsAdpcm,
                uint16_t(channels),
                uint32_t(rate),
                uint32_t(int64_t(rate) * blockAlign / spb),
                uint16_t(blockAlign),
                4,
                0};
  return Riff(FmtChunk(f, extra) + Chunk("data", data));
}

// A frame is 12 * bitrate / rate slots of 4 bytes. The remainder accumulates, and a padding slot
// is added each time it reaches the rate. At 32 kbit/s and 44100 Hz there are 8 slots with
// remainder 31200: frame 1 has no padding (32 bytes), and frame 2 reaches 62400, so it is padded
// to 36 bytes with 18300 left over.
std::string SilentLayer1(int frames, int bitrateIndex, int rateIndex, bool mono) {
  static const int kbps[16] = {0,   32,  64,  96,  128, 160, 192, 224,
                               256, 288, 320, 352, 384, 416, 448, 0};
  static const int rates[3] = {44100, 48000, 32000};
  std::string out;
  int64_t slotsTimesRate = 0;  // padding as an encoder adds it, to keep the mean bitrate
  for (int i = 0; i < frames; ++i) {
    int64_t bits = int64_t(kbps[bitrateIndex]) * 1000 * 12;
    int slots = int(bits / rates[rateIndex]);
    slotsTimesRate += bits % rates[rateIndex];
    int padding = 0;
    if (slotsTimesRate >= rates[rateIndex]) {
      slotsTimesRate -= rates[rateIndex];
      padding = 1;
    }
    std::string frame(4 * (slots + padding), '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFF);  // MPEG-1, layer I, no CRC
    // Bitrate index in the high nibble, rate index in bits 3 and 2, padding in bit 1.
    frame[2] = char((bitrateIndex << 4) | (rateIndex << 2) | (padding << 1));
    // Mode bits 11 mean a single channel. 00 means stereo.
    frame[3] = char(mono ? 0xC0 : 0x00);
    out += frame;
  }
  return out;
}

namespace {

// Appends bits MSB first, starting a zeroed byte every 8 bits, so unused low bits of the last byte
// stay zero. For example, Put(5, 3) on an empty writer gives 0xA0.
class TBitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int k = bits - 1; k >= 0; --k) {
      if (used_ % 8 == 0) bytes_.push_back('\0');
      if ((value >> k) & 1) bytes_.back() = char(bytes_.back() | (0x80 >> (used_ % 8)));
      ++used_;
    }
  }
  std::string& Bytes() { return bytes_; }

 private:
  std::string bytes_;
  size_t used_ = 0;
};

}  // namespace

std::string RandomLayer1(int frames, bool mono, uint32_t seed) {
  // 12 * 448000 / 32000 = 168 slots of 4 bytes, which is 672 bytes.
  constexpr int kFrameBytes = 4 * 12 * 448000 / 32000;
  const int channels = mono ? 1 : 2;
  std::mt19937 random(seed);
  std::string out;
  for (int f = 0; f < frames; ++f) {
    int alloc[32][2] = {};
    // Header plus a 4-bit allocation per subband and channel. Stereo starts at 32 + 256 = 288
    // bits.
    int bits = 32 + 32 * channels * 4;
    for (auto& sb : alloc)
      for (int c = 0; c < channels; ++c) {
        // About 3 in 10 subbands stay unallocated, and the others get 0 to 14. Allocation a costs
        // a 6-bit scalefactor plus 12 samples of a + 1 bits.
        sb[c] = random() % 10 < 3 ? 0 : int(random() % 15);
        if (sb[c]) bits += 6 + 12 * (sb[c] + 1);
      }
    // Lowers random allocations until the frame fits. Each step saves 12 bits, and reaching zero
    // also drops the scalefactor and the last 12 bits: at a = 1 the cost is 30, which is 12 + 18.
    while (bits > kFrameBytes * 8) {
      int& a = alloc[random() % 32][random() % channels];
      if (a == 0) continue;
      bits -= 12;
      if (--a == 0) bits -= 6 + 12;
    }
    TBitWriter w;
    w.Put(0xFFFFE8, 24);  // MPEG-1, layer I, no CRC, 448 kbit/s, 32 kHz, no padding
    w.Put(mono ? 0xC0 : 0x00, 8);
    for (auto& sb : alloc)
      for (int c = 0; c < channels; ++c) w.Put(uint32_t(sb[c]), 4);
    for (auto& sb : alloc)
      for (int c = 0; c < channels; ++c)
        if (sb[c]) w.Put(14 + random() % 5, 6);
    for (int s = 0; s < 12; ++s)
      for (auto& sb : alloc)
        for (int c = 0; c < channels; ++c)
          if (sb[c]) {
            int nb = sb[c] + 1;
            w.Put(uint32_t(random() % ((1u << nb) - 1)), nb);  // all ones is not a code
          }
    std::string frame = w.Bytes();
    // Pads to the fixed frame length with zero bytes.
    frame.resize(kFrameBytes, '\0');
    out += frame;
  }
  return out;
}

// Wraps a path in single quotes for the shell commands below.
std::string Quote(const std::string& path) {
  return "'" + path + "'";
}

// Merges stderr so that a failure shows the tool's messages. A failed ASSERT here returns only
// from RunTool, not from the calling test.
void RunTool(const std::string& command) {
  int rc = 0;
  std::string output = dax::test::RunCommand(command + " 2>&1", rc);
  ASSERT_EQ(rc, 0) << command << "\n" << output;
}

// Binary mode keeps the bytes unchanged.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Each pass pulls raw input, converts it, appends the output and clears the buffer. The loop goes
// on while input arrives or output is still produced, so buffered samples are drained after the
// input ends. It stops after the first pass that exceeds limit, so the result may overshoot by one
// pass.
std::string DecodeAll(TWavConverter& converter, size_t limit) {
  std::string out;
  for (;;) {
    TLocalBuffer& o = converter.Output();
    size_t before = o.Fill();
    bool gotInput = converter.ReadRaw();
    converter.Convert();
    out.append(reinterpret_cast<const char*>(o.Data()), o.Fill());
    bool produced = o.Fill() > before || o.Fill() > 0;
    o.Clear();
    if ((!gotInput && !produced) || out.size() > limit) break;
  }
  return out;
}

bool InfoOf(const std::string& bytes, const std::string& extension, TMediaInfo& info) {
  TMemoryStream stream(bytes);
  return TMediaInfoExtractor::Extract(stream, extension, info);
}

// Drops an odd trailing byte and uses host byte order.
std::vector<int16_t> AsPcm16(const std::string& bytes) {
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

// Compares only the common prefix. A reference value of 1000 against a test value of 999 gives 10
// * log10(1e6 / 1) = 60 dB. A zero-noise match returns 200.
double SnrDb(const std::vector<double>& reference, const std::vector<int16_t>& test) {
  double signal = 0, noise = 0;
  size_t n = std::min(reference.size(), test.size());
  for (size_t i = 0; i < n; ++i) {
    signal += reference[i] * reference[i];
    double d = reference[i] - test[i];
    noise += d * d;
  }
  if (noise == 0) return 200;
  return 10 * std::log10(signal / noise);
}

}  // namespace dax::audio::test
