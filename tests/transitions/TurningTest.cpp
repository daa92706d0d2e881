// Flip and swap: the turn angle and its ease, where the turning slide's edges land on the
// screen and how deep, the black fill, the grey tint; the swapping slides' places, order and
// reflections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "EmitHarness.h"
#include "MotionDescriptor.h"
#include "transitions/Turning.h"

namespace dax::transitions {
namespace {

using std::numbers::pi;

// A 200 x 100 slide in the middle of a 240 x 140 screen.
const gfx::TIntRect kScreen{0, 0, 240, 140};
const gfx::TIntRect kSlide{20, 20, 220, 120};
constexpr double kW = 200, kH = 100;

// The pixel camera: the eye over the screen centre, one screen height away.
double ProjectAxis(double at, double centre, double z) {
  return centre + (at - centre) * 140 / (140 + z);
}

int Untextured(const std::vector<test::TRecordedTriangle>& triangles) {
  return static_cast<int>(
      std::count_if(triangles.begin(), triangles.end(), [](const auto& t) { return !t.textured; }));
}

TEST(Flip, AngleEaseAndGrey) {
  EXPECT_DOUBLE_EQ(FlipAngle(0.5, true, 2), pi / 2);
  EXPECT_DOUBLE_EQ(FlipAngle(0.5, false, 2), pi / 2);
  EXPECT_DOUBLE_EQ(FlipAngle(0.5, true, 1), -pi / 2);
  EXPECT_DOUBLE_EQ(FlipAngle(0.25, true, 4), pi / 8);
  EXPECT_DOUBLE_EQ(FlipAngle(0.75, true, 7), -7 * pi / 8);
  EXPECT_DOUBLE_EQ(FlipAngle(0.25, false, 3), -pi / 4);
  EXPECT_EQ(FlipGrey(0), 255);
  EXPECT_EQ(FlipGrey(pi / 2), 100);
  EXPECT_EQ(FlipGrey(-pi / 3), 178);
  EXPECT_EQ(FlipGrey(pi), 255);
}

TEST(Turning, OptionsFromTheDescriptor) {
  const gfx::TIntRect frame{0, 0, 200, 100};
  TRef<gfx::TDrawFilter> spin = test::FilterFromOptions(
      show::kEffectFlip,
      {{"direction", "0100"}, {"spin_center", "1"}, {"nonlinear_speed", "1"}, {"3dvolume", "0.25"}},
      frame);
  auto* flip = dynamic_cast<TFlipFilter*>(spin.Get());
  ASSERT_TRUE(flip);
  EXPECT_EQ(flip->Family(), gfx::TTransitionFamily::Overturn);
  EXPECT_TRUE(flip->EdgeExtension());
  EXPECT_EQ(flip->Code(), 6);
  EXPECT_TRUE(flip->Eased());
  EXPECT_DOUBLE_EQ(flip->Volume(), 0.25);
  TRef<gfx::TDrawFilter> plain =
      test::FilterFromOptions(show::kEffectFlip, {{"direction", "0010"}}, frame);
  flip = dynamic_cast<TFlipFilter*>(plain.Get());
  ASSERT_TRUE(flip);
  EXPECT_EQ(flip->Code(), 1);
  EXPECT_FALSE(flip->Eased());
  EXPECT_DOUBLE_EQ(flip->Volume(), 0.5);

  TRef<gfx::TDrawFilter> made = test::FilterFromOptions(
      show::kEffectSwap,
      {{"direction", "0001"}, {"depth", "2"}, {"distance", "0.5"}, {"angle", "30"}}, frame);
  auto* swap = dynamic_cast<TSwapFilter*>(made.Get());
  ASSERT_TRUE(swap);
  EXPECT_EQ(swap->Family(), gfx::TTransitionFamily::TwoSlides);
  EXPECT_EQ(swap->Options().code, 3);
  EXPECT_DOUBLE_EQ(swap->Options().depth, 2);
  EXPECT_DOUBLE_EQ(swap->Options().distance, 0.5);
  EXPECT_DOUBLE_EQ(swap->Options().angle, 30);
}

TEST(Flip, EdgesDepthAndFill) {
  test::TEmitHarness harness(kScreen, kSlide);
  const double volume = 0.5;
  for (int code = 1; code <= 8; ++code) {
    for (double p : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      SCOPED_TRACE(testing::Message() << "code " << code << " p " << p);
      TFlipFilter filter({kSlide, 0, 1000}, code, false, volume);
      const auto triangles = harness.Emit(filter, p * 1000, p >= 0.5);
      ASSERT_EQ(Untextured(triangles), 2) << "the black fill";
      ASSERT_FALSE(triangles[0].textured) << "the fill comes first";
      const dax::test::TCoverageMap all = harness.Coverage(triangles, true);
      EXPECT_NEAR(all.Alpha(21, 21), 255, 1e-6);
      EXPECT_NEAR(all.Alpha(219, 119), 255, 1e-6);

      const bool vertical = code == 1 || code == 2 || code == 5 || code == 6;
      const double a = (code % 2 ? -1 : 1) * p * pi;
      const double half = (vertical ? kW : kH) / 2;
      const double along = std::abs(std::cos(a)) * half;
      const double depth = std::abs(std::sin(a)) * half * volume;
      // Depths: symmetric about the screen for the spin, else the nearer edge on it.
      float zMin = 1e9f, zMax = -1e9f;
      for (const auto& t : triangles) {
        if (!t.textured) continue;
        EXPECT_EQ(t.v[0].color, 0xFF000000u | static_cast<uint32_t>(FlipGrey(a)) * 0x010101u);
        for (const auto& v : t.v) zMin = std::min(zMin, v.z), zMax = std::max(zMax, v.z);
      }
      EXPECT_NEAR(zMin, code >= 5 ? -depth : 0, 1e-3);
      EXPECT_NEAR(zMax, code >= 5 ? depth : 2 * depth, 1e-3);

      // Along the turning axis' normal through the centre: the low edge (texture 0) stays on
      // the low side; where each edge lands depends on its depth.
      const double c = vertical ? 120 : 70;
      // Which edge goes back: the one at the high end for a positive sine before π/2.
      const double s = std::abs(a) < pi / 2 ? 1 : -1;
      const double zHigh = s * std::sin(a) * half * volume, zLow = -zHigh;
      const double shift = code <= 4 ? depth : 0;
      const double low = ProjectAxis(c - along, c, zLow + shift);
      const double high = ProjectAxis(c + along, c, zHigh + shift);
      const dax::test::TCoverageMap slide = harness.Coverage(triangles);
      const auto at = [&](double t) { return vertical ? std::pair{t, 70.0} : std::pair{120.0, t}; };
      if (high - low > 4) {
        for (double f : {0.1, 0.5, 0.9}) {
          const auto [x, y] = at(low + f * (high - low));
          EXPECT_NEAR(slide.Alpha(x, y), 255, 1e-6) << f;
        }
        const auto [x, y] = at(low + 1);
        const auto tex = slide.TopTexture(x, y);
        ASSERT_TRUE(tex);
        EXPECT_LT(vertical ? tex->u : tex->v, 0.1) << "never seen from behind";
      }
      for (double beyond : {low - 2, high + 2}) {
        const auto [x, y] = at(beyond);
        EXPECT_EQ(slide.Alpha(x, y), 0) << beyond;
      }
    }
  }
}

TEST(Flip, AbsurdVolumeStaysBeforeTheEye) {
  test::TEmitHarness harness(kScreen, kSlide);
  for (double volume : {double{NAN}, 1e308, -1e308, double{INFINITY}}) {
    TFlipFilter filter({kSlide, 0, 1000}, 5, true, volume);
    for (const auto& t : harness.Emit(filter, 400, false))
      for (const auto& v : t.v) {
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        EXPECT_GT(v.z, -140);
      }
  }
}

TEST(Swap, ReflectionAlpha) {
  EXPECT_DOUBLE_EQ(SwapReflectionAlpha(kH, kH), 128);
  EXPECT_DOUBLE_EQ(SwapReflectionAlpha(kH / 3, kH), 0);
  EXPECT_DOUBLE_EQ(SwapReflectionAlpha(2 * kH / 3, kH), 64);
  EXPECT_DOUBLE_EQ(SwapReflectionAlpha(0, kH), 0);
  EXPECT_DOUBLE_EQ(SwapReflectionAlpha(5, 0), 0);
}

TEST(Swap, PlacesOrderAndReflections) {
  test::TEmitHarness harness(kScreen, kSlide);
  const TSwapFilter::TOptions options{1, 4, 1, 60};
  // The direction each code moves the outgoing slide.
  struct {
    int code;
    double a, b;
  } codes[] = {{1, kW, 0}, {2, -kW, 0}, {3, 0, kH}, {4, 0, -kH}};
  for (const auto& dir : codes) {
    for (double p : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      for (bool next : {false, true}) {
        SCOPED_TRACE(testing::Message() << "code " << dir.code << " p " << p << " next " << next);
        TSwapFilter::TOptions o = options;
        o.code = dir.code;
        TSwapFilter filter({kSlide, 0, 1000}, o);
        const auto triangles = harness.Emit(filter, p * 1000, next);
        // The slide drawn first is the incoming one before half way, the outgoing one after.
        const bool first = next == (p < 0.5);
        EXPECT_EQ(Untextured(triangles), first ? 2 : 0);
        const double e = p < 0.5 ? 2 * p * p : 1 - 2 * (1 - p) * (1 - p);
        const double x = next ? 1 - e : e;
        const double sign = next ? -1 : 1;
        const double a = dir.a * sign, b = dir.b * sign;
        const double m = std::sin(pi * x);
        const auto depthAt = [&](double cx, double cy) {
          const double facing = (a > 0   ? kW - cx
                                 : a < 0 ? cx
                                         : 0) +
                                (b > 0   ? kH - cy
                                 : b < 0 ? cy
                                         : 0);
          return x * kH * 4 + std::sin(x * pi / 3) * facing;
        };
        // The slide's own corners, moved and sunk; the slide first, its reflection after.
        const size_t own = Untextured(triangles);
        for (size_t k = own; k < own + 2 && k < triangles.size(); ++k) {
          for (const auto& v : triangles[k].v) {
            const double cx = v.u * kW, cy = v.v * kH;
            EXPECT_NEAR(v.x, 20 + cx + a * m, 1e-3);
            EXPECT_NEAR(v.y, 20 + cy + b * m, 1e-3);
            EXPECT_NEAR(v.z, depthAt(cx, cy), 1e-3);
          }
        }
        const double z = depthAt(kW / 2, kH / 2);
        const double cx = ProjectAxis(120 + a * m, 120, z);
        const double cy = ProjectAxis(70 + b * m, 70, z);
        const dax::test::TCoverageMap map = harness.Coverage(triangles);
        if (cx > 0 && cx < 240 && cy > 0 && cy < 140) {
          EXPECT_NEAR(map.Alpha(cx, cy), 255, 1e-6);
        }
        const int reflections = dir.code <= 2 ? 2 : 0;
        EXPECT_EQ(static_cast<int>(triangles.size()) - Untextured(triangles), 2 + reflections);
        if (!reflections) continue;
        // Below the bottom edge at the centre column: 128 there, 64 for the source point at
        // two thirds of the height, nothing past the mirrored third.
        const double bottom = ProjectAxis(120, 70, z);
        const double zc = z;
        const auto below = [&](double sourceY) {
          return ProjectAxis(20 + 2 * kH - sourceY, 70, zc);
        };
        EXPECT_NEAR(map.Alpha(cx, bottom + 0.01), 128, 1.5);
        // The map blends alpha linearly on the screen, true only where the slide lies flat.
        EXPECT_NEAR(map.Alpha(cx, below(2 * kH / 3)), 64, x == 0 ? 1.5 : 12);
        EXPECT_EQ(map.Alpha(cx, below(kH / 3) + 1), 0);
      }
    }
  }
}

TEST(Swap, AbsurdOptionsStayFinite) {
  test::TEmitHarness harness(kScreen, kSlide);
  for (double v : {double{NAN}, 1e308, -1e308, -double{INFINITY}}) {
    TSwapFilter filter({kSlide, 0, 1000}, {1, v, v, v});
    for (bool next : {false, true})
      for (const auto& t : harness.Emit(filter, 300, next))
        for (const auto& vx : t.v) {
          EXPECT_TRUE(std::isfinite(vx.x) && std::isfinite(vx.y) && std::isfinite(vx.z));
          EXPECT_GE(vx.z, 0);
        }
  }
}

}  // namespace
}  // namespace dax::transitions
