// Colour grading of a 1920 × 1080 picture drawn whole on a 1920 × 1080 screen through
// DrawImage: plain (argument 0), two 32³ volumes at blend 0.5 (1), two curve strips at blend
// 0.5 (2); glFinish ends every frame, no pacing. The peer is FFmpeg's lut3d (trilinear, two
// slice threads, in-process) applying the first of the same volumes, read from a .cube file.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "foundation/Clock.h"
#include "gfx/compose/Drawer3D.h"
#include "gfx/device/GlBackend.h"
#include "platform/EglContext.h"

#ifdef DAX_HAVE_LUT3D_PEER
extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}
#endif

namespace dax::gfx {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Seed 7 makes the graded picture the same on every run and for every peer.
TBitmap Picture() {
  std::mt19937 random(7);
  TBitmap b(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) b.SetPixel(x, y, 0xFF000000u | (random() & 0xFFFFFF));
  }
  return b;
}

// Two tables of each shape: a warm one (red lifted, blue lowered, a touch of contrast) and
// the inverse, so that the blend has work to do.
int Warm(int v, int channel) {
  // x maps 0..255 to 0..1, and curved mixes 40 % smoothstep with 60 % identity. Red then gets
  // power 0.8 (lifted) and blue power 1.2 (lowered). Example: v = 64 gives x ≈ 0.251 and curved ≈
  // 0.2135, which yields red 74, green 54 and blue 40.
  const double x = v / 255.0;
  const double curved = x * x * (3 - 2 * x) * 0.4 + x * 0.6;
  const double shifted = channel == 0   ? std::pow(curved, 0.8)
                         : channel == 2 ? std::pow(curved, 1.2)
                                        : curved;
  return std::clamp(static_cast<int>(std::lround(shifted * 255)), 0, 255);
}

// The cold table is the plain inverse, 255 − v, on every channel; the warm table goes through Warm
// per channel.
uint32_t Graded(int r, int g, int b, bool warm) {
  if (!warm)
    r = 255 - r, g = 255 - g, b = 255 - b;
  else
    r = Warm(r, 0), g = Warm(g, 1), b = Warm(b, 2);
  return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}

std::shared_ptr<const TBitmap> Volume(bool warm) {
  auto table = std::make_shared<TBitmap>(32, 32 * 32);
  // Spreads the 32 lattice steps over 0..255: i·8 + i/4 gives 0 → 0, 16 → 132 and 31 → 255, so
  // both ends are exact.
  const auto level = [](int i) { return i * 8 + i / 4; };
  // Column r and row b·32 + g: red varies fastest, then green, then blue, giving 32 columns by
  // 1024 rows.
  for (int b = 0; b < 32; ++b) {
    for (int g = 0; g < 32; ++g) {
      for (int r = 0; r < 32; ++r)
        table->SetPixel(r, b * 32 + g, Graded(level(r), level(g), level(b), warm));
    }
  }
  return table;
}

// 256 columns, one per input value; each column is grey x run through Graded, so each channel
// keeps its own curve. All 16 rows are identical.
std::shared_ptr<const TBitmap> Strip(bool warm) {
  auto table = std::make_shared<TBitmap>(256, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 256; ++x) table->SetPixel(x, y, Graded(x, x, x, warm));
  }
  return table;
}

class TPictureItem : public TDrawItem {
 public:
  image::TImage image;
  TGrading grading;
  // Each frame sets the camera to the whole screen, clears to opaque black and draws the whole
  // picture with the item's grading.
  void Draw(TDeviceDrawer& drawer) override {
    drawer.SetCamera({0, 0, kWidth, kHeight}, kWidth, kHeight, false);
    drawer.Clear(0xFF000000);
    TPlacement placement;
    placement.source = {0, 0, kWidth, kHeight};
    TImageDrawParams params;
    params.grading = grading;
    drawer.DrawImage(image, placement, params);
  }
};

void BM_GradeOurs(benchmark::State& state) {
  // Mode 0 draws the picture ungraded, mode 1 with the two volumes and mode 2 with the two strips.
  const int mode = static_cast<int>(state.range(0));
  platform::TEglHost host(kWidth, kHeight);
  if (!host.Open(nullptr)) {
    state.SkipWithError("no EGL");
    return;
  }
  TMonotonicClock clock;
  auto engine = MakeRef<TGlEngine>(clock, host);
  auto device = MakeRef<TDrawDevice>(0, TIntRect{0, 0, kWidth, kHeight}, false);
  auto drawer = MakeRef<T3DDrawer>(engine.Get());
  drawer->Attach(device.Get());
  TPictureItem item;
  item.image = image::TImage(MakeRef<image::TWrapperBitmapStore>("picture", Picture()));
  // The grading is built from the mode number, the warm table, the inverse table and a blend of
  // 0.5.
  if (mode == 1) item.grading = {1, Volume(true), Volume(false), 0.5f};
  if (mode == 2) item.grading = {2, Strip(true), Strip(false), 0.5f};
  // The first frame makes the renderer, uploads the tiles and makes the tables' textures.
  drawer->DrawItem(item);
  if (!drawer->IsReady()) {
    state.SkipWithError("no renderer");
    return;
  }
  drawer->Renderer()->SetPacing(false);
  // A second unmeasured frame with pacing off; glFinish keeps its work out of the first timed
  // iteration.
  drawer->DrawItem(item);
  glFinish();
  // The graded modes must have made both tables' textures, or the timing would not include
  // grading.
  if (mode != 0 && drawer->GradingTextureCount() != 2) {
    state.SkipWithError("tables not drawn");
    return;
  }
  for (auto _ : state) {
    drawer->DrawItem(item);
    glFinish();
  }
  state.SetLabel(mode == 0   ? "plain"
                 : mode == 1 ? "two volumes, blend 0.5"
                             : "two strips, blend 0.5");
}
BENCHMARK(BM_GradeOurs)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

