#include "transitions/Sweeps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "transitions/Families.h"
#include "transitions/SoftEdge.h"

namespace dax::transitions {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kSteps = 1000;
constexpr double kStepAngle = 0.0062831854;
// While the alpha stays the same, one fan triangle covers this many steps.
constexpr int kStepsPerTriangle = 10;
// The pivot never lies further out than this many half slide perimeters: the option's range.
constexpr double kMaxOffset = 100;

constexpr double kClockEpsilon = 1e-6;
constexpr double kClockHalfTurn = 3.1415915;
constexpr int kClockStrips = 10;
constexpr double kClockMinBand = 0.001;

// The pivot of each sweep, as a multiple of (w, h) plus a multiple of the offset.
struct TPivot {
  double fx, fy, ox, oy;
};
constexpr TPivot kPivots[] = {
    {0, 0, -1, -1}, {0.5, 0, 0, -1}, {1, 0, 1, -1},  {0, 0.5, -1, 0},
    {1, 0.5, 1, 0}, {0, 1, -1, 1},   {0.5, 1, 0, 1}, {1, 1, 1, 1},
};

}  // namespace

TSweepRange SweepRange(TSweep sweep, double w, double h, double o, double s) {
  const double edgeW = std::atan2(2 * o, w), edgeH = std::atan2(2 * o, h);
  const double nearW = std::atan2(o, o + w), nearH = std::atan2(o, o + h);
  switch (sweep) {
    case TSweep::UpLeft:
      return {kPi / 2 + nearW - s, kPi - nearH};
    case TSweep::Up:
      return {kPi / 2 + edgeW - s, 3 * kPi / 2 - edgeW};
    case TSweep::UpRight:
      return {kPi + nearH - s, 3 * kPi / 2 - nearW};
    case TSweep::Left:
      return {edgeH - s, kPi - edgeH};
    case TSweep::Right:
      return {kPi + edgeH - s, 2 * kPi - edgeH};
    case TSweep::DownLeft:
      return {nearH - s, kPi / 2 - nearW};
    case TSweep::Down:
      // Across straight up: the angles below π count a turn further.
      return {3 * kPi / 2 + edgeW - s, 5 * kPi / 2 - edgeW};
    case TSweep::DownRight:
      return {3 * kPi / 2 + nearW - s, 2 * kPi - nearH};
  }
  return {};
}

TSweepFilter::TSweepFilter(const TFilterFrame& frame, TSweep sweep, double offsetFactor,
                           bool reversed)
    : TTransitionFilter(frame, gfx::TTransitionFamily::Other, false), sweep_(sweep) {
  SetReversed(reversed);
  const double w = Slide().Width(), h = Slide().Height();
  const double factor =
      std::isfinite(offsetFactor) ? std::clamp(offsetFactor, 0.0, kMaxOffset) : 0.0;
  offset_ = factor * (w + h) / 2;
  const TPivot& p = kPivots[static_cast<int>(sweep)];
  pivotX_ = p.fx * w + p.ox * offset_;
  pivotY_ = p.fy * h + p.oy * offset_;
  // 2 × arccot(2d / W): the band spans the soft width where it crosses the slide's centre.
  const double d = std::hypot(w / 2 - pivotX_, h / 2 - pivotY_);
  softAngle_ = 2 * std::atan2(SoftWidth(), 2 * d);
  range_ = SweepRange(sweep, w, h, offset_, softAngle_);
}

double TSweepFilter::HandAngle() const {
  const double p = Reversed() ? 1 - Position() : Position();
  return range_.start + (range_.end - range_.start) * p;
}

double TSweepFilter::StepAlpha(double theta, double hand) const {
  if (sweep_ == TSweep::Down && theta < kPi) theta += 2 * kPi;
  if (theta < hand) return 255;
  if (!(theta < hand + softAngle_)) return 0;
  return 255 - SweepCurve(static_cast<int>(std::lround((theta - hand) * 255 / softAngle_)));
}

void TSweepFilter::Emit(gfx::TTileController& tiles, gfx::T3DTexture* texture, bool next,
                        float uMax, float vMax) {
  (void)next;  // only the slide going through the effect comes here
  if (!texture || Slide().Empty()) return;
  const double hand = HandAngle();
  std::array<double, kSteps + 1> alpha;
  for (int i = 0; i <= kSteps; ++i) alpha[i] = StepAlpha(i * kStepAngle, hand);
  // Out to w + h + o; a pivot far beyond a corner would leave the opposite corner outside
  // that, so the fan reaches at least a pixel past the farthest corner.
  const double w = Slide().Width(), h = Slide().Height();
  const double farthest =
      std::hypot(std::max(pivotX_, w - pivotX_), std::max(pivotY_, h - pivotY_));
  const double radius = std::max(w + h + offset_, farthest + 1);
  const auto outer = [&](int i) {
    const double theta = i * kStepAngle;
    return TSoftVertex{pivotX_ + radius * std::sin(theta), pivotY_ - radius * std::cos(theta),
                       alpha[i]};
  };
  const TSlideMapper map(Slide(), uMax, vMax);
  gfx::TD3DTriTile& tile = tiles.Tile(texture, uMax, vMax);
  // Ten steps a triangle where all eleven step alphas agree, single steps elsewhere; fans
  // where both outer corners are clear show nothing and are left out.
  for (int i = 0; i < kSteps;) {
    const int far = std::min(i + kStepsPerTriangle, kSteps);
    const bool constant =
        std::all_of(&alpha[i], &alpha[far] + 1, [&](double a) { return a == alpha[i]; });
    const int j = constant ? far : i + 1;
    if (alpha[i] > 0 || alpha[j] > 0) {
      EmitPiece(tile, map, {{pivotX_, pivotY_, (alpha[i] + alpha[j]) / 2}, outer(i), outer(j)});
    }
    i = j;
  }
}

