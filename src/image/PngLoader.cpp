#include "image/PngLoader.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "foundation/Progress.h"

namespace dax::image {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int64_t kMaxPngBytes = int64_t{1} << 31;
constexpr int kRowsPerProgress = 64;
constexpr int kAdam7Passes = 7;
// A 16-bit file with any of these chunks keeps libpng's gamma handling.
constexpr png_uint_32 kColourChunks = PNG_INFO_gAMA | PNG_INFO_cHRM | PNG_INFO_sRGB | PNG_INFO_iCCP;

// Everything libpng's callbacks touch, on the heap, so that a longjmp leaves it intact.
struct TPngRowReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  char message[128] = {};
  std::vector<uint8_t> row;

  ~TPngRowReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

TPngRowReader* Reader(png_structp png) {
  return static_cast<TPngRowReader*>(png_get_error_ptr(png));
}

void PngError(png_structp png, png_const_charp message) {
  TPngRowReader* r = Reader(png);
  std::snprintf(r->message, sizeof r->message, "%s", message);
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, size_t count) {
  TPngRowReader* r = static_cast<TPngRowReader*>(png_get_io_ptr(png));
  if (count > r->size - r->position) png_error(png, "Read Error");
  std::memcpy(out, r->data + r->position, count);
  r->position += count;
}

// Untagged 16-bit samples are sRGB-encoded, as viewers take them; big-endian as stored.
inline uint8_t Reduce16(const uint8_t* sample) {
  const uint32_t v = static_cast<uint32_t>(sample[0]) << 8 | sample[1];
  return static_cast<uint8_t>((v * 255 + 32767) / 65535);
}

// One row of 16-bit gray, gray + alpha, RGB or RGBA samples into BGRA pixels `step` bytes
// apart (an Adam7 pass fills every 2nd, 4th or 8th pixel).
void StoreRow16(const uint8_t* s, int channels, uint32_t count, uint8_t* d, size_t step) {
  switch (channels) {
    case 1:
      for (uint32_t x = 0; x < count; ++x, s += 2, d += step) {
        d[0] = d[1] = d[2] = Reduce16(s);
        d[3] = 255;
      }
      break;
    case 2:
      for (uint32_t x = 0; x < count; ++x, s += 4, d += step) {
        d[0] = d[1] = d[2] = Reduce16(s);
        d[3] = Reduce16(s + 2);
      }
      break;
    case 3:
      for (uint32_t x = 0; x < count; ++x, s += 6, d += step) {
        d[2] = Reduce16(s);
        d[1] = Reduce16(s + 2);
        d[0] = Reduce16(s + 4);
        d[3] = 255;
      }
      break;
    default:
      for (uint32_t x = 0; x < count; ++x, s += 8, d += step) {
        d[2] = Reduce16(s);
        d[1] = Reduce16(s + 2);
        d[0] = Reduce16(s + 4);
        d[3] = Reduce16(s + 6);
      }
      break;
  }
}

void StoreRow8(const uint8_t* s, uint32_t count, uint8_t* d, size_t step) {
  for (uint32_t x = 0; x < count; ++x, s += 4, d += step) std::memcpy(d, s, 4);
}

// 16-bit pictures through libpng's row interface. The simplified reader gets them wrong
// twice: asked for 8-bit output it scales interlaced 16-bit rows through a row buffer that
// keeps stale data between passes (libpng issue #853), and it takes untagged 16-bit samples
// as linear light. Here the passes are spread into the bitmap by us, untagged samples are
// reduced as sRGB, and tagged ones get the simplified reader's own gamma transforms.
// libpng's errors jump out of here (to Decode16), so it holds no objects with destructors.
void ReadRows16(TPngRowReader& r, TBitmap& bitmap) {
  png_set_read_fn(r.png, &r, PngRead);
  png_set_benign_errors(r.png, 1);
  png_read_info(r.png, r.info);
  if (png_get_image_width(r.png, r.info) != static_cast<png_uint_32>(bitmap.Width()) ||
      png_get_image_height(r.png, r.info) != static_cast<png_uint_32>(bitmap.Height()) ||
      png_get_bit_depth(r.png, r.info) != 16)
    throw EImageError("PNG error: header changed");
  const int colorType = png_get_color_type(r.png, r.info);
  const bool tagged = png_get_valid(r.png, r.info, kColourChunks) != 0;
  png_set_expand(r.png);  // tRNS to an alpha channel
  if (tagged) {
    // The simplified reader's set-up for 8-bit BGRA output, so tagged files decode as before.
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(r.png);
    png_set_alpha_mode_fixed(r.png, PNG_ALPHA_PNG, PNG_GAMMA_LINEAR);
    png_set_scale_16(r.png);
    png_set_add_alpha(r.png, 255, PNG_FILLER_AFTER);
    png_set_alpha_mode_fixed(r.png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    png_set_bgr(r.png);
  }
  png_read_update_info(r.png, r.info);
  const int channels = png_get_channels(r.png, r.info);
  r.row.resize(png_get_rowbytes(r.png, r.info));
  const bool interlaced = png_get_interlace_type(r.png, r.info) == PNG_INTERLACE_ADAM7;
  const uint32_t width = static_cast<uint32_t>(bitmap.Width());
  const uint32_t height = static_cast<uint32_t>(bitmap.Height());
  int rowsRead = 0;
  for (int pass = 0; pass < (interlaced ? kAdam7Passes : 1); ++pass) {
    const uint32_t cols = interlaced ? PNG_PASS_COLS(width, pass) : width;
    const uint32_t rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
    if (cols == 0 || rows == 0) continue;  // libpng skips empty passes too
    const uint32_t x0 = interlaced ? PNG_PASS_START_COL(pass) : 0;
    const uint32_t y0 = interlaced ? PNG_PASS_START_ROW(pass) : 0;
    const uint32_t dy = interlaced ? 1u << PNG_PASS_ROW_SHIFT(pass) : 1;
    const size_t step = interlaced ? size_t{4} << PNG_PASS_COL_SHIFT(pass) : 4;
    for (uint32_t i = 0; i < rows; ++i) {
      if (rowsRead++ % kRowsPerProgress == 0) LoadProgress();
      uint8_t* dst = bitmap.Scanline(static_cast<int>(y0 + i * dy)) + size_t{x0} * 4;
      if (tagged && !interlaced) {
        png_read_row(r.png, dst, nullptr);
        continue;
      }
      png_read_row(r.png, r.row.data(), nullptr);
      if (tagged)
        StoreRow8(r.row.data(), cols, dst, step);
      else
        StoreRow16(r.row.data(), channels, cols, dst, step);
    }
  }
}

void Decode16(TPngRowReader& r, TBitmap& bitmap) {
  if (setjmp(png_jmpbuf(r.png))) throw EImageError("PNG error: " + std::string(r.message));
  ReadRows16(r, bitmap);
}

// The header is read at open; the pixels on the first request. The compressed bytes stay in
// memory until then.
class TImageLibStore : public TSysBitmapStore {
 public:
  TImageLibStore(std::string name, int width, int height, TPixelFormat format, bool sixteenBit,
                 std::vector<uint8_t> bytes)
      : TSysBitmapStore(std::move(name), width, height, format),
        sixteenBit_(sixteenBit),
        bytes_(std::move(bytes)) {}

 protected:
  std::unique_ptr<TBitmap> ProduceLevel(int level) override {
    if (level != 0) return nullptr;
    auto bitmap = sixteenBit_ ? Produce16() : Produce8();
    std::vector<uint8_t>().swap(bytes_);
    return bitmap;
  }

 private:
  std::unique_ptr<TBitmap> Produce16() {
    auto bitmap = std::make_unique<TBitmap>(StoredWidth(), StoredHeight(), Format());
    auto reader = std::make_unique<TPngRowReader>();
    reader->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reader.get(), PngError, PngWarning);
    if (reader->png) reader->info = png_create_info_struct(reader->png);
    if (!reader->info) throw EImageError("PNG error: out of memory");
    reader->data = bytes_.data();
    reader->size = bytes_.size();
    Decode16(*reader, *bitmap);
    return bitmap;
  }

  // 8 bits and fewer: the simplified reader is right there.
  std::unique_ptr<TBitmap> Produce8() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes_.data(), bytes_.size()))
      throw EImageError("PNG error: " + std::string(image.message));
    // Released however this ends: the allocation and the progress hook may throw
    // (png_image_free is a no-op on an image already freed).
    struct TImageFree {
      png_image& image;
      ~TImageFree() { png_image_free(&image); }
    } release{image};
    image.format = PNG_FORMAT_BGRA;
    auto bitmap = std::make_unique<TBitmap>(StoredWidth(), StoredHeight(), Format());
    LoadProgress();
    if (!png_image_finish_read(&image, nullptr, bitmap->Bytes().data(), bitmap->Stride(), nullptr))
      throw EImageError("PNG error: " + std::string(image.message));
    return bitmap;
  }

  bool sixteenBit_;
  std::vector<uint8_t> bytes_;
};

}  // namespace

