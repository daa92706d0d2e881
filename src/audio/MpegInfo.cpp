/*
 * Parses MPEG audio frame headers and builds the MPEG fields of a media record. Read skips an
 * ID3v2 tag and finds the first frame that is followed by a valid header. It drops a trailing
 * 128-byte "TAG" block and takes the first three frame lengths. It then gets the duration from a
 * Xing/Info frame count or from size and bitrate. SeekPosition turns a time into a frame position
 * by walking frames (Xing) or by proportion and a frame search.
 */
#include "audio/MpegInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/Numbers.h"

namespace dax::audio {
namespace {

constexpr int64_t kScanChunk = 64 * 1024;
constexpr int64_t kFirstFrameScanLimit = 1024 * 1024;
// Each scan chunk is read with this many extra bytes, so a frame starting near the chunk's end can
// still have its following header checked.
constexpr int kOverlap = 4096;  // more than the largest frame and the next header
constexpr double kMsPerFrameWithoutData = 26;

// kbit/s by [row][index]; rows: MPEG-1 layers I, II, III, MPEG-2/2.5 layer I, layers II/III.
constexpr int kBitrates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};
constexpr int kSampleRates[3] = {44100, 48000, 32000};

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The result is shorter than count when the stream ends early, and empty for a nonpositive count.
std::vector<uint8_t> ReadAt(TStream& stream, int64_t position, int64_t count) {
  std::vector<uint8_t> bytes;
  if (count <= 0) return bytes;
  stream.Seek(position, TSeekOrigin::Begin);
  bytes.resize(static_cast<size_t>(count));
  bytes.resize(stream.ReadUpTo(bytes.data(), bytes.size()));
  return bytes;
}

bool HeaderAt(TStream& stream, int64_t position, int64_t end, TMpegHeader& header) {
  if (position + 4 > end) return false;
  std::vector<uint8_t> b = ReadAt(stream, position, 4);
  return b.size() == 4 && ParseMpegHeader(b.data(), header);
}

uint32_t RoundMs(double ms) {
  // Nonpositive and NaN times give 0, and very long ones are capped at UINT32_MAX.
  if (!(ms > 0)) return 0;
  return static_cast<uint32_t>(std::min<int64_t>(RoundHalfEven(ms), UINT32_MAX));
}

}  // namespace

bool ParseMpegHeader(const uint8_t* b, TMpegHeader& h) {
  if (b[0] != 0xFF || b[1] < 0xE0) return false;
  int version = (b[1] >> 3) & 3;
  int layerBits = (b[1] >> 1) & 3;
  int bitrateIndex = b[2] >> 4;
  int rateIndex = (b[2] >> 2) & 3;
  // Rejects the reserved version, the reserved layer, the free and invalid bitrate indexes, the
  // reserved rate index and the reserved emphasis value.
  if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 ||
      (b[3] & 3) == 2)
    return false;
  h.version = version;
  h.layer = 4 - layerBits;
  int row = version == 3 ? h.layer - 1 : (h.layer == 1 ? 3 : 4);
  h.bitrate = kBitrates[row][bitrateIndex];
  // MPEG-2 halves the rate and MPEG-2.5 quarters it. Example: index 0 gives 44100, 22050 or 11025.
  h.sampleRate = kSampleRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  h.padding = (b[2] >> 1) & 1;
  h.channelMode = b[3] >> 6;
  int64_t bps = int64_t(h.bitrate) * 1000;
  if (h.layer == 1) {
    h.samplesPerFrame = 384;
    h.frameLength = int(4 * (12 * bps / h.sampleRate + h.padding));
  } else if (h.layer == 2 || version == 3) {
    h.samplesPerFrame = 1152;
    // Example: MPEG-1 layer III at 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes,
    // plus 1 when padded.
    h.frameLength = int(144 * bps / h.sampleRate + h.padding);
  } else {
    // Only layer III halves its frame for MPEG-2 and 2.5.
    h.samplesPerFrame = 576;
    h.frameLength = int(72 * bps / h.sampleRate + h.padding);
  }
  return true;
}

