// The media information record of a sound: where its audio data lies, how long it plays and
// which decoder turns it into PCM; and the extractor that fills it from a stream.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Stream.h"

namespace dax::audio {

// The 18-byte wave format header (little-endian in files).
struct TWaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;
};

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatMsAdpcm = 2;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatMpegLayer3 = 85;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// 16-bit PCM in the given layout.
TWaveFormat Pcm16Format(uint16_t channels, uint32_t rate);

enum class TSoundType : uint8_t {
  None = 0,
  Pcm = 1,
  MsAdpcm = 2,
  Float = 3,
  Mpeg = 4,
  Wma = 5,
  Ogg = 6,
  Ape = 7,
  Aac = 8,
  Composite = 9,
  MediaLibrary = 10,
};

// The record's fields. The MS ADPCM coefficient table may hold up to 256 pairs, more than the
// record's 34 bytes, so the whole extra block of the format is kept.
struct TMediaInfo {
  uint32_t dataOffset = 0;
  uint32_t dataSize = 0;
  uint32_t durationMs = 0;
  uint32_t mpegStreamDurationMs = 0;  // from the whole data size (with Xing: the duration)
  uint32_t mpegMaxFrameLength = 0;
  double mpegMsPerFrame = 0;
  uint32_t mpegInRiff = 0;
  TSoundType type = TSoundType::None;
  TWaveFormat format;
  std::vector<uint8_t> formatExtra;  // MS ADPCM: samples per block, count, coefficient pairs
  int32_t mpegXingFlag = 0;          // -1 when a Xing header gives the frame count
  // Kept for seeking: the Xing frame count and the first frame's bitrate (kbit/s).
  uint32_t mpegXingFrames = 0;
  uint32_t mpegBitrate = 0;
};

// A sound name "file?N": the file part before the last "?" and the audio stream N (0 when
// there is no "?" or no number after it).
struct TSoundName {
  std::string fileName;
  int streamIndex = 0;
};
TSoundName SplitSoundName(const std::string& name);

// The extension of a file name in lower case with its dot (".mp3"), "" when it has none.
std::string SoundExtension(const std::string& fileName);

// Asked for streams that are neither RIFF WAVE nor MPEG by extension (plug-ins, the media
// library). Hooks are asked in registration order; the first that fills the record wins.
using TMediaInfoHook =
    std::function<bool(TStream& stream, const std::string& extension, TMediaInfo& info)>;

class TMediaInfoExtractor {
 public:
  // Fills info for the stream; false when no decoder of this player takes it.
  static bool Extract(TStream& stream, const std::string& extension, TMediaInfo& info);

  // Process-wide fallback hooks; returns an id for RemoveFallback.
  static int AddFallback(TMediaInfoHook hook);
  static void RemoveFallback(int id);
  static void RemoveAllFallbacks();
};

}  // namespace dax::audio
