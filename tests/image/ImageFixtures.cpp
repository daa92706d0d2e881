/*
 * Builds encoded image files in memory for tests: BMP, GIF, JPEG and PNG, plus EXIF TIFF blocks
 * and their APP1 payload. Put16 and Put32 write little-endian fields for BMP, GIF and
 * little-endian EXIF. GIF frame data is LZW-coded either with literal-only codes or with a
 * dictionary coder that also reports what it exercised. JPEG and PNG go through libjpeg and
 * libpng, written to memory. RampBitmap gives a smooth test picture, and MakeBmp24 and MakePng16
 * turn a TBitmap into the inputs that the general writers take.
 */
#include "ImageFixtures.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

namespace dax::image::test {
namespace {

// Low byte first; bits above the lowest 16 are dropped.
void Put16(TBytes& b, uint32_t v) {
  b.push_back(v & 255);
  b.push_back(v >> 8 & 255);
}
// Written as two 16-bit halves, low half first, so the whole value is little-endian.
void Put32(TBytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

}  // namespace

// Red ramps 0..255 across x, green 0..255 down y and blue 0..127 along the diagonal, all fully
// opaque.
TBitmap RampBitmap(int width, int height) {
  TBitmap b(width, height, TPixelFormat::A8R8G8B8);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // max(..., 1) avoids dividing by zero for a one-pixel side; for width 8, x = 3 gives 3 * 255
      // / 7 = 109.
      uint32_t r = static_cast<uint32_t>(x * 255 / std::max(width - 1, 1));
      uint32_t g = static_cast<uint32_t>(y * 255 / std::max(height - 1, 1));
      uint32_t bl = static_cast<uint32_t>((x + y) * 127 / std::max(width + height - 2, 1));
      b.SetPixel(x, y, 0xFF000000u | r << 16 | g << 8 | bl);
    }
  return b;
}

TBytes MakeBmp(const TBmpLayout& layout) {
  TBytes pixels;
  // For BMP compression 1 and 2 (run-length coded), the rle bytes are stored as given and
  // layout.rows is ignored.
  if (layout.compression == 1 || layout.compression == 2) {
    pixels = layout.rle;
  } else {
    for (const TBytes& row : layout.rows) {
      // Each row is zero-padded to a multiple of 4 bytes, for example 3 pixels at 24 bits is 9
      // bytes, padded to 12.
      TBytes r = row;
      while (r.size() % 4) r.push_back(0);
      pixels.insert(pixels.end(), r.begin(), r.end());
    }
  }
  const uint32_t paletteBytes = static_cast<uint32_t>(layout.palette.size() * 4);
  // A 14-byte file header, a 40-byte info header and 4 bytes per palette entry come before the
  // pixels; a two-colour palette gives 62.
  const uint32_t offBits = 14 + 40 + paletteBytes;
  TBytes b = {'B', 'M'};
  // Total file size, then a reserved zero field, then the pixel data offset.
  Put32(b, offBits + static_cast<uint32_t>(pixels.size()));
  Put32(b, 0);
  Put32(b, offBits);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(layout.width));
  // Rows are written in the order given; with a positive height BMP readers take the first row as
  // the bottom one, so callers order rows bottom-up.
  Put32(b, static_cast<uint32_t>(layout.height));
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(layout.bitCount));
  Put32(b, static_cast<uint32_t>(layout.compression));
  Put32(b, static_cast<uint32_t>(pixels.size()));
  // Horizontal and vertical resolution in pixels per metre.
  Put32(b, 2835);
  Put32(b, 2835);
  // Colours used equals the palette size, and the important-colours field is 0.
  Put32(b, static_cast<uint32_t>(layout.palette.size()));
  Put32(b, 0);
  // The top byte is cleared because the fourth byte of a BMP palette entry is reserved.
  for (uint32_t c : layout.palette) Put32(b, c & 0xFFFFFF);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// Rows are collected bottom row first, each pixel as blue, green, red bytes, with no alpha.