int64_t TMpegInfo::FindFramePair(TStream& stream, int64_t from, int64_t end, int64_t maxScan,
                                 int expectedLength) {
  int64_t scanEnd = std::min(end, from + maxScan);
  for (int64_t chunk = from; chunk < scanEnd; chunk += kScanChunk) {
    int64_t want = std::min(kScanChunk, scanEnd - chunk);
    std::vector<uint8_t> b = ReadAt(stream, chunk, std::min(want + kOverlap, end - chunk));
    int64_t n = static_cast<int64_t>(b.size());
    for (int64_t i = 0; i < want && i + 4 <= n; ++i) {
      TMpegHeader h, next;
      // A candidate counts only when another valid header starts exactly one frame length later.
      if (b[i] != 0xFF || !ParseMpegHeader(&b[i], h)) continue;
      // expectedLength - 1 is also accepted, so frames without the padding byte still match.
      if (expectedLength > 0 && h.frameLength != expectedLength &&
          h.frameLength != expectedLength - 1)
        continue;
      int64_t j = i + h.frameLength;
      if (j + 4 > n || !ParseMpegHeader(&b[j], next)) continue;
      // The returned position is absolute in the stream, not relative to the chunk.
      return chunk + i;
    }
    // A short read means the stream ended, so later chunks are not tried.
    if (n < want) break;
  }
  return -1;
}

bool TMpegInfo::Read(TStream& stream, int64_t start, int64_t end, uint32_t riffBitrate,
                     TMediaInfo& info) {
  if (end <= start) return false;
  int64_t dataStart = start;
  std::vector<uint8_t> id3 = ReadAt(stream, start, 10);
  if (id3.size() == 10 && std::memcmp(id3.data(), "ID3", 3) == 0 && id3[3] != 255 &&
      !((id3[6] | id3[7] | id3[8] | id3[9]) & 0x80)) {
    // The ID3v2 size uses 7 bits per byte, and 10 more bytes cover the tag header itself.
    int64_t size = (int64_t(id3[6]) << 21) | (int64_t(id3[7]) << 14) | (id3[8] << 7) | id3[9];
    dataStart = start + size + 10;
  }
  if (dataStart >= end) return false;
  int64_t first = FindFramePair(stream, dataStart, end, kFirstFrameScanLimit);
  if (first < 0) return false;
  int64_t dataEnd = end;
  // The trailing "TAG" check only runs when at least 128 bytes follow the first frame.
  if (end - first >= 128) {
    std::vector<uint8_t> tag = ReadAt(stream, end - 128, 3);
    if (tag.size() == 3 && std::memcmp(tag.data(), "TAG", 3) == 0) dataEnd = end - 128;
  }
  TMpegHeader h;
  if (!HeaderAt(stream, first, end, h)) return false;

  int64_t dataBytes = dataEnd - first;
  info.dataOffset = static_cast<uint32_t>(first);
  info.dataSize = static_cast<uint32_t>(std::min<int64_t>(dataBytes, UINT32_MAX));
  info.mpegBitrate = static_cast<uint32_t>(h.bitrate);

  // The largest of the first three frame lengths.
  int maxLength = h.frameLength;
  // The walk stops at the first invalid header, so maxLength may come from fewer than three
  // frames.
  int64_t p = first + h.frameLength;
  for (int k = 1; k < 3; ++k) {
    TMpegHeader n;
    if (!HeaderAt(stream, p, dataEnd, n)) break;
    maxLength = std::max(maxLength, n.frameLength);
    p += n.frameLength;
  }
  info.mpegMaxFrameLength = static_cast<uint32_t>(maxLength);

  // Xing / Info header after the side information.
  int sideOffset = h.version == 3 ? (h.channelMode == 3 ? 21 : 36) : (h.channelMode == 3 ? 13 : 21);
  uint32_t xingFrames = 0;
  if (h.layer == 3) {
    std::vector<uint8_t> x = ReadAt(stream, first + sideOffset, 12);
    if (x.size() == 12 &&
        (std::memcmp(x.data(), "Xing", 4) == 0 || std::memcmp(x.data(), "Info", 4) == 0)) {
      uint32_t flags = Be32(&x[4]);
      // Flag bit 0 says a frame count follows; without it the size-based duration is used.
      if (flags & 1) xingFrames = Be32(&x[8]);
    }
  }

  // A bitrate given by a surrounding RIFF header overrides the first frame's.
  double bitrate = riffBitrate ? double(riffBitrate) : double(h.bitrate) * 1000.0;
  double streamMs = double(dataBytes) * 8.0 * 1000.0 / bitrate;
  if (xingFrames > 0) {
    // Example: 1000 frames of 1152 samples at 44100 Hz give 26122.4 ms, rounded to 26122.
    double ms = double(xingFrames) * h.samplesPerFrame / h.sampleRate * 1000.0;
    info.durationMs = RoundMs(ms);
    info.mpegStreamDurationMs = info.durationMs;
    info.mpegXingFlag = -1;
    info.mpegXingFrames = xingFrames;
    info.mpegMsPerFrame = ms / xingFrames;
  } else {
    // Example: 1000000 data bytes at 128 kbit/s give 1000000 * 8 * 1000 / 128000 = 62500 ms.
    info.durationMs = RoundMs(streamMs);
    info.mpegStreamDurationMs = info.durationMs;
    // Example: 62500 ms over 1000000 bytes with 418-byte frames gives 26.125 ms per frame. An
    // empty or zero-length stream uses the fixed 26 ms.
    info.mpegMsPerFrame = dataBytes > 0 && info.durationMs > 0
                              ? double(info.durationMs) / double(dataBytes) * maxLength
                              : kMsPerFrameWithoutData;
  }
  // Channel mode 3 is mono and every other mode is output as stereo.
  info.format = Pcm16Format(h.channelMode == 3 ? 1 : 2, static_cast<uint32_t>(h.sampleRate));
  info.type = TSoundType::Mpeg;
  return true;
}

