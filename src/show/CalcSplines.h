// The easing-curve function of expressions: "QSplineGraph"(x, x1, y1, x2, y2) is the y at x of
// the cubic Bézier (0, 0), (x1, y1), (x2, y2), (1, 1).
#pragma once

#include "show/CalcFunc.h"
#include "show/Curves.h"

namespace dax::show {

// Arity 5, pure. Each call evaluates its own curve (on the stack), so calls on several threads
// do not meet. Constant control points are replaced by a TQSplineGraph_opt.
class TQSplineGraph : public TCalcFunc {
 public:
  TQSplineGraph();
  void Evaluate(TCalcStack& stack) const override;
  TCalcReplacement Optimise(std::span<const TCalcArgInfo> args) const override;
};

// Arity 1, pure: the same function with fixed control points and a precomputed piece table.
class TQSplineGraph_opt : public TCalcFunc {
 public:
  // Null when the control points are not usable (not finite or beyond the float range).
  static TRef<TQSplineGraph_opt> Create(TCurvePoint p1, TCurvePoint p2);
  void Evaluate(TCalcStack& stack) const override;
  const TCubicBezier& Curve() const { return *curve_; }

 private:
  TQSplineGraph_opt(std::string_view name, TRef<TCubicBezier> curve);
  TRef<TCubicBezier> curve_;
};

TRef<TCalcFunc> MakeQSplineGraph();

}  // namespace dax::show