TBytes MakeBmp24(const TBitmap& bitmap) {
  TBmpLayout layout;
  layout.width = bitmap.Width();
  layout.height = bitmap.Height();
  layout.bitCount = 24;
  for (int y = bitmap.Height() - 1; y >= 0; --y) {
    TBytes row;
    for (int x = 0; x < bitmap.Width(); ++x) {
      uint32_t p = bitmap.Pixel(x, y);
      row.push_back(p & 255);
      row.push_back(p >> 8 & 255);
      row.push_back(p >> 16 & 255);
    }
    layout.rows.push_back(row);
  }
  return MakeBmp(layout);
}

namespace {

// One LZW code value and the bit width it is packed at.
struct TCode {
  uint32_t code;
  int bits;
};

// Codes every index as a literal, so the decoder's table never gets used for lookups. Restarting
// with a clear after clear - 2 literals keeps the decoder's next free code below 1 << codeSize, so
// every code can use the single width codeSize. With minCode 2 there is a clear (4) before every
// second literal, all in 3 bits.
std::vector<TCode> LiteralCodes(const std::vector<uint8_t>& indices, int minCode) {
  const uint32_t clear = 1u << minCode;
  const int codeSize = minCode + 1;
  std::vector<TCode> codes = {{clear, codeSize}};
  uint32_t sinceClear = 0;
  for (uint8_t i : indices) {
    if (sinceClear == clear - 2) {
      codes.push_back({clear, codeSize});
      sinceClear = 0;
    }
    codes.push_back({i, codeSize});
    ++sinceClear;
  }
  // clear + 1 is the end-of-information code.
  codes.push_back({clear + 1, codeSize});
  return codes;
}

// Greedy LZW: the prefix keeps growing while prefix + index is in the table. On a miss the prefix
// code is emitted, the new string is defined and coding restarts from the current index. Keys pack
// prefix << 8 | index, which fits because codes stay below 4096 and indices below 256.
std::vector<TCode> DictionaryCodes(const std::vector<uint8_t>& indices, int minCode,
                                   TGifLzwStats* stats) {
  constexpr uint32_t kTableSize = 4096;
  const uint32_t clear = 1u << minCode;
  int codeSize = minCode + 1;
  // The first free code follows the clear and end codes.
  uint32_t next = clear + 2;
  std::map<uint32_t, uint32_t> table;  // (prefix code << 8 | index) -> code
  std::vector<TCode> codes = {{clear, codeSize}};
  TGifLzwStats local;
  // A caller's stats are only added to or raised, never reset, so they accumulate across every
  // dictionary-coded frame.
  TGifLzwStats& st = stats ? *stats : local;
  auto emit = [&](uint32_t code) {
    codes.push_back({code, codeSize});
    if (code > clear + 1) ++st.dictionaryCodes;
    // The decoder is one entry behind: it meets the code it has not yet defined.
    if (code > clear + 1 && code == next - 1) ++st.kwkwk;
    st.maxCodeSize = std::max(st.maxCodeSize, codeSize);
  };
  // -1 means no pending string; empty input then yields only the clear and end codes.
  int64_t prefix = -1;
  for (uint8_t k : indices) {
    if (prefix < 0) {
      prefix = k;
      continue;
    }
    const uint32_t key = static_cast<uint32_t>(prefix) << 8 | k;
    if (auto it = table.find(key); it != table.end()) {
      prefix = it->second;
      continue;
    }
    emit(static_cast<uint32_t>(prefix));
    // Once 4096 codes are defined, a clear is sent instead of a new entry and the table starts
    // over at the initial width.
    if (next < kTableSize) {
      table[key] = next++;
      // The code just defined no longer fits: wider codes from here on.
      if (next - 1 == (1u << codeSize) && codeSize < 12) ++codeSize;
    } else {
      emit(clear);
      ++st.tableFullClears;
      table.clear();
      next = clear + 2;
      codeSize = minCode + 1;
    }
    prefix = k;
  }
  // Flush the string still pending at the end of the input.
  if (prefix >= 0) emit(static_cast<uint32_t>(prefix));
  emit(clear + 1);
  return codes;
}

}  // namespace

