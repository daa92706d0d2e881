// daxpack sound --info, run as built on a packed show.
#include <gtest/gtest.h>

#include <filesystem>

#include "MpegFixtures.h"
#include "SoundFixtures.h"
#include "container/ShowPacker.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace dax::audio::test {
namespace {

std::string Sound(const std::string& args, int& rc) {
  return dax::test::RunCommand(std::string(DAXPACK_PATH) + " sound " + args + " 2>&1", rc);
}

TEST(SoundCommand, PrintsTheRecordAndNamesEachFailure) {
  dax::test::TTempDir dir;
  const std::string show = dir.File("show");
  std::filesystem::create_directory(show);
  WriteFile(show + "/Project.dax", "[Main]\r\n[Slide1]\r\n");
  std::string mp3 = EncodeMpeg(
      dir.Path(), "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0", 44100, 2, ".mp3");
  WriteFile(show + "/song.mp3",
            std::string("ID3\x03\x00\x00\x00\x00\x20\x00", 10) + std::string(4096, '\0') + mp3);
  WriteFile(show + "/notes.wav", "RIFF....WAVEnothing here");
  std::string error;
  auto input = container::CollectPackInput(show, error);
  ASSERT_TRUE(input) << error;
  const std::string packed = dir.File("show.dxshow");
  ASSERT_EQ(container::WritePackedShow(*input, {}, packed), "");

  int rc = -1;
  std::string out = Sound("--info " + packed + " song.mp3", rc);
  EXPECT_EQ(rc, 0) << out;
  for (const char* line :
       {"data offset: 4106\n", "type code: 4 (MPEG audio)\n", "MPEG inside RIFF: 0\n",
        "MPEG largest frame length: 418\n", "MPEG Xing frame count: 0\n",
        "wave format: format tag 1, channels 2, samples per second 44100, average bytes per "
        "second 176400, block align 4, bits per sample 16, extra size 0\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  EXPECT_NE(out.find("data size: " + std::to_string(mp3.size()) + "\n"), std::string::npos);
  // "?N" selects a stream; the file is the part before it.
  EXPECT_EQ(Sound("--info " + packed + " song.mp3?1", rc), out);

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
      {packed + " song.mp3 out.wav", 2, "usage: daxpack sound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string text = Sound(c.args, rc);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
  }
}

}  // namespace
}  // namespace dax::audio::test
