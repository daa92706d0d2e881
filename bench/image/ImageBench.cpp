// Preparing a 24-megapixel JPEG for a 1920x1080 slide against libjpeg-turbo decoding the same
// file at the same scale alone; decoding a 24-megapixel 16-bit PNG against libpng's simplified
// reader on the same file.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/BitmapStore.h"
#include "image/ImageLoader.h"
#include "image/StandardLoaders.h"
#include "support/JpegPeer.h"

namespace {

// 6000 × 4000 = 24 million pixels, a 3:2 picture.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kSlideWidth = 1920;
constexpr int kSlideHeight = 1080;

// Built once on first call, then shared: an RGB JPEG at quality 90, compressed into memory by
// libjpeg.
const std::vector<uint8_t>& Photo() {
  static const std::vector<uint8_t> bytes = [] {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(kWidth * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // A fixed linear congruential sequence, so the photo is the same on every run.
        noise = noise * 1103515245u + 12345u;
        // Red is a horizontal ramp plus the top 4 noise bits, and green a vertical ramp plus the
        // next 4. Blue alternates 200 and 40 in 97 × 89 blocks. Each value is cast to 8 bits.
        row[x * 3] = static_cast<uint8_t>(x * 255 / kWidth + (noise >> 28));
        row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / kHeight + (noise >> 24 & 15));
        row[x * 3 + 2] = static_cast<uint8_t>(((x / 97 + y / 89) & 1) ? 200 : 40);
      }
      JSAMPROW r = row.data();
      jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    // Copies the encoder's buffer so it can be freed straight after.
    std::vector<uint8_t> result(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return result;
  }();
  return bytes;
}

int ChosenLevel() {
  return dax::image::LevelFromSize(kWidth, kHeight, kSlideWidth, kSlideHeight);
}

// Opens the bytes from memory under a .jpg name and picks the level for a 1920 × 1080 slide. The
// bitmap's byte count is returned so the work cannot be dropped.
size_t Prepare(const std::vector<uint8_t>& bytes) {
  dax::image::RegisterStandardImageLoaders();
  dax::image::TImage image =
      dax::image::OpenImage(std::make_unique<dax::TMemoryStream>(bytes), "photo.jpg");
  const int level =
      dax::image::LevelFromSize(image.Width(), image.Height(), kSlideWidth, kSlideHeight);
  image.Store()->SetOrientation(1);
  dax::image::TLevelBitmap bitmap = image.Store()->GetMipLevel(level);
  return bitmap->Bytes().size();
}

// A "Vm...:" line of /proc/self/status in bytes.
double StatusBytes(const char* key) {
  // Returns −1 when the file cannot be read or the key is missing. When the key appears more than
  // once, the last line wins. Values are in kB: "VmRSS:   1234 kB" becomes 1234 × 1024 = 1263616.
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  double value = -1;
  const size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, key, n) == 0) value = std::atof(line + n) * 1024.0;
  std::fclose(f);
  return value;
}

// Peak resident growth of one run, measured in a child process: the heap the parent kept is
// returned first and the peak mark reset, so that only this run's memory counts.
template <class F>
double PeakGrowthBytes(F work) {
  // The child runs the work and writes one double down the pipe, and the parent reads it. A failed
  // read or a child that wrote nothing gives −1.
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return -1;
  pid_t pid = fork();
  // _exit keeps the child from running atexit handlers and static destructors it shares with the
  // parent.
  if (pid == 0) {
    malloc_trim(0);
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);  // resets the peak resident size
      std::fclose(f);
    }
    const double before = StatusBytes("VmRSS:");
    work();
    // The high-water mark since the reset, minus the resident size before the work.
    double grown = StatusBytes("VmHWM:") - before;
    if (write(pipeFd[1], &grown, sizeof grown) != sizeof grown) _exit(1);
    _exit(0);
  }
  double grown = -1;
  if (read(pipeFd[0], &grown, sizeof grown) != sizeof grown) grown = -1;
  // Reaps the child so no zombie process is left behind.
  waitpid(pid, nullptr, 0);
  close(pipeFd[0]);
  close(pipeFd[1]);
  return grown;
}

void BM_LibjpegScaledAlone(benchmark::State& state) {
  const auto& bytes = Photo();
  const int level = ChosenLevel();
  // DoNotOptimize keeps the result live, so the decode is not removed.
  for (auto _ : state) benchmark::DoNotOptimize(dax::bench::DecodeJpegAlone(bytes, level));
  state.counters["peak_growth_MiB"] =
      PeakGrowthBytes([&] { dax::bench::DecodeJpegAlone(bytes, level); }) / (1 << 20);
}
// A fixed count of 30 iterations.
BENCHMARK(BM_LibjpegScaledAlone)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_PrepareForSlide(benchmark::State& state) {
  const auto& bytes = Photo();
  for (auto _ : state) benchmark::DoNotOptimize(Prepare(bytes));
  const dax::image::TSize size = dax::image::MipLevelSize(kWidth, kHeight, ChosenLevel());
  state.counters["level"] = ChosenLevel();
  // Four bytes per pixel. A 1500 × 1000 level, for instance, would give 1500·4·1000 / 1048576 ≈
  // 5.72 MiB.
  state.counters["level_MiB"] = size.width * 4.0 * size.height / (1 << 20);
  state.counters["peak_growth_MiB"] = PeakGrowthBytes([&] { Prepare(bytes); }) / (1 << 20);
}
BENCHMARK(BM_PrepareForSlide)->Unit(benchmark::kMillisecond)->Iterations(30);

