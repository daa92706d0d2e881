// daxpack sound: the media information the player reads for a show's sound, and the sound as
// the player mixes it, written to a WAV file.
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "OpenShow.h"
#include "audio/AudioDevice.h"
#include "audio/MediaInfo.h"
#include "audio/MusicPlayer.h"
#include "audio/SoundOpener.h"
#include "audio/SoundPlugins.h"
#include "audio/StreamWrapper.h"
#include "audio/WavWriter.h"
#include "container/ShowLocator.h"
#include "container/ShowPath.h"
#include "foundation/Numbers.h"
#include "show/ShowOptions.h"

namespace dax::daxpack {
namespace {

constexpr const char* kUsage =
    "usage: daxpack sound SHOW NAME OUT.wav [--from MS] [--length MS] [--fade-in MS]\n"
    "       daxpack sound --info SHOW NAME\n";

// As the player starts its channels.
constexpr int kDefaultFadeInMs = 10;
// Frames per Render call; the buffer holds this many frames of kMixChannels samples each.
constexpr size_t kRenderFrames = 4096;

int Fail(const std::string& message) {
  std::fprintf(stderr, "daxpack sound: %s\n", message.c_str());
  return 1;
}

// Any type not listed, such as none at all, prints as "none".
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
  // Each byte of formatExtra becomes two lowercase hex digits, high nibble first: 0x3F gives "3f".
  // An empty formatExtra prints an empty field.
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

// The whole text must be a decimal integer from 0 to 2^40, so "", "-5" and "10ms" fail. The cap
// keeps the later product of milliseconds and mix rate within uint64 for any rate below 2^23.
bool ParseMs(const std::string& text, int64_t& value) {
  const char* end = text.data() + text.size();
  auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end && value >= 0 && value <= (1ll << 40);
}

// Plays the channel on the virtual device until its voice drains or maxFrames are written.
// Returns the frames written, or -1 after printing the failure (the file is then removed).
int64_t WriteWav(audio::TVirtualAudioDevice& device, audio::TChannelMusic& channel,
                 uint64_t maxFrames, const std::string& outPath) {
  audio::TWavWriter wav;
  if (!wav.Open(outPath, nullptr)) {
    Fail(outPath + " cannot be written");
    return -1;
  }
  std::vector<int16_t> buffer(kRenderFrames * audio::kMixChannels);
  uint64_t written = 0;
  bool drained = false;
  while (!drained && written < maxFrames) {
    // Each chunk is kRenderFrames long except the last, which is cut to what maxFrames still
    // allows.
    size_t n = static_cast<size_t>(std::min<uint64_t>(kRenderFrames, maxFrames - written));
    device.Render(n, buffer.data());
    audio::TMusicChannel* voice = channel.CurrentVoice();
    uint64_t keep = n;
    // Once the voice is gone or drained, only frames up to its MixedFrames are kept. With 8192
    // frames written, 9000 mixed and n 4096, keep is 808. With no voice, mixed equals written, so
    // keep is 0 and the chunk is dropped.
    if (!voice || voice->Drained()) {
      drained = true;
      uint64_t mixed = voice ? voice->MixedFrames() : written;
      keep = mixed > written ? std::min<uint64_t>(mixed - written, n) : 0;
    }
    // The WAV limit is checked before the chunk is written, so the file never receives frames
    // beyond kMaxWavFrames.
    if (written + keep > audio::kMaxWavFrames) {
      Fail("too long for WAV");
      return -1;
    }
    if (!wav.Write(buffer.data(), static_cast<size_t>(keep))) {
      Fail(outPath + " cannot be written");
      return -1;
    }
    written += keep;
  }
  if (!wav.Finish()) {
    Fail(outPath + " cannot be written");
    return -1;
  }
  return static_cast<int64_t>(written);
}

int RunSound(const std::vector<std::string>& args) {
  bool info = false;
  int64_t fromMs = 0;
  int64_t lengthMs = -1;
  int64_t fadeInMs = kDefaultFadeInMs;
  std::vector<std::string> plain;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Each of the three value options points at the variable it sets; a missing or unparsable
    // value prints the usage and returns 2.
    int64_t* target = a == "--from"      ? &fromMs
                      : a == "--length"  ? &lengthMs
                      : a == "--fade-in" ? &fadeInMs
                                         : nullptr;
    if (a == "--info") {
      info = true;
    } else if (target) {
      if (i + 1 >= args.size() || !ParseMs(args[i + 1], *target)) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
      }
      ++i;
    } else {
      plain.push_back(a);
    }
  }
  // Options are detected by comparing with their defaults, so "--info --from 0" is accepted like
  // "--info" alone.
  bool options = fromMs != 0 || lengthMs != -1 || fadeInMs != kDefaultFadeInMs;
  // --info takes SHOW and NAME with no render options; rendering takes SHOW, NAME and OUT.wav.
  if (info ? (plain.size() != 2 || options) : plain.size() != 3) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  const std::string& showPath = plain[0];
  const std::string& name = plain[1];