int64_t TMpegInfo::SeekPosition(TStream& stream, const TMediaInfo& info, int64_t dataStart,
                                double ms, double& residual) {
  residual = 0;
  int64_t dataEnd = dataStart + info.dataSize;
  // A nonpositive or NaN time, or a zero duration, always seeks to the data start.
  if (!(ms > 0) || info.durationMs == 0) return dataStart;
  if (info.mpegXingFrames > 0) {
    TMpegHeader h;
    int64_t position = dataStart;
    // The Xing frame itself holds no audio.
    if (HeaderAt(stream, position, dataEnd, h)) position += h.frameLength;
    double left = ms;
    for (uint32_t k = 0; k < info.mpegXingFrames && HeaderAt(stream, position, dataEnd, h); ++k) {
      // The walk stops at the frame containing the target time, so position is that frame's start
      // and left is the time still to skip inside it.
      if (left < h.FrameMs()) break;
      left -= h.FrameMs();
      position += h.frameLength;
    }
    // The residual is rounded to whole milliseconds. TMpegConverter subtracts it from the
    // requested time to set currentTime_.
    residual = double(RoundHalfEven(left));
    return position;
  }
  // Example: 1000000 bytes lasting 62500 ms, sought to 31250 ms, gives dataStart + 500000.
  int64_t expected = dataStart + int64_t(double(info.dataSize) / info.durationMs * ms);
  expected = std::clamp(expected, dataStart, dataEnd);
  int length = static_cast<int>(info.mpegMaxFrameLength);
  // The first search covers four frame lengths and wants the expected length. The second searches
  // the rest of the data for any frame pair.
  int64_t found =
      FindFramePair(stream, expected, dataEnd, 4 * int64_t(std::max(length, 1)), length);
  if (found < 0) found = FindFramePair(stream, expected, dataEnd, dataEnd - expected);
  // When no frame pair follows the estimate, the position is the end of the data.
  if (found < 0) return dataEnd;
  // Example: a frame found 209 bytes past the estimate, with 418-byte frames at 26.125 ms, gives a
  // residual of -13.06 ms.
  if (length > 0) residual = -(double(found - expected) / length * info.mpegMsPerFrame);
  return found;
}

}  // namespace dax::audio
