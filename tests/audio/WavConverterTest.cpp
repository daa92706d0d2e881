// RIFF media information and the PCM / float decoder, checked against ffmpeg's decoding of the
// same files and against hand-made files for the edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "SoundFixtures.h"
#include "audio/ConverterFactory.h"
#include "support/TempDir.h"

namespace dax::audio::test {
namespace {

// Each case writes a 5000-frame float source, has ffmpeg re-encode it with the codec, then has
// ffmpeg decode that file to raw as the reference.
TEST(WavConverter, DecodesWhatFfmpegDecodesFromTheSameFiles) {
  dax::test::TTempDir dir;
  struct Case {
    const char* codec;
    int channels;
    uint16_t tag;  // as the record states it
    int bits;
  } cases[] = {
      {"pcm_u8", 1, kFormatPcm, 8},     {"pcm_s16le", 2, kFormatPcm, 16},
      {"pcm_s24le", 2, kFormatPcm, 24}, {"pcm_s24le", 1, kFormatPcm, 24},
      {"pcm_s32le", 2, kFormatPcm, 32}, {"pcm_f32le", 2, kFormatFloat, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.channels) + " ch");
    const int rate = 22050;
    std::string source = dir.File("source.wav"), file = dir.File("file.wav"), raw = dir.File("raw");
    WriteFile(source, FloatWav(MultiTone(5000, c.channels, rate), c.channels, rate));
    // ffmpeg writes the extensible format for more than 16 bits.
    RunTool("ffmpeg -v error -y -i " + Quote(source) + " -c:a " + c.codec + " " + Quote(file));
    bool isFloat = c.tag == kFormatFloat;
    // Formats wider than 16 bits are read back 32 bits wide, so 24-bit samples sit in the upper
    // bytes of each 32-bit word.
    const char* rawFormat = c.bits == 8    ? "u8"
                            : c.bits == 16 ? "s16le"
                            : isFloat      ? "f32le"
                                           : "s32le";
    RunTool("ffmpeg -v error -y -i " + Quote(file) + " -f " + rawFormat + " -c:a pcm_" + rawFormat +
            " " + Quote(raw));
    std::string bytes = ReadFile(file), reference = ReadFile(raw);

    TMediaInfo info;
    ASSERT_TRUE(InfoOf(bytes, ".wav", info));
    EXPECT_EQ(info.type, isFloat ? TSoundType::Float : TSoundType::Pcm);
    EXPECT_EQ(info.format.formatTag, c.tag);
    EXPECT_EQ(info.format.bitsPerSample, c.bits);
    // 5000 / 22050 s is 226.76 ms, which rounds to 227.
    EXPECT_EQ(info.durationMs, uint32_t(std::lround(5000.0 / rate * 1000)));

    TMemoryStream stream(bytes);
    auto converter = TConverterFactory::Create(stream, info, "file.wav");
    ASSERT_TRUE(converter && converter->Open(info));
    std::string decoded = DecodeAll(*converter);
    std::string expected;
    if (c.bits <= 16) {
      expected = reference;
    } else if (isFloat) {
      for (size_t i = 0; i + 4 <= reference.size(); i += 4) {
        float x;
        std::memcpy(&x, &reference[i], 4);
        // Float samples are expected as x * 32767 rounded to the nearest integer, ties to even
        // under the default rounding mode.
        expected += Le16(uint16_t(int16_t(std::nearbyint(x * 32767.0f))));
      }
    } else {
      // Keeps bytes 2 and 3 of each little-endian 32-bit sample, which are its upper 16 bits.
      for (size_t i = 0; i + 4 <= reference.size(); i += 4) expected += reference.substr(i + 2, 2);
    }
    // 8-bit data stays 8-bit unsigned, and every other width becomes 16-bit.
    EXPECT_EQ(converter->OutputFormat().bitsPerSample, c.bits == 8 ? 8 : 16);
    EXPECT_EQ(decoded.size(), expected.size());
    EXPECT_TRUE(decoded == expected);
  }
}

// 1.5 clamps to 32767 and -2 clamps to -32767, not -32768. NaN becomes 0, 0.5 gives 16383.5, which
// rounds to 16384, and -0.25 gives -8191.75, which rounds to -8192.
TEST(WavConverter, FloatsBeyondFullScaleClampAndNanIsSilence) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> samples = {1.5f, -2.0f, nan, 0.5f, -0.25f, 1.0f};
  std::string bytes = FloatWav(samples, 2, 8000);
  TMediaInfo info;
  ASSERT_TRUE(InfoOf(bytes, ".wav", info));
  TMemoryStream stream(bytes);
  TWavConverter converter(stream);
  ASSERT_TRUE(converter.Open(info));
  // Stereo 16-bit output has 4 bytes per frame.
  EXPECT_EQ(converter.OutputFormat().blockAlign, 4);
  std::vector<int16_t> out = AsPcm16(DecodeAll(converter));
  EXPECT_EQ(out, (std::vector<int16_t>{32767, -32767, 0, 16384, -8192, 32767}));
}

