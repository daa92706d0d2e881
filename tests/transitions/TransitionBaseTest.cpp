// The base every effect shares: the soft edge, the mosaic's generator, time and progress, the
// kind table's fallbacks; and the harness the family tests stand on.
#include <gtest/gtest.h>

#include <cmath>

#include "EmitHarness.h"
#include "transitions/TransitionKinds.h"

namespace dax::transitions {
namespace {

TEST(SoftEdge, LevelsAndCurve) {
  // SoftLevelPosition spreads levels 0 to 14 evenly over 0 to 255, so level 7 lands on 127.5.
  // Below the middle, SoftCurve squares and divides by 128; from 127.5 upward it mirrors that as
  // 255 minus the square of the distance to 255; and it clamps negative input to 0.
  EXPECT_DOUBLE_EQ(SoftLevelPosition(0), 0);
  EXPECT_DOUBLE_EQ(SoftLevelPosition(7), 127.5);
  EXPECT_DOUBLE_EQ(SoftLevelPosition(14), 255);
  EXPECT_NEAR(SoftCurve(SoftLevelPosition(1)), (255.0 / 14) * (255.0 / 14) / 128, 1e-9);
  EXPECT_DOUBLE_EQ(SoftCurve(127.5), 255 - 127.5 * 127.5 / 128);
  EXPECT_DOUBLE_EQ(SoftCurve(255), 255);
  EXPECT_DOUBLE_EQ(SoftCurve(-3), 0);
  // The sweeps' integer table mirrors about the middle.
  EXPECT_EQ(SweepCurve(0), 0);
  // These agree with integer x * x / 128: 64 * 64 / 128 = 32, and 127 * 127 / 128 = 126.0078,
  // which truncates to 126.
  EXPECT_EQ(SweepCurve(64), 32);
  EXPECT_EQ(SweepCurve(127), 126);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(SweepCurve(255 - i), 255 - SweepCurve(i)) << i;
}

TEST(MosaicRandom, LinearCongruentialSequence) {
  TMosaicRandom random(1);
  EXPECT_EQ(random.Next(), 1015568748u);
  EXPECT_EQ(random.Next(), 1586005467u);
  TMosaicRandom unit(0);
  // With seed 0 the first draw is just the increment 1013904223. Unit keeps its low 23 bits and
  // divides by 2^23, so it always falls in [0, 1).
  EXPECT_DOUBLE_EQ(unit.Unit(), (1013904223u & 0x7FFFFFu) / 8388608.0);
}

// Adds nothing, so the base's own time and progress handling can be tested directly.
class TPlainFilter : public TTransitionFilter {
 public:
  using TTransitionFilter::TTransitionFilter;
};

TEST(TransitionFilter, ClampsTimeAndGivesProgress) {
  // The last field, 1000 ms, is the duration, so InverseDuration is 1 / 1000.
  TPlainFilter f({{0, 0, 100, 50}, 20, 1000}, gfx::TTransitionFamily::Other, false);
  EXPECT_DOUBLE_EQ(f.InverseDuration(), 0.001);
  struct {
    double time, clamped, progress;
  } cases[] = {{250, 250, 0.25}, {-5, 0, 0}, {1500, 1000, 1}, {NAN, 0, 0}, {INFINITY, 0, 0}};
  for (const auto& c : cases) {
    f.Update(c.time);
    EXPECT_DOUBLE_EQ(f.Time(), c.clamped) << c.time;
    EXPECT_DOUBLE_EQ(f.Position(), c.progress) << c.time;
  }
  // A zero duration gives an inverse of 0 instead of a division by zero, so progress stays 0 at
  // any time.
  TPlainFilter zero({{0, 0, 100, 50}, 20, 0}, gfx::TTransitionFamily::Other, false);
  zero.Update(10);
  EXPECT_EQ(zero.InverseDuration(), 0);
  EXPECT_EQ(zero.Position(), 0);
}

TEST(TransitionKinds, FallbacksAndCuts) {
  const gfx::TIntRect frame{0, 0, 160, 90};
  auto holder = MakeRef<show::TDaxFilter>();
  holder->duration = 1000;
  EXPECT_FALSE(MakeTransitionFilter(*holder, frame, nullptr, 0)) << "no effect: a cut";
  holder->effect = MakeRef<show::TDaxEffect>(show::kEffectDissolve);
  EXPECT_TRUE(
      dynamic_cast<gfx::TCrossfadeFilter*>(MakeTransitionFilter(*holder, frame, nullptr, 0).Get()));
  // Zero width (left 10, right 10), so there is no area to blend over.
  EXPECT_FALSE(MakeTransitionFilter(*holder, {10, 10, 10, 40}, nullptr, 0))
      << "an empty slide rectangle draws only the incoming slide";
  holder->effect = MakeRef<show::TDaxEffect>(99);
  EXPECT_TRUE(
      dynamic_cast<gfx::TCrossfadeFilter*>(MakeTransitionFilter(*holder, frame, nullptr, 0).Get()))
      << "unknown kinds crossfade";
  holder->duration = 0;
  // A zero duration cuts even when an effect is set.
  EXPECT_FALSE(MakeTransitionFilter(*holder, frame, nullptr, 0)) << "time 0: a cut";
}

TEST(EmitHarness, CrossfadeCoversTheSlideAtItsAlpha) {
  const gfx::TIntRect slide{20, 10, 180, 100};
  test::TEmitHarness h({0, 0, 200, 110}, slide);
  gfx::TCrossfadeFilter fade(slide, 1000);
  const dax::test::TCoverageMap map = h.Coverage(h.Emit(fade, 250, true));
  // At 250 of 1000 ms the alpha is 0.25 * 255 = 63.75, which is within 0.5 of 64.
  EXPECT_NEAR(map.Alpha(100, 50), 64, 0.5);
  EXPECT_EQ(map.Alpha(10, 50), 0) << "nothing outside the slide rectangle";
  // Just inside the slide's bottom-right corner, the texture coordinates reach (1, 1).
  const auto tex = map.TopTexture(180 - 0.001, 100 - 0.001);
  ASSERT_TRUE(tex);
  EXPECT_NEAR(tex->u, 1, 1e-3);
  EXPECT_NEAR(tex->v, 1, 1e-3);
}

}  // namespace
}  // namespace dax::transitions