// Writes a GIF89a with one global palette. Each frame gets a graphic control extension, an image
// descriptor and LZW data in sub-blocks. A negative loopCount leaves out the looping extension.
TBytes MakeGif(int screenWidth, int screenHeight, const std::vector<uint32_t>& palette,
               const std::vector<TGifFrameDesc>& frames, int loopCount, TGifLzwStats* stats) {
  // Smallest power of two that covers the palette: 4 colours give bits 2, and 64 give 6.
  int bits = 1;
  while ((1u << bits) < palette.size()) ++bits;
  TBytes b = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(b, static_cast<uint32_t>(screenWidth));
  Put16(b, static_cast<uint32_t>(screenHeight));
  // 0x80 flags a global colour table of 2^bits entries; the background index and aspect ratio that
  // follow are 0.
  b.push_back(static_cast<uint8_t>(0x80 | (bits - 1)));
  b.push_back(0);
  b.push_back(0);
  // The palette is padded with zero entries up to 1 << bits.
  for (uint32_t i = 0; i < (1u << bits); ++i) {
    uint32_t c = i < palette.size() ? palette[i] : 0;
    b.push_back(c >> 16 & 255);
    b.push_back(c >> 8 & 255);
    b.push_back(c & 255);
  }
  // NETSCAPE2.0 application extension: sub-block id 1 followed by a 16-bit loop count.
  if (loopCount >= 0) {
    b.insert(b.end(), {0x21, 0xFF, 11});
    for (char c : std::string("NETSCAPE2.0")) b.push_back(static_cast<uint8_t>(c));
    b.insert(b.end(), {3, 1});
    Put16(b, static_cast<uint32_t>(loopCount));
    b.push_back(0);
  }
  for (const TGifFrameDesc& f : frames) {
    b.insert(b.end(), {0x21, 0xF9, 4});
    // Disposal sits in bits 2-4 and bit 0 flags a transparent index; the delay is in hundredths of
    // a second.
    b.push_back(static_cast<uint8_t>(f.disposal << 2 | (f.transparent >= 0 ? 1 : 0)));
    Put16(b, static_cast<uint32_t>(f.delay));
    b.push_back(static_cast<uint8_t>(f.transparent >= 0 ? f.transparent : 0));
    b.push_back(0);
    // Image descriptor with no local colour table; 0x40 marks an interlaced frame.
    b.push_back(0x2C);
    Put16(b, static_cast<uint32_t>(f.left));
    Put16(b, static_cast<uint32_t>(f.top));
    Put16(b, static_cast<uint32_t>(f.width));
    Put16(b, static_cast<uint32_t>(f.height));
    b.push_back(f.interlaced ? 0x40 : 0);
    // GIF's minimum code size is at least 2, so a 2-colour palette still codes with minCode 2.
    const int minCode = std::max(bits, 2);
    const std::vector<TCode> codes = f.dictionary ? DictionaryCodes(f.indices, minCode, stats)
                                                  : LiteralCodes(f.indices, minCode);
    TBytes data;
    // Codes are packed least significant bit first: with 3-bit codes, clear 4 and then index 1
    // give acc = 4 | 1 << 3 = 12.
    uint32_t acc = 0;
    int nbits = 0;
    for (auto [c, codeBits] : codes) {
      acc |= c << nbits;
      nbits += codeBits;
      while (nbits >= 8) {
        data.push_back(acc & 255);
        acc >>= 8;
        nbits -= 8;
      }
    }
    // Leftover bits go out as a final partial byte.
    if (nbits > 0) data.push_back(acc & 255);
    b.push_back(static_cast<uint8_t>(minCode));
    // Data sub-blocks hold at most 255 bytes each, each preceded by its length, and a 0 length
    // ends the frame.
    for (size_t at = 0; at < data.size(); at += 255) {
      size_t n = std::min<size_t>(255, data.size() - at);
      b.push_back(static_cast<uint8_t>(n));
      b.insert(b.end(), data.begin() + static_cast<ptrdiff_t>(at),
               data.begin() + static_cast<ptrdiff_t>(at + n));
    }
    b.push_back(0);
  }
  // GIF trailer byte.
  b.push_back(0x3B);
  return b;
}