// A 6000x4000 16-bit RGB PNG without colour chunks, Adam7-interlaced or not: ramps, noise in
// the low bits and blocks, like the JPEG above.
const std::vector<uint8_t>& Png16(bool interlaced) {
  // One cached file per interlace setting, indexed by the bool; an empty vector means that file is
  // not built yet.
  static std::vector<uint8_t> files[2];
  std::vector<uint8_t>& bytes = files[interlaced];
  if (!bytes.empty()) return bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> row(kWidth * 6);
  // Any libpng error jumps back here and aborts the process.
  if (setjmp(png_jmpbuf(png))) std::abort();
  // Appends every written chunk to the cached vector; the flush callback has nothing to do.
  png_set_write_fn(
      png, &bytes,
      [](png_structp p, png_bytep data, size_t size) {
        auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        out->insert(out->end(), data, data + size);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, kWidth, kHeight, 16, PNG_COLOR_TYPE_RGB,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Adam7 returns 7 passes and no interlace returns 1. Each pass feeds every row again, and libpng
  // takes the pixels belonging to that pass.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    // The noise restarts each pass so that every pass sees the same row data.
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        noise = noise * 1103515245u + 12345u;
        // Red is a ramp plus up to 63 of noise, and green a ramp. Blue is 51400 plus up to 15 in
        // the light blocks, else 10280. Values are clamped to 65535 and stored high byte first.
        const uint32_t v[3] = {x * 65535u / kWidth + (noise >> 26), y * 65535u / kHeight,
                               ((x / 97 + y / 89) & 1) ? 51400u + (noise >> 28) : 10280u};
        for (int c = 0; c < 3; ++c) {
          const uint32_t s = std::min<uint32_t>(v[c], 65535);
          row[x * 6 + c * 2] = static_cast<uint8_t>(s >> 8);
          row[x * 6 + c * 2 + 1] = static_cast<uint8_t>(s & 255);
        }
      }
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// The peer: libpng's simplified reader asked for the same 8-bit BGRA bitmap (wrong for the
// interlaced file, but the time to beat).
size_t PngSimplified(const std::vector<uint8_t>& bytes, uint32_t format = PNG_FORMAT_BGRA) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // A file that libpng cannot open aborts the benchmark rather than timing an error.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) std::abort();
  image.format = format;
  // PNG_IMAGE_SIZE depends on the format set just above, so the buffer fits 8-bit BGRA or 16-bit
  // linear output.
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) std::abort();
  return pixels.size();
}

size_t PngThroughLoader(const std::vector<uint8_t>& bytes) {
  dax::image::RegisterStandardImageLoaders();
  dax::image::TImage image =
      dax::image::OpenImage(std::make_unique<dax::TMemoryStream>(bytes), "photo.png");
  // Level 0 is the full-size bitmap, so this decodes the whole PNG.
  return image.Store()->GetMipLevel(0)->Bytes().size();
}

void BM_PngSimplifiedReader(benchmark::State& state) {
  // Argument 0 picks the plain file and 1 the interlaced one.
  const auto& bytes = Png16(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(PngSimplified(bytes));
  state.counters["file_MiB"] = bytes.size() / double(1 << 20);
  state.counters["peak_growth_MiB"] = PeakGrowthBytes([&] { PngSimplified(bytes); }) / (1 << 20);
}
BENCHMARK(BM_PngSimplifiedReader)
    ->ArgName("interlaced")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The other way considered: the simplified reader's 16-bit linear output, right for interlaced
// files too. Only libpng's part is timed; the reduction to 8-bit sRGB would come on top.
void BM_PngSimplifiedLinear16(benchmark::State& state) {
  const auto& bytes = Png16(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(PngSimplified(bytes, PNG_FORMAT_LINEAR_RGB_ALPHA));
}
BENCHMARK(BM_PngSimplifiedLinear16)
    ->ArgName("interlaced")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_PngLoader16(benchmark::State& state) {
  const auto& bytes = Png16(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(PngThroughLoader(bytes));
  state.counters["peak_growth_MiB"] = PeakGrowthBytes([&] { PngThroughLoader(bytes); }) / (1 << 20);
}
BENCHMARK(BM_PngLoader16)
    ->ArgName("interlaced")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
