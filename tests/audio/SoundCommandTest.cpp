// daxpack sound, run as built on a packed show: --info, and the mixed sound written to WAV.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#ifdef MARKER_PLUGIN
#include <vorbis/vorbisfile.h>
#endif

#include "MpegFixtures.h"
#include "SoundFixtures.h"
#include "container/ShowPacker.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace dax::audio::test {
namespace {

// The env prefix, such as "NAME=value", goes before the command for the shell. stderr is merged
// into the text so error messages can be matched, and rc receives the exit code.
std::string Sound(const std::string& args, int& rc, const std::string& env = "") {
  return dax::test::RunCommand(env + " " + DAXPACK_PATH + " sound " + args + " 2>&1", rc);
}

TEST(SoundCommand, PrintsTheRecordAndNamesEachFailure) {
  dax::test::TTempDir dir;
  const std::string show = dir.File("show");
  std::filesystem::create_directory(show);
  WriteFile(show + "/Project.dax", "[Main]\r\n[Slide1]\r\n");
  // With the Xing frame and ID3 tag turned off, ffmpeg writes bare frames and the test builds its
  // own tag.
  std::string mp3 = EncodeMpeg(
      dir.Path(), "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0", 44100, 2, ".mp3");
  // An ID3v2.3 header whose syncsafe size 00 00 20 00 is 0x20·128 = 4096. Header plus body put the
  // audio at 10 + 4096 = 4106, the data offset expected below.
  WriteFile(show + "/song.mp3",
            std::string("ID3\x03\x00\x00\x00\x00\x20\x00", 10) + std::string(4096, '\0') + mp3);
  // The RIFF/WAVE magic is there, but no chunk follows, so it must be rejected as no decodable
  // sound.
  WriteFile(show + "/notes.wav", "RIFF....WAVEnothing here");
  std::string error;
  auto input = container::CollectPackInput(show, error);
  ASSERT_TRUE(input) << error;
  const std::string packed = dir.File("show.dxshow");
  // An empty string means the show was written.
  ASSERT_EQ(container::WritePackedShow(*input, {}, packed), "");

  int rc = -1;
  std::string out = Sound("--info " + packed + " song.mp3", rc);
  EXPECT_EQ(rc, 0) << out;
  // At 128 kbit/s and 44 100 Hz a frame is 144·128000/44100 ≈ 417.96 bytes, so padded frames reach
  // 418. Stereo 16-bit at 44 100 Hz gives 176 400 bytes per second.
  for (const char* line :
       {"data offset: 4106\n", "type code: 4 (MPEG audio)\n", "MPEG inside RIFF: 0\n",
        "MPEG largest frame length: 418\n", "MPEG Xing frame count: 0\n",
        "wave format: format tag 1, channels 2, samples per second 44100, average bytes per "
        "second 176400, block align 4, bits per sample 16, extra size 0\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  // The data size is the whole encoded stream, everything after the tag.
  EXPECT_NE(out.find("data size: " + std::to_string(mp3.size()) + "\n"), std::string::npos);
  // "?N" selects a stream; the file is the part before it.
  EXPECT_EQ(Sound("--info " + packed + " song.mp3?1", rc), out);

  // Runtime failures exit 1 and malformed arguments exit 2. Only the start of the output is
  // compared, since rfind at 0 matches a prefix.
  struct Case {
    std::string args;
    int rc;
    const char* text;
  } cases[] = {
      {"--info " + dir.File("none.dxshow") + " song.mp3", 1, "daxpack sound: cannot open show"},
      {"--info " + packed + " missing.mp3", 1, "daxpack sound: \"missing.mp3\" not found"},
      {"--info " + packed + " notes.wav", 1,
       "daxpack sound: \"notes.wav\" is no sound this player decodes"},
      {"--info " + packed, 2, "usage: daxpack sound"},
      {packed + " song.mp3", 2, "usage: daxpack sound"},
      {"--info " + packed + " song.mp3 --from 5", 2, "usage: daxpack sound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string text = Sound(c.args, rc);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
  }
}

TEST(SoundCommand, WritesTheMixedSoundAndNamesEachFailure) {
  dax::test::TTempDir dir;
  const std::string show = dir.File("show");
  std::filesystem::create_directory(show);
  WriteFile(show + "/Project.dax", "[Main]\r\n[Slide1]\r\n");
  std::mt19937 random(11);
  // 66 150 stereo frames at 44 100 Hz are the 1500 ms the report states.
  std::vector<int16_t> samples(66150 * 2);
  for (int16_t& v : samples) v = int16_t(random());
  std::string pcm = PcmWav(samples, 2, 44100);
  WriteFile(show + "/pcm.wav", pcm);
  TWaveFormat three = Pcm16Format(3, 44100);
  // Its fmt chunk declares three channels, which the decoder is expected to refuse.
  WriteFile(show + "/three.wav", Riff(FmtChunk(three) + Chunk("data", std::string(600, '\1'))));
  WriteFile(show + "/notes.wav", "RIFF....WAVEnothing here");
  // Lives outside the show and is reached through the LoadFromDisk: prefix below.
  WriteFile(dir.File("disk.wav"), PcmWav({1000, -1000, 2000, -2000}, 2, 44100));
  std::string error;
  auto input = container::CollectPackInput(show, error);
  ASSERT_TRUE(input) << error;
  const std::string packed = dir.File("show.dxshow");
  ASSERT_EQ(container::WritePackedShow(*input, {}, packed), "");
  const std::string out = dir.File("out.wav");
  // The last samples.size()·2 bytes of the WAV are its PCM data.
  const std::string data(pcm.end() - long(samples.size() * 2), pcm.end());
  // The first 40 bytes of a WAV with an empty data chunk, followed by the little-endian data size
  // of frames·4.
  auto header = [](size_t frames) {
    return Riff(FmtChunk(Pcm16Format(2, 44100), "", false) + Chunk("data", "")).substr(0, 40) +
           Le32(uint32_t(frames * 4));
  };

  int rc = -1;
  std::string text = Sound(packed + " pcm.wav " + out + " --fade-in 0", rc);
  EXPECT_EQ(rc, 0) << text;
  EXPECT_EQ(text, "pcm.wav: type 1 (RIFF WAVE, PCM), 44100 Hz, 2 ch, 16 bit, 1500 ms -> " + out +
                      ": 66150 frames\n");
  std::string wav = ReadFile(out);
  // A 44-byte header, then the data.
  ASSERT_EQ(wav.size(), 44 + data.size());
  // The RIFF size counts everything after its own 8 bytes.
  EXPECT_EQ(Le32(uint32_t(wav.size() - 8)), wav.substr(4, 4));
  // Bytes 8..39 cover the WAVE tag, the fmt chunk and the data chunk's id.
  EXPECT_EQ(wav.substr(8, 32), header(66150).substr(8, 32));
  EXPECT_EQ(wav.substr(40, 4), Le32(uint32_t(data.size())));
  EXPECT_TRUE(wav.substr(44) == data);

  // --from and --length cut the same bytes out; the default fade-in of 10 ms shapes the start.
  text = Sound(packed + " pcm.wav " + out + " --from 1000 --length 200 --fade-in 0", rc);
  EXPECT_EQ(rc, 0) << text;
  EXPECT_NE(text.find(": 8820 frames\n"), std::string::npos) << text;
  EXPECT_TRUE(ReadFile(out).substr(44) == data.substr(44100 * 4, 8820 * 4));
  // Twenty milliseconds are 882 frames. The default 10 ms fade spans 441 frames, so frame 0 is
  // scaled by 1/441 and frame 500 is past the fade and unchanged.
  text = Sound(packed + " pcm.wav " + out + " --length 20", rc);
  EXPECT_EQ(rc, 0) << text;
  std::vector<int16_t> faded = AsPcm16(ReadFile(out).substr(44));
  ASSERT_EQ(faded.size(), 882u * 2);
  EXPECT_EQ(faded[0], int16_t(std::nearbyint(samples[0] / 441.0)));
  EXPECT_EQ(faded[2 * 500], samples[2 * 500]);
  text = Sound(packed + " LoadFromDisk:" + dir.File("disk.wav") + " " + out + " --fade-in 0", rc);
  EXPECT_EQ(rc, 0) << text;
  EXPECT_EQ(AsPcm16(ReadFile(out).substr(44)), (std::vector<int16_t>{1000, -1000, 2000, -2000}));

  // A missing --from value, a negative length or an extra argument is a usage error. An unwritable
  // output path is a runtime failure.
  struct Case {
    std::string args;
    int rc;
    std::string text;
  } cases[] = {
      {dir.File("none.dxshow") + " pcm.wav " + out, 1, "daxpack sound: cannot open show"},
      {packed + " missing.wav " + out, 1, "daxpack sound: \"missing.wav\" not found"},
      {packed + " notes.wav " + out, 1,
       "daxpack sound: \"notes.wav\" is no sound this player decodes"},
      {packed + " three.wav " + out, 1, "daxpack sound: \"three.wav\": the decoder refuses it"},
      {packed + " pcm.wav " + dir.File("no/such/out.wav"), 1,
       "daxpack sound: " + dir.File("no/such/out.wav") + " cannot be written"},
      {packed + " pcm.wav " + out + " --from", 2, "usage: daxpack sound"},
      {packed + " pcm.wav " + out + " --length -5", 2, "usage: daxpack sound"},
      {packed + " pcm.wav " + out + " extra", 2, "usage: daxpack sound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string got = Sound(c.args, rc);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(got.rfind(c.text, 0), 0u) << got;
  }
}

#ifdef MARKER_PLUGIN
// What libvorbisfile itself gives for the file.
std::string OggReference(const std::string& path) {
  // Arguments 0, 2 and 1 ask for little-endian, 2-byte, signed samples, the same layout as the
  // WAV's data. The loop ends on 0 at end of file or on a negative error.
  OggVorbis_File file;
  EXPECT_EQ(ov_fopen(path.c_str(), &file), 0);
  std::string out;
  char buffer[4096];
  int link = 0;
  long got;
  while ((got = ov_read(&file, buffer, sizeof(buffer), 0, 2, 1, &link)) > 0)
    out.append(buffer, size_t(got));
  ov_clear(&file);
  return out;
}

// The show names its OGG plug-in, a library that would write a marker when loaded: ours plays
// the sound and the show's library is never loaded.
TEST(SoundCommand, PlaysOggThroughOurPluginOnly) {
  dax::test::TTempDir dir;
  const std::string show = dir.File("show"), plain = dir.File("plain");
  std::filesystem::create_directory(show);
  std::filesystem::create_directory(plain);
  // opt_oggpath names the marker library copied in as daxogg.dll.
  WriteFile(show + "/Project.dax", "[Main]\r\nopt_oggpath=daxogg.dll\r\n[Slide1]\r\n");
  WriteFile(plain + "/Project.dax", "[Main]\r\n[Slide1]\r\n");
  std::filesystem::copy_file(MARKER_PLUGIN, show + "/daxogg.dll");
  const std::string ogg = show + "/tone.ogg";
  // 1.5 s at 44 100 Hz gives the 66 150 frames checked below.
  RunTool(
      "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1.5 "
      "-ac 2 -c:a libvorbis -q:a 3 " +
      Quote(ogg));
  // The same file goes into a show that names no plug-in.
  std::filesystem::copy_file(ogg, plain + "/tone.ogg");
  std::string error;
  const std::string packed = dir.File("show.dxshow"), packedPlain = dir.File("plain.dxshow");
  auto input = container::CollectPackInput(show, error);
  ASSERT_TRUE(input) << error;
  ASSERT_EQ(container::WritePackedShow(*input, {}, packed), "");
  input = container::CollectPackInput(plain, error);
  ASSERT_TRUE(input) << error;
  ASSERT_EQ(container::WritePackedShow(*input, {}, packedPlain), "");
  const std::string out = dir.File("out.wav"), marker = dir.File("marker");

  int rc = -1;
  std::string text = Sound("--info " + packed + " tone.ogg", rc);
  EXPECT_EQ(rc, 0) << text;
  EXPECT_NE(text.find("type code: 6 (OGG)\n"), std::string::npos) << text;
  text = Sound(packed + " tone.ogg " + out + " --fade-in 0", rc, "DAX_PLUGIN_MARKER=" + marker);
  EXPECT_EQ(rc, 0) << text;
  EXPECT_EQ(text, "tone.ogg: type 6 (OGG), 44100 Hz, 2 ch, 16 bit, 1500 ms -> " + out +
                      ": 66150 frames\n");
  // Byte for byte, the output must equal libvorbisfile's own decoding of the file.
  EXPECT_TRUE(ReadFile(out).substr(44) == OggReference(ogg));
  EXPECT_FALSE(std::filesystem::exists(marker));
  // Without the show naming the plug-in the slot stays empty.
  text = Sound(packedPlain + " tone.ogg " + out, rc);
  // The whole message is compared, trailing newline included.
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(text, "daxpack sound: \"tone.ogg\" is no sound this player decodes\n");
}
#endif

}  // namespace
}  // namespace dax::audio::test
