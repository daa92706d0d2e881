// Push and slide: where the incoming slide shows which of its points, where the pushed slide
// goes, and that nothing of the incoming slide leaves the slide rectangle.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "EmitHarness.h"
#include "MotionDescriptor.h"
#include "transitions/Moving.h"
#include "transitions/TransitionKinds.h"

namespace dax::transitions {
namespace {

TRef<gfx::TDrawFilter> FromDescriptor(uint32_t kind, std::string_view direction,
                                      const gfx::TIntRect& frame) {
  return test::FilterFromOptions(kind, {{"direction", direction}}, frame);
}

TEST(Moving, DirectionFlagsGiveTheOffsets) {
  // A 200 x 100 slide a quarter of the way: the incoming slide three quarters out, the
  // pushed one a quarter out on the other side.
  const gfx::TIntRect frame{0, 0, 200, 100};
  struct {
    std::string_view direction;
    int code;
    TOffset in, out;
  } cases[] = {
      {"0010", 1, {-150, 0}, {50, 0}},  // from the left
      {"0100", 2, {150, 0}, {-50, 0}},  // from the right
      {"0001", 3, {0, -75}, {0, 25}},   // from the top
      {"1000", 4, {0, 75}, {0, -25}},   // from the bottom
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction);
    TRef<gfx::TDrawFilter> push = FromDescriptor(show::kEffectPush, c.direction, frame);
    TRef<gfx::TDrawFilter> slide = FromDescriptor(show::kEffectSlide, c.direction, frame);
    auto* pushing = dynamic_cast<TMovingFilter*>(push.Get());
    auto* sliding = dynamic_cast<TMovingFilter*>(slide.Get());
    ASSERT_TRUE(pushing && sliding);
    EXPECT_EQ(push->Family(), gfx::TTransitionFamily::Push);
    EXPECT_EQ(slide->Family(), gfx::TTransitionFamily::Other);
    EXPECT_EQ(pushing->Code(), c.code);
    EXPECT_EQ(sliding->Code(), c.code);
    const TOffset in = IncomingOffset(c.code, 0.25, 200, 100);
    EXPECT_DOUBLE_EQ(in.x, c.in.x);
    EXPECT_DOUBLE_EQ(in.y, c.in.y);
    push->Update(250);
    slide->Update(250);
    EXPECT_FLOAT_EQ(push->PushOffset().x, c.out.x);
    EXPECT_FLOAT_EQ(push->PushOffset().y, c.out.y);
    EXPECT_EQ(slide->PushOffset().x, 0);
    EXPECT_EQ(slide->PushOffset().y, 0);
  }
  EXPECT_TRUE(
      dynamic_cast<gfx::TCrossfadeFilter*>(FromDescriptor(show::kEffectPush, "0000", frame).Get()))
      << "no direction: the crossfade";
}

TEST(Moving, CoverageInsideTheSlideRectangle) {
  const gfx::TIntRect slide{20, 10, 220, 110};  // 200 x 100 on a 240 x 130 screen
  const double w = 200, h = 100;
  test::TEmitHarness harness({0, 0, 240, 130}, slide);
  // The side each code enters from, as a unit vector.
  struct {
    int code;
    double ex, ey;
  } sides[] = {{1, -1, 0}, {2, 1, 0}, {3, 0, -1}, {4, 0, 1}};
  for (bool push : {false, true}) {
    for (const auto& side : sides) {
      for (double p : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        SCOPED_TRACE(testing::Message()
                     << (push ? "push" : "slide") << " code " << side.code << " p " << p);
        TMovingFilter filter({slide, 0, 1000}, side.code, push);
        const dax::test::TCoverageMap map = harness.Coverage(harness.Emit(filter, p * 1000, true));
        const double ox = (1 - p) * side.ex * w, oy = (1 - p) * side.ey * h;
        // The pushed slide stays joined to the incoming one.
        const gfx::TPoint3 out = filter.PushOffset();
        EXPECT_NEAR(out.x, push ? ox - side.ex * w : 0, 1e-3);
        EXPECT_NEAR(out.y, push ? oy - side.ey * h : 0, 1e-3);
        for (int i = 0; i < 10; ++i) {
          for (int j = 0; j < 5; ++j) {
            const double x = (i + 0.3) * w / 10, y = (j + 0.3) * h / 5;
            const double u = (x - ox) / w, v = (y - oy) / h;
            const bool shown = u > 0 && u < 1 && v > 0 && v < 1;
            const double sx = slide.left + x, sy = slide.top + y;
            ASSERT_NEAR(map.Alpha(sx, sy), shown ? 255 : 0, 1e-6) << x << ", " << y;
            if (!shown) continue;
            const auto tex = map.TopTexture(sx, sy);
            ASSERT_TRUE(tex);
            EXPECT_NEAR(tex->u, u, 1e-3);
            EXPECT_NEAR(tex->v, v, 1e-3);
          }
        }
        for (auto [x, y] : {std::pair{10.0, 50.0}, {230.0, 50.0}, {100.0, 5.0}, {100.0, 120.0}})
          EXPECT_EQ(map.Alpha(x, y), 0) << "outside the slide rectangle at " << x << ", " << y;
      }
    }
  }
}

}  // namespace
}  // namespace dax::transitions
