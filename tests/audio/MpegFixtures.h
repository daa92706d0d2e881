// MPEG test files made by ffmpeg's encoders, and libavcodec's decoding of the same frames.
#pragma once

#include <string>
#include <vector>

#include "audio/MediaInfo.h"

namespace dax::audio::test {

// Encodes two seconds of the multi-tone with ffmpeg: codec and its options, output rate and
// channels; extension names the output (".mp3", ".mp2").
std::string EncodeMpeg(const std::string& folder, const std::string& options, int rate,
                       int channels, const std::string& extension);

// The frames of data (as our header parser splits them, the Xing/Info frame left out)
// decoded by libavcodec, interleaved, scaled to the 16-bit range.
std::vector<double> LibavDecode(const std::string& data, int layer);

// Decodes the whole file through the factory's converter.
std::string DecodeMpeg(const std::string& bytes, TMediaInfo* infoOut = nullptr);

// Byte offsets of the frames of bare MPEG data.
std::vector<size_t> FrameOffsets(const std::string& data);

}  // namespace dax::audio::test
