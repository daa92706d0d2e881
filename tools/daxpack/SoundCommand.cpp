// daxpack sound: the media information the player reads for a show's sound.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "OpenShow.h"
#include "audio/MediaInfo.h"
#include "audio/StreamWrapper.h"
#include "container/ShowLocator.h"
#include "container/ShowPath.h"
#include "foundation/Numbers.h"

namespace dax::daxpack {
namespace {

constexpr const char* kUsage = "usage: daxpack sound --info SHOW NAME\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "daxpack sound: %s\n", message.c_str());
  return 1;
}

const char* KindName(audio::TSoundType type) {
  switch (type) {
    case audio::TSoundType::Pcm:
      return "RIFF WAVE, PCM";
    case audio::TSoundType::MsAdpcm:
      return "RIFF WAVE, MS ADPCM";
    case audio::TSoundType::Float:
      return "RIFF WAVE, IEEE float";
    case audio::TSoundType::Mpeg:
      return "MPEG audio";
    case audio::TSoundType::Wma:
      return "WMA";
    case audio::TSoundType::Ogg:
      return "OGG";
    case audio::TSoundType::Ape:
      return "APE";
    case audio::TSoundType::Aac:
      return "AAC";
    case audio::TSoundType::Composite:
      return "composite description";
    case audio::TSoundType::MediaLibrary:
      return "media library";
    default:
      return "none";
  }
}

void PrintInfo(const audio::TMediaInfo& info) {
  const audio::TWaveFormat& f = info.format;
  std::string extra;
  static const char kHex[] = "0123456789abcdef";
  for (uint8_t b : info.formatExtra) {
    extra += kHex[b >> 4];
    extra += kHex[b & 15];
  }
  std::printf("data offset: %u\n", info.dataOffset);
  std::printf("data size: %u\n", info.dataSize);
  std::printf("duration: %u\n", info.durationMs);
  std::printf("MPEG duration estimate: %u\n", info.mpegStreamDurationMs);
  std::printf("MPEG largest frame length: %u\n", info.mpegMaxFrameLength);
  std::printf("MPEG ms per frame: %s\n", FormatFloat(info.mpegMsPerFrame, 6).c_str());
  std::printf("MPEG inside RIFF: %u\n", info.mpegInRiff);
  std::printf("type code: %d (%s)\n", static_cast<int>(info.type), KindName(info.type));
  std::printf(
      "wave format: format tag %u, channels %u, samples per second %u, average bytes per second "
      "%u, block align %u, bits per sample %u, extra size %u\n",
      f.formatTag, f.channels, f.samplesPerSec, f.avgBytesPerSec, f.blockAlign, f.bitsPerSample,
      f.extraSize);
  std::printf("MS ADPCM extra bytes: %s\n", extra.c_str());
  std::printf("MPEG Xing frame count: %d\n", info.mpegXingFlag);
}

int RunSound(const std::vector<std::string>& args) {
  bool info = false;
  std::vector<std::string> plain;
  for (const std::string& a : args) {
    if (a == "--info")
      info = true;
    else
      plain.push_back(a);
  }
  // Writing OUT.wav needs the mixer and the virtual device; only --info is offered for now.
  if (!info || plain.size() != 2) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  const std::string& showPath = plain[0];
  const std::string& name = plain[1];

  std::string error;
  std::unique_ptr<container::TDaxShowLocator> locator = OpenShowLocator(showPath, error);
  if (!locator) return Fail(error);

  audio::TSoundName sound = audio::SplitSoundName(name);
  container::TFileAccessor& accessor = locator->Accessor();
  auto stream = audio::TStreamWrapperClass::Open(
      sound.fileName, [&](const std::string& file) { return accessor.OpenStream(file); });
  if (!stream) return Fail("\"" + name + "\" not found");
  audio::TMediaInfo record;
  bool ok =
      audio::TMediaInfoExtractor::Extract(*stream, audio::SoundExtension(sound.fileName), record);
  audio::TStreamWrapperClass::Close(std::move(stream), nullptr);
  if (!ok) return Fail("\"" + name + "\" is no sound this player decodes");
  PrintInfo(record);
  return 0;
}

}  // namespace

DAXPACK_COMMAND("sound", "sound --info SHOW NAME   print a sound's media information", RunSound);

}  // namespace dax::daxpack
