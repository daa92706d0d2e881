/*
 * Walks the chunks of a RIFF WAVE stream, keeps the first fmt chunk, and at the first data chunk
 * after it fills TMediaInfo with the format, data range and duration. Extensible formats are
 * reduced to their PCM or float sub-format tag. MPEG layer 3 data is handed to TMpegInfo over the
 * data range. Every other format must pass AcceptFormat, which for MS ADPCM relies on
 * ParseAdpcmLayout to read the coefficient table from the fmt extra bytes.
 */
#include "audio/RiffInfo.h"

#include <algorithm>
#include <cstring>

#include "audio/MpegInfo.h"
#include "foundation/Numbers.h"

namespace dax::audio {
namespace {

constexpr uint32_t kMinFmtSize = 16;
constexpr uint32_t kMaxFmtSize = 4096;
constexpr int kMaxAdpcmCoefficients = 256;
constexpr int kMaxChannels = 8;
constexpr int kMaxChunks = 100000;
// The tail shared by the extensible sub-format GUIDs of PCM and IEEE float.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Checks the format and fills in the type; computes a missing average byte rate.
bool AcceptFormat(TWaveFormat& f, std::vector<uint8_t>& extra, TMediaInfo& info) {
  if (f.channels == 0 || f.channels > kMaxChannels || f.samplesPerSec == 0) return false;
  switch (f.formatTag) {
    case kFormatPcm:
    case kFormatFloat: {
      bool ok = f.formatTag == kFormatFloat ? f.bitsPerSample == 32
                                            : (f.bitsPerSample == 8 || f.bitsPerSample == 16 ||
                                               f.bitsPerSample == 24 || f.bitsPerSample == 32);
      if (!ok || f.blockAlign != f.channels * f.bitsPerSample / 8) return false;
      // A missing byte rate is derived from the frame size, e.g. 44100 Hz × 4 bytes = 176400.
      if (f.avgBytesPerSec == 0) f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
      info.type = f.formatTag == kFormatPcm ? TSoundType::Pcm : TSoundType::Float;
      extra.clear();
      f.extraSize = 0;
      return true;
    }
    case kFormatMsAdpcm: {
      TAdpcmLayout layout;
      if (!ParseAdpcmLayout(f, extra, layout)) return false;
      if (f.avgBytesPerSec == 0)
        f.avgBytesPerSec = static_cast<uint32_t>(uint64_t(f.samplesPerSec) * f.blockAlign /
                                                 layout.samplesPerBlock);
      if (f.avgBytesPerSec == 0) return false;
      info.type = TSoundType::MsAdpcm;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

bool ParseAdpcmLayout(const TWaveFormat& f, const std::vector<uint8_t>& extra,
                      TAdpcmLayout& layout) {
  if (f.channels == 0 || f.channels > kMaxChannels || f.bitsPerSample != 4) return false;
  if (f.blockAlign < 7 * f.channels) return false;
  if (extra.size() < 4) return false;
  // Past 7 header bytes per channel, each byte holds two 4-bit samples, plus 2 per channel from
  // the header: 512-byte mono blocks give 505 × 2 + 2 = 1012.
  int fromAlign = (f.blockAlign - 7 * f.channels) * 2 / f.channels + 2;
  int stated = Le16(&extra[0]);
  // A stated count outside 2..fromAlign gives way to fromAlign.
  layout.samplesPerBlock = stated >= 2 && stated <= fromAlign ? stated : fromAlign;
  int count = Le16(&extra[2]);
  // Pairs take 4 bytes each after the 4 count bytes, so 7 pairs need 32 extra bytes.
  if (count < 1 || count > kMaxAdpcmCoefficients || extra.size() < 4 + 4 * size_t(count))
    return false;
  layout.coefficients.clear();
  for (int i = 0; i < count; ++i)
    layout.coefficients.emplace_back(static_cast<int16_t>(Le16(&extra[4 + 4 * i])),
                                     static_cast<int16_t>(Le16(&extra[6 + 4 * i])));
  return true;
}

bool TRiffInfo::Read(TStream& stream, TMediaInfo& info) {
  uint8_t head[12];
  stream.Seek(0, TSeekOrigin::Begin);
  if (stream.ReadUpTo(head, 12) != 12) return false;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
  int64_t size = stream.Size();
  bool haveFormat = false;
  TWaveFormat f;
  std::vector<uint8_t> extra;
  int64_t position = 12;
  for (int chunks = 0; chunks < kMaxChunks && position + 8 <= size; ++chunks) {
    uint8_t ch[8];
    stream.Seek(position, TSeekOrigin::Begin);
    if (stream.ReadUpTo(ch, 8) != 8) return false;
    uint32_t length = Le32(ch + 4);
    int64_t body = position + 8;
    // Only the first fmt chunk is read; later ones, and data chunks before it, are skipped by
    // their length.
    if (std::memcmp(ch, "fmt ", 4) == 0 && !haveFormat) {
      if (length < kMinFmtSize) return false;
      std::vector<uint8_t> b(std::min(length, kMaxFmtSize));
      if (stream.ReadUpTo(b.data(), b.size()) != b.size()) return false;
      f.formatTag = Le16(&b[0]);
      f.channels = Le16(&b[2]);
      f.samplesPerSec = Le32(&b[4]);
      f.avgBytesPerSec = Le32(&b[8]);
      f.blockAlign = Le16(&b[12]);
      f.bitsPerSample = Le16(&b[14]);
      // The extra bytes taken are limited both by extraSize and by what the body holds past byte
      // 18.
      f.extraSize = b.size() >= 18 ? Le16(&b[16]) : 0;
      extra.clear();
      if (b.size() > 18)
        extra.assign(b.begin() + 18, b.begin() + 18 + std::min<size_t>(f.extraSize, b.size() - 18));
      if (f.formatTag == kFormatExtensible) {
        // The sub-format tag is at extra bytes 6..7 and the rest of its GUID at 8..21, hence 22
        // bytes; only PCM and float sub-formats pass.
        if (extra.size() < 22) return false;
        uint16_t sub = Le16(&extra[6]);
        if (std::memcmp(&extra[8], kSubFormatTail, sizeof kSubFormatTail) != 0 ||
            (sub != kFormatPcm && sub != kFormatFloat))
          return false;
        f.formatTag = sub;
      }
      haveFormat = true;
    } else if (std::memcmp(ch, "data", 4) == 0 && haveFormat) {
      // A data length past the stream's end is cut to the bytes actually present.
      int64_t dataSize = std::min<int64_t>(length, size - body);
      if (f.formatTag == kFormatMpegLayer3) {
        uint32_t bitrate = f.avgBytesPerSec * 8u;
        // The byte rate times 8 is passed as a bit rate, with the data range bounding the scan.
        if (!TMpegInfo::Read(stream, body, body + dataSize, bitrate, info)) return false;
        info.mpegInRiff = 1;
        return true;
      }
      if (!AcceptFormat(f, extra, info)) return false;
      info.format = f;
      info.formatExtra = extra;
      info.dataOffset = static_cast<uint32_t>(body);
      info.dataSize = static_cast<uint32_t>(dataSize);
      // 88200 bytes at 176400 bytes per second give 500 ms, rounded half to even and capped at
      // UINT32_MAX.
      info.durationMs = static_cast<uint32_t>(std::min<int64_t>(
          RoundHalfEven(double(dataSize) / f.avgBytesPerSec * 1000.0), UINT32_MAX));
      return true;
    }
    // Chunks of odd length are followed by a pad byte.
    position = body + int64_t(length) + (length & 1);
  }
  return false;
}

}  // namespace dax::audio
