/*
 * Tests cubic Bézier curves read as y for a given x in two ways. YAtX solves the curve directly to
 * a tolerance. BuildPieces precomputes a chain of straight pieces (TKusochek), which YFromPieces
 * reads. The two readings must agree within kReadingTolerance, pieces must join end to start, and
 * readings outside 0..1 continue the end pieces. Non-finite inputs or control points give no
 * value. The last test reaches the same curves through the QSplineGraph calculator function, which
 * is precomputed only when its control points are constants.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "show/CalcParser.h"
#include "show/CalcSplines.h"

namespace dax::show {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Flat means within sqrt(tolerance) of the chord; two such readings differ by at most twice that.
constexpr double kReadingTolerance = 2 * 0.001 + 1e-9;

// SetPoints rejecting the points is recorded as a test failure, but the curve is still returned so
// the caller's checks run.
TRef<TCubicBezier> Curve(TCurvePoint p0, TCurvePoint p1, TCurvePoint p2, TCurvePoint p3) {
  auto curve = MakeRef<TCubicBezier>();
  EXPECT_TRUE(curve->SetPoints(p0, p1, p2, p3));
  return curve;
}

// A missing reading is a test failure and reads as NaN, so any comparison with it fails too.
double Direct(const TCurveSeparator& curve, double x) {
  std::optional<double> y = YAtX(curve, kCurveTolerance, x);
  EXPECT_TRUE(y);
  return y.value_or(kNan);
}

TEST(Curves, StraightAndEaseCurvesGiveTheirKnownValues) {
  // Every control point lies on the diagonal, so both readings must give y = x.
  auto line = Curve({0, 0}, {0, 0}, {1, 1}, {1, 1});
  ASSERT_TRUE(BuildPieces(*line, kCurveTolerance));
  for (double x = 0; x <= 1; x += 0.125) {
    EXPECT_NEAR(Direct(*line, x), x, 1e-12);
    EXPECT_NEAR(line->YFromPieces(x).value(), x, 1e-12);
  }
  // Ease-in-out controls: the curve lies below the diagonal before the middle, above it after, and
  // passes 0.5 at the middle.
  auto ease = Curve({0, 0}, {0.42, 0}, {0.58, 1}, {1, 1});
  EXPECT_NEAR(Direct(*ease, 0.5), 0.5, 0.001);
  EXPECT_LT(Direct(*ease, 0.25), 0.25);
  EXPECT_GT(Direct(*ease, 0.75), 0.75);
}

// A precomputed table read forwards, then back at 0.05, agrees with the direct reading.
TEST(Curves, PrecomputedAgreesWithDirectAt101Points) {
  std::mt19937 rng(7);
  // Control points with x in 0..1 keep x rising with the parameter: one y for each x.
  std::uniform_real_distribution<double> anyX(0, 1), anyY(-1, 2);
  struct TCase {
    const char* name;
    TCurvePoint p[4];
  };
  std::vector<TCase> cases = {
      {"rising", {{0, 0}, {0.42, 0}, {0.58, 1}, {1, 1}}},
      {"falling", {{0, 1}, {0.3, 1.2}, {0.7, -0.1}, {1, 0}}},
  };
  for (int i = 0; i < 20; ++i)
    cases.push_back({"random", {{0, 0}, {anyX(rng), anyY(rng)}, {anyX(rng), anyY(rng)}, {1, 1}}});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto curve = Curve(c.p[0], c.p[1], c.p[2], c.p[3]);
    ASSERT_TRUE(BuildPieces(*curve, kCurveTolerance));
    ASSERT_FALSE(curve->Pieces().empty());
    // However the curve bends, building stops at 4096 pieces or fewer.
    EXPECT_LE(curve->Pieces().size(), 4096u);
    // Pieces follow the parameter: each starts where the one before ended.
    for (size_t i = 1; i < curve->Pieces().size(); ++i)
      EXPECT_EQ(curve->Pieces()[i]->startX, curve->Pieces()[i - 1]->endX);
    for (int i = 0; i <= 100; ++i) {
      const double x = i / 100.0;
      EXPECT_NEAR(curve->YFromPieces(x).value(), Direct(*curve, x), kReadingTolerance) << x;
    }
    EXPECT_NEAR(curve->YFromPieces(0.05).value(), Direct(*curve, 0.05), kReadingTolerance);
  }
}

TEST(Curves, OutsideTheRangeExtendsTheEndPieces) {
  auto curve = Curve({0, 0}, {0.42, 0}, {0.58, 1}, {1, 1});
  ASSERT_TRUE(BuildPieces(*curve, kCurveTolerance));
  const TKusochek& first = *curve->Pieces().front();
  const TKusochek& last = *curve->Pieces().back();
  // Left of 0, the first piece's line is continued from its start point by slope; the next check
  // spells out that sum.
  EXPECT_DOUBLE_EQ(curve->YFromPieces(-0.5).value(), first.YAt(-0.5));
  EXPECT_DOUBLE_EQ(curve->YFromPieces(1.5).value(), last.YAt(1.5));
  EXPECT_DOUBLE_EQ(curve->YFromPieces(-0.5).value(),
                   first.startY + (-0.5 - first.startX) * first.slope);
  // The direct reading at 1.5 agrees with the continued last piece to the usual tolerance.
  EXPECT_NEAR(Direct(*curve, 1.5), last.YAt(1.5), kReadingTolerance);
}

// A vertical stretch (a chord of no x-span reads level) and a looping curve stay finite and
// bounded, and both evaluations end.
TEST(Curves, VerticalAndLoopingCurvesStayBounded) {
  // Every control point has x = 0, so all pieces have a zero x-span.
  auto vertical = Curve({0, 0}, {0, 0}, {0, 1}, {0, 1});
  // Control x values of 2 and -1 make x run backwards partway, so some x values have several y
  // values.
  auto loop = Curve({0, 0}, {2, 0}, {-1, 1}, {1, 1});
  for (TCubicBezier* curve : {vertical.Get(), loop.Get()}) {
    ASSERT_TRUE(BuildPieces(*curve, kCurveTolerance));
    EXPECT_LE(curve->Pieces().size(), 4096u);
    for (double x = -0.5; x <= 1.5; x += 0.01) {
      const double direct = Direct(*curve, x);
      const double table = curve->YFromPieces(x).value();
      EXPECT_TRUE(std::isfinite(direct) && std::isfinite(table));
      EXPECT_LE(std::fabs(direct), 10);
      EXPECT_LE(std::fabs(table), 10);
    }
  }
  for (const auto& piece : vertical->Pieces()) EXPECT_EQ(piece->slope, 0);
}

TEST(Curves, NonFiniteInputFails) {
  auto curve = Curve({0, 0}, {0.42, 0}, {0.58, 1}, {1, 1});
  ASSERT_TRUE(BuildPieces(*curve, kCurveTolerance));
  for (double x : {kNan, kInf, -kInf}) {
    EXPECT_FALSE(YAtX(*curve, kCurveTolerance, x));
    EXPECT_FALSE(curve->YFromPieces(x));
  }
  auto bad = MakeRef<TCubicBezier>();
  // 1e39 is finite as a double but beyond the largest float, and it is rejected like NaN and the
  // infinities. The rejected curve then gives no reading and builds no pieces.
  for (double v : {kNan, kInf, -kInf, 1e39}) {
    EXPECT_FALSE(bad->SetPoints({0, 0}, {v, 0}, {0.5, 1}, {1, 1}));
    EXPECT_FALSE(YAtX(*bad, kCurveTolerance, 0.5));
    EXPECT_FALSE(BuildPieces(*bad, kCurveTolerance));
    EXPECT_TRUE(bad->Pieces().empty());
    // The precomputed spline takes only the two inner control points and refuses the same bad
    // values.
    EXPECT_FALSE(TQSplineGraph_opt::Create({v, 0}, {0.5, 1}));
  }
}

TEST(Curves, SplineFunctionDirectAndPrecomputed) {
  double x = 0, cx = 0.42;
  auto vx = MakeRef<TCalcVariable>("x", &x);
  auto vcx = MakeRef<TCalcVariable>("cx", &cx);
  struct TVars {
    TCalcFunc* x;
    TCalcFunc* cx;
  } vars{vx.Get(), vcx.Get()};
  auto resolve = [](std::string_view name, void* user) -> TRef<TCalcFunc> {
    auto* v = static_cast<TVars*>(user);
    if (name == "x") return TRef<TCalcFunc>::Share(v->x);
    if (name == "cx") return TRef<TCalcFunc>::Share(v->cx);
    return nullptr;
  };
  TExpressionParser fixed, varying;
  // With all control points constant, the compile keeps only the push of x and one call to a
  // precomputed curve named after its points.
  ASSERT_TRUE(fixed.Compile("QSplineGraph(x, 0.42, 0, 0.58, 1)", resolve, &vars));
  ASSERT_EQ(fixed.Commands().Count(), 2);
  EXPECT_EQ(FormatCommand(fixed.Commands()[1]), "11 call QSplineGraph-opt(0.42:0;0.58:1)");
  ASSERT_TRUE(varying.Compile("QSplineGraph(x, cx, 0, 0.58, 1)", resolve, &vars));
  // With cx a variable, the five arguments are pushed as commands 0..4, and the plain QSplineGraph
  // is called as command 5.
  EXPECT_EQ(FormatCommand(varying.Commands()[5]), "15 call QSplineGraph");
  TCalcStack stack;
  for (int i = 0; i <= 100; ++i) {
    x = i / 100.0;
    EXPECT_NEAR(RunValue(fixed.Commands(), stack), RunValue(varying.Commands(), stack),
                kReadingTolerance);
  }
  // Non-finite x or control points fail the run; constant bad points are not precomputed.
  cx = 1e39;
  EXPECT_FALSE(show::Run(varying.Commands(), stack));
  cx = 0.42;
  x = kInf;
  EXPECT_FALSE(show::Run(varying.Commands(), stack));
  EXPECT_FALSE(show::Run(fixed.Commands(), stack));
  // A bad constant point with a variable x is not precomputed and falls back to the plain call,
  // which then fails at run time.
  ASSERT_TRUE(fixed.Compile("QSplineGraph(x, 1e39, 0, 0.58, 1)", resolve, &vars));
  EXPECT_EQ(FormatCommand(fixed.Commands()[5]), "15 call QSplineGraph");
  // With every argument constant, the call is folded at compile time, so the bad point fails the
  // compile with the whole call as its text.
  EXPECT_FALSE(fixed.Compile("QSplineGraph(0.5, 1e39, 0, 0.58, 1)"));
  EXPECT_EQ(fixed.ErrorCode(), kCalcFoldFailed);
  EXPECT_EQ(fixed.ErrorText(), "QSplineGraph(0.5, 1e39, 0, 0.58, 1)");
  // Constant everything folds; names show the floats in their shortest form.
  ASSERT_TRUE(fixed.Compile("QSplineGraph(0.5, 0, 0, 1, 1)"));
  EXPECT_EQ(FormatCommand(fixed.Commands()[0]), "0 push 0.5");
  // 1/3 is folded first and shown as the float 0.33333334, and 1e-7 is shown as 1e-07.
  ASSERT_TRUE(fixed.Compile("QSplineGraph(x, 0.1, -0.25, 1/3, 1e-7)", resolve, &vars));
  EXPECT_EQ(fixed.Commands()[1].func->Name(), "QSplineGraph-opt(0.1:-0.25;0.33333334:1e-07)");
}

}  // namespace
}  // namespace dax::show
