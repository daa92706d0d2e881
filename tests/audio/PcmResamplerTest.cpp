// Resampling and layout conversion into the mix format, frame by frame and in blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "audio/PcmResampler.h"
#include "audio/Volume.h"

namespace dax::audio {
namespace {

// blockAlign and avgBytesPerSec are derived from the other fields: 2 channels at 16 bits give 4
// and, at 44 100 Hz, 176 400.
TWaveFormat Format(uint32_t rate, uint16_t channels, uint16_t bits, uint16_t tag = kFormatPcm) {
  TWaveFormat f;
  f.formatTag = tag;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.bitsPerSample = bits;
  f.blockAlign = uint16_t(channels * bits / 8);
  f.avgBytesPerSec = rate * f.blockAlign;
  return f;
}

// Input frames are whole bytes divided by the frame size, so a trailing partial frame is dropped.
// Process must return exactly OutputFrames' count, and the bytes are read back as int16, which is
// meaningful only for 16-bit output.
std::vector<int16_t> Resample(TPcmResampler& r, const std::vector<uint8_t>& in) {
  size_t frames = in.size() / r.InputFrameBytes();
  std::vector<uint8_t> out(r.OutputFrames(frames) * r.OutputFrameBytes());
  EXPECT_EQ(r.Process(in.data(), frames, out.data()), out.size() / r.OutputFrameBytes());
  std::vector<int16_t> values(out.size() / 2);
  std::memcpy(values.data(), out.data(), values.size() * 2);
  return values;
}

std::vector<uint8_t> Bytes16(const std::vector<int16_t>& v) {
  std::vector<uint8_t> b(v.size() * 2);
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

TEST(PcmResampler, DoublesTheRateByInterpolatingFromTheFirstFrame) {
  TPcmResampler r;
  ASSERT_TRUE(r.SetFormats(Format(22050, 1, 16), Format(44100, 2, 16)));
  // Once the history holds a ramp the quadratic is the line; halves truncate toward zero.
  std::vector<int16_t> up = {0, 101, 202, 303}, down = {0, -101, -202, -303};
  // Four mono frames at 22 050 Hz become eight stereo frames at 44 100 Hz, with left equal to
  // right; 101·1.5·0.5/2 = 37.875 truncates to 37.
  std::vector<int16_t> outUp = Resample(r, Bytes16(up));
  // The history starts as the first frame, so the first curve bends: 101 t (t - 1) / 2 at 1.5.
  std::vector<int16_t> expectedUp = {0,   0,   0,   0,   0,   0,   37,  37,
                                     101, 101, 151, 151, 202, 202, 252, 252};
  EXPECT_EQ(outUp, expectedUp);
  // Reset puts the history back to its starting state. Exact negation then holds only because
  // halves truncate toward zero: −37.875 gives −37, not −38.
  r.Reset();
  std::vector<int16_t> outDown = Resample(r, Bytes16(down));
  for (size_t i = 0; i < outDown.size(); ++i) EXPECT_EQ(outDown[i], -outUp[i]) << i;
}

TEST(PcmResampler, SameRateDelaysByOneFrameAndCurvesAreQuadratic) {
  TPcmResampler r;
  ASSERT_TRUE(r.SetFormats(Format(44100, 2, 16), Format(44100, 2, 16)));
  std::vector<int16_t> in = {5, -5, 7, -7, 9, -9};
  // The first output frame repeats the first input frame, and the last input frame (9, −9) does
  // not appear yet: a one-frame delay.
  std::vector<int16_t> expected = {5, -5, 5, -5, 7, -7};
  EXPECT_EQ(Resample(r, Bytes16(in)), expected);

  // 2 -> 3: t steps by 2/3 of an input frame. Points 0, 0, 900 at t = 5/3 give
  // 450 t (t - 1) = 500; then 0, 900, 900 at t = 4/3 overshoot to 1000.
  ASSERT_TRUE(r.SetFormats(Format(2, 1, 16), Format(3, 1, 16)));
  // At 2 → 3, four input frames give six output frames.
  std::vector<int16_t> curve = Resample(r, Bytes16({0, 0, 900, 900}));
  std::vector<int16_t> expectedCurve = {0, 0, 0, 0, 500, 1000};
  EXPECT_EQ(curve, expectedCurve);
}

TEST(PcmResampler, ReadsEveryInputWidthAndFoldsSixChannels) {
  struct Case {
    const char* what;
    TWaveFormat in;
    std::vector<uint8_t> frame;
    int16_t left, right;
  };
  // Packs two floats in native byte order as one stereo frame.
  auto f32 = [](float a, float b) {
    std::vector<uint8_t> v(8);
    std::memcpy(v.data(), &a, 4);
    std::memcpy(v.data() + 4, &b, 4);
    return v;
  };
  auto six = [](std::initializer_list<int16_t> c) { return Bytes16(std::vector<int16_t>(c)); };
  // 8-bit input is unsigned: 0 gives (0 − 128)·256 = −32768 and 255 gives 127·256 = 32512. Wider
  // integers are little-endian: FF 34 12 is 0x1234FF, whose top 16 bits are 0x1234, and 00 00 80
  // is −32768. The 32-bit 00 00 CC ED keeps 0xEDCC, which is −0x1234.
  Case cases[] = {
      {"8-bit", Format(44100, 2, 8), {0, 255}, -32768, 32512},
      {"24-bit keeps the upper 16 bits",
       Format(44100, 2, 24),
       {0xFF, 0x34, 0x12, 0x00, 0x00, 0x80},
       0x1234,
       -32768},
      {"32-bit integer keeps the upper 16 bits",
       Format(44100, 2, 32),
       {0xFF, 0xFF, 0x34, 0x12, 0, 0, 0xCC, 0xED},
       0x1234,
       -0x1234},
      {"float rounds half to even", Format(44100, 2, 32, kFormatFloat), f32(-0.5f, 0.25f), -16384,
       8192},
      {"float beyond 1 clamps", Format(44100, 2, 32, kFormatFloat), f32(2.0f, -7.0f), 32767,
       -32767},
      {"float NaN is 0", Format(44100, 2, 32, kFormatFloat),
       f32(std::numeric_limits<float>::quiet_NaN(), 1.0f), 0, 32767},
      {"6 channels fold 0+2+3+4 and 1+2+3+5", Format(44100, 6, 16),
       six({1, 10, 100, 1000, 10000, -5}), 11101, 1105},
      {"6 channels fold without attenuation, then clip", Format(44100, 6, 16),
       six({20000, -20000, 20000, 20000, 20000, -20000}), 32767, 0},
  };
  // Floats scale by 32768 and clamp at ±32767. Six channels fold 1+100+1000+10000 = 11101 on the
  // left and 10+100+1000−5 = 1105 on the right. In the clip case the left sum of 80000 clips to
  // 32767 and the right sum cancels to 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPcmResampler r;
    // The rate is unchanged, so one input frame yields exactly one output frame of two values.
    ASSERT_TRUE(r.SetFormats(c.in, Format(44100, 2, 16)));
    std::vector<int16_t> out = Resample(r, c.frame);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], c.left);
    EXPECT_EQ(out[1], c.right);
  }
}

