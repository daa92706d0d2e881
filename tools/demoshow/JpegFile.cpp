/*
 * Writes a 32-bit bitmap as a JPEG through libjpeg and turns libjpeg's fatal errors into a false
 * return. WriteJpeg checks its input, opens the file, sizes a one-scanline buffer and calls
 * Compress. Compress sets a jump point that OnError longjmps back to. WriteJpeg then always closes
 * the file and deletes it if any step failed.
 */
#include "JpegFile.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace dax::demoshow {
namespace {

// libjpeg reports fatal errors through this hook; it must not return.
struct TErrorManager {
  // This must be the first member, because OnError casts the err pointer libjpeg passes back to
  // TErrorManager.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void OnError(j_common_ptr info) {
  // This returns 1 from the setjmp in Compress, which then destroys the compressor and reports
  // false.
  std::longjmp(reinterpret_cast<TErrorManager*>(info->err)->jump, 1);
}

// Kept apart from WriteJpeg so that no C++ object with a destructor lives across setjmp.
bool Compress(std::FILE* file, const TBitmap& bitmap, int quality, std::vector<uint8_t>& row) {
  jpeg_compress_struct c{};
  TErrorManager errors;
  c.err = jpeg_std_error(&errors.base);
  // This replaces libjpeg's standard error_exit, which would end the process.
  errors.base.error_exit = OnError;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&c);
    return false;
  }
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, file);
  c.image_width = static_cast<JDIMENSION>(bitmap.Width());
  c.image_height = static_cast<JDIMENSION>(bitmap.Height());
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const uint32_t p = bitmap.Pixel(x, y);
      // The red, green and blue bytes are read from bits 16–23, 8–15 and 0–7, and the top byte is
      // dropped, so 0xFF336699 gives 0x33, 0x66, 0x99.
      row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(p >> 16);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(p >> 8);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(p);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return true;
}

}  // namespace

bool WriteJpeg(const TBitmap& bitmap, const std::string& path, int quality) {
  if (bitmap.Empty() || BytesPerPixel(bitmap.Format()) != 4 || quality < 1 || quality > 100)
    return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  // One RGB scanline: a 4000-wide picture needs 12 000 bytes.
  std::vector<uint8_t> row(static_cast<size_t>(bitmap.Width()) * 3);
  bool ok = Compress(file, bitmap, quality, row);
  // fclose comes first in the expression, so it runs even when compression failed.
  ok = std::fclose(file) == 0 && ok;
  // The file is removed so that no truncated file is left behind.
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace dax::demoshow
