// "hourhand": the eight sweeps round a pivot beside the slide and the clock round its centre;
// their angles and what the recorded triangles cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "EmitHarness.h"
#include "transitions/Sweeps.h"
#include "transitions/TransitionKinds.h"

namespace dax::transitions {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kW = 320, kH = 180;
// The fan's angular step, about 2π / 1000; the coverage test brackets each point between the two
// step boundaries around it.
constexpr double kStepAngle = 0.0062831854;

// Every option goes through ReadParam as text; std::to_string writes six decimals, so 0.25 arrives
// as "0.250000".
TRef<gfx::TDrawFilter> HourhandFilter(const std::string& direction, const std::string& action,
                                      double offset, const gfx::TIntRect& slide) {
  auto holder = MakeRef<show::TDaxFilter>();
  holder->effect = MakeRef<show::TDaxEffect>(show::kEffectHourhand);
  show::TDaxEffect& e = *holder->effect;
  e.ReadParam(*show::FindParam(e.type, "direction"), direction);
  e.ReadParam(*show::FindParam(e.type, "action"), action);
  e.ReadParam(*show::FindParam(e.type, "offset"), std::to_string(offset));
  e.SetSmoothness(0.35);
  holder->duration = 1000;
  return MakeTransitionFilter(*holder, slide, nullptr, 0);
}

// Clockwise from straight up, 0..2π.
double Direction(double dx, double dy) {
  const double a = std::atan2(dx, -dy);
  return a < 0 ? a + 2 * kPi : a;
}

// Each sweep's pivot on a kW × kH slide, by the position on the 3 × 3 grid.
struct TPivotCase {
  const char* direction;
  TSweep sweep;
  double fx, fy, ox, oy;
};
// The set character picks a cell of the 3 × 3 grid, read row by row; the middle cell is absent
// because it makes the clock.
constexpr TPivotCase kPivots[] = {
    {"100000000", TSweep::UpLeft, 0, 0, -1, -1}, {"010000000", TSweep::Up, 0.5, 0, 0, -1},
    {"001000000", TSweep::UpRight, 1, 0, 1, -1}, {"000100000", TSweep::Left, 0, 0.5, -1, 0},
    {"000001000", TSweep::Right, 1, 0.5, 1, 0},  {"000000100", TSweep::DownLeft, 0, 1, -1, 1},
    {"000000010", TSweep::Down, 0.5, 1, 0, 1},   {"000000001", TSweep::DownRight, 1, 1, 1, 1},
};

TEST(Sweeps, AngleRangesRunFromTheFirstCornerToTheLast) {
  // A 25 px offset and a soft angle of 0.3 rad.
  const double o = 25, s = 0.3;
  // The two written out.
  TSweepRange up = SweepRange(TSweep::Up, kW, kH, o, s);
  // The pivot is at (160, −25); the corner (320, 0) lies at π/2 + atan(25 / 160), and the start is
  // moved back by s so the band enters before the first corner.
  EXPECT_DOUBLE_EQ(up.start, kPi / 2 + std::atan(2 * o / kW) - s);
  EXPECT_DOUBLE_EQ(up.end, 3 * kPi / 2 - std::atan(2 * o / kW));
  TSweepRange downRight = SweepRange(TSweep::DownRight, kW, kH, o, s);
  EXPECT_DOUBLE_EQ(downRight.start, 3 * kPi / 2 + std::atan(o / (o + kW)) - s);
  EXPECT_DOUBLE_EQ(downRight.end, 2 * kPi - std::atan(o / (o + kH)));
  // With no offset the pivot sits on the top edge and the two top corners lie exactly at π/2 and
  // 3π/2.
  up = SweepRange(TSweep::Up, kW, kH, 0, 0);
  EXPECT_DOUBLE_EQ(up.start, kPi / 2);
  EXPECT_DOUBLE_EQ(up.end, 3 * kPi / 2);
  // Every sweep against the directions of the slide's corners seen from its pivot.
  for (const TPivotCase& c : kPivots) {
    SCOPED_TRACE(c.direction);
    const double px = c.fx * kW + c.ox * o, py = c.fy * kH + c.oy * o;
    double first = 1e9, last = -1e9;
    for (double x : {0.0, kW}) {
      for (double y : {0.0, kH}) {
        double a = Direction(x - px, y - py);
        // Below the slide the corner directions straddle straight up, so those under π are carried
        // a turn further to keep the range unbroken.
        if (c.sweep == TSweep::Down && a < kPi) a += 2 * kPi;
        first = std::min(first, a), last = std::max(last, a);
      }
    }
    const TSweepRange range = SweepRange(c.sweep, kW, kH, o, s);
    // Only the start is moved back by the soft angle; the end is the last corner itself.
    EXPECT_NEAR(range.start, first - s, 1e-12);
    EXPECT_NEAR(range.end, last, 1e-12);
  }
}

TEST(Sweeps, SoftAngleFromTheDistanceToTheCentre) {
  const gfx::TIntRect slide{0, 0, 320, 180};
  TRef<gfx::TDrawFilter> f = HourhandFilter("010000000", "10", 0.25, slide);
  auto* sweep = dynamic_cast<TSweepFilter*>(f.Get());
  ASSERT_TRUE(sweep);
  EXPECT_FALSE(sweep->Reversed());
  // o = 0.25 × 250 = 62.5, W = 112 and d = 90 + 62.5 = 152.5 px from the pivot to the slide
  // centre.
  const double o = 0.25 * (kW + kH) / 2, W = 0.35 * kW, d = kH / 2 + o;
  // 2 × arccot(2d / W).
  EXPECT_NEAR(sweep->SoftAngle(), 2 * (kPi / 2 - std::atan(2 * d / W)), 1e-12);
  const TSweepRange want = SweepRange(TSweep::Up, kW, kH, o, sweep->SoftAngle());
  EXPECT_DOUBLE_EQ(sweep->Range().start, want.start);
  EXPECT_DOUBLE_EQ(sweep->Range().end, want.end);
  // For a sweep, action "01" reverses the run.
  EXPECT_TRUE(HourhandFilter("010000000", "01", 0.25, slide)->Reversed())
      << "the second action reverses a sweep";
  // With the middle direction the filter is a clock even with action "01".
  EXPECT_TRUE(dynamic_cast<TClockFilter*>(HourhandFilter("000010000", "01", 0, slide).Get()));
}

TEST(Sweeps, CoverageFollowsTheHand) {
  const gfx::TIntRect slide{20, 16, 340, 196};
  const double W = 0.35 * kW;
  struct {
    // An index into kPivots, so a row only names its grid cell.
    int pivot;  // into kPivots
    const char* action;
    double offset;
  } cases[] = {{1, "10", 0}, {0, "10", 0.2}, {6, "10", 0.1}, {6, "01", 0}, {4, "01", 0.05},
               {7, "10", 0}, {2, "10", 0.3}, {3, "10", 0},   {5, "01", 0}};
  test::TEmitHarness h({0, 0, 360, 212}, slide);
  for (const auto& c : cases) {
    const TPivotCase& pc = kPivots[c.pivot];
    SCOPED_TRACE(std::string(pc.direction) + " " + c.action);
    TRef<gfx::TDrawFilter> f = HourhandFilter(pc.direction, c.action, c.offset, slide);
    auto* sweep = dynamic_cast<TSweepFilter*>(f.Get());
    ASSERT_TRUE(sweep);
    // The second action character decides the reversal, as the filter must report.
    const bool reversed = c.action[1] == '1';
    EXPECT_EQ(sweep->Reversed(), reversed);
    const double o = c.offset * (kW + kH) / 2;
    const double px = pc.fx * kW + pc.ox * o, py = pc.fy * kH + pc.oy * o;
    const double d = std::hypot(kW / 2 - px, kH / 2 - py);
    // The angle the soft width W subtends at the distance d from the pivot to the slide centre.
    const double soft = 2 * std::atan(W / (2 * d));
    const TSweepRange range = SweepRange(pc.sweep, kW, kH, o, soft);
    for (double p : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      SCOPED_TRACE(p);
      const dax::test::TCoverageMap map = h.Coverage(h.Emit(*f, p * 1000, !reversed));
      // The hand moves evenly from start to end, or back from end to start when reversed.
      const double hand = range.start + (range.end - range.start) * (reversed ? 1 - p : p);
      // The step table: t[i] over the soft angle; the down sweep counts angles below π a turn
      // further.
      const auto StepAlpha = [&](double a) {
        if (pc.sweep == TSweep::Down && a < kPi) a += 2 * kPi;
        if (a < hand) return 255.0;
        if (a >= hand + soft) return 0.0;
        // The index into the step curve is rounded to a whole level from 0 to 255.
        return 255.0 - SweepCurve(static_cast<int>(std::lround((a - hand) * 255 / soft)));
      };
      int inBand = 0;
      for (double sy = 0.37; sy < 212; sy += 4.9) {
        for (double sx = 0.61; sx < 360; sx += 5.3) {
          const double x = sx - slide.left, y = sy - slide.top;
          // The alpha of the fan lies between those of the two steps round the point.
          double lo = 0, hi = 0;
          if (x > 0 && x < kW && y > 0 && y < kH) {
            // The fan is drawn in kStepAngle steps, so a point's alpha may lie anywhere between
            // the alphas at the two step boundaries around its direction.
            const double step = std::floor(Direction(x - px, y - py) / kStepAngle);
            const double a0 = StepAlpha(step * kStepAngle), a1 = StepAlpha((step + 1) * kStepAngle);
            lo = std::min(a0, a1), hi = std::max(a0, a1);
            // Counts points whose bracket holds some partial alpha.
            inBand += hi > 0 && lo < 255;
          }
          const double got = map.Alpha(sx, sy);
          if (got < lo - 3 || got > hi + 3) {
            ADD_FAILURE() << "at " << x << ", " << y << ": " << got << " for " << lo << ".." << hi;
            return;
          }
        }
      }
      if (p > 0 && p < 1) {
        EXPECT_GT(inBand, 20) << "the band is sampled";
      }
    }
  }
}

TEST(Clock, SpecialAngles) {
  EXPECT_EQ(ClockHandAngle(0), 0);
  // ClockHandAngle(p) is p × 2π, but angles under 1e-6 give 0.
  EXPECT_EQ(ClockHandAngle(0.99e-6 / (2 * kPi)), 0) << "below 1e-6 nothing is drawn";
  EXPECT_NEAR(ClockHandAngle(1.01e-6 / (2 * kPi)), 1.01e-6, 1e-15);
  EXPECT_DOUBLE_EQ(ClockHandAngle(0.25), kPi / 2);
  // Within 1e-6 either side of π the angle is the fixed value 3.1415915.
  EXPECT_EQ(ClockHandAngle(0.5), 3.1415915);
  EXPECT_EQ(ClockHandAngle(0.5 + 0.9e-6 / (2 * kPi)), 3.1415915);
  EXPECT_EQ(ClockHandAngle(0.5 - 0.9e-6 / (2 * kPi)), 3.1415915);
  EXPECT_DOUBLE_EQ(ClockHandAngle(0.5 + 1.1e-6 / (2 * kPi)), kPi + 1.1e-6);
  // Within 1e-6 of a full turn it is exactly 2π.
  EXPECT_EQ(ClockHandAngle(1 - 0.9e-6 / (2 * kPi)), 2 * kPi);
  EXPECT_EQ(ClockHandAngle(1), 2 * kPi);

  const gfx::TIntRect slide{0, 0, 320, 180};
  test::TEmitHarness h({0, 0, 320, 180}, slide);
  TRef<gfx::TDrawFilter> f = HourhandFilter("000010000", "10", 0, slide);
  // 1e-4 ms of 1000 is p = 1e-7, an angle of about 6.3e-7, under the 1e-6 cut.
  EXPECT_TRUE(h.Emit(*f, 1e-4, true).empty()) << "angle 6e-7: nothing";
  EXPECT_FALSE(h.Emit(*f, 2e-4, true).empty()) << "angle 1.3e-6: a sliver";
  // Just short of a full turn the band would still show left of twelve o'clock; within 1e-6
  // of 2π the whole slide is drawn.
  const dax::test::TCoverageMap almost = h.Coverage(h.Emit(*f, 1000 - 1e-3, true));
  const dax::test::TCoverageMap whole = h.Coverage(h.Emit(*f, 1000 - 1e-4, true));
  // (150.3, 20.3) is just left of twelve o'clock above the centre, where the band would still be.
  EXPECT_LT(almost.Alpha(150.3, 20.3), 100);
  for (double x : {0.5, 150.3, 170.3, 319.5})
    for (double y : {0.5, 20.3, 179.5}) EXPECT_NEAR(whole.Alpha(x, y), 255, 0.01) << x << "," << y;
}

TEST(Clock, CoverageFollowsTheHandAndItsBand) {
  const gfx::TIntRect slide{20, 16, 340, 196};
  // The clock turns round the slide centre with the same soft width as the sweeps, 0.35 × 320 =
  // 112 px.
  const double W = 0.35 * kW, cx = kW / 2, cy = kH / 2;
  test::TEmitHarness h({0, 0, 360, 212}, slide);
  for (bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored);
    TRef<gfx::TDrawFilter> f = HourhandFilter("000010000", mirrored ? "01" : "10", 0, slide);
    ASSERT_TRUE(dynamic_cast<TClockFilter*>(f.Get()));
    EXPECT_FALSE(f->Reversed());
    for (double p : {0.0, 0.1, 0.25, 0.5, 0.6, 0.75, 0.9, 1.0}) {
      SCOPED_TRACE(p);
      const dax::test::TCoverageMap map = h.Coverage(h.Emit(*f, p * 1000, true));
      const double a = p * 2 * kPi;
      // u points along the hand and n across it, to the side already swept: at a = 0, u = (0, −1)
      // and n = (−1, 0).
      const double ux = std::sin(a), uy = -std::cos(a), nx = -std::cos(a), ny = -std::sin(a);
      int inBand = 0;
      for (double sy = 0.37; sy < 212; sy += 4.9) {
        for (double sx = 0.61; sx < 360; sx += 5.3) {
          const double x = sx - slide.left, y = sy - slide.top;
          double want = 0;
          if (x > 0 && x < kW && y > 0 && y < kH && p > 0) {
            // The mirrored figure is the plain one seen at x = w − x.
            const double dx = (mirrored ? kW - x : x) - cx, dy = y - cy;
            const double t = dx * nx + dy * ny, s = dx * ux + dy * uy;
            // A point is covered once the hand has passed its direction, or everywhere at the end.
            if (p == 1 || Direction(dx, dy) <= a) {
              // Near the hand the alpha rises linearly with the distance t behind it, from 0 on
              // the hand to 255 at W; s > 0 keeps the band on the hand's own half-line.
              want = p < 1 && s > 0 && t >= 0 && t < W ? 255 * t / W : 255;
              inBand += want < 255;
            }
          }
          const double got = map.Alpha(sx, sy);
          if (std::abs(got - want) > 3) {
            ADD_FAILURE() << "at " << x << ", " << y << ": " << got << " for " << want;
            return;
          }
        }
      }
      // At p = 0 and p = 1 there is no band, so only the moments between must sample it.
      if (p > 0 && p < 1) {
        EXPECT_GT(inBand, 20) << "the band is sampled";
      }
    }
  }
}

