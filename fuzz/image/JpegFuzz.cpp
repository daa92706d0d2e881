// JPEG files through the loader: the header read, libjpeg-turbo's scaled decode of each level
// behind our error jumps and progress hook, and the embedded-profile walk.
#include <cstdint>

#include "LoaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const dax::image::fuzz::TFuzzMode mode = dax::image::fuzz::ModeOf(data[0]);
  dax::image::fuzz::DecodeThroughLoader(data + 1, size - 1, "f.jpg", mode);
  dax::TMemoryStream stream(std::vector<uint8_t>(data + 1, data + size));
  dax::image::ReadEmbeddedProfile(stream, "f.jpg");
  return 0;
}