// Encodes the bitmap with libjpeg as grayscale, CMYK or RGB, writes the requested markers and ICC
// profile, and returns the compressed bytes.
TBytes MakeJpeg(const TBitmap& bitmap, const TJpegOptions& options) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  // libjpeg allocates the output buffer; it is copied into the result and then released with free.
  jpeg_mem_dest(&c, &out, &outSize);
  c.image_width = static_cast<JDIMENSION>(bitmap.Width());
  c.image_height = static_cast<JDIMENSION>(bitmap.Height());
  if (options.grayscale) {
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
  } else if (options.cmyk || options.plainCmyk) {
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
  } else {
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
  }
  jpeg_set_defaults(&c);
  // cmyk stores the data as YCCK, while plainCmyk stores it as raw CMYK without the Adobe marker.
  if (options.cmyk) jpeg_set_colorspace(&c, JCS_YCCK);
  if (options.plainCmyk) {
    jpeg_set_colorspace(&c, JCS_CMYK);
    c.write_Adobe_marker = FALSE;
  }
  jpeg_set_quality(&c, options.quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  // Markers must be written after jpeg_start_compress and before the first scanline.
  for (auto& [marker, data] : options.markers)
    jpeg_write_marker(&c, marker, data.data(), static_cast<unsigned>(data.size()));
  if (!options.icc.empty())
    jpeg_write_icc_profile(&c, options.icc.data(), static_cast<unsigned>(options.icc.size()));
  std::vector<uint8_t> row(static_cast<size_t>(bitmap.Width()) * c.input_components);
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      uint32_t p = bitmap.Pixel(x, y);
      uint8_t r = p >> 16 & 255, g = p >> 8 & 255, bl = p & 255;
      if (options.grayscale) {
        // Grayscale takes only the green channel.
        row[x] = g;
      } else if (options.cmyk || options.plainCmyk) {
        // K ink is 255 minus the brightest channel; for pure red, k = 0, giving stored bytes 255,
        // 0, 0, 255 (Adobe's inverted form).
        uint8_t k = static_cast<uint8_t>(255 - std::max({r, g, bl}));
        uint8_t* q = &row[static_cast<size_t>(x) * 4];
        // Pure black would divide by zero, so no coloured ink is stored and q[3] becomes 0.
        if (k == 255) {
          q[0] = q[1] = q[2] = 255;
        } else {
          q[0] = static_cast<uint8_t>(255 - (255 - r - k) * 255 / (255 - k));
          q[1] = static_cast<uint8_t>(255 - (255 - g - k) * 255 / (255 - k));
          q[2] = static_cast<uint8_t>(255 - (255 - bl - k) * 255 / (255 - k));
        }
        q[3] = static_cast<uint8_t>(255 - k);
        // Adobe stores 255 - ink (as above); plain CMYK stores the ink itself.
        if (options.plainCmyk)
          for (int i = 0; i < 4; ++i) q[i] = static_cast<uint8_t>(255 - q[i]);
      } else {
        row[static_cast<size_t>(x) * 3] = r;
        row[static_cast<size_t>(x) * 3 + 1] = g;
        row[static_cast<size_t>(x) * 3 + 2] = bl;
      }
    }
    JSAMPROW rp = row.data();
    jpeg_write_scanlines(&c, &rp, 1);
  }
  jpeg_finish_compress(&c);
  TBytes result(out, out + outSize);
  jpeg_destroy_compress(&c);
  std::free(out);
  return result;
}