double ClockHandAngle(double progress) {
  const double a = progress * 2 * kPi;
  if (!(a >= kClockEpsilon)) return 0;
  if (std::abs(a - kPi) < kClockEpsilon) return kClockHalfTurn;
  if (a > 2 * kPi - kClockEpsilon) return 2 * kPi;
  return a;
}

TClockFilter::TClockFilter(const TFilterFrame& frame, bool mirrored)
    : TTransitionFilter(frame, gfx::TTransitionFamily::Other, false), mirrored_(mirrored) {}

// The swept polygon is built from half-planes in slide pixels, the hand turning clockwise from
// straight up about the centre C with direction u = (sin a, −cos a); t is the distance from the
// hand's line towards the swept side (along n = (−cos a, −sin a)), s the distance along the
// hand. The swept wedge is the right half of the slide cut by t >= 0 up to half a turn, and the
// whole right half plus the left half cut by t >= 0 beyond. The band is the part of the wedge
// within W of the hand and in front of the pivot (s >= 0): it never reaches behind the starting
// line, so early in the turn it is a thin fan whose alpha still rises only across W. The rest of
// the wedge (t >= W, t <= 0 beyond half a turn, and s <= 0 behind the pivot) is drawn at 255.
void TClockFilter::Emit(gfx::TTileController& tiles, gfx::T3DTexture* texture, bool next,
                        float uMax, float vMax) {
  (void)next;  // only the slide going through the effect comes here
  if (!texture || Slide().Empty()) return;
  const double a = ClockHandAngle(Position());
  if (a <= 0) return;
  const double w = Slide().Width(), h = Slide().Height();
  const TSlideMapper map(Slide(), uMax, vMax);
  gfx::TD3DTriTile& tile = tiles.Tile(texture, uMax, vMax);
  if (a >= 2 * kPi) {
    EmitPiece(tile, map, RectPolygon(w, h, 255));
    return;
  }
  const double W = SoftWidth() > 0 ? SoftWidth() : kClockMinBand;
  const double cx = w / 2, cy = h / 2;
  const double ux = std::sin(a), uy = -std::cos(a);
  const double nx = -std::cos(a), ny = -std::sin(a);
  const double nC = nx * cx + ny * cy, uC = ux * cx + uy * cy;
  // Half-planes as (a, b, c) with a·x + b·y + c >= 0.
  const auto tAtLeast = [&](const TSoftPolygon& p, double k) {
    return ClipHalfPlane(p, nx, ny, -nC - k);
  };
  const auto tAtMost = [&](const TSoftPolygon& p, double k) {
    return ClipHalfPlane(p, -nx, -ny, nC + k);
  };
  const TSoftPolygon rect = RectPolygon(w, h, 255);
  const TSoftPolygon right = ClipHalfPlane(rect, 1, 0, -cx);
  std::vector<TSoftPolygon> wedge;
  if (a <= kPi) {
    wedge.push_back(tAtLeast(right, 0));
  } else {
    wedge.push_back(right);
    wedge.push_back(tAtLeast(ClipHalfPlane(rect, -1, 0, cx), 0));
  }
  const auto emit = [&](const TSoftPolygon& p) { EmitPiece(tile, map, p, mirrored_); };
  for (const TSoftPolygon& piece : wedge) {
    emit(tAtLeast(piece, W));
    emit(tAtMost(piece, 0));
    emit(ClipHalfPlane(tAtMost(tAtLeast(piece, 0), W), -ux, -uy, uC));
    const TSoftPolygon front = ClipHalfPlane(piece, ux, uy, -uC);
    for (int k = 0; k < kClockStrips; ++k) {
      TSoftPolygon strip =
          tAtMost(tAtLeast(front, W * k / kClockStrips), W * (k + 1) / kClockStrips);
      // From 0 at the hand to 255 at the band's far side, 25.5 a strip.
      for (TSoftVertex& v : strip)
        v.alpha = std::clamp((nx * v.x + ny * v.y - nC) / W, 0.0, 1.0) * 255;
      emit(strip);
    }
  }
}

TRef<gfx::TDrawFilter> MakeHourhand(const TKindArgs& args) {
  const int position = FirstSet(args.effect.Flags("direction"));
  if (position < 0 || position > 8) return nullptr;
  const std::vector<bool> action = args.effect.Flags("action");
  const bool second = action.size() > 1 && action[1];
  if (position == 4) return MakeRef<TClockFilter>(args.frame, second);
  const auto sweep = static_cast<TSweep>(position < 4 ? position : position - 1);
  return MakeRef<TSweepFilter>(args.frame, sweep, args.effect.Float("offset"), second);
}

}  // namespace dax::transitions
