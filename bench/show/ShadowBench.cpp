// Making a drop shadow of a full-HD picture with alpha, against FFmpeg's gblur of the same alpha
// plane at sigma = size ÷ 2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "show/Shadows.h"
#ifdef DAX_HAVE_GBLUR_PEER
#include "GblurPeer.h"
#endif

namespace {

using namespace dax;

constexpr int kWidth = 1920, kHeight = 1080;

// A cut-out: an opaque ellipse filling most of the frame with a soft 4-pixel rim, over a
// transparent ground; colour a gradient.
TBitmap Picture() {
  TBitmap b(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double dx = (x - kWidth / 2.0) / 900, dy = (y - kHeight / 2.0) / 500;
      const double edge = (1 - std::sqrt(dx * dx + dy * dy)) * 500 / 4;
      const auto alpha = static_cast<uint32_t>(std::clamp(edge, 0.0, 1.0) * 255);
      b.SetPixel(x, y, alpha << 24 | (x * 255 / kWidth) << 16 | (y * 255 / kHeight) << 8 | 128);
    }
  return b;
}

const TBitmap& SharedPicture() {
  static const TBitmap picture = Picture();
  return picture;
}

void BM_ShadowMake(benchmark::State& state) {
  show::TShadowParams params;
  params.size = static_cast<double>(state.range(0));
  for (auto _ : state) {
    std::optional<TBitmap> shadow = show::MakeShadow(SharedPicture(), params);
    if (!shadow) state.SkipWithError("no shadow");
    benchmark::DoNotOptimize(shadow);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ShadowMake)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef DAX_HAVE_GBLUR_PEER
// Arguments: size, slice threads.
void BM_ShadowGblurPeer(benchmark::State& state) {
  const TBitmap& picture = SharedPicture();
  TBitmap alpha(kWidth, kHeight, TPixelFormat::L8);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) alpha.Scanline(y)[x] = picture.Pixel(x, y) >> 24;
  dax::bench::TGblurPeer peer(alpha, state.range(0) / 2.0, static_cast<int>(state.range(1)));
  if (!peer.Ready()) {
    state.SkipWithError("gblur graph not built");
    return;
  }
  for (auto _ : state)
    if (!peer.Frame()) state.SkipWithError("gblur failed");
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ShadowGblurPeer)
    ->Args({16, 1})
    ->Args({64, 1})
    ->Args({16, 2})
    ->Args({64, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

}  // namespace
