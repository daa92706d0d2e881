// Chooses the decoder for a sound's media information. Special names (composite descriptions),
// the plug-in slots and the media library reach it through hooks, which are empty until the
// parts that fill them are set up.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "audio/MediaInfo.h"
#include "audio/WavConverter.h"

namespace dax::audio {

// A hook gives a decoder on the stream, or null when it has none.
using TConverterHook = std::function<std::unique_ptr<TWavConverter>(
    TStream& stream, const TMediaInfo& info, const std::string& name)>;

class TConverterFactory {
 public:
  // A decoder for the information, not yet opened; null when no decoder takes it. An unknown
  // type is an assertion.
  static std::unique_ptr<TWavConverter> Create(TStream& stream, const TMediaInfo& info,
                                               const std::string& name);

  // Asked before the types: a special name's decoder.
  static void SetSpecialNameHook(TConverterHook hook);
  // Types 5 to 8 (WMA, OGG, APE, AAC).
  static void SetPluginSlot(TSoundType type, TConverterHook hook);
  // Type 10.
  static void SetMediaLibraryHook(TConverterHook hook);
};

}  // namespace dax::audio