TEST(PcmResampler, MonoAndEightBitOutput) {
  TPcmResampler r;
  ASSERT_TRUE(r.SetFormats(Format(44100, 2, 16), Format(44100, 1, 8)));
  std::vector<uint8_t> out(1);
  std::vector<uint8_t> in = Bytes16({1000, -3001});
  // Mono averages with C++ integer division: (1000 − 3001)/2 = −1000, /256 = −3, +128 = 125.
  EXPECT_EQ(r.Process(in.data(), 1, out.data()), 1u);
  EXPECT_EQ(out[0], uint8_t((1000 - 3001) / 2 / 256 + 128));
  // Three input channels, six output channels and a zero input rate are refused, while six input
  // channels are accepted above.
  EXPECT_FALSE(r.SetFormats(Format(44100, 3, 16), Format(44100, 2, 16)));
  EXPECT_FALSE(r.SetFormats(Format(44100, 2, 16), Format(44100, 6, 16)));
  EXPECT_FALSE(r.SetFormats(Format(0, 2, 16), Format(44100, 2, 16)));
}

// Output counts follow the rate ratio; 1001 frames halved are 500.5, which the case expects as
// 501.
TEST(PcmResampler, BlocksCarryHistoryAndCountsAreExact) {
  struct Case {
    uint32_t in, out;
    size_t inputFrames, outputFrames;
  } cases[] = {{22050, 44100, 1000, 2000},
               {48000, 44100, 48000, 44100},
               {44100, 22050, 1001, 501},
               {8000, 44100, 8000, 44100},
               {96000, 44100, 96000, 44100}};
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out));
    std::vector<int16_t> samples(c.inputFrames * 2);
    // After the int16 conversion the samples lie in −30000..29999.
    for (int16_t& s : samples) s = int16_t(random() % 60000 - 30000);
    std::vector<uint8_t> in = Bytes16(samples);
    TPcmResampler whole;
    ASSERT_TRUE(whole.SetFormats(Format(c.in, 2, 16), Format(c.out, 2, 16)));
    EXPECT_EQ(whole.OutputFrames(c.inputFrames), c.outputFrames);
    std::vector<int16_t> expected = Resample(whole, in);
    EXPECT_EQ(expected.size(), c.outputFrames * 2);

    TPcmResampler pieces;
    ASSERT_TRUE(pieces.SetFormats(Format(c.in, 2, 16), Format(c.out, 2, 16)));
    std::vector<int16_t> got;
    for (size_t at = 0; at < c.inputFrames;) {
      // Blocks of 1 to 777 frames put boundaries anywhere, single frames included. The joined
      // output must equal the one-call result, so history has to carry across calls and the
      // per-block counts must add up to the whole.
      size_t n = std::min<size_t>(c.inputFrames - at, 1 + random() % 777);
      // Each stereo 16-bit frame is 4 bytes.
      std::vector<uint8_t> block(in.begin() + long(at * 4), in.begin() + long((at + n) * 4));
      std::vector<int16_t> part = Resample(pieces, block);
      got.insert(got.end(), part.begin(), part.end());
      at += n;
    }
    EXPECT_EQ(got, expected);
  }
}