  std::string error;
  std::unique_ptr<container::TDaxShowLocator> locator = OpenShowLocator(showPath, error);
  if (!locator) return Fail(error);
  // The player's plug-in set-up: the show's own plug-in libraries are never loaded.
  const show::TShowOptions showOptions =
      locator->Document() ? show::TShowOptions::Read(*locator->Document()) : show::TShowOptions();
  audio::TSoundPlugins::SetUp(showOptions.wmaPath, showOptions.oggPath,
                              audio::TSoundPlugins::DefaultFolder());

  // Only the split file name is opened here; the channel below is created from the full name.
  audio::TSoundName sound = audio::SplitSoundName(name);
  container::TFileAccessor& accessor = locator->Accessor();
  audio::TSoundOpenFn open = audio::ShowSoundOpener(accessor);
  auto stream = audio::TStreamWrapperClass::Open(sound.fileName, open);
  if (!stream) return Fail("\"" + name + "\" not found");
  audio::TMediaInfo record;
  bool ok = false;
  // A throwing extractor counts the same as a failed one: not a sound this player decodes.
  try {
    ok =
        audio::TMediaInfoExtractor::Extract(*stream, audio::SoundExtension(sound.fileName), record);
  } catch (const std::exception&) {
    ok = false;
  }
  // The stream is closed before either branch; for rendering, the player opens the sound again
  // through the same callback.
  audio::TStreamWrapperClass::Close(std::move(stream), nullptr);
  if (!ok) return Fail("\"" + name + "\" is no sound this player decodes");
  if (info) {
    PrintInfo(record);
    return 0;
  }

  const std::string& outPath = plain[2];
  audio::TVirtualAudioDevice device;
  TVirtualClock ticks;
  audio::TMusicPlayerClass player(device, ticks);
  // The player opens sounds through the show's opener, so it reads the same entry that was checked
  // above.
  player.SetOpenCallback(open);
  std::unique_ptr<audio::TChannelMusic> channel = player.CreateChannel(name);
  if (!channel) return Fail("\"" + name + "\": the decoder refuses it");
  channel->Seek(static_cast<double>(fromMs));
  // --fade-in can be as large as 2^40, so it is clamped to 2^30 to fit an int.
  channel->Play(static_cast<int>(std::min<int64_t>(fadeInMs, 1 << 30)));

  // Without --length there is no cap, and the loop runs until the voice drains. Otherwise the
  // milliseconds are turned into frames at kMixRate, truncated. --length 0 gives an empty WAV.
  uint64_t maxFrames =
      lengthMs < 0 ? UINT64_MAX : static_cast<uint64_t>(lengthMs) * audio::kMixRate / 1000;
  int64_t frames = WriteWav(device, *channel, maxFrames, outPath);
  if (frames < 0) return 1;
  // The summary uses the channel's own media information, read after playback, not `record`.
  const audio::TMediaInfo& played = channel->Info();
  std::printf("%s: type %d (%s), %u Hz, %u ch, %u bit, %u ms -> %s: %lld frames\n", name.c_str(),
              static_cast<int>(played.type), KindName(played.type), played.format.samplesPerSec,
              played.format.channels, played.format.bitsPerSample, played.durationMs,
              outPath.c_str(), static_cast<long long>(frames));
  return 0;
}

}  // namespace

DAXPACK_COMMAND("sound",
                "sound SHOW NAME OUT.wav [--from MS] [--length MS] [--fade-in MS] | "
                "sound --info SHOW NAME   write a sound as the player mixes it, or its media "
                "information",
                RunSound);

}  // namespace dax::daxpack
