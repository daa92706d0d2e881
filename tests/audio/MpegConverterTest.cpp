// MPEG audio: media information, and the decoder checked against libavcodec fed the same
// frames, plus the stream edge cases (tags, junk, RIFF wrapping, seeking).
#include <gtest/gtest.h>

#include <cmath>

#include "MpegFixtures.h"
#include "SoundFixtures.h"
#include "audio/MpegConverter.h"
#include "audio/MpegInfo.h"
#include "audio/StreamWrapper.h"
#include "support/TempDir.h"

namespace dax::audio::test {
namespace {

// Encodes test tones into MPEG layer I, II and III streams and decodes them with TMpegConverter
// through the DecodeMpeg fixture, comparing sample count and signal-to-noise ratio with libavcodec
// decoding the same data bytes. The media information from the same pass is checked too: type,
// format, Xing flag, duration, offsets and frame lengths. The MpegEdges suite encodes three files
// once per suite, then wraps them in tags, junk or RIFF, or seeks into them. Header parsing is
// checked against frame lengths worked out from the bitrate and sample rate.
TEST(MpegConverter, MatchesLibavcodecOnTheSameFrames) {
  dax::test::TTempDir dir;
  struct Case {
    const char* what;
    std::string options;
    int rate, channels, layer;
    bool xing;
  } cases[] = {
      {"MPEG-1 layer II stereo", "-c:a mp2 -b:a 192k", 44100, 2, 2, false},
      {"MPEG-2 layer II mono", "-c:a mp2 -b:a 64k", 22050, 1, 2, false},
      {"MPEG-1 layer III CBR stereo", "-c:a libmp3lame -b:a 128k", 44100, 2, 3, true},
      {"MPEG-1 layer III VBR stereo", "-c:a libmp3lame -q:a 4", 44100, 2, 3, true},
      {"MPEG-1 layer III CBR mono, no tag", "-c:a libmp3lame -b:a 64k -write_xing 0", 32000, 1, 3,
       false},
      {"MPEG-2 layer III CBR mono", "-c:a libmp3lame -b:a 48k", 24000, 1, 3, true},
      {"MPEG-2.5 layer III VBR mono", "-c:a libmp3lame -q:a 5", 11025, 1, 3, true},
      {"MPEG-2.5 layer III CBR stereo", "-c:a libmp3lame -b:a 16k", 8000, 2, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string ext = c.layer == 2 ? ".mp2" : ".mp3";
    std::string bytes =
        EncodeMpeg(dir.Path(), c.options + " -id3v2_version 0", c.rate, c.channels, ext);
    TMediaInfo info;
    std::vector<int16_t> ours = AsPcm16(DecodeMpeg(bytes, &info));
    EXPECT_EQ(info.type, TSoundType::Mpeg);
    EXPECT_EQ(info.format.samplesPerSec, uint32_t(c.rate));
    EXPECT_EQ(info.format.channels, c.channels);
    // A Xing header shows as −1 and its absence as 0; the no-tag case turns it off with
    // -write_xing 0.
    EXPECT_EQ(info.mpegXingFlag, c.xing ? -1 : 0);
    // Two seconds of tone; the encoders add their delay and a last partial frame.
    EXPECT_NEAR(info.durationMs, 2000, 200);
    // libavcodec gets only the dataOffset and dataSize range the converter reported, so both
    // decoders see the same frames; equal sizes and at least 70 dB SNR compare them.
    std::vector<double> reference =
        LibavDecode(bytes.substr(info.dataOffset, info.dataSize), c.layer);
    EXPECT_EQ(ours.size(), reference.size());
    EXPECT_GE(SnrDb(reference, ours), 70.0);
  }
}

TEST(MpegConverter, LayerOneFramesAreFoundAndDecoded) {
  // 384 kbit/s at 44.1 kHz: 4 × (104 + padding) bytes per frame.
  std::string silent = SilentLayer1(40, 12, 0, false);
  TMediaInfo info;
  std::vector<int16_t> ours = AsPcm16(DecodeMpeg(silent, &info));
  // A padded frame is 4 × 105 = 420 bytes, the longest in the stream.
  EXPECT_EQ(info.mpegMaxFrameLength, 420u);
  // 40 frames of 384 samples on two channels.
  EXPECT_EQ(ours.size(), 40u * 384 * 2);
  EXPECT_EQ(LibavDecode(silent, 1).size(), ours.size());
  // Silent frames must decode to exact zeros.
  for (int16_t v : ours) ASSERT_EQ(v, 0);

  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "mono" : "stereo");
    std::string bytes = RandomLayer1(60, mono, mono ? 7 : 8);
    std::vector<int16_t> decoded = AsPcm16(DecodeMpeg(bytes, &info));
    EXPECT_EQ(info.format.channels, mono ? 1 : 2);
    EXPECT_EQ(info.durationMs, 720u);  // 60 × 12 ms
    std::vector<double> reference = LibavDecode(bytes, 1);
    EXPECT_EQ(decoded.size(), 60u * 384 * (mono ? 1 : 2));
    EXPECT_EQ(decoded.size(), reference.size());
    EXPECT_GE(SnrDb(reference, decoded), 70.0);
    int peak = 0;
    for (int16_t v : decoded) peak = std::max(peak, std::abs(int(v)));
    // The peak shows that the random frames decode to a signal well above silence and short of
    // clipping.
    EXPECT_GT(peak, 4000);
    EXPECT_LT(peak, 32767);
  }
}

class MpegEdges : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The three encodings are made once and shared by every test in the suite; the temporary
    // directory comes first because EncodeMpeg is given its path.
    dir_ = new dax::test::TTempDir;
    cbr_ = new std::string(EncodeMpeg(dir_->Path(),
                                      "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0",
                                      44100, 2, ".mp3"));
    layer2_ = new std::string(
        EncodeMpeg(dir_->Path(), "-c:a mp2 -b:a 192k -id3v2_version 0", 44100, 2, ".mp2"));
    vbr_ = new std::string(
        EncodeMpeg(dir_->Path(), "-c:a libmp3lame -q:a 4 -id3v2_version 0", 44100, 2, ".mp3"));
  }
  static void TearDownTestSuite() {
    delete cbr_;
    delete layer2_;
    delete vbr_;
    delete dir_;
  }
  static dax::test::TTempDir* dir_;
  static std::string *cbr_, *layer2_, *vbr_;
};
dax::test::TTempDir* MpegEdges::dir_;
std::string *MpegEdges::cbr_, *MpegEdges::layer2_, *MpegEdges::vbr_;

