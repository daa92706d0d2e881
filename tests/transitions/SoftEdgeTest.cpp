// The soft-edged step and its families ("shapes", "gates", "page"): the rings of the band, the
// circle's segments, and what the recorded triangles cover against the measure of each family.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "EmitHarness.h"
#include "transitions/SoftEdge.h"
#include "transitions/TransitionKinds.h"

namespace dax::transitions {
namespace {

// The front b = 200, soft width W = 70 and range D = 1000: full = b − W = 130, and the band is cut
// into 14 rings of 70 / 14 = 5 px each, one for each level step of 255 / 14.
TEST(SoftStep, FullRingsFollowTheLevels) {
  const double W = 70;
  const TSoftStep step = SoftStep(200, W, 1000);
  EXPECT_DOUBLE_EQ(step.full, 130);
  ASSERT_EQ(step.rings.size(), 14u);
  // Each ring must begin where the one before it ended, in position and alpha, starting from the
  // full edge at alpha 255.
  double start = 130, alpha = 255;
  for (int k = 1; k <= 14; ++k) {
    SCOPED_TRACE(k);
    const TSoftRing& ring = step.rings[k - 1];
    EXPECT_NEAR(ring.start, start, 1e-9);
    EXPECT_NEAR(ring.end, 130 + k * 5, 1e-9);  // 255 / 14 of the level × 70 / 255
    EXPECT_NEAR(ring.startAlpha, alpha, 1e-9);
    EXPECT_NEAR(ring.endAlpha, 255 - SoftCurve(k * 255.0 / 14), 1e-9);
    start = ring.end, alpha = ring.endAlpha;
  }
  // Half way: S(127.5) = 255 − 127.5² / 128.
  EXPECT_NEAR(step.rings[6].endAlpha, 127.0, 0.01);
  // The last ring ends at exactly 0 rather than at a rounded curve value, so the band closes with
  // no faint remainder.
  EXPECT_EQ(step.rings.back().endAlpha, 0);
}

// Here full = 100 − 14 = 86, and the 14 levels lie 1 px apart.
TEST(SoftStep, NarrowRingsJoinTheNext) {
  // Rings 1 px wide: every second level ends 2 px on, so seven rings are left, ending at
  // the even levels.
  TSoftStep step = SoftStep(100, 14, 1000);
  // Two 1 px levels are joined into each 2 px ring: 14 / 2 = 7.
  ASSERT_EQ(step.rings.size(), 7u);
  for (size_t i = 0; i < step.rings.size(); ++i) {
    EXPECT_NEAR(step.rings[i].end, 86 + 2.0 * (i + 1), 1e-9) << i;
    EXPECT_NEAR(step.rings[i].endAlpha, 255 - SoftCurve((2 * i + 2) * 255.0 / 14), 1e-9) << i;
  }
  // Levels 0.9 px apart: rings end at levels 3, 6, 9, 12, and ring 14 is drawn although it
  // is 1.8 px wide.
  step = SoftStep(100, 12.6, 1000);
  // 12.6 / 14 = 0.9 px between levels, so a ring closes every third level (2.7 px); ring 14 is
  // still drawn, from 98.2 to 100.
  ASSERT_EQ(step.rings.size(), 5u);
  EXPECT_NEAR(step.rings.back().end, 100, 1e-9);
  EXPECT_NEAR(step.rings.back().end - step.rings.back().start, 1.8, 1e-9);
  EXPECT_EQ(step.rings.back().endAlpha, 0);
  // A soft width of a fraction of a pixel: one ring from 255 to 0.
  step = SoftStep(50, 0.32, 1000);
  // With only 0.32 px of width no level is wide enough on its own, so one ring carries the whole
  // fade.
  ASSERT_EQ(step.rings.size(), 1u);
  EXPECT_EQ(step.rings[0].startAlpha, 255);
  EXPECT_EQ(step.rings[0].endAlpha, 0);
}

TEST(SoftStep, FrontInsideTheSoftWidthAndAtTheEnds) {
  // b − W = −20: the first ring starts at 0 with 255 − S(20 × 255 / 70); the rings ending
  // at or before 0 (levels 1..4, ending at −15..0) are skipped.
  TSoftStep step = SoftStep(50, 70, 1000);
  // The full region is clamped to 0 instead of b − W = −20.
  EXPECT_EQ(step.full, 0);
  ASSERT_EQ(step.rings.size(), 10u);
  EXPECT_EQ(step.rings[0].start, 0);
  EXPECT_NEAR(step.rings[0].startAlpha, 255 - SoftCurve(20 * 255.0 / 70), 1e-9);
  EXPECT_NEAR(step.rings[0].end, 5, 1e-9);
  // Nothing while b <= 0.
  EXPECT_TRUE(SoftStep(0, 70, 1000).rings.empty());
  EXPECT_TRUE(SoftStep(-3, 70, 1000).rings.empty());
  // A NaN front draws nothing, like a front at or below zero.
  EXPECT_TRUE(SoftStep(NAN, 70, 1000).rings.empty());
  // Rings starting at or beyond D are not drawn: D = 140 keeps the rings starting at 130,
  // 135 (ends 135, 140), not the one starting at 140.
  step = SoftStep(200, 70, 140);
  // With D = 140 only two rings are kept, where the 1000 of the first case kept 14.
  EXPECT_EQ(step.rings.size(), 2u);
}

// A centre on or inside the 320 × 180 slide, edges included, gives 128 segments; one outside it
// gives 256, and the fill and the ring must agree.
TEST(SoftShapes, CircleSegmentsDoubleWithTheCentreOutside) {
  struct {
    double cx, cy;
    size_t segments;
  } cases[] = {{160, 90, 128}, {0, 0, 128}, {-1, 90, 256}, {400, 300, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cx);
    std::vector<TSoftPolygon> region, ring;
    MakeCircle(320, 180, c.cx, c.cy)->Region(40, region);
    MakeCircle(320, 180, c.cx, c.cy)->Ring({40, 45, 255, 200}, ring);
    EXPECT_EQ(region.size(), c.segments);
    EXPECT_EQ(ring.size(), c.segments);
  }
}

// A descriptor of `kind` with the given options, made into its filter for `slide`.
TRef<gfx::TDrawFilter> MakeFilter(uint32_t kind,
                                  std::vector<std::pair<std::string, std::string>> options,
                                  double smoothline, const gfx::TIntRect& slide) {
  auto holder = MakeRef<show::TDaxFilter>();
  holder->effect = MakeRef<show::TDaxEffect>(kind);
  // FindParam is dereferenced unchecked, so each name must be a parameter of `kind`.
  for (const auto& [name, text] : options)
    holder->effect->ReadParam(*show::FindParam(kind, name), text);
  holder->effect->SetSmoothness(smoothline);
  holder->duration = 1000;
  // No outgoing slide; the filter is made from the descriptor alone.
  return MakeTransitionFilter(*holder, slide, nullptr, 0);
}

// The measure r of a family on a 320 × 180 slide, its offset folded in, and its range
// without the soft width.
struct TMeasure {
  // Maps a slide-local point to its distance under the family's measure, less the offset o, so r =
  // 0 falls on the nearest point of the slide even when the centre is outside it.
  std::function<double(double, double)> r;
  // The r of the farthest slide point: the distance the front must cover before the soft width is
  // added.
  double range;
};

constexpr double kW = 320, kH = 180;

// gx and gy are how far the centre lies beyond the slide on each axis, o its distance to the
// nearest slide point, and far its distance to the farthest corner; for Circle(416, 90), o = 96
// and the range is hypot(416, 90) − 96 ≈ 329.6.
TMeasure Circle(double cx, double cy) {
  const double gx = std::max({0.0, -cx, cx - kW}), gy = std::max({0.0, -cy, cy - kH});
  const double o = std::hypot(gx, gy);
  const double far = std::hypot(std::max(cx, kW - cx), std::max(cy, kH - cy));
  return {[=](double x, double y) { return std::hypot(x - cx, y - cy) - o; }, far - o};
}
// Taxicab distance; Rhomb(128, 108) has o = 0 and a range of 192 + 108 = 300.
TMeasure Rhomb(double cx, double cy) {
  const double o = std::max({0.0, -cx, cx - kW}) + std::max({0.0, -cy, cy - kH});
  const double far = std::max(cx, kW - cx) + std::max(cy, kH - cy);
  return {[=](double x, double y) { return std::abs(x - cx) + std::abs(y - cy) - o; }, far - o};
}
// The vertical distance is stretched by k = 320 / 180 so the square keeps the slide's proportions;
// beyond a corner o is the smaller gap, and otherwise the one non-zero gap.
TMeasure Square(double cx, double cy) {
  const double k = kW / kH;
  const double gx = std::max({0.0, -cx, cx - kW}), gy = std::max({0.0, -cy, cy - kH}) * k;
  const double o = gx > 0 && gy > 0 ? std::min(gx, gy) : std::max(gx, gy);
  // Any centre outside gives a range of kW; Square(160, 270) has gy = 90 × k = 160, so o = 160 and
  // the range is 320.
  const double range = o > 0 ? kW : std::max(std::max(cx, kW - cx), std::max(cy, kH - cy) * k);
  return {[=](double x, double y) { return std::max(std::abs(x - cx), std::abs(y - cy) * k) - o; },
          range};
}
// Wraps a measure that needs no offset together with its range.
TMeasure Band(std::function<double(double, double)> r, double range) {
  return {std::move(r), range};
}

// The coverage of the emitted triangles must follow the soft step of each family's measure at five
// moments, sampled over the target to within 3 of 255.
TEST(SoftEdgeFamilies, CoverageFollowsTheMeasure) {
  // The slide sits 20, 16 into a 360 × 212 target, so samples outside it must show nothing.
  const gfx::TIntRect slide{20, 16, 340, 196};
  // W = 320 × 0.2 = 64 px: the soft width comes from the slide width, not from the measure's
  // range.
  const double smooth = 0.2, W = kW * smooth;
  // The diagonal gates' range: floor((320 + 180) / 2) = 250.
  const double half = std::floor((kW + kH) / 2);
  struct TCase {
    const char* name;
    uint32_t kind;
    std::vector<std::pair<std::string, std::string>> options;
    bool reversed;
    TMeasure measure;
  };
  using show::kEffectGates, show::kEffectPage, show::kEffectShapes;
  // Unnormalised distance from the line x + y = 250 through the centre; it is not divided by √2.
  const auto diagonalUp = [](double x, double y) { return std::abs(x + y - (kW + kH) / 2); };
  const auto diagonalDown = [](double x, double y) { return std::abs(x - y - (kW - kH) / 2); };
  const auto vertical = [](double x, double) { return std::abs(x - kW / 2); };
  const auto horizontal = [](double, double y) { return std::abs(y - kH / 2); };
  // Centres are in percent of the slide and default to 50: centerx 30 and centery 70 give 96, 126;
  // centerx 130 gives 416; centerx −10 and centery −20 give −32, −36.
  const TCase cases[] = {
      {"circle centre",
       kEffectShapes,
       {{"direction", "100"}, {"action", "01"}},
       false,
       Circle(160, 90)},
      {"circle off-centre",
       kEffectShapes,
       {{"direction", "100"}, {"action", "01"}, {"centerx", "30"}, {"centery", "70"}},
       false,
       Circle(96, 126)},
      {"circle beyond the right edge",
       kEffectShapes,
       {{"direction", "100"}, {"action", "01"}, {"centerx", "130"}},
       false,
       Circle(416, 90)},
      {"circle reversed",
       kEffectShapes,
       {{"direction", "100"}, {"action", "10"}},
       true,
       Circle(160, 90)},
      {"rhomb",
       kEffectShapes,
       {{"direction", "010"}, {"action", "01"}, {"centerx", "40"}, {"centery", "60"}},
       false,
       Rhomb(128, 108)},
      {"square",
       kEffectShapes,
       {{"direction", "001"}, {"action", "01"}, {"centerx", "25"}, {"centery", "75"}},
       false,
       Square(80, 135)},
      {"square below",
       kEffectShapes,
       {{"direction", "001"}, {"action", "01"}, {"centery", "150"}},
       false,
       Square(160, 270)},
      {"square beyond a corner",
       kEffectShapes,
       {{"direction", "001"}, {"action", "10"}, {"centerx", "-10"}, {"centery", "-20"}},
       true,
       Square(-32, -36)},
      {"gates 1", kEffectGates, {{"direction", "10000000"}}, true, Band(vertical, kW / 2)},
      {"gates 2", kEffectGates, {{"direction", "01000000"}}, true, Band(horizontal, kH / 2)},
      {"gates 3", kEffectGates, {{"direction", "00100000"}}, true, Band(diagonalUp, half)},
      {"gates 4", kEffectGates, {{"direction", "00010000"}}, true, Band(diagonalDown, half)},
      {"gates 5", kEffectGates, {{"direction", "00001000"}}, false, Band(vertical, kW / 2)},
      {"gates 6", kEffectGates, {{"direction", "00000100"}}, false, Band(horizontal, kH / 2)},
      {"gates 7", kEffectGates, {{"direction", "00000010"}}, false, Band(diagonalUp, half)},
      {"gates 8", kEffectGates, {{"direction", "00000001"}}, false, Band(diagonalDown, half)},
      {"page 1 bottom-right",
       kEffectPage,
       {{"direction", "10000000"}},
       false,
       Band([](double x, double y) { return kW - x + kH - y; }, kW + kH)},
      {"page 2 bottom",
       kEffectPage,
       {{"direction", "01000000"}},
       false,
       Band([](double, double y) { return kH - y; }, kH)},
      {"page 3 bottom-left",
       kEffectPage,
       {{"direction", "00100000"}},
       false,
       Band([](double x, double y) { return x + kH - y; }, kW + kH)},
      {"page 4 right",
       kEffectPage,
       {{"direction", "00010000"}},
       false,
       Band([](double x, double) { return kW - x; }, kW)},
      {"page 5 left",
       kEffectPage,
       {{"direction", "00001000"}},
       false,
       Band([](double x, double) { return x; }, kW)},
      {"page 6 top-right",
       kEffectPage,
       {{"direction", "00000100"}},
       false,
       Band([](double x, double y) { return kW - x + y; }, kW + kH)},
      {"page 7 top",
       kEffectPage,
       {{"direction", "00000010"}},
       false,
       Band([](double, double y) { return y; }, kH)},
      {"page 8 top-left",
       kEffectPage,
       {{"direction", "00000001"}},
       false,
       Band([](double x, double y) { return x + y; }, kW + kH)},
  };
  // One harness serves every case; Emit records the triangles and Coverage rasterises them into
  // alpha.
  test::TEmitHarness h({0, 0, 360, 212}, slide);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRef<gfx::TDrawFilter> filter = MakeFilter(c.kind, c.options, smooth, slide);
    ASSERT_TRUE(dynamic_cast<TSoftEdgeFilter*>(filter.Get()));
    // The measure only fits if the filter runs the front in the expected direction.
    EXPECT_EQ(filter->Reversed(), c.reversed);
    // The front runs over the range plus W, so at p = 1 the band has wholly left the slide.
    const double D = c.measure.range + W;
    for (double p : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      SCOPED_TRACE(p);
      const dax::test::TCoverageMap map = h.Coverage(h.Emit(*filter, p * 1000, !c.reversed));
      // For the centred circle, D = hypot(160, 90) + 64 ≈ 247.6, so at p = 0.25 the front is at
      // about 61.9, or 185.7 when reversed.
      const double b = c.reversed ? D - p * D : p * D;
      int inBand = 0;
      // A grid of about 68 × 44 samples over the whole target, the slide margin included.
      for (double sy = 0.37; sy < 212; sy += 4.9) {
        for (double sx = 0.61; sx < 360; sx += 5.3) {
          const double x = sx - slide.left, y = sy - slide.top;
          double want = 0;
          // Only points strictly inside the slide can be covered, and only once the front has
          // moved.
          if (x > 0 && x < kW && y > 0 && y < kH && b > 0) {
            const double r = c.measure.r(x, y);
            if (r <= b - W) {
              want = 255;
            } else if (r <= b) {
              // Inside the band the alpha falls from 255 at r = b − W to 0 at r = b along the same
              // curve as SoftStep.
              want = 255 - SoftCurve((r - (b - W)) * 255 / W);
              ++inBand;
            }
          }
          const double got = map.Alpha(sx, sy);
          if (std::abs(got - want) > 3) {
            ADD_FAILURE() << "at " << x << ", " << y << ": " << got << " for " << want;
            // Returning leaves the whole test at the first wrong sample, so one fault does not
            // flood the log.
            return;
          }
        }
      }
      // At p = 0 and p = 1 the band lies off the slide, so only the middle moments must have
      // sampled it.
      if (p > 0 && p < 1) {
        EXPECT_GT(inBand, 20) << "the band is sampled";
      }
    }
  }
}

// Extreme, negative and NaN centres with huge smoothness must still yield finite vertices;
// coverage is not checked.
TEST(SoftEdgeFamilies, AbsurdOptionsStayFinite) {
  const gfx::TIntRect slide{0, 0, 64, 36};
  test::TEmitHarness h({0, 0, 64, 36}, slide);
  const std::pair<const char*, double> cases[] = {
      {"2147483647", 1e308}, {"-2147483648", 1e305}, {"nan", 0.5}, {"1e308", 1e5}};
  for (const auto& [centre, smoothline] : cases) {
    TRef<gfx::TDrawFilter> f = MakeFilter(
        show::kEffectShapes, {{"direction", "100"}, {"centerx", centre}, {"centery", centre}},
        smoothline, slide);
    // The start, the middle and just before the end of the 1000 ms.
    for (double t : {0.0, 500.0, 999.0}) {
      for (const test::TRecordedTriangle& tri : h.Emit(*f, t, true))
        for (const auto& v : tri.v) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    }
  }
}

}  // namespace
}  // namespace dax::transitions
