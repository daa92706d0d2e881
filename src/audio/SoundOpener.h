// How the player opens a sound by name: "LoadFromDisk:" names are disk files found by the file
// accessor's path rules; every other name comes from the show.
#pragma once

#include "audio/StreamWrapper.h"
#include "container/FileAccessor.h"

namespace dax::audio {

constexpr const char* kLoadFromDiskPrefix = "LoadFromDisk:";

// The accessor is borrowed and must outlive the function.
TSoundOpenFn ShowSoundOpener(container::TFileAccessor& accessor);

}  // namespace dax::audio
