// Sound plug-ins: the entry points a library must have, that a show's own plug-in is never
// loaded while ours stands in, and our OGG plug-in's output against libvorbisfile's.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <vorbis/vorbisfile.h>

#include <filesystem>

#include "SoundFixtures.h"
#include "audio/ConverterFactory.h"
#include "audio/DllConverter.h"
#include "audio/SoundOpener.h"
#include "audio/SoundPlugins.h"
#include "audio/StreamWrapper.h"
#include "container/ShowLocator.h"
#include "container/ShowPacker.h"
#include "foundation/Log.h"
#include "foundation/RefObject.h"
#include "ini/IniFile.h"
#include "support/TempDir.h"

namespace dax::audio::test {
namespace {

// Tone.ogg made by libvorbis through ffmpeg.
void MakeOgg(const std::string& path, int channels, int rate, double seconds) {
  RunTool("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(rate) +
          ":duration=" + std::to_string(seconds) + " -ac " + std::to_string(channels) +
          " -c:a libvorbis -q:a 3 " + Quote(path));
}

// What ov_read gives for the file from sample `from` on, the first link only.
std::string ReferenceDecode(const std::string& path, int64_t from = 0) {
  OggVorbis_File file;
  EXPECT_EQ(ov_fopen(path.c_str(), &file), 0);
  if (from) {
    EXPECT_EQ(ov_pcm_seek(&file, from), 0);
  }
  std::string out;
  char buffer[4096];
  int link = 0;
  long got;
  while ((got = ov_read(&file, buffer, sizeof(buffer), 0, 2, 1, &link)) > 0 && link == 0)
    out.append(buffer, size_t(got));
  ov_clear(&file);
  return out;
}

// Log lines written while the sink points at a file.
class TLogCapture {
 public:
  explicit TLogCapture(const std::string& path) : path_(path) { Log().OpenFile(path); }
  ~TLogCapture() { Log().OpenNone(); }
  std::string Text() {
    Log().OpenNone();
    return ReadFile(path_);
  }

