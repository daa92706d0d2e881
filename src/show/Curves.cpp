/*
 * Evaluates parametric curves on t in 0…1 as functions of x by halving the parameter range until
 * the chord lies within a squared-distance tolerance of the curve. Examine makes that test. YAtX
 * follows one half per step toward x, while Build keeps both halves and stores each accepted chord
 * as a TKusochek. Both treat any non-finite curve point as failure.
 */
#include "show/Curves.h"

#include <cfloat>
#include <cmath>

namespace dax::show {
namespace {

bool Finite(TCurvePoint p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

double SquaredDistance(TCurvePoint a, TCurvePoint b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

TCurvePoint Along(TCurvePoint a, TCurvePoint b, double f) {
  return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
}

// The chord's slope; a chord without x-span is taken as level.
double Slope(TCurvePoint a, TCurvePoint b) {
  const double dx = b.x - a.x;
  return dx == 0 ? 0 : (b.y - a.y) / dx;
}

struct TInterval {
  double a, b;
  TCurvePoint pa, pb, pm;
  bool ok;    // every point finite
  bool flat;  // the chord is within tolerance at the middle and both quarters
};

// Points compared in the order middle, quarter, three-quarter; the first excess decides.
TInterval Examine(const TCurveSeparator& curve, double tolerance, double a, double b,
                  TCurvePoint pa, TCurvePoint pb) {
  // The midpoint is always computed because callers reuse pm as the shared end of the two halves;
  // the quarter points are computed only if the middle passes.
  TInterval iv{a, b, pa, pb, curve.PointAt((a + b) / 2), true, false};
  if (!Finite(iv.pm)) {
    iv.ok = false;
    return iv;
  }
  if (SquaredDistance(iv.pm, Along(pa, pb, 0.5)) > tolerance) return iv;
  const TCurvePoint q1 = curve.PointAt(a + (b - a) * 0.25);
  if (!Finite(q1)) {
    iv.ok = false;
    return iv;
  }
  if (SquaredDistance(q1, Along(pa, pb, 0.25)) > tolerance) return iv;
  const TCurvePoint q3 = curve.PointAt(a + (b - a) * 0.75);
  if (!Finite(q3)) {
    iv.ok = false;
    return iv;
  }
  iv.flat = SquaredDistance(q3, Along(pa, pb, 0.75)) <= tolerance;
  return iv;
}

bool Build(const TCurveSeparator& curve, double tolerance, double a, double b, TCurvePoint pa,
           TCurvePoint pb, int depth, std::vector<TRef<TKusochek>>& out) {
  TInterval iv = Examine(curve, tolerance, a, b, pa, pb);
  if (!iv.ok) return false;
  // At the depth limit the chord is stored whether it is flat or not.
  if (iv.flat || depth >= kCurveMaxDepth) {
    out.push_back(MakeRef<TKusochek>(pa.x, pb.x, Slope(pa, pb), pa.y));
    return true;
  }
  const double m = (a + b) / 2;
  // Building the left half first keeps pieces in increasing parameter order. && stops at the first
  // failure, leaving a partial out, which BuildPieces discards.
  return Build(curve, tolerance, a, m, pa, iv.pm, depth + 1, out) &&
         Build(curve, tolerance, m, b, iv.pm, pb, depth + 1, out);
}

bool ToFloat(double v, float& out) {
  if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
  out = static_cast<float>(v);
  return true;
}

}  // namespace

bool TCubicBezier::SetPoints(TCurvePoint p0, TCurvePoint p1, TCurvePoint p2, TCurvePoint p3) {
  const TCurvePoint in[4] = {p0, p1, p2, p3};
  valid_ = true;
  for (int i = 0; i < 4; ++i) {
    // &= still calls ToFloat for every coordinate, so valid ones are stored even after an earlier
    // failure; any single failure leaves valid_ false.
    valid_ &= ToFloat(in[i].x, p_[i].x);
    valid_ &= ToFloat(in[i].y, p_[i].y);
  }
  return valid_;
}

TCurvePoint TCubicBezier::PointAt(double t) const {
  if (!valid_) return {NAN, NAN};
  // The Bernstein weights are computed in long double, and t is not clamped. At t = 0.5 the
  // weights are 1/8, 3/8, 3/8, 1/8.
  const long double s = t, r = 1 - s;
  const long double w0 = r * r * r, w1 = 3 * s * r * r, w2 = 3 * s * s * r, w3 = s * s * s;
  return {static_cast<double>(w0 * p_[0].x + w1 * p_[1].x + w2 * p_[2].x + w3 * p_[3].x),
          static_cast<double>(w0 * p_[0].y + w1 * p_[1].y + w2 * p_[2].y + w3 * p_[3].y)};
}

std::optional<double> YAtX(const TCurveSeparator& curve, double tolerance, double x) {
  if (!std::isfinite(x)) return std::nullopt;
  double a = 0, b = 1;
  TCurvePoint pa = curve.PointAt(a), pb = curve.PointAt(b);
  if (!Finite(pa) || !Finite(pb)) return std::nullopt;
  for (int halvings = 0;; ++halvings) {
    TInterval iv = Examine(curve, tolerance, a, b, pa, pb);
    if (!iv.ok) return std::nullopt;
    if (iv.flat || halvings >= kCurveMaxHalvings) return pa.y + (x - pa.x) * Slope(pa, pb);
    const double m = (a + b) / 2;
    // Choosing the half by the midpoint's x assumes x grows with t. An x outside the curve's range
    // keeps taking the end half and is extrapolated along the last interval's chord.
    if (x <= iv.pm.x) {
      b = m;
      pb = iv.pm;
    } else {
      a = m;
      pa = iv.pm;
    }
  }
}

bool BuildPieces(TCurveSeparator& curve, double tolerance) {
  curve.pieces_.clear();
  // The table is cleared and the cursor reset before anything can fail, so a false return leaves
  // an empty table; pieces are built in a local vector.
  curve.cursor_.store(0, std::memory_order_relaxed);
  const TCurvePoint p0 = curve.PointAt(0), p1 = curve.PointAt(1);
  std::vector<TRef<TKusochek>> pieces;
  if (!Finite(p0) || !Finite(p1) || !Build(curve, tolerance, 0, 1, p0, p1, 0, pieces)) return false;
  curve.pieces_ = std::move(pieces);
  return true;
}

const TKusochek* TCurveSeparator::PieceAt(double x) const {
  const int32_t count = static_cast<int32_t>(pieces_.size());
  if (count == 0) return nullptr;
  int32_t i = cursor_.load(std::memory_order_relaxed);
  // Clamping keeps a cursor that was stored against a longer table inside the current one.
  if (i < 0) i = 0;
  if (i >= count) i = count - 1;
  // Example: with pieces [0, 0.5] and [0.5, 1] and the cursor on 0, x = 0.7 steps forward to piece
  // 1; then x = 0.2 steps back to piece 0. An x past the last piece stays on it, and one before
  // the first uses the first, both extrapolated.
  if (x >= pieces_[i]->startX) {
    while (x > pieces_[i]->endX && i + 1 < count) ++i;
  } else {
    while (i > 0) {
      --i;
      if (pieces_[i]->startX <= x) break;
    }
  }
  cursor_.store(i, std::memory_order_relaxed);
  return pieces_[i].Get();
}

std::optional<double> TCurveSeparator::YFromPieces(double x) const {
  if (!std::isfinite(x)) return std::nullopt;
  const TKusochek* piece = PieceAt(x);
  if (!piece) return std::nullopt;
  return piece->YAt(x);
}

}  // namespace dax::show