TEST_F(MpegEdges, TagsAroundTheFramesAreLeftOut) {
  // The stream is wrapped in a 10-byte ID3v2 header with 4096 body bytes in front and a 128-byte
  // TAG block behind.
  std::string tagged = std::string("ID3\x03\x00\x00\x00\x00\x20\x00", 10) +
                       std::string(4096, '\0') + *cbr_ + "TAG" + std::string(125, ' ');
  TMediaInfo info, bare;
  std::string decoded = DecodeMpeg(tagged, &info);
  // 4106 = 10 + 4096, so the data starts right after the leading tag.
  EXPECT_EQ(info.dataOffset, 4106u);
  // dataSize equals the bare stream's size, so the trailing tag is left out.
  EXPECT_EQ(info.dataSize, cbr_->size());
  // CBR duration is bytes × 8 / 128 kbit/s, which comes out in milliseconds.
  EXPECT_EQ(info.durationMs, uint32_t(std::lround(cbr_->size() * 8.0 / 128)));
  EXPECT_EQ(info.mpegStreamDurationMs, info.durationMs);
  EXPECT_EQ(info.mpegMaxFrameLength, 418u);  // 144 × 128000 / 44100 + 1
  // 1152 samples at 44 100 Hz is about 26.12 ms per layer III frame.
  EXPECT_NEAR(info.mpegMsPerFrame, 26.12, 0.05);
  // The decoded PCM is identical with or without the tags.
  EXPECT_TRUE(decoded == DecodeMpeg(*cbr_, &bare));
}

TEST_F(MpegEdges, JunkBetweenFramesIsSkipped) {
  std::vector<size_t> frames = FrameOffsets(*layer2_);
  ASSERT_GT(frames.size(), 40u);
  // Junk, then a chance sync pattern (a valid 32 kbit/s header) followed by more junk.
  std::string junky = layer2_->substr(0, frames[20]) + std::string(777, '\x55') +
                      layer2_->substr(frames[20], frames[30] - frames[20]) +
                      std::string("\xFF\xFB\x10\x11", 4) + std::string(300, '\x11') +
                      layer2_->substr(frames[30]);
  TMediaInfo info;
  std::string clean = DecodeMpeg(*layer2_);
  std::string decoded = DecodeMpeg(junky, &info);
  EXPECT_EQ(decoded.size(), clean.size());
  // Neither the 777 junk bytes nor the false header with its 300 bytes adds or drops any PCM.
  EXPECT_TRUE(decoded == clean);
}

