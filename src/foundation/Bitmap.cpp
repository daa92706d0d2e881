/*
 * Holds one pixel buffer whose rows are padded to a multiple of 4 bytes. Pixel, SetPixel and Fill
 * move 4 bytes per pixel through Scanline.
 */
#include "foundation/Bitmap.h"

#include <cstring>
#include <stdexcept>

namespace dax {

int BytesPerPixel(TPixelFormat format) {
  switch (format) {
    case TPixelFormat::A8R8G8B8:
    case TPixelFormat::X8R8G8B8:
      return 4;
    case TPixelFormat::R5G6B5:
      return 2;
    case TPixelFormat::L8:
      return 1;
  }
  // Reached only for a value outside the enum's named cases.
  return 4;
}

TBitmap::TBitmap(int width, int height, TPixelFormat format) : format_(format) {
  // The product is taken in 64 bits so that a large width times height cannot overflow int before
  // the check.
  if (width < 0 || height < 0 || static_cast<int64_t>(width) * height > kMaxPixels) {
    throw std::length_error("Bitmap size out of range");
  }
  width_ = width;
  height_ = height;
  // A 3-pixel R5G6B5 row needs 6 bytes and is padded to 8; a 5-pixel L8 row is padded from 5 to 8.
  stride_ = (width * BytesPerPixel(format) + 3) & ~3;
  pixels_.assign(static_cast<size_t>(stride_) * height, 0);
}

uint32_t TBitmap::Pixel(int x, int y) const {
  uint32_t v;
  // memcpy reads the 4 bytes without depending on the row's alignment.
  std::memcpy(&v, Scanline(y) + static_cast<size_t>(x) * 4, 4);
  return v;
}

void TBitmap::SetPixel(int x, int y, uint32_t argb) {
  std::memcpy(Scanline(y) + static_cast<size_t>(x) * 4, &argb, 4);
}

void TBitmap::Fill(uint32_t argb) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) SetPixel(x, y, argb);
}

}  // namespace dax