namespace {

// libpng write callback: the io pointer is the output vector passed to png_set_write_fn.
void AppendPng(png_structp png, png_bytep data, size_t size) {
  auto* out = static_cast<TBytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// Nothing to flush for an in-memory vector.
void FlushPng(png_structp) {}

// Scales a 16-bit sample to 8 bits with rounding: 65535 gives 255 and 32896 gives 128.
uint16_t To8(uint16_t v) {
  return static_cast<uint16_t>(std::lround(v / 257.0));
}

}  // namespace

// Writes 16-bit source samples as an 8- or 16-bit PNG with optional Adam7 interlacing, a colour
// tag and a transparent key colour. libpng errors are thrown as runtime_error.
TBytes MakePng(const TPngSamples& picture, const TPngOptions& options) {
  const bool eight = options.bitDepth == 8;
  // Any colour type other than the three listed is treated as four channels.
  const int channels = picture.colorType == PNG_COLOR_TYPE_GRAY         ? 1
                       : picture.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                       : picture.colorType == PNG_COLOR_TYPE_RGB        ? 3
                                                                        : 4;
  const size_t perRow = static_cast<size_t>(picture.width) * channels;
  // Made before the jump point: a longjmp must not skip a destructor.
  TBytes out;
  // One byte per sample at depth 8, and two otherwise.
  TBytes row(perRow * (eight ? 1 : 2));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng longjmps here on error; the structs are freed before the exception is thrown.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("MakePng: libpng could not write the picture");
  }
  png_set_write_fn(png, &out, AppendPng, FlushPng);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), options.bitDepth, picture.colorType,
               options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  switch (options.tag) {
    case TPngTag::None:
      break;
    case TPngTag::Gamma22:
      // Gamma 1/2.2 in libpng's fixed-point units of 100000.
      png_set_gAMA_fixed(png, info, 45455);
      break;
    case TPngTag::Srgb:
      png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
      break;
    case TPngTag::Linear:
      // PNG_FP_1 is gamma 1.0.
      png_set_gAMA_fixed(png, info, PNG_FP_1);
      break;
    case TPngTag::Chrm:  // the sRGB primaries, without a gamma
      png_set_cHRM_fixed(png, info, 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000);
      break;
    case TPngTag::Iccp:
      png_set_iCCP(png, info, "icc", PNG_COMPRESSION_TYPE_BASE, options.iccProfile.data(),
                   static_cast<png_uint_32>(options.iccProfile.size()));
      break;
  }
  if (options.transparent) {
    png_color_16 key{};
    auto& k = *options.transparent;
    // Gray and red share k[0]; at depth 8 the 16-bit key is scaled with To8 to match the samples.
    key.gray = key.red = eight ? To8(k[0]) : k[0];
    key.green = eight ? To8(k[1]) : k[1];
    key.blue = eight ? To8(k[2]) : k[2];
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  // Gives 7 passes for Adam7 and 1 otherwise; each pass receives every full row and libpng picks
  // that pass's pixels.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < picture.height; ++y) {
      const uint16_t* s = picture.samples.data() + perRow * y;
      for (size_t i = 0; i < perRow; ++i) {
        if (eight) {
          row[i] = static_cast<uint8_t>(To8(s[i]));
        } else {
          // 16-bit samples are stored big-endian.
          row[2 * i] = static_cast<uint8_t>(s[i] >> 8);
          row[2 * i + 1] = static_cast<uint8_t>(s[i] & 255);
        }
      }
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Converts each pixel to RGBA samples and leaves every other option at its default.
TBytes MakePng16(const TBitmap& bitmap, bool interlaced) {
  TPngSamples picture{bitmap.Width(), bitmap.Height(), PNG_COLOR_TYPE_RGB_ALPHA, {}};
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      const uint32_t p = bitmap.Pixel(x, y);
      // Shifts 16, 8, 0 and 24 take red, green, blue and alpha; multiplying by 257 maps 255 to
      // 65535.
      for (int shift : {16, 8, 0, 24})
        picture.samples.push_back(static_cast<uint16_t>((p >> shift & 255) * 257));
    }
  TPngOptions options;
  options.interlaced = interlaced;
  return MakePng(picture, options);
}

