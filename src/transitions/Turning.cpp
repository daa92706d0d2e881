#include "transitions/Turning.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "transitions/Families.h"

namespace dax::transitions {
namespace {

using std::numbers::pi;

constexpr uint32_t kBlack = 0xFF000000;

// A finite value in [low, high]; anything else takes `otherwise`.
double Ranged(double value, double low, double high, double otherwise) {
  return std::isfinite(value) ? std::clamp(value, low, high) : otherwise;
}

// The eye sits one screen height before the screen, and the slide is no taller than the
// screen: nothing comes nearer than this share of the slide's height, whatever the depth.
constexpr double kNearestDepth = -0.75;

gfx::TEffectVertex Vertex(const gfx::TIntRect& slide, double x, double y, double z, float u,
                          float v, uint32_t color) {
  return {static_cast<float>(slide.left + x),
          static_cast<float>(slide.top + y),
          static_cast<float>(z),
          u,
          v,
          color};
}

void FillBlack(gfx::TTileController& tiles, const gfx::TIntRect& slide) {
  const double w = slide.Width(), h = slide.Height();
  tiles.Untextured().Quad(
      Vertex(slide, 0, 0, 0, 0, 0, kBlack), Vertex(slide, w, 0, 0, 0, 0, kBlack),
      Vertex(slide, w, h, 0, 0, 0, kBlack), Vertex(slide, 0, h, 0, 0, 0, kBlack));
}

}  // namespace

double Ease(double p) {
  return p < 0.5 ? 2 * p * p : 1 - 2 * (1 - p) * (1 - p);
}

double FlipAngle(double p, bool eased, int code) {
  const double a = (eased ? Ease(p) : p) * pi;
  return code % 2 == 1 ? -a : a;
}

int FlipGrey(double angle) {
  return static_cast<int>(std::lround(std::abs(std::cos(angle)) * 155 + 100));
}

TFlipFilter::TFlipFilter(const TFilterFrame& frame, int code, bool eased, double volume)
    : TTransitionFilter(frame, gfx::TTransitionFamily::Overturn, true),
      code_(std::clamp(code, 1, 8)),
      eased_(eased),
      // Up to one: the nearer edge of a spin then comes at most half a slide width forward;
      // an unreadable depth takes the default.
      volume_(Ranged(volume, 0, 1, 0.5)) {}

void TFlipFilter::Emit(gfx::TTileController& tiles, gfx::T3DTexture* texture, bool next, float uMax,
                       float vMax) {
  // Either slide turns the same way: the drawer sends the outgoing one before half way and
  // the incoming one from there, whose turn past π/2 shows its front.
  (void)next;
  const gfx::TIntRect& slide = Slide();
  if (!texture || slide.Empty()) return;
  FillBlack(tiles, slide);
  const double w = slide.Width(), h = slide.Height();
  const bool aboutVertical = code_ == 1 || code_ == 2 || code_ == 5 || code_ == 6;
  const double half = (aboutVertical ? w : h) / 2;
  const double a = Angle();
  // Past a quarter turn the edges trade sides, so that the picture is never seen from behind.
  const double s = std::abs(a) < pi / 2 ? 1 : -1;
  const double along = s * std::cos(a) * half;
  const double depth = s * std::sin(a) * half * volume_;
  // The edge at the low end of the axis (left or top) and the one at the high end.
  double zLow = -depth, zHigh = depth;
  if (code_ <= 4) {
    // The nearer edge stays in the screen plane, the other goes back by twice the depth.
    zLow += std::abs(depth);
    zHigh += std::abs(depth);
  }
  zLow = std::max(zLow, kNearestDepth * h);
  zHigh = std::max(zHigh, kNearestDepth * h);
  const int g = FlipGrey(a);
  const uint32_t grey = kBlack | static_cast<uint32_t>(g) * 0x010101u;
  gfx::TD3DTriTile& tile = tiles.Tile(texture, uMax, vMax);
  if (aboutVertical) {
    const double x0 = w / 2 - along, x1 = w / 2 + along;
    tile.Quad(Vertex(slide, x0, 0, zLow, 0, 0, grey), Vertex(slide, x1, 0, zHigh, uMax, 0, grey),
              Vertex(slide, x1, h, zHigh, uMax, vMax, grey),
              Vertex(slide, x0, h, zLow, 0, vMax, grey));
  } else {
    const double y0 = h / 2 - along, y1 = h / 2 + along;
    tile.Quad(Vertex(slide, 0, y0, zLow, 0, 0, grey), Vertex(slide, w, y0, zLow, uMax, 0, grey),
              Vertex(slide, w, y1, zHigh, uMax, vMax, grey),
              Vertex(slide, 0, y1, zHigh, 0, vMax, grey));
  }
}

double SwapReflectionAlpha(double y, double height) {
  if (!(height > 0)) return 0;
  return std::max(0.0, 192 * y / height - 64);
}

TSwapFilter::TSwapFilter(const TFilterFrame& frame, const TOptions& options)
    : TTransitionFilter(frame, gfx::TTransitionFamily::TwoSlides, true),
      // Depth and swing stay behind the screen plane, and the slides within a few widths.
      options_{std::clamp(options.code, 1, 4), Ranged(options.depth, 0, 20, 4),
               Ranged(options.distance, 0, 10, 1), Ranged(options.angle, 0, 180, 60)} {}

void TSwapFilter::Emit(gfx::TTileController& tiles, gfx::T3DTexture* texture, bool next, float uMax,
                       float vMax) {
  const gfx::TIntRect& slide = Slide();
  if (!texture || slide.Empty()) return;
  const double w = slide.Width(), h = slide.Height();
  const double t = Place();
  // The outgoing slide at t, the incoming one at 1 − t moving the other way.
  const double x = next ? 1 - t : t;
  const double sign = next ? -1 : 1;
  double a = 0, b = 0;
  switch (options_.code) {
    case 1:
      a = w;
      break;
    case 2:
      a = -w;
      break;
    case 3:
      b = h;
      break;
    default:
      b = -h;
      break;
  }
  a *= sign;
  b *= sign;
  // The drawer draws the outgoing slide first from half way on, the incoming one before.
  const bool first = next != (Position() >= 0.5);
  if (first) FillBlack(tiles, slide);
  const double m = std::sin(pi * x) * options_.distance;
  const double base = x * h * options_.depth;
  const double swing = std::sin(x * options_.angle * pi / 180);
  const auto depthAt = [&](double cx, double cy) {
    const double facing = (a > 0 ? w - cx : a < 0 ? cx : 0) + (b > 0 ? h - cy : b < 0 ? cy : 0);
    return base + swing * facing;
  };
  const auto at = [&](double cx, double cy, uint32_t color) {
    return Vertex(slide, cx + a * m, cy + b * m, depthAt(cx, cy), static_cast<float>(cx / w) * uMax,
                  static_cast<float>(cy / h) * vMax, color);
  };
  constexpr uint32_t kOpaque = 0xFFFFFFFF;
  gfx::TD3DTriTile& tile = tiles.Tile(texture, uMax, vMax);
  tile.Quad(at(0, 0, kOpaque), at(w, 0, kOpaque), at(w, h, kOpaque), at(0, h, kOpaque));
  if (options_.code > 2) return;
  // The lower two thirds once more, mirrored about the bottom edge. The depth of a point
  // does not change down a column here, so mirroring at the same depth is mirroring after
  // projection.
  const auto mirrored = [&](double cx, double cy) {
    gfx::TEffectVertex v =
        at(cx, cy, gfx::EffectAlpha(static_cast<int>(std::lround(SwapReflectionAlpha(cy, h)))));
    v.y = static_cast<float>(2 * (slide.top + h + b * m)) - v.y;
    return v;
  };
  tile.Quad(mirrored(0, h), mirrored(w, h), mirrored(w, h / 3), mirrored(0, h / 3));
}

TRef<gfx::TDrawFilter> MakeFlip(const TKindArgs& args) {
  const show::TDaxEffect& e = args.effect;
  const int code = FourDirectionCode(e);
  if (code == 0) return nullptr;
  return MakeRef<TFlipFilter>(args.frame, code + (e.Bool("spin_center") ? 4 : 0),
                              e.Bool("nonlinear_speed"), e.Float("3dvolume"));
}

TRef<gfx::TDrawFilter> MakeSwap(const TKindArgs& args) {
  const show::TDaxEffect& e = args.effect;
  const int code = FourDirectionCode(e);
  if (code == 0) return nullptr;
  return MakeRef<TSwapFilter>(
      args.frame,
      TSwapFilter::TOptions{code, e.Float("depth"), e.Float("distance"), e.Float("angle")});
}

}  // namespace dax::transitions