#ifdef DAX_HAVE_LUT3D_PEER

// The volume as a .cube file: red varies fastest, then green, then blue, as our rows do.
std::string WriteCube(const TBitmap& table) {
  // One fixed name in the system temporary folder; an empty return tells the caller the file could
  // not be opened.
  const std::string path =
      (std::filesystem::temp_directory_path() / "dax_grade_bench.cube").string();
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return "";
  // 32 × 1024 table pixels give 32768 lines, which is 32³ entries in the order the format expects.
  std::fprintf(f, "LUT_3D_SIZE 32\n");
  for (int y = 0; y < table.Height(); ++y) {
    for (int x = 0; x < table.Width(); ++x) {
      const uint32_t p = table.Pixel(x, y);
      // Splits an ARGB word into red, green and blue from 0 to 1. For example, 0xFF804020 gives
      // 0.501961 0.250980 0.125490.
      std::fprintf(f, "%.6f %.6f %.6f\n", (p >> 16 & 0xFF) / 255.0, (p >> 8 & 0xFF) / 255.0,
                   (p & 0xFF) / 255.0);
    }
  }
  std::fclose(f);
  return path;
}

void BM_GradeLut3d(benchmark::State& state) {
  const std::shared_ptr<const TBitmap> volume = Volume(true);
  const std::string cube = WriteCube(*volume);
  const TBitmap picture = Picture();
  AVFrame* in = av_frame_alloc();
  AVFrame* out = av_frame_alloc();
  // BGRA byte order in memory is the same as an A8R8G8B8 32-bit word on a little-endian machine,
  // so scanlines copy without swizzling.
  in->format = AV_PIX_FMT_BGRA;  // A8R8G8B8 words, little-endian
  in->width = kWidth;
  in->height = kHeight;
  AVFilterGraph* graph = avfilter_graph_alloc();
  AVFilterContext *source = nullptr, *lut = nullptr, *sink = nullptr;
  bool ok = !cube.empty() && av_frame_get_buffer(in, 0) >= 0 && graph;
  if (ok) {
    for (int y = 0; y < kHeight; ++y)
      std::copy_n(picture.Scanline(y), kWidth * 4, in->data[0] + y * in->linesize[0]);
    graph->nb_threads = 2;
    graph->thread_type = AVFILTER_THREAD_SLICE;
    const std::string args = "video_size=" + std::to_string(kWidth) + "x" +
                             std::to_string(kHeight) +
                             ":pix_fmt=bgra:time_base=1/25:pixel_aspect=1/1";
    const std::string lutArgs = "file=" + cube + ":interp=trilinear";
    // Builds buffer → lut3d → buffersink; ok stays true only if every create, link and the
    // configuration succeed.
    ok = avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args.c_str(),
                                      nullptr, graph) >= 0 &&
         avfilter_graph_create_filter(&lut, avfilter_get_by_name("lut3d"), "lut3d", lutArgs.c_str(),
                                      nullptr, graph) >= 0 &&
         avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                      nullptr, graph) >= 0 &&
         avfilter_link(source, 0, lut, 0) >= 0 && avfilter_link(lut, 0, sink, 0) >= 0 &&
         avfilter_graph_config(graph, nullptr) >= 0;
  }
  int64_t pts = 0;
  // Each call pushes one frame and pulls one out. pts rises by one per call so timestamps stay
  // increasing.
  const auto frame = [&] {
    in->pts = pts++;
    // The picture is shared, never copied: the filter writes a frame of its own.
    if (av_buffersrc_add_frame_flags(source, in, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return false;
    if (av_buffersink_get_frame(sink, out) < 0) return false;
    // Drops the output's buffers so out can take the next frame.
    av_frame_unref(out);
    return true;
  };
  // The first frame runs untimed; it checks the graph and absorbs the setup work.
  if (!ok || !frame()) {
    state.SkipWithError("lut3d graph");
  } else {
    for (auto _ : state) {
      if (!frame()) {
        state.SkipWithError("lut3d frame");
        break;
      }
    }
    state.SetLabel("lut3d trilinear, 2 threads");
  }
  // Runs on every path, including skips, and removes the temporary .cube file.
  avfilter_graph_free(&graph);
  av_frame_free(&in);
  av_frame_free(&out);
  std::filesystem::remove(cube);
}
BENCHMARK(BM_GradeLut3d)->Unit(benchmark::kMillisecond);

#endif

}  // namespace
}  // namespace dax::gfx