// The low 16 bits are dropped, not rounded: 0x12345678 gives 0x1234, 0xFFFF0000 gives -1,
// 0x80000000 gives -32768 and 0x0000FFFF gives 0.
TEST(WavConverter, ThirtyTwoBitIntegersKeepTheirUpperSixteenBits) {
  TWaveFormat f{kFormatPcm, 1, 8000, 32000, 4, 32, 0};
  std::string data = Le32(0x12345678) + Le32(0xFFFF0000) + Le32(0x80000000) + Le32(0x0000FFFF);
  std::string bytes = Riff(FmtChunk(f) + Chunk("data", data));
  TMediaInfo info;
  ASSERT_TRUE(InfoOf(bytes, ".wav", info));
  TMemoryStream stream(bytes);
  TWavConverter converter(stream);
  ASSERT_TRUE(converter.Open(info));
  EXPECT_EQ(AsPcm16(DecodeAll(converter)), (std::vector<int16_t>{0x1234, -1, -32768, 0}));
}

// In the plain case the data starts at 12 + 26 + 8 = 46. 400 bytes at 32000 B/s is 12.5 ms,
// reported as 12. A data size past the end of the file is cut to the 400 bytes present, and an
// average of 0 is rebuilt as 8000 * 4 = 32000.
TEST(RiffInfo, ChunkLayoutAndFormatEdges) {
  TWaveFormat pcm = Pcm16Format(2, 8000);
  std::string data(400, '\x01');
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    uint32_t dataOffset, dataSize, duration, avg;
  } cases[] = {
      {"plain", Riff(FmtChunk(pcm) + Chunk("data", data)), true, 46, 400, 12, 32000},
      // An odd chunk is followed by a pad byte: 12 + 26 + 8 + 3 + 1 + 8.
      {"odd chunk before data", Riff(FmtChunk(pcm) + Chunk("LIST", "abc") + Chunk("data", data)),
       true, 58, 400, 12, 32000},
      {"data size beyond the file", Riff(FmtChunk(pcm) + "data" + Le32(100000) + data), true, 46,
       400, 12, 32000},
      {"average bytes per second 0",
       Riff(FmtChunk({kFormatPcm, 2, 8000, 0, 4, 16, 0}) + Chunk("data", data)), true, 46, 400, 12,
       32000},
      {"format chunk of 14 bytes",
       Riff(Chunk("fmt ", FmtChunk(pcm).substr(8, 14)) + Chunk("data", data)), false, 0, 0, 0, 0},
      {"unknown tag", Riff(FmtChunk({0x11, 1, 8000, 4000, 256, 4, 0}) + Chunk("data", data)), false,
       0, 0, 0, 0},
      {"64-bit float",
       Riff(FmtChunk({kFormatFloat, 1, 8000, 64000, 8, 64, 0}) + Chunk("data", data)), false, 0, 0,
       0, 0},
      {"no data chunk", Riff(FmtChunk(pcm)), false, 0, 0, 0, 0},
      {"not WAVE", "RIFF" + Le32(4) + "AVI ", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMediaInfo info;
    // A refused file leaves the type at None.
    ASSERT_EQ(InfoOf(c.bytes, ".wav", info), c.ok);
    if (!c.ok) {
      EXPECT_EQ(info.type, TSoundType::None);
      continue;
    }
    EXPECT_EQ(info.dataOffset, c.dataOffset);
    EXPECT_EQ(info.dataSize, c.dataSize);
    EXPECT_EQ(info.durationMs, c.duration);
    EXPECT_EQ(info.format.avgBytesPerSec, c.avg);
  }
}

