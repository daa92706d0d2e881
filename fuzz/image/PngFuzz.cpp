// PNG files through the loader: libpng's simplified reader for 8-bit files, our row reader for
// 16-bit ones (Adam7 passes, tRNS, colour chunks), behind the error jumps and the progress hook;
// a mode bit opens the file under a ".bmp" name, as a PNG saved as ".bmp" is opened.
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "LoaderFuzz.h"

namespace {

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Mutations would mostly end at a chunk's CRC; rewriting the CRCs lets them reach the pixels.
void FixChunkCrcs(std::vector<uint8_t>& png) {
  size_t at = 8;
  while (at + 12 <= png.size()) {
    const uint32_t length = Get32(&png[at]);
    if (length > png.size() - at - 12) break;
    const uLong crc = crc32(0, &png[at + 4], static_cast<uInt>(length + 4));
    for (int i = 0; i < 4; ++i)
      png[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const dax::image::fuzz::TFuzzMode mode = dax::image::fuzz::ModeOf(data[0]);
  std::vector<uint8_t> png(data + 1, data + size);
  FixChunkCrcs(png);
  dax::image::fuzz::DecodeThroughLoader(png.data(), png.size(), mode.flag ? "f.bmp" : "f.png",
                                        mode);
  return 0;
}