TRef<TSysBitmapStore> LoadPng(const TLoadRequest& request) {
  uint8_t head[8];
  if (request.stream->Read(head, 8) != 8 || std::memcmp(head, kSignature, 8) != 0) return nullptr;
  request.stream->SetPosition(request.start);
  std::vector<uint8_t> bytes = ReadRest(*request.stream, kMaxPngBytes);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return nullptr;
  const int width = static_cast<int>(std::min<png_uint_32>(image.width, INT32_MAX));
  const int height = static_cast<int>(std::min<png_uint_32>(image.height, INT32_MAX));
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  const bool sixteenBit = (image.format & PNG_FORMAT_FLAG_LINEAR) != 0;
  png_image_free(&image);
  if (!SizeAcceptable(width, height)) return nullptr;
  return MakeRef<TImageLibStore>(request.name, width, height,
                                 alpha ? TPixelFormat::A8R8G8B8 : TPixelFormat::X8R8G8B8,
                                 sixteenBit, std::move(bytes));
}

std::vector<uint8_t> EncodePng(const TBitmap& bitmap) {
  if (BytesPerPixel(bitmap.Format()) != 4 || bitmap.Empty()) return {};
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(bitmap.Width());
  image.height = static_cast<png_uint_32>(bitmap.Height());
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> source;
  const void* pixels = bitmap.Bytes().data();
  if (bitmap.Format() == TPixelFormat::X8R8G8B8) {
    source = bitmap.Bytes();
    for (size_t i = 3; i < source.size(); i += 4) source[i] = 255;
    pixels = source.data();
  }
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, bitmap.Stride(), nullptr))
    return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels, bitmap.Stride(), nullptr))
    return {};
  out.resize(size);
  return out;
}

bool WritePng(const TBitmap& bitmap, const std::string& path) {
  std::vector<uint8_t> bytes = EncodePng(bitmap);
  if (bytes.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace dax::image