 private:
  std::string path_;
};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Decodes a show's sound as a voice would: media information, factory, open.
std::string DecodeShowSound(container::TFileAccessor& accessor, const std::string& name,
                            TMediaInfo& info, double seekMs = -1) {
  auto stream = TStreamWrapperClass::Open(name, ShowSoundOpener(accessor));
  if (!stream) return "no stream";
  std::string out = "no information";
  if (TMediaInfoExtractor::Extract(*stream, SoundExtension(name), info)) {
    auto converter = TConverterFactory::Create(*stream, info, name);
    out = "no decoder";
    if (converter && converter->Open(info)) {
      if (seekMs >= 0) converter->Seek(seekMs);
      out = DecodeAll(*converter);
    }
  }
  TStreamWrapperClass::Close(std::move(stream), nullptr);
  return out;
}

TEST(SoundPlugins, LibraryLackingAnEntryPointLeavesTheSlotEmpty) {
  dax::test::TTempDir dir;
  EXPECT_EQ(TDllDec::Load(PARTIAL_PLUGIN), nullptr);
  EXPECT_EQ(TDllDec::Load(dir.File("none.so")), nullptr);
  EXPECT_NE(TDllDec::Load(OUR_OGG_PLUGIN), nullptr);

  // The same library standing where our OGG plug-in should be: the slot stays empty.
  const std::string folder = dir.File("plugins");
  std::filesystem::create_directory(folder);
  std::filesystem::copy_file(PARTIAL_PLUGIN, folder + "/" + kOggPluginFile);
  MakeOgg(dir.File("tone.ogg"), 2, 44100, 0.5);
  TLogCapture log(dir.File("log.txt"));
  TSoundPlugins::SetUp("", "daxogg.dll", folder + "/");
  std::string text = log.Text();
  EXPECT_EQ(Count(text, "OGG INITIALIZE FAILED"), 1u) << text;
  TMediaInfo info;
  EXPECT_FALSE(InfoOf(ReadFile(dir.File("tone.ogg")), ".ogg", info));
  info.type = TSoundType::Ogg;
  info.format = Pcm16Format(2, 44100);
  TMemoryStream empty;
  EXPECT_EQ(TConverterFactory::Create(empty, info, "tone.ogg"), nullptr);
  TSoundPlugins::Release();
}

TEST(SoundPlugins, ShowsPluginIsNeverLoadedAndOursPlaysItsOgg) {
  dax::test::TTempDir dir;
  const std::string show = dir.File("show");
  std::filesystem::create_directory(show);
  WriteFile(show + "/Project.dax",
            "[Main]\r\nopt_oggpath=daxogg.dll\r\nopt_wmapath=daxwma.dll\r\n[Slide1]\r\n");
  // A shared object under the names a show's plug-ins have.
  std::filesystem::copy_file(MARKER_PLUGIN, show + "/daxogg.dll");
  std::filesystem::copy_file(MARKER_PLUGIN, show + "/daxwma.dll");
  MakeOgg(show + "/tone.ogg", 2, 44100, 1.5);
  MakeOgg(show + "/mono.ogg", 1, 22050, 0.7);
  // A chained stream whose second link changes the format: it ends after the first link.
  WriteFile(show + "/chain.ogg", ReadFile(show + "/mono.ogg") + ReadFile(show + "/tone.ogg"));
  std::string error;
  auto input = container::CollectPackInput(show, error);
  ASSERT_TRUE(input) << error;
  const std::string packed = dir.File("show.dxshow");
  ASSERT_EQ(container::WritePackedShow(*input, {}, packed), "");
  const std::string marker = dir.File("marker");
  ASSERT_EQ(setenv("DAX_PLUGIN_MARKER", marker.c_str(), 1), 0);

  auto opened = container::OpenPackedShow(packed);
  ASSERT_TRUE(opened.locator) << opened.errorText;
  TLogCapture log(dir.File("log.txt"));
  TSoundPlugins::SetUp("daxwma.dll", "daxogg.dll", TSoundPlugins::DefaultFolder());
  TSoundPlugins::SetUp("daxwma.dll", "daxogg.dll", TSoundPlugins::DefaultFolder());  // once
  std::string text = log.Text();
  EXPECT_EQ(Count(text, "The show's OGG plug-in daxogg.dll is not loaded"), 1u) << text;
  EXPECT_EQ(Count(text, "The show's WMA plug-in daxwma.dll is not loaded"), 1u) << text;
  EXPECT_EQ(Count(text, "WMA INITIALIZE FAILED"), 1u) << text;
  EXPECT_EQ(Count(text, "OGG INITIALIZE FAILED"), 0u) << text;

  container::TFileAccessor& accessor = opened.locator->Accessor();
  struct Case {
    std::string name;
    std::string reference;
    uint16_t channels;
    uint32_t rate;
    uint32_t durationMs;
  } cases[] = {
      {"tone.ogg", ReferenceDecode(show + "/tone.ogg"), 2, 44100, 1500},
      {"mono.ogg", ReferenceDecode(show + "/mono.ogg"), 1, 22050, 700},
      {"chain.ogg", ReferenceDecode(show + "/mono.ogg"), 1, 22050, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMediaInfo info;
    std::string decoded = DecodeShowSound(accessor, c.name, info);
    EXPECT_EQ(info.type, TSoundType::Ogg);
    EXPECT_EQ(info.format.channels, c.channels);
    EXPECT_EQ(info.format.samplesPerSec, c.rate);
    EXPECT_EQ(info.durationMs, c.durationMs);
    ASSERT_GT(c.reference.size(), 10000u);
    EXPECT_EQ(decoded.size(), c.reference.size());
    EXPECT_TRUE(decoded == c.reference);
  }
  TMediaInfo info;
  // A seek lands on the sample ov_pcm_seek lands on.
  EXPECT_TRUE(DecodeShowSound(accessor, "tone.ogg", info, 500) ==
              ReferenceDecode(show + "/tone.ogg", 22050));
  TSoundPlugins::Release();

  EXPECT_FALSE(std::filesystem::exists(marker));
  // The marker plug-in does write its marker when it is loaded.
  EXPECT_NE(TDllDec::Load(show + "/daxogg.dll"), nullptr);
  EXPECT_TRUE(std::filesystem::exists(marker));
  unsetenv("DAX_PLUGIN_MARKER");
}

// Damaged input is refused or ends the data early; it never crashes or hangs. (libvorbisfile
// refuses these cut and flipped files already at the seekable open.)
TEST(SoundPlugins, OurOggPluginSurvivesDamagedStreams) {
  dax::test::TTempDir dir;
  MakeOgg(dir.File("tone.ogg"), 2, 44100, 1.0);
  const std::string ogg = ReadFile(dir.File("tone.ogg"));
  const std::string full = ReferenceDecode(dir.File("tone.ogg"));
  std::shared_ptr<TDllDec> dec = TDllDec::Load(OUR_OGG_PLUGIN);
  ASSERT_NE(dec, nullptr);
  std::string flipped = ogg;
  for (size_t i = 4000; i < flipped.size(); i += 97) flipped[i] = char(flipped[i] ^ 0x5A);
  struct Case {
    const char* what;
    std::string bytes;
    bool mayBeRecognised;
  } cases[] = {
      {"intact", ogg, true},
      {"empty", "", false},
      {"not Ogg", std::string(5000, 'x'), false},
      {"headers only", ogg.substr(0, 3500), false},
      {"cut in half", ogg.substr(0, ogg.size() / 2), true},
      {"cut near the end", ogg.substr(0, ogg.size() - 300), true},
      {"bytes flipped after the headers", flipped, true},
  };
  int decodedCases = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream stream(c.bytes);
    TMediaInfo info;
    bool recognised = dec->GetMediaInfo(stream, info);
    if (!c.mayBeRecognised) {
      EXPECT_FALSE(recognised);
    }
    if (!recognised) continue;
    ++decodedCases;
    TDllConverter converter(stream, dec);
    ASSERT_TRUE(converter.Open(info));
    std::string decoded = DecodeAll(converter);
    EXPECT_LT(decoded.size(), full.size() + 4096);
    converter.Seek(400);
    converter.Seek(1e12);
    converter.Seek(-5);
    EXPECT_LT(DecodeAll(converter).size(), full.size() + 4096);
  }
  EXPECT_GE(decodedCases, 1);
}

}  // namespace
}  // namespace dax::audio::test
