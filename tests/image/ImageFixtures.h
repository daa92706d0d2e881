// Pictures made in code for the image tests: BMP, GIF and EXIF bytes written by hand, JPEGs
// and PNGs through libjpeg's and libpng's own encoders.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"

namespace dax::image::test {

using TBytes = std::vector<uint8_t>;

// A bitmap whose pixel (x, y) is a smooth colour ramp (opaque).
TBitmap RampBitmap(int width, int height);

// A BMP file. Rows are given top to bottom as raw stored bytes (unpadded; padding added).
struct TBmpLayout {
  int width = 1;
  int height = 1;  // negative: top-down
  int bitCount = 24;
  int compression = 0;
  std::vector<uint32_t> palette;  // ARGB
  std::vector<TBytes> rows;       // bottom-up as stored, for uncompressed data
  TBytes rle;                     // the compressed stream for RLE
};
TBytes MakeBmp(const TBmpLayout& layout);
// A 24-bit BMP of a bitmap.
TBytes MakeBmp24(const TBitmap& bitmap);

// Frames for a GIF. Indices are given in stored order (interlaced passes as stored).
struct TGifFrameDesc {
  int left = 0, top = 0, width = 1, height = 1;
  std::vector<uint8_t> indices;
  int delay = 0;  // hundredths
  int disposal = 0;
  int transparent = -1;
  bool interlaced = false;
  // false: literal codes only, with a clear code before the code size would grow. true: a
  // real LZW encoder (dictionary codes, growing code size, a clear code when the table is full).
  bool dictionary = false;
};
// What the dictionary encoder wrote, so that a test can show its fixture reaches the cases.
struct TGifLzwStats {
  int dictionaryCodes = 0;  // codes for strings longer than one index
  int kwkwk = 0;            // codes emitted right after being defined (the decoder's code == next)
  int maxCodeSize = 0;
  int tableFullClears = 0;
};
TBytes MakeGif(int screenWidth, int screenHeight, const std::vector<uint32_t>& palette,
               const std::vector<TGifFrameDesc>& frames, int loopCount = -1,
               TGifLzwStats* stats = nullptr);

struct TJpegOptions {
  int quality = 95;
  bool grayscale = false;
  bool cmyk = false;                            // written as Adobe YCCK (inverted CMYK)
  bool plainCmyk = false;                       // CMYK without an Adobe marker, ink as is
  std::vector<std::pair<int, TBytes>> markers;  // (marker, data) written after the header
  TBytes icc;                                   // written with jpeg_write_icc_profile
};
TBytes MakeJpeg(const TBitmap& bitmap, const TJpegOptions& options = {});

// A picture of 16-bit samples for PNG files of either depth.
struct TPngSamples {
  int width = 1;
  int height = 1;
  int colorType = 2;              // PNG_COLOR_TYPE_GRAY, _GRAY_ALPHA, _RGB or _RGB_ALPHA
  std::vector<uint16_t> samples;  // row by row, pixel by pixel, channel by channel
};
// The colour chunks a PNG may carry; None: an untagged file.
enum class TPngTag { None, Gamma22, Srgb, Linear, Chrm, Iccp };
struct TPngOptions {
  int bitDepth = 16;  // 8: every sample rounded to v / 257
  bool interlaced = false;
  TPngTag tag = TPngTag::None;
  TBytes iccProfile;                                   // for TPngTag::Iccp
  std::optional<std::array<uint16_t, 3>> transparent;  // tRNS key (gray uses [0])
};
TBytes MakePng(const TPngSamples& picture, const TPngOptions& options);
// A 16-bit RGBA PNG of a 32-bit bitmap (each sample v * 257).
TBytes MakePng16(const TBitmap& bitmap, bool interlaced);

// An EXIF TIFF block with orientation, description, date/time and a user comment.
TBytes MakeExifBlock(bool bigEndian, int orientation, const std::string& description,
                     const std::string& dateTime, const std::string& comment);
// APP1 payload: "Exif\0\0" + block.
TBytes ExifApp1(const TBytes& block);

}  // namespace dax::image::test