TEST_F(MpegEdges, MpegInsideRiffIsReadThroughAShiftedStream) {
  // The layer III format chunk has 12 extra bytes: the data starts at byte 58.
  TWaveFormat f{kFormatMpegLayer3, 2, 44100, 16000, 1, 0, 0};
  std::string riff = Riff(FmtChunk(f, std::string(12, '\0')) + Chunk("data", *cbr_));
  TMediaInfo info;
  ASSERT_TRUE(InfoOf(riff, ".wav", info));
  EXPECT_EQ(info.type, TSoundType::Mpeg);
  EXPECT_EQ(info.mpegInRiff, 1u);
  EXPECT_EQ(info.dataOffset, 58u);
  EXPECT_EQ(info.durationMs, uint32_t(std::lround(cbr_->size() * 8.0 / 128)));

  std::string closedWith;
  auto stream =
      TStreamWrapperClass::OpenShifted("song.wav", info.dataOffset, [&](const std::string& name) {
        closedWith = name;
        return std::make_unique<TMemoryStream>(riff);
      });
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Size(), int64_t(riff.size() - 58));
  std::string decoded;
  {
    TMpegConverter converter(*stream);
    ASSERT_TRUE(converter.Open(info));
    decoded = DecodeAll(converter);
  }
  EXPECT_TRUE(decoded == DecodeMpeg(*cbr_));
  int64_t closedSize = -1;
  // Close hands the inner, unshifted stream to the callback, which sees the full RIFF size.
  TStreamWrapperClass::Close(std::move(stream),
                             [&](std::unique_ptr<TStream> inner) { closedSize = inner->Size(); });
  EXPECT_EQ(closedWith, "song.wav");
  EXPECT_EQ(closedSize, int64_t(riff.size()));
}

TEST_F(MpegEdges, SeekDecodesAPreRollAndDropsIt) {
  TMediaInfo info;
  std::string all = DecodeMpeg(*layer2_, &info);
  TMemoryStream stream(*layer2_);
  TMpegConverter converter(stream);
  ASSERT_TRUE(converter.Open(info));
  // 50 ms: a pre-roll of 50 ms from the data start, then 2205 frames dropped.
  converter.Seek(50);
  EXPECT_DOUBLE_EQ(converter.CurrentTime(), 50);
  std::string after = DecodeAll(converter);
  // 50 ms at 44 100 Hz is 2205 frames of 4 bytes each (16-bit stereo), so the output must equal
  // the full decode from byte 8820 on.
  EXPECT_TRUE(after == all.substr(2205 * 4));
}

TEST_F(MpegEdges, SeekWithXingLandsOnTheFrameItCounts) {
  TMediaInfo info;
  std::vector<int16_t> all = AsPcm16(DecodeMpeg(*vbr_, &info));
  ASSERT_EQ(info.mpegXingFlag, -1);
  TMemoryStream stream(*vbr_);
  TMpegConverter converter(stream);
  ASSERT_TRUE(converter.Open(info));
  converter.Seek(1000);
  // 900 ms of whole 1152-sample frames is 34 frames; then 100 ms of pre-roll.
  const size_t first = 34 * 1152 + 4410;
  // The converter lands at 43 578 frames, about 988.2 ms, not exactly on the 1000 asked for.
  EXPECT_NEAR(converter.CurrentTime(), first * 1000.0 / 44100, 0.5);
  std::vector<int16_t> after = AsPcm16(DecodeAll(converter));
  // Each frame has two samples, so 2 × 43 578 samples are skipped.
  ASSERT_EQ(after.size(), all.size() - first * 2);
  std::vector<double> reference(all.begin() + first * 2, all.end());
  EXPECT_GE(SnrDb(reference, after), 70.0);
}

