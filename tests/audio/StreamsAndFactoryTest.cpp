// Sound stream access, sound names and the decoder factory's choices and hooks.
#include <gtest/gtest.h>

#include "SoundFixtures.h"
#include "audio/AdpcmConverter.h"
#include "audio/ConverterFactory.h"
#include "audio/MpegConverter.h"
#include "audio/StreamWrapper.h"
#include "foundation/Assert.h"
#include "support/TempDir.h"

namespace dax::audio::test {
namespace {

// The offset of 4 hides "0123": size and position count from the offset. After reading 2 bytes,
// Seek(1, Current) gives 3, and Seek(-1, End) gives 5, leaving only '9' to read. Writing asserts.
TEST(StreamWrapper, ShiftedStreamIsTheInnerStreamFromItsOffset) {
  auto inner = std::make_unique<TMemoryStream>(std::string("0123456789"));
  TMp3ShiftStream shifted(std::move(inner), 4);
  EXPECT_EQ(shifted.Size(), 6);
  EXPECT_EQ(shifted.Position(), 0);
  char c[3] = {};
  EXPECT_EQ(shifted.Read(c, 2), 2u);
  EXPECT_EQ(std::string(c, 2), "45");
  EXPECT_EQ(shifted.Seek(1, TSeekOrigin::Current), 3);
  EXPECT_EQ(shifted.Seek(-1, TSeekOrigin::End), 5);
  EXPECT_EQ(shifted.Read(c, 3), 1u);
  EXPECT_EQ(c[0], '9');
  EXPECT_THROW(shifted.Write("x", 1), EAssertionFailed);
}

// Origin 2 seeks from the end (6 - 2 = 4), while origin 3 is out of range and asserts. The veto
// blocks OpenShifted as well as Open, and once it is cleared, a shift of 2 leaves 4 of the 6
// bytes.
TEST(StreamWrapper, OpensDiskFilesUnlessVetoedAndChecksTheOrigin) {
  dax::test::TTempDir dir;
  std::string path = dir.File("a.wav");
  WriteFile(path, "abcdef");
  auto stream = TStreamWrapperClass::Open(path, nullptr);
  ASSERT_TRUE(stream);
  EXPECT_EQ(TStreamWrapperClass::Size(*stream), 6);
  EXPECT_EQ(TStreamWrapperClass::Seek(*stream, -2, 2), 4);
  char c[2];
  EXPECT_EQ(TStreamWrapperClass::Read(*stream, c, 2), 2u);
  EXPECT_EQ(TStreamWrapperClass::Position(*stream), 6);
  EXPECT_THROW(TStreamWrapperClass::Seek(*stream, 0, 3), EAssertionFailed);
  TStreamWrapperClass::Close(std::move(stream), nullptr);

  EXPECT_FALSE(TStreamWrapperClass::Open(dir.File("missing.wav"), nullptr));
  TStreamWrapperClass::SetOpenVeto([&](const std::string& name) { return name == path; });
  EXPECT_FALSE(TStreamWrapperClass::Open(path, nullptr));
  EXPECT_FALSE(TStreamWrapperClass::OpenShifted(path, 2, nullptr));
  TStreamWrapperClass::SetOpenVeto(nullptr);
  auto shifted = TStreamWrapperClass::OpenShifted(path, 2, nullptr);
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->Size(), 4);
}

// The split happens at the last '?'. A suffix that is not a number is still removed but gives
// stream 0.
TEST(SoundName, TheLastQuestionMarkSelectsTheStream) {
  struct Case {
    const char* name;
    const char* file;
    int index;
  } cases[] = {{"clip.mp4?1", "clip.mp4", 1},
               {"a?b.avi?12", "a?b.avi", 12},
               {"song.mp3", "song.mp3", 0},
               {"odd.mp4?x", "odd.mp4", 0}};
  for (const Case& c : cases) {
    TSoundName n = SplitSoundName(c.name);
    EXPECT_EQ(n.fileName, c.file);
    EXPECT_EQ(n.streamIndex, c.index);
  }
  // The extension comes out lower-cased after the last backslash or slash, and a dot only in a
  // directory name gives an empty extension.
  EXPECT_EQ(SoundExtension("Music\\Song.MP3"), ".mp3");
  EXPECT_EQ(SoundExtension("dir.x/file"), "");
}

// PCM, MS ADPCM and MPEG are built in. Plug-in types and MediaLibrary give no decoder until a slot
// function is set.
TEST(ConverterFactory, ChoosesByTypeAndAsksItsHooks) {
  TMemoryStream stream;
  TMediaInfo info;
  info.type = TSoundType::Pcm;
  EXPECT_TRUE(TConverterFactory::Create(stream, info, "a.wav"));
  info.type = TSoundType::MsAdpcm;
  EXPECT_TRUE(
      dynamic_cast<TAdpcmConverter*>(TConverterFactory::Create(stream, info, "a.wav").get()));
  info.type = TSoundType::Mpeg;
  EXPECT_TRUE(
      dynamic_cast<TMpegConverter*>(TConverterFactory::Create(stream, info, "a.mp3").get()));
  // Empty plug-in slots and no media library: no decoder.
  for (TSoundType t : {TSoundType::Wma, TSoundType::Ogg, TSoundType::Ape, TSoundType::Aac,
                       TSoundType::MediaLibrary}) {
    info.type = t;
    EXPECT_FALSE(TConverterFactory::Create(stream, info, "a.ogg"));
  }
  info.type = TSoundType::Ogg;
  TConverterFactory::SetPluginSlot(TSoundType::Ogg,
                                   [](TStream& s, const TMediaInfo&, const std::string&) {
                                     return std::make_unique<TWavConverter>(s);
                                   });
  EXPECT_TRUE(TConverterFactory::Create(stream, info, "a.ogg"));
  // Slots and hooks are global, so each one is reset before the test ends.
  TConverterFactory::SetPluginSlot(TSoundType::Ogg, nullptr);

  info.type = TSoundType::Composite;
  // A composite sound with no special-name hook asserts.
  EXPECT_THROW(TConverterFactory::Create(stream, info, "x"), EAssertionFailed);
  std::string asked;
  TConverterFactory::SetSpecialNameHook(
      [&](TStream& s, const TMediaInfo&,
          const std::string& name) -> std::unique_ptr<TWavConverter> {
        asked = name;
        if (name != "mix.dxc") return nullptr;
        return std::make_unique<TWavConverter>(s);
      });
  // The special-name hook is asked about every name, even for PCM, as asked shows. When it returns
  // null, the choice by type applies.
  EXPECT_TRUE(TConverterFactory::Create(stream, info, "mix.dxc"));
  info.type = TSoundType::Pcm;
  EXPECT_TRUE(TConverterFactory::Create(stream, info, "a.wav"));
  EXPECT_EQ(asked, "a.wav");
  TConverterFactory::SetSpecialNameHook(nullptr);
}

// A registered fallback is consulted only after the built-in readers refuse, and removing it by
// its id restores the refusal.
TEST(MediaInfo, OtherExtensionsGoToTheFallbackHooks) {
  std::string bytes = "OggS and more bytes";
  TMediaInfo info;
  EXPECT_FALSE(InfoOf(bytes, ".ogg", info));
  int id = TMediaInfoExtractor::AddFallback([](TStream&, const std::string& ext, TMediaInfo& i) {
    if (ext != ".ogg") return false;
    i.type = TSoundType::Ogg;
    i.durationMs = 1234;
    return true;
  });
  EXPECT_TRUE(InfoOf(bytes, ".ogg", info));
  EXPECT_EQ(info.type, TSoundType::Ogg);
  // MPEG by extension never reaches the hooks; short files are refused outright.
  EXPECT_FALSE(InfoOf(bytes, ".mp3", info));
  EXPECT_FALSE(InfoOf("OggS", ".ogg", info));
  TMediaInfoExtractor::RemoveFallback(id);
  EXPECT_FALSE(InfoOf(bytes, ".ogg", info));
}

}  // namespace
}  // namespace dax::audio::test
