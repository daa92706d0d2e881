// The mosaic: the cells' order from the seed, the threshold for each appearance, the mended
// options, and each cell's alpha as the progress runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "EmitHarness.h"
#include "MotionDescriptor.h"
#include "transitions/Mosaic.h"

namespace dax::transitions {
namespace {

const gfx::TIntRect kSlide{20, 10, 180, 100};  // 160 x 90

// Time 0 to 1000, so progress p is time p × 1000.
TMosaicFilter Mosaic(int cols, int rows, int appearance, int32_t seed) {
  return TMosaicFilter({kSlide, 0, 1000}, {cols, rows, appearance, seed});
}

// Each start is the unit value times the spread, rounded. With appearance 50, 0.446175 × 5000 ≈
// 2231. Appearance 0 puts every start at 0.
TEST(Mosaic, SequenceForASeed) {
  // Seed 12345: the first states' low 23 bits over 2^23 are 0.446175..., 0.472498...,
  // 0.095766..., 0.070876...
  struct {
    int appearance;
    int starts[4];
  } cases[] = {
      {0, {0, 0, 0, 0}},
      {50, {2231, 2362, 479, 354}},
      {100, {44618, 47250, 9577, 7088}},  // 100 counts as 1000
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.appearance);
    const TMosaicFilter f = Mosaic(4, 1, c.appearance, 12345);
    TMosaicRandom random(12345);
    for (int start : c.starts) EXPECT_EQ(TMosaicFilter::NextStart(random, f.Spread()), start);
  }
}

// The appearance in use is clamped to 0 below and becomes 1000 at 100 and above. The threshold is
// round(p × (used × 100 + 256) − 256). Example: with used 50 and p 0.5, 0.5 × 5256 − 256 = 2372.
TEST(Mosaic, ThresholdPerAppearance) {
  struct {
    int appearance;
    int used;
    double p;
    int threshold;
  } cases[] = {
      {0, 0, 0, -256},         {0, 0, 0.5, -128},      {0, 0, 1, 0},
      {50, 50, 0, -256},       {50, 50, 0.5, 2372},    {50, 50, 1, 5000},
      {100, 1000, 0.5, 49872}, {100, 1000, 1, 100000}, {250, 1000, 1, 100000},
      {-7, 0, 0.5, -128},      {INT_MIN, 0, 1, 0},     {INT_MAX, 1000, 0.25, 24808},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.appearance << " at " << c.p);
    TMosaicFilter f = Mosaic(2, 2, c.appearance, 1);
    f.Update(c.p * 1000);
    EXPECT_EQ(f.Appearance(), c.used);
    EXPECT_EQ(f.Threshold(), c.threshold);
  }
  // Alpha: 255 before the threshold, fading over the 255 values after it, then nothing.
  EXPECT_NEAR(TMosaicFilter::CellAlpha(100, 101), 255, 1e-6);
  EXPECT_NEAR(TMosaicFilter::CellAlpha(100, 100), 255, 1e-6);
  // The first argument is the start and the second the threshold: 100 past the threshold leaves
  // 255 − 100 = 155.
  EXPECT_EQ(TMosaicFilter::CellAlpha(100, 0), 155);
  EXPECT_EQ(TMosaicFilter::CellAlpha(254, 0), 1);
  EXPECT_EQ(TMosaicFilter::CellAlpha(255, 0), 0);
}

TEST(Mosaic, CellCountsStayWithinTheSlide) {
  struct {
    int cols, rows, wantCols, wantRows;
  } cases[] = {{0, 0, 1, 1}, {-3, 5, 1, 5}, {1000, 1000, 160, 90}, {INT_MAX, INT_MIN, 160, 1}};
  for (const auto& c : cases) {
    const TMosaicFilter f = Mosaic(c.cols, c.rows, 0, 0);
    EXPECT_EQ(f.Cols(), c.wantCols) << c.cols;
    EXPECT_EQ(f.Rows(), c.wantRows) << c.rows;
  }
  // One pixel per cell: every pixel drawn once at the end.
  test::TEmitHarness harness({0, 0, 200, 110}, kSlide);
  // With appearance 0 every start is 0, so at time 1000 each of the 14400 cells is two fully
  // opaque triangles.
  TMosaicFilter fine = Mosaic(1000, 1000, 0, 3);
  const auto triangles = harness.Emit(fine, 1000, true);
  EXPECT_EQ(triangles.size(), 2u * 160 * 90);
  EXPECT_NEAR(harness.Coverage(triangles).Alpha(100.5, 50.5), 255, 1e-6);
}