TEST_F(MpegEdges, XingCountZeroIsIgnoredAndNoDurationSeeksToTheStart) {
  TMediaInfo info;
  ASSERT_TRUE(InfoOf(*vbr_, ".mp3", info));
  size_t xing = vbr_->find("Xing");
  ASSERT_NE(xing, std::string::npos);
  std::string zeroed = *vbr_;
  // The four bytes at offsets 8 to 11 after the Xing tag hold its frame count; zeroing them must
  // turn off the Xing path.
  for (int k = 8; k < 12; ++k) zeroed[xing + k] = '\0';
  TMediaInfo zeroInfo;
  ASSERT_TRUE(InfoOf(zeroed, ".mp3", zeroInfo));
  EXPECT_EQ(zeroInfo.mpegXingFlag, 0);
  EXPECT_EQ(zeroInfo.mpegXingFrames, 0u);
  TMpegHeader h;
  ASSERT_TRUE(ParseMpegHeader(reinterpret_cast<const uint8_t*>(vbr_->data()), h));
  // Without a usable Xing count, the duration falls back to file bytes × 8 divided by the first
  // header's bitrate.
  EXPECT_EQ(zeroInfo.durationMs, uint32_t(std::lround(vbr_->size() * 8.0 / h.bitrate)));

  TMemoryStream stream(*cbr_);
  TMediaInfo cbrInfo;
  ASSERT_TRUE(InfoOf(*cbr_, ".mp3", cbrInfo));
  double residual = 1;
  // With a known duration, 1000 ms maps to a byte offset past the start.
  EXPECT_GT(TMpegInfo::SeekPosition(stream, cbrInfo, 0, 1000, residual), 0);
  cbrInfo.durationMs = 0;
  // With durationMs at 0 there is nothing to scale by, so the seek goes to offset 0 and the
  // residual is cleared.
  EXPECT_EQ(TMpegInfo::SeekPosition(stream, cbrInfo, 0, 1000, residual), 0);
  EXPECT_EQ(residual, 0);
}

TEST_F(MpegEdges, FrameLengthsOfEveryLayerAndVersion) {
  struct Case {
    uint8_t b1, b2;
    int length, samples;
  } cases[] = {
      {0xFF, 0xC0, 4 * 104, 384},                    // MPEG-1 layer I, 384 kbit/s, 44.1 kHz
      {0xFD, 0x90, 144 * 160000 / 44100, 1152},      // MPEG-1 layer II, 160 kbit/s
      {0xFB, 0x90, 144 * 128000 / 44100, 1152},      // MPEG-1 layer III, 128 kbit/s
      {0xF7, 0x80, 4 * (12 * 128000 / 22050), 384},  // MPEG-2 layer I, 128 kbit/s
      {0xF5, 0x80, 144 * 64000 / 22050, 1152},       // MPEG-2 layer II, 64 kbit/s
      {0xF3, 0x80, 72 * 64000 / 22050, 576},         // MPEG-2 layer III, 64 kbit/s
      {0xE3, 0x80, 72 * 64000 / 11025, 576},         // MPEG-2.5 layer III, 64 kbit/s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.b1));
    uint8_t bytes[4] = {0xFF, c.b1, c.b2, 0x00};
    TMpegHeader h;
    ASSERT_TRUE(ParseMpegHeader(bytes, h));
    // Frame lengths use integer division with no padding; for example, 144 × 128 000 / 44 100 =
    // 417 bytes for MPEG-1 layer III.
    EXPECT_EQ(h.frameLength, c.length);
    EXPECT_EQ(h.samplesPerFrame, c.samples);
  }
  uint8_t reservedVersion[4] = {0xFF, 0xEB, 0x90, 0x00}, freeFormat[4] = {0xFF, 0xFB, 0x00, 0x00},
          badRate[4] = {0xFF, 0xFB, 0x9C, 0x00}, emphasis2[4] = {0xFF, 0xFB, 0x90, 0x02};
  TMpegHeader h;
  // Each of these four headers must be refused, as their names say: reserved version, free-format
  // bitrate, bad sample rate and emphasis 2.
  EXPECT_FALSE(ParseMpegHeader(reservedVersion, h));
  EXPECT_FALSE(ParseMpegHeader(freeFormat, h));
  EXPECT_FALSE(ParseMpegHeader(badRate, h));
  EXPECT_FALSE(ParseMpegHeader(emphasis2, h));
}

}  // namespace
}  // namespace dax::audio::test
