// MPEG audio streams: frame headers, the media information of a stream (ID3 tags, first frame,
// Xing or "Info" header, durations) and the stream position for a time.
#pragma once

#include <cstdint>

#include "audio/MediaInfo.h"
#include "foundation/Stream.h"

namespace dax::audio {

struct TMpegHeader {
  int version = 0;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  int layer = 0;    // 1..3
  int bitrate = 0;  // kbit/s
  int sampleRate = 0;
  int padding = 0;
  int channelMode = 0;  // 3 mono
  int frameLength = 0;  // bytes, header included
  int samplesPerFrame = 0;

  double FrameMs() const { return samplesPerFrame * 1000.0 / sampleRate; }
};

// False unless the four bytes are a valid frame header (free format counts as invalid).
bool ParseMpegHeader(const uint8_t* bytes, TMpegHeader& header);

// The largest frame any valid header describes.
constexpr int kMaxMpegFrameLength = 2881;

class TMpegInfo {
 public:
  // Fills info for MPEG data between start and end of the stream. riffBitrate (bit/s) is the
  // container's figure, 0 for a bare MPEG file.
  static bool Read(TStream& stream, int64_t start, int64_t end, uint32_t riffBitrate,
                   TMediaInfo& info);

  // The stream position to decode from for time ms, where the data starts at dataStart; sets
  // residual to the ms between the time of that position and ms (negative when it is later).
  static int64_t SeekPosition(TStream& stream, const TMediaInfo& info, int64_t dataStart, double ms,
                              double& residual);

  // Position of the first valid header at or after from (before end) that is followed by
  // another valid header, looking at most maxScan bytes ahead; -1 when there is none.
  // expectedLength > 0 also requires the frame length to be it or one less.
  static int64_t FindFramePair(TStream& stream, int64_t from, int64_t end, int64_t maxScan,
                               int expectedLength = 0);
};

}  // namespace dax::audio
