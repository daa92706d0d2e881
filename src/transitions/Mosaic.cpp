#include "transitions/Mosaic.h"

#include <algorithm>
#include <cmath>

#include "transitions/Families.h"

namespace dax::transitions {
namespace {

// An appearance of this or more makes the cells pop in almost at once.
constexpr int kSuddenAppearance = 100;
constexpr int kSuddenValue = 1000;
// A cell fades in over this many threshold steps.
constexpr int kFadeSteps = 256;

}  // namespace

TMosaicFilter::TMosaicFilter(const TFilterFrame& frame, const TOptions& options)
    : TTransitionFilter(frame, gfx::TTransitionFamily::Other, false),
      // Below one cell a division by zero; beyond one pixel per cell nothing more to cut.
      cols_(std::clamp(options.cols, 1, std::max(1, frame.slide.Width()))),
      rows_(std::clamp(options.rows, 1, std::max(1, frame.slide.Height()))),
      // A negative appearance would never reach the last cell.
      appearance_(options.appearance >= kSuddenAppearance ? kSuddenValue
                                                          : std::max(0, options.appearance)),
      seed_(static_cast<uint32_t>(options.seed)) {}

int TMosaicFilter::Threshold() const {
  return static_cast<int>(std::lround(Position() * (Spread() + kFadeSteps) - kFadeSteps));
}

int TMosaicFilter::CellAlpha(int start, int threshold) {
  const int e = start - threshold;
  if (e >= 255) return 0;
  return e < 0 ? 255 : 255 - e;
}

int TMosaicFilter::NextStart(TMosaicRandom& random, int spread) {
  return static_cast<int>(std::lround(random.Unit() * spread));
}

void TMosaicFilter::Emit(gfx::TTileController& tiles, gfx::T3DTexture* texture, bool next,
                         float uMax, float vMax) {
  (void)next;
  if (!texture || Slide().Empty()) return;
  const TSlideMapper map(Slide(), uMax, vMax);
  const int64_t w = Slide().Width(), h = Slide().Height();
  const int d = Threshold();
  gfx::TD3DTriTile& tile = tiles.Tile(texture, uMax, vMax);
  // The sequence starts afresh each frame, so every frame sees the same order.
  TMosaicRandom random(seed_);
  for (int i = 0; i < rows_; ++i) {
    // Cell edges on whole pixels, so that neighbouring cells share them exactly.
    const auto y0 = static_cast<double>(i * h / rows_);
    const auto y1 = static_cast<double>((i + 1) * h / rows_);
    for (int j = 0; j < cols_; ++j) {
      const int alpha = CellAlpha(NextStart(random, Spread()), d);
      if (alpha <= 0) continue;
      const auto x0 = static_cast<double>(j * w / cols_);
      const auto x1 = static_cast<double>((j + 1) * w / cols_);
      const uint32_t color = gfx::EffectAlpha(alpha);
      tile.Quad(map.At(x0, y0, color), map.At(x1, y0, color), map.At(x1, y1, color),
                map.At(x0, y1, color));
    }
  }
}

TRef<gfx::TDrawFilter> MakeMosaic(const TKindArgs& args) {
  const show::TDaxEffect& e = args.effect;
  return MakeRef<TMosaicFilter>(
      args.frame,
      TMosaicFilter::TOptions{e.Int("cols"), e.Int("rows"), e.Int("appearence"), e.Int("seed")});
}

}  // namespace dax::transitions
