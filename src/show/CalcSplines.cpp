/*
 * Implements the QSplineGraph easing function. The general form builds its curve on every call
 * from the four control values on the stack. When all four are constant, Optimise swaps in a
 * one-argument TQSplineGraph_opt that owns a prebuilt curve with its piece table.
 */
#include "show/CalcSplines.h"

#include <charconv>
#include <cmath>
#include <string>

namespace dax::show {
namespace {

std::string ShortestFloat(float v) {
  char buf[32];
  // Uses the float overload, so the name shows the control points as the curve stores them.
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

}  // namespace

TQSplineGraph::TQSplineGraph() : TCalcFunc("QSplineGraph", 5, true) {}

void TQSplineGraph::Evaluate(TCalcStack& stack) const {
  // Arguments come off the stack in reverse order, so y2 is popped first. x stays on top and is
  // replaced by the result, so 5 values become 1.
  const double y2 = stack.Pop(), x2 = stack.Pop();
  const double y1 = stack.Pop(), x1 = stack.Pop();
  TCubicBezier curve;
  std::optional<double> y;
  if (curve.SetPoints({0, 0}, {x1, y1}, {x2, y2}, {1, 1}))
    y = YAtX(curve, kCurveTolerance, stack.Top());
  // NaN marks an unusable curve, and Run treats a NaN as a failure.
  stack.Top() = y ? *y : NAN;
}

TCalcReplacement TQSplineGraph::Optimise(std::span<const TCalcArgInfo> args) const {
  // Only x, argument 0, may vary.
  if (args.size() != 5) return {};
  for (size_t i = 1; i < 5; ++i) {
    if (!args[i].constant) return {};
  }
  TRef<TQSplineGraph_opt> opt =
      TQSplineGraph_opt::Create({args[1].value, args[2].value}, {args[3].value, args[4].value});
  if (!opt) return {};
  // Drops the four constant control-point arguments, leaving the one-argument opt function applied
  // to x.
  return {std::move(opt), 4};
}

TRef<TQSplineGraph_opt> TQSplineGraph_opt::Create(TCurvePoint p1, TCurvePoint p2) {
  auto curve = MakeRef<TCubicBezier>();
  if (!curve->SetPoints({0, 0}, p1, p2, {1, 1}) || !BuildPieces(*curve, kCurveTolerance))
    return nullptr;
  const TCurvePointF& f1 = curve->P(1);
  const TCurvePointF& f2 = curve->P(2);
  std::string name = "QSplineGraph-opt(" + ShortestFloat(f1.x) + ":" + ShortestFloat(f1.y) + ";" +
                     ShortestFloat(f2.x) + ":" + ShortestFloat(f2.y) + ")";
  return TRef<TQSplineGraph_opt>::Adopt(new TQSplineGraph_opt(name, std::move(curve)));
}

TQSplineGraph_opt::TQSplineGraph_opt(std::string_view name, TRef<TCubicBezier> curve)
    : TCalcFunc(name, 1, true), curve_(std::move(curve)) {}

void TQSplineGraph_opt::Evaluate(TCalcStack& stack) const {
  std::optional<double> y = curve_->YFromPieces(stack.Top());
  stack.Top() = y ? *y : NAN;
}

TRef<TCalcFunc> MakeQSplineGraph() {
  return MakeRef<TQSplineGraph>();
}

}  // namespace dax::show