TEST(Sweeps, AbsurdOffsetsStayFinite) {
  const gfx::TIntRect slide{0, 0, 64, 36};
  test::TEmitHarness h({0, 0, 64, 36}, slide);
  // A pivot 150 px beyond the top-left corner: the far corner lies beyond w + h + o, and the
  // fan still reaches it.
  TRef<gfx::TDrawFilter> far = HourhandFilter("100000000", "10", 3, slide);
  // On this slide o = 3 × (64 + 36) / 2 = 150 px; the bottom-right pixel must be full at 999 ms.
  EXPECT_NEAR(h.Coverage(h.Emit(*far, 999, true)).Alpha(63.5, 35.5), 255, 0.5);
  // Huge, negative and NaN offsets through one corner sweep, the down sweep and the clock must
  // give finite vertices only.
  for (double offset : {1e308, -1e308, double{NAN}, 1e6}) {
    for (const char* direction : {"100000000", "000000010", "000010000"}) {
      TRef<gfx::TDrawFilter> f = HourhandFilter(direction, "01", offset, slide);
      for (double t : {0.0, 300.0, 999.0})
        for (const test::TRecordedTriangle& tri : h.Emit(*f, t, false))
          for (const auto& v : tri.v) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    }
  }
}

}  // namespace
}  // namespace dax::transitions
