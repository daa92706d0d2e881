// Media information of RIFF WAVE files: PCM, MS ADPCM, IEEE float, extensible PCM or float,
// and MPEG audio inside RIFF.
#pragma once

#include "audio/MediaInfo.h"
#include "foundation/Stream.h"

namespace dax::audio {

class TRiffInfo {
 public:
  static bool Read(TStream& stream, TMediaInfo& info);
};

// The layout of a decoded MS ADPCM block as the format's extra bytes describe it.
struct TAdpcmLayout {
  int samplesPerBlock = 0;
  std::vector<std::pair<int16_t, int16_t>> coefficients;
};
// False when the extra bytes do not describe a usable table for the format.
bool ParseAdpcmLayout(const TWaveFormat& format, const std::vector<uint8_t>& extra,
                      TAdpcmLayout& layout);

}  // namespace dax::audio
