// The MS ADPCM decoder against sox (which decodes exactly as the system's decoder does) and
// libavcodec (which rounds its prediction differently, so only close).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "SoundFixtures.h"
#include "audio/AdpcmConverter.h"
#include "support/TempDir.h"

namespace dax::audio::test {
namespace {

// Extends the standard coefficient table by two pairs, so that decoding is also checked with a
// table that differs from the standard one.
TCoefficients NinePairs() {
  TCoefficients table = StandardCoefficients();
  table.push_back({352, -128});
  table.push_back({128, 96});
  return table;
}

// Probes the WAV bytes, expects them to be recognized as MS ADPCM, opens a converter over an
// in-memory stream with that info and returns every decoded byte. infoOut receives the probed info
// so that a test can open a second converter with it.
std::string Decode(const std::string& bytes, TMediaInfo* infoOut = nullptr) {
  TMediaInfo info;
  EXPECT_TRUE(InfoOf(bytes, ".wav", info));
  EXPECT_EQ(info.type, TSoundType::MsAdpcm);
  if (infoOut) *infoOut = info;
  TMemoryStream stream(bytes);
  TAdpcmConverter converter(stream);
  EXPECT_TRUE(converter.Open(info));
  return DecodeAll(converter);
}

// Has sox turn the file into raw signed 16-bit samples; this is the reference that the decoder
// must match byte for byte.
std::string SoxDecode(const dax::test::TTempDir& dir, const std::string& bytes) {
  WriteFile(dir.File("in.wav"), bytes);
  RunTool("sox -V1 " + Quote(dir.File("in.wav")) + " -t s16 " + Quote(dir.File("sox.raw")));
  return ReadFile(dir.File("sox.raw"));
}

TEST(AdpcmConverter, BitExactWithSoxForAnyBlockAlignAndTable) {
  dax::test::TTempDir dir;
  struct Case {
    int blockAlign, channels;
    bool ninePairs;
  } cases[] = {{256, 1, false},  {256, 2, false}, {300, 1, true},  {300, 2, false},
               {2048, 2, false}, {2048, 1, true}, {2051, 2, true}, {2051, 1, false},
               {4096, 2, false}, {4096, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("block " + std::to_string(c.blockAlign) + ", " + std::to_string(c.channels) +
                 " ch" + (c.ninePairs ? ", 9 pairs" : ""));
    // 12345 frames: the last block is short.
    std::vector<int16_t> pcm = ToPcm16(MultiTone(12345, c.channels, 22050));
    // The last argument is the seed that picks predictors. Reusing the block align gives each case
    // its own choices.
    std::string bytes = AdpcmWav(pcm, c.channels, 22050, c.blockAlign,
                                 c.ninePairs ? NinePairs() : StandardCoefficients(), c.blockAlign);
    std::string ours = Decode(bytes);
    std::string sox = SoxDecode(dir, bytes);
    // A mono block with an odd number of nibbles holds one more sample.
    EXPECT_GE(ours.size(), pcm.size() * 2);
    EXPECT_LE(ours.size(), pcm.size() * 2 + 2);
    EXPECT_EQ(ours.size(), sox.size());
    // Compared as a boolean so that a mismatch does not print both decoded buffers.
    EXPECT_TRUE(ours == sox);
  }
}

TEST(AdpcmConverter, DecodesWhatSoxEncodesAndStaysCloseToLibavcodec) {
  dax::test::TTempDir dir;
  for (int channels : {1, 2}) {
    SCOPED_TRACE(std::to_string(channels) + " ch");
    WriteFile(dir.File("pcm.wav"),
              PcmWav(ToPcm16(MultiTone(30000, channels, 44100)), channels, 44100));
    // sox chooses its own block layout and predictors when it encodes.
    RunTool("sox -V1 " + Quote(dir.File("pcm.wav")) + " -e ms-adpcm " +
            Quote(dir.File("adpcm.wav")));
    std::string bytes = ReadFile(dir.File("adpcm.wav"));
    std::string ours = Decode(bytes);
    EXPECT_TRUE(ours == SoxDecode(dir, bytes));

    RunTool("ffmpeg -v error -y -i " + Quote(dir.File("adpcm.wav")) + " -f s16le " +
            Quote(dir.File("lav.raw")));
    std::vector<int16_t> lav = AsPcm16(ReadFile(dir.File("lav.raw")));
    std::vector<int16_t> mine = AsPcm16(ours);
    ASSERT_EQ(lav.size(), mine.size());
    std::vector<double> reference(lav.begin(), lav.end());
    // At 40 dB the RMS of the difference is at most one percent of the RMS of libavcodec's signal.
    EXPECT_GT(SnrDb(reference, mine), 40.0);
  }
}

TEST(AdpcmConverter, PredictorBeyondTheTableUsesTheFirstPair) {
  std::vector<int16_t> pcm = ToPcm16(MultiTone(1000, 1, 8000));
  // Seed 5 picks predictor 0 for the first block of this file; the index is then made 9.
  std::string bytes = AdpcmWav(pcm, 1, 8000, 256, {{256, 0}}, 5);
  TMediaInfo info;
  ASSERT_TRUE(InfoOf(bytes, ".wav", info));
  std::string patched = bytes;
  // In a mono block the predictor index is the first data byte. Index 9 lies past this one-pair
  // table, so the output must equal the decode with index 0.
  patched[info.dataOffset] = 9;
  EXPECT_TRUE(Decode(patched) == Decode(bytes));
}

TEST(AdpcmConverter, SeeksLandOnTheFrame) {
  std::vector<int16_t> pcm = ToPcm16(MultiTone(20000, 2, 8000));
  std::string bytes = AdpcmWav(pcm, 2, 8000, 300, StandardCoefficients());
  TMediaInfo info;
  std::string all = Decode(bytes, &info);
  TMemoryStream stream(bytes);
  TAdpcmConverter converter(stream);
  ASSERT_TRUE(converter.Open(info));
  for (double ms : {0.0, 37.3, 500.0, 1234.56, 2499.0}) {
    SCOPED_TRACE(ms);
    converter.Seek(ms);
    // At 8000 Hz there are 8 frames per millisecond. For example, 37.3 ms gives 298.4, rounded to
    // frame 298, so the current time is 37.25 ms and decoding resumes at byte 298 × 4, since a
    // stereo 16-bit frame is 4 bytes.
    long frame = std::lround(ms * 8);
    EXPECT_DOUBLE_EQ(converter.CurrentTime(), frame / 8.0);
    std::string got = DecodeAll(converter);
    EXPECT_TRUE(got == all.substr(frame * 4));
  }
  // A seek far past the last frame leaves nothing to decode.
  converter.Seek(1e9);
  EXPECT_EQ(DecodeAll(converter), "");
}

}  // namespace
}  // namespace dax::audio::test
