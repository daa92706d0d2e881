// The moving and turning families on OpenGL: mosaic, push, slide, flip and swap against
// golden frames, with the pixels that tell which slide shows where.
#include <cmath>

#include "TransitionGlFixture.h"
#include "transitions/Mosaic.h"
#include "transitions/Moving.h"
#include "transitions/Turning.h"

namespace dax::transitions::test {
namespace {

using MotionGl = TransitionGlFixture;

// The colour TPatternSlide draws at (x, y).
uint32_t PatternAt(bool cold, int x, int y) {
  const int i = x / 32, j = y / 32;
  const auto shade = static_cast<uint32_t>(80 + (i * 23 + j * 41) % 160);
  return cold ? 0xFF000000u | shade << 8 | 0xFFu
              : 0xFF000000u | 0xFFu << 16 | shade << 8 | ((i + j) % 2 ? 0x40u : 0u);
}

int Channel(uint32_t argb, int shift) {
  return static_cast<int>(argb >> shift & 0xFF);
}
bool IsCold(const TBitmap& f, int x, int y) {
  return Channel(f.Pixel(x, y), 0) > Channel(f.Pixel(x, y), 16) + 40;
}
bool IsWarm(const TBitmap& f, int x, int y) {
  return Channel(f.Pixel(x, y), 16) > Channel(f.Pixel(x, y), 0) + 40;
}
bool IsBlack(const TBitmap& f, int x, int y) {
  const uint32_t p = f.Pixel(x, y);
  return Channel(p, 0) < 8 && Channel(p, 8) < 8 && Channel(p, 16) < 8;
}

TFilterFrame Frame1s() {
  return {{0, 0, kGlWidth, kGlHeight}, 0, 1000};
}

TEST_F(MotionGl, Mosaic8x6) {
  constexpr int kCols = 8, kRows = 6, kSeed = 7, kAppearance = 50;
  for (int percent : {25, 50, 75}) {
    SCOPED_TRACE(percent);
    const std::string name = "mosaic_" + std::to_string(percent);
    const TBitmap frame =
        Transition(MakeRef<TMosaicFilter>(
                       Frame1s(), TMosaicFilter::TOptions{kCols, kRows, kAppearance, kSeed}),
                   percent * 10, name);
    ExpectGolden(frame, name);
    const int d = static_cast<int>(std::lround(percent / 100.0 * (5000 + 256) - 256));
    TMosaicRandom random(kSeed);
    int in = 0;
    for (int i = 0; i < kRows; ++i) {
      for (int j = 0; j < kCols; ++j) {
        const int alpha = TMosaicFilter::CellAlpha(TMosaicFilter::NextStart(random, 5000), d);
        const int x = j * 32 + 16, y = i * 24 + 12;
        if (alpha == 255) {
          EXPECT_TRUE(IsCold(frame, x, y)) << j << ", " << i;
          ++in;
        }
        if (alpha == 0) {
          EXPECT_TRUE(IsWarm(frame, x, y)) << j << ", " << i;
        }
      }
    }
    EXPECT_GT(in, 0);
    EXPECT_LT(in, kCols * kRows);
  }
}

TEST_F(MotionGl, PushFromTheLeft) {
  const TBitmap frame = Transition(MakeRef<TMovingFilter>(Frame1s(), 1, true), 500, "push_50");
  ExpectGolden(frame, "push_50");
  // The left half shows the incoming slide's right half, the right half the outgoing
  // slide's left half.
  for (int y : {10, 70, 130}) {
    for (int x : {5, 60, 120}) {
      ExpectNear(frame, x, y, PatternAt(true, x + 128, y), 3);
      ExpectNear(frame, x + 131, y, PatternAt(false, x + 3, y), 3);
    }
  }
}

TEST_F(MotionGl, SlideFromTheBottom) {
  for (int percent : {25, 50}) {
    const std::string name = "slide_" + std::to_string(percent);
    const TBitmap frame =
        Transition(MakeRef<TMovingFilter>(Frame1s(), 4, false), percent * 10, name);
    ExpectGolden(frame, name);
    // The incoming slide's top row at 144 − p × 144; the outgoing slide stays put above it.
    const int top = kGlHeight - kGlHeight * percent / 100;
    for (int x : {10, 100, 250}) {
      ExpectNear(frame, x, top - 4, PatternAt(false, x, top - 4), 3);
      ExpectNear(frame, x, top + 4, PatternAt(true, x, 4), 3);
    }
  }
}

TEST_F(MotionGl, FlipBothAxes) {
  struct {
    int code;
    int percent;
    const char* name;
  } cases[] = {
      {2, 25, "flip_vertical_25"},        {2, 50, "flip_vertical_50"},
      {2, 75, "flip_vertical_75"},        {7, 25, "flip_horizontal_spin_25"},
      {7, 50, "flip_horizontal_spin_50"}, {7, 75, "flip_horizontal_spin_75"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TBitmap frame =
        Transition(MakeRef<TFlipFilter>(Frame1s(), c.code, false, 0.5), c.percent * 10, c.name);
    ExpectGolden(frame, c.name);
    if (c.percent == 50) {
      // Edge on: only the black fill.
      EXPECT_TRUE(IsBlack(frame, 128, 72));
      EXPECT_TRUE(IsBlack(frame, 40, 30));
      continue;
    }
    // The outgoing slide before half way, the incoming one after, narrowed to cos(π/4).
    EXPECT_TRUE(c.percent < 50 ? IsWarm(frame, 128, 72) : IsCold(frame, 128, 72));
    if (c.code == 2) {
      EXPECT_TRUE(IsBlack(frame, 3, 72));
      EXPECT_TRUE(IsBlack(frame, 252, 72));
    } else {
      EXPECT_TRUE(IsBlack(frame, 128, 2));
      EXPECT_TRUE(IsBlack(frame, 128, 141));
    }
  }
}

TEST_F(MotionGl, SwapSideways) {
  for (int percent : {25, 50, 75}) {
    SCOPED_TRACE(percent);
    const std::string name = "swap_" + std::to_string(percent);
    const TBitmap frame = Transition(
        MakeRef<TSwapFilter>(Frame1s(), TSwapFilter::TOptions{1, 4, 1, 60}), percent * 10, name);
    ExpectGolden(frame, name);
    if (percent == 50) {
      // Both far back and apart: black between them, the outgoing slide right, the
      // incoming one left.
      EXPECT_TRUE(IsBlack(frame, 128, 72));
      EXPECT_TRUE(IsWarm(frame, 200, 72));
      EXPECT_TRUE(IsCold(frame, 56, 72));
    }
  }
}

TEST_F(MotionGl, SlideOrderAroundHalfWay) {
  // The flip shows the outgoing slide until half way and the incoming one from there; the
  // swap, kept in place, has the nearer slide on top: the outgoing one first, then the
  // incoming one.
  for (int time : {490, 510}) {
    SCOPED_TRACE(time);
    const bool after = time > 500;
    const TBitmap flip =
        Transition(MakeRef<TFlipFilter>(Frame1s(), 2, false, 0.5), time, "flip_order");
    EXPECT_TRUE(after ? IsCold(flip, 128, 72) : IsWarm(flip, 128, 72));
    const TBitmap swap = Transition(
        MakeRef<TSwapFilter>(Frame1s(), TSwapFilter::TOptions{3, 1, 0, 0}), time, "swap_order");
    EXPECT_TRUE(after ? IsCold(swap, 128, 72) : IsWarm(swap, 128, 72));
  }
}

}  // namespace
}  // namespace dax::transitions::test