// Builds an extensible format whose extra bytes are valid bits, channel mask and a 16-byte
// sub-format GUID that begins with the sub tag. The float and PCM sub tags map to those types, MS
// ADPCM is refused, and changing the GUID's last byte is refused too.
TEST(RiffInfo, ExtensibleTakesItsSubFormat) {
  std::string tail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  auto extensible = [&](uint16_t sub, const std::string& guidTail) {
    std::string extra = Le16(24) + Le32(3) + Le16(sub) + guidTail;
    return Riff(FmtChunk({kFormatExtensible, 2, 8000, 64000, 8, 32, 0}, extra) +
                Chunk("data", std::string(64, '\0')));
  };
  TMediaInfo info;
  ASSERT_TRUE(InfoOf(extensible(kFormatFloat, tail), ".wav", info));
  EXPECT_EQ(info.type, TSoundType::Float);
  EXPECT_EQ(info.format.formatTag, kFormatFloat);
  ASSERT_TRUE(InfoOf(extensible(kFormatPcm, tail), ".wav", info));
  EXPECT_EQ(info.type, TSoundType::Pcm);
  EXPECT_FALSE(InfoOf(extensible(kFormatMsAdpcm, tail), ".wav", info));
  std::string otherGuid = tail;
  otherGuid[13] = 0x72;
  EXPECT_FALSE(InfoOf(extensible(kFormatPcm, otherGuid), ".wav", info));
}

TEST(WavConverter, SeeksOnBlockAlignAndPadsWithSilence) {
  std::vector<int16_t> samples(2000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i);
  std::string bytes = PcmWav(samples, 2, 8000);
  TMediaInfo info;
  ASSERT_TRUE(InfoOf(bytes, ".wav", info));
  TMemoryStream stream(bytes);
  TWavConverter converter(stream);
  ASSERT_TRUE(converter.Open(info));
  // 10.06 ms at 32000 bytes/s is 321.92 bytes: 322 rounded, 320 on the block align.
  converter.Seek(10.06);
  // The converter reports the requested time, not the 10 ms that the aligned 320 bytes stand for.
  EXPECT_DOUBLE_EQ(converter.CurrentTime(), 10.06);
  ASSERT_TRUE(converter.MakeAvailable(8));
  EXPECT_EQ(AsPcm16(std::string(reinterpret_cast<char*>(converter.Output().Data()), 8)),
            (std::vector<int16_t>{160, 161, 162, 163}));
  // The data is 4000 bytes, so only 160 bytes (80 samples) are left after 3840.
  converter.Seek(120);  // 3840 bytes: the last 40 frames
  // Asking past the end fails but fills the missing samples with zeros, which tail checks from
  // index 80 on.
  EXPECT_FALSE(converter.MakeAvailable(200));
  std::vector<int16_t> tail =
      AsPcm16(std::string(reinterpret_cast<char*>(converter.Output().Data()), 200));
  EXPECT_EQ(tail[0], 1920);
  EXPECT_EQ(tail[79], 1999);
  EXPECT_EQ(tail[80], 0);
  EXPECT_EQ(tail[99], 0);

  std::string eight =
      Riff(FmtChunk({kFormatPcm, 1, 8000, 8000, 1, 8, 0}) + Chunk("data", "\x10\x20"));
  ASSERT_TRUE(InfoOf(eight, ".wav", info));
  TMemoryStream stream8(eight);
  TWavConverter converter8(stream8);
  ASSERT_TRUE(converter8.Open(info));
  // 8-bit silence is 0x80, so the two missing bytes come back as 0x80.
  EXPECT_FALSE(converter8.MakeAvailable(4));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(converter8.Output().Data()), 4),
            "\x10\x20\x80\x80");
}

}  // namespace
}  // namespace dax::audio::test
