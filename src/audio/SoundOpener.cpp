/*
 * Builds an open function: names with the "LoadFromDisk:" prefix lose it and open as accessor
 * files; other names go to the accessor's OpenStream.
 */
#include "audio/SoundOpener.h"

#include <cstring>

namespace dax::audio {

TSoundOpenFn ShowSoundOpener(container::TFileAccessor& accessor) {
  return [&accessor](const std::string& name) -> std::unique_ptr<TStream> {
    size_t prefix = std::strlen(kLoadFromDiskPrefix);
    if (name.compare(0, prefix, kLoadFromDiskPrefix) == 0)
      return accessor.OpenFile(name.substr(prefix));
    return accessor.OpenStream(name);
  };
}

}  // namespace dax::audio
