// Plane curves read as functions y(x): direct evaluation by bisection, and a precomputed
// piecewise-linear table walked with a cursor.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/RefObject.h"

namespace dax::show {

struct TCurvePoint {
  double x = 0;
  double y = 0;
};

struct TCurvePointF {
  float x = 0;
  float y = 0;
};

// Flatness tolerance of the easing curves (a squared distance).
constexpr double kCurveTolerance = 0.000001;
// Bounds on the subdivision, so curves of any shape end: halvings of a direct evaluation, and
// the depth of the piece table (at most 2^12 pieces).
constexpr int kCurveMaxHalvings = 32;
constexpr int kCurveMaxDepth = 12;

// One straight piece: y(x) = (x - startX) * slope + startY.
class TKusochek : public TRefObject {
 public:
  TKusochek(double startX, double endX, double slope, double startY)
      : startX(startX), endX(endX), slope(slope), startY(startY) {}
  double YAt(double x) const { return (x - startX) * slope + startY; }

  double startX, endX, slope, startY;
};

// A parametric curve on 0..1 with its optional piece table and lookup cursor.
class TCurveSeparator : public TRefObject {
 public:
  virtual TCurvePoint PointAt(double t) const = 0;

  const std::vector<TRef<TKusochek>>& Pieces() const { return pieces_; }
  // The piece for x, starting from the cursor and leaving it there; null without pieces.
  const TKusochek* PieceAt(double x) const;
  // y on the piece table; nullopt without pieces or for a non-finite x.
  std::optional<double> YFromPieces(double x) const;

 protected:
  ~TCurveSeparator() override = default;

 private:
  friend bool BuildPieces(TCurveSeparator& curve, double tolerance);
  std::vector<TRef<TKusochek>> pieces_;
  // Relaxed atomic: a shared precomputed curve may be read from several threads; each then
  // merely starts its search from another thread's piece.
  mutable std::atomic<int32_t> cursor_{0};
};

// Cubic Bézier with control points of 32-bit floats. Also usable on the stack (the destructor
// is public) for one evaluation without sharing.
class TCubicBezier : public TCurveSeparator {
 public:
  TCubicBezier() = default;
  ~TCubicBezier() override = default;

  // False (and the curve unusable) when a coordinate is not finite or beyond the float range.
  bool SetPoints(TCurvePoint p0, TCurvePoint p1, TCurvePoint p2, TCurvePoint p3);
  bool Valid() const { return valid_; }
  const TCurvePointF& P(int i) const { return p_[i]; }

  TCurvePoint PointAt(double t) const override;

 private:
  TCurvePointF p_[4];
  bool valid_ = false;
};

// y at abscissa x by bisection of the parameter; nullopt for a non-finite x or curve point.
std::optional<double> YAtX(const TCurveSeparator& curve, double tolerance, double x);
// Replaces the piece table; false (and no pieces) when a curve point is not finite.
bool BuildPieces(TCurveSeparator& curve, double tolerance);

}  // namespace dax::show