TEST(Volume, MapsToHundredthsOfADecibelAndBack) {
  struct Case {
    float volume;
    int32_t hundredths;
  } cases[] = {{0.5f, -600},
               {0.25f, -1200},
               {2.0f, 0},
               {1.0f, 0},
               {0.0f, -10000},
               {-1.0f, -10000},
               {std::numeric_limits<float>::quiet_NaN(), -10000},
               {1e-9f, -10000}};
  // Halving is −600 hundredths, about −6 dB. Anything at or above 1 maps to 0. Zero, negative, NaN
  // and values as small as 1e-9 all fall to the −10000 floor.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    EXPECT_EQ(VolumeToHundredths(c.volume), c.hundredths);
  }
  EXPECT_EQ(HundredthsToVolume(-10000), 0.0f);
  EXPECT_EQ(HundredthsToVolume(0), 1.0f);
  EXPECT_FLOAT_EQ(HundredthsToVolume(-600), 0.5f);
  // The table is indexed by hundredths plus 10000: index 0 is silence, 10000 is 1.0, and 8800 (−12
  // dB) is 0.25.
  const float* table = LevelTable();
  EXPECT_EQ(table[0], 0.0f);
  EXPECT_EQ(table[10000], 1.0f);
  EXPECT_FLOAT_EQ(table[10000 - 1200], 0.25f);
}

}  // namespace
}  // namespace dax::audio