// Builds a TIFF-structured EXIF block. IFD0 holds the description, orientation, date/time and a
// pointer to an EXIF IFD with the user comment. Offsets are left as 0 and patched once the data
// positions are known.
TBytes MakeExifBlock(bool big, int orientation, const std::string& description,
                     const std::string& dateTime, const std::string& comment) {
  TBytes b;
  auto p16 = [&](uint32_t v) {
    if (big) {
      b.push_back(v >> 8 & 255);
      b.push_back(v & 255);
    } else {
      Put16(b, v);
    }
  };
  auto p32 = [&](uint32_t v) {
    if (big) {
      p16(v >> 16);
      p16(v & 0xFFFF);
    } else {
      Put32(b, v);
    }
  };
  auto set32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b[at + i] = static_cast<uint8_t>(big ? v >> (24 - 8 * i) : v >> (8 * i));
  };
  if (big)
    b = {'M', 'M', 0, 42};
  else
    b = {'I', 'I', 42, 0};
  // IFD0 starts at offset 8, right after the header.
  p32(8);
  // IFD0: description, orientation, date/time, EXIF IFD pointer.
  std::string desc = description + '\0';
  std::string dt = dateTime + '\0';
  // Four entries of 12 bytes each: tag, type, count and a value or offset.
  p16(4);
  size_t descAt, dtAt, exifAt;
  // The description is ASCII (type 2) and counts its NUL; descAt records the offset field for
  // patching.
  p16(270), p16(2), p32(static_cast<uint32_t>(desc.size())), descAt = b.size(), p32(0);
  // The SHORT orientation fills the first two bytes of the value field, and the last two are
  // padding.
  p16(274), p16(3), p32(1), p16(static_cast<uint32_t>(orientation)), p16(0);
  p16(306), p16(2), p32(static_cast<uint32_t>(dt.size())), dtAt = b.size(), p32(0);
  // A LONG offset to the EXIF IFD.
  p16(0x8769), p16(4), p32(1), exifAt = b.size(), p32(0);
  // A next-IFD offset of 0 ends the chain.
  p32(0);
  // Offsets count from the start of the block: 8 header bytes + 2 + 4 * 12 + 4 = 62, so the
  // description starts at 62.
  set32(descAt, static_cast<uint32_t>(b.size()));
  b.insert(b.end(), desc.begin(), desc.end());
  set32(dtAt, static_cast<uint32_t>(b.size()));
  b.insert(b.end(), dt.begin(), dt.end());
  set32(exifAt, static_cast<uint32_t>(b.size()));
  // An 8-byte character-code prefix comes first, so even an empty comment has 8 bytes.
  std::string uc = std::string("ASCII\0\0\0", 8) + comment;
  p16(1);
  // UserComment with type 7 (undefined bytes).
  p16(0x9286), p16(7), p32(static_cast<uint32_t>(uc.size()));
  size_t ucAt = b.size();
  p32(0);
  // A next-IFD offset of 0 ends the EXIF IFD.
  p32(0);
  set32(ucAt, static_cast<uint32_t>(b.size()));
  b.insert(b.end(), uc.begin(), uc.end());
  return b;
}

// Prefixes the TIFF block with the 6-byte "Exif\0\0" header that an APP1 payload carries.
TBytes ExifApp1(const TBytes& block) {
  TBytes b(6 + block.size());
  std::memcpy(b.data(), "Exif\0\0", 6);
  std::copy(block.begin(), block.end(), b.begin() + 6);
  return b;
}

}  // namespace dax::image::test