TEST(Mosaic, OptionsFromTheDescriptor) {
  struct {
    const char *cols, *rows, *appearance;
    int wantCols, wantRows, wantAppearance;
  } cases[] = {
      {"8", "6", "50", 8, 6, 50},
      {"0", "400", "-5", 1, 90, 0},
      {"-2", "x", "120", 1, 1, 1000},  // unreadable: the default, 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cols);
    // Unreadable or negative options fall back as the cases show. The seed keeps the bits of
    // -12345 as unsigned.
    TRef<gfx::TDrawFilter> filter = test::FilterFromOptions(
        show::kEffectMosaic, {{"cols", c.cols}, {"rows", c.rows}, {"appearence", c.appearance}},
        kSlide, -12345);
    auto* mosaic = dynamic_cast<TMosaicFilter*>(filter.Get());
    ASSERT_TRUE(mosaic);
    EXPECT_EQ(mosaic->Cols(), c.wantCols);
    EXPECT_EQ(mosaic->Rows(), c.wantRows);
    EXPECT_EQ(mosaic->Appearance(), c.wantAppearance);
    EXPECT_EQ(mosaic->Seed(), static_cast<uint32_t>(-12345));
  }
}

TEST(Mosaic, CellAlphaAsProgressRuns) {
  test::TEmitHarness harness({0, 0, 200, 110}, kSlide);
  constexpr int kCols = 8, kRows = 6;
  const double cw = 160.0 / kCols, ch = 90.0 / kRows;
  for (int appearance : {0, 50, 100}) {
    for (double p : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      SCOPED_TRACE(testing::Message() << "appearance " << appearance << " p " << p);
      TMosaicFilter f = Mosaic(kCols, kRows, appearance, 777);
      const dax::test::TCoverageMap map = harness.Coverage(harness.Emit(f, p * 1000, true));
      const double a = appearance >= 100 ? 1000 : appearance;
      // The same threshold formula as in ThresholdPerAppearance. Example: with appearance 0 and p
      // 0.5, d is −128, every start is 0 and e is 128, giving 127.
      const auto d = static_cast<int>(std::lround(p * (a * 100 + 256) - 256));
      // Starts are drawn row by row with the filter's seed, so the test walks the cells in that
      // same order.
      TMosaicRandom random(777);
      for (int i = 0; i < kRows; ++i) {
        for (int j = 0; j < kCols; ++j) {
          const auto start = static_cast<int>(std::lround(random.Unit() * a * 100));
          const int e = start - d;
          const int want = e < 0 ? 255 : e < 255 ? 255 - e : 0;
          // Sampling inside each cell, away from its edges, keeps neighbouring cells out of the
          // reading.
          const double x = kSlide.left + (j + 0.3) * cw, y = kSlide.top + (i + 0.6) * ch;
          EXPECT_NEAR(map.Alpha(x, y), want, 1e-6) << "cell " << j << ", " << i;
        }
      }
      if (appearance == 0) {
        // All cells at once: a crossfade in cells.
        EXPECT_NEAR(map.Alpha(30, 20), p == 0 ? 0 : std::min(255.0, p * 256 - 1), 1e-6);
      }
      // Points just left of, right of, above and below the slide get no coverage.
      EXPECT_EQ(map.Alpha(10, 50), 0);
      EXPECT_EQ(map.Alpha(190, 50), 0);
      EXPECT_EQ(map.Alpha(100, 5), 0);
      EXPECT_EQ(map.Alpha(100, 105), 0);
    }
  }
}

}  // namespace
}  // namespace dax::transitions
