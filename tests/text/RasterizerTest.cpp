/*
 * Exercises the scanline rasteriser and its painter. Coverage drives ScanConvert and gathers the
 * per-row coverage, 0 to 256 per pixel, into one array, checking that each row arrives once and
 * lies within the bitmap. Polygon and Rect build closed paths for the tests. The tests cover edge
 * building in 1/16-pixel units, fill rules, clipping of far or non-finite geometry, coverage
 * against exact area, curve flattening limits, errors from bad paths, logged misuse of
 * TRasterHelper, compositing, gradients and strokes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "foundation/Log.h"
#include "support/TempDir.h"
#include "text/Rasterizer.h"

namespace dax::text {
namespace {

// Coverage counters of a whole bitmap, one row after another; checks each row arrives once.
std::vector<int> Coverage(const TOutline& outline, int width, int height) {
  // Cells start at zero, so a row the converter never delivers reads as uncovered; the product is
  // taken in size_t so large sizes do not overflow int.
  std::vector<int> cells(static_cast<size_t>(width) * height, 0);
  // Counts deliveries per row to catch a row painted twice.
  std::vector<int> seen(height, 0);
  ScanConvert(outline, width, height, [&](int y, const uint16_t* coverage) {
    EXPECT_GE(y, 0);
    EXPECT_LT(y, height);
    EXPECT_EQ(++seen[y], 1) << "row " << y << " painted twice";
    for (int x = 0; x < width; ++x) {
      // 256 is a fully covered pixel; no value may exceed it.
      EXPECT_LE(coverage[x], 256);
      cells[static_cast<size_t>(y) * width + x] = coverage[x];
    }
  });
  return cells;
}

std::vector<int> Coverage(const TPath& path, TFillRule rule, int width, int height) {
  TOutline outline(rule);
  outline.AddPath(path);
  return Coverage(outline, width, height);
}

int64_t Sum(const std::vector<int>& cells) {
  int64_t sum = 0;
  for (int c : cells) sum += c;
  return sum;
}

TPath Polygon(const std::vector<std::pair<double, double>>& points) {
  TPath path;
  for (const auto& [x, y] : points)
    path.push_back(
        {static_cast<float>(x), static_cast<float>(y), path.empty() ? kPathMoveTo : kPathLineTo});
  // Closes back to the first point; Polygon requires at least one point, since front() on an empty
  // path is undefined.
  path.push_back({path.front().x, path.front().y, kPathClose});
  return path;
}

TPath Rect(double x0, double y0, double x1, double y1) {
  return Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// Sends the global log to a file in a temporary folder for its lifetime so a test can search what
// was logged; Close runs in the destructor body, before the member dir_ is destroyed.
class TLogCatcher {
 public:
  TLogCatcher() { Log().OpenFile(dir_.File("log.txt")); }
  ~TLogCatcher() { Log().Close(); }
  bool Has(const std::string& text) const {
    return test::ReadFileBytes(dir_.File("log.txt")).find(text) != std::string::npos;
  }

 private:
  test::TTempDir dir_;
};

TEST(RasterizerTest, HorizontalEdgesAddNothing) {
  TOutline outline;
  outline.StartPoint(0, 1);
  outline.AddPoint(10, 1);
  outline.AddPoint(2, 1.01);  // rounds onto the same 1/16 row
  EXPECT_TRUE(outline.Edges().empty());
  outline.AddPoint(2, 3);
  ASSERT_EQ(outline.Edges().size(), 1u);
  // Edges are stored in 1/16-pixel integers: x 2 becomes 32, y 1 becomes 16, and the rise from y 1
  // to y 3 is 32.
  EXPECT_EQ(outline.Edges()[0].topX, 32);
  EXPECT_EQ(outline.Edges()[0].topY, 16);
  EXPECT_EQ(outline.Edges()[0].height, 32);
  outline.CloseOutline();  // back up to (0, 1): height negative, top at the lower end's x
  ASSERT_EQ(outline.Edges().size(), 2u);
  EXPECT_EQ(outline.Edges()[1].topY, 16);
  EXPECT_EQ(outline.Edges()[1].height, -32);
  // inverseSlope is the x change per unit of y: from (2, 3) back to (0, 1), x changes by -2 over a
  // height of -2, giving 1.
  EXPECT_DOUBLE_EQ(outline.Edges()[1].inverseSlope, 1.0);

  // A glyph of only horizontal edges draws nothing.
  EXPECT_EQ(Sum(Coverage(Polygon({{0, 2}, {6, 2}, {3, 2}}), TFillRule::NonZero, 8, 8)), 0);
}

TEST(RasterizerTest, FullPixelsGet256AndAHalfCutPixel128) {
  // A rectangle 2.5 pixels wide and 3 tall in a 4 × 4 bitmap: columns 0 and 1 are full in rows 0
  // to 2, column 2 is half covered, and row 3 and column 3 stay empty.
  const std::vector<int> cells = Coverage(Rect(0, 0, 2.5, 3), TFillRule::NonZero, 4, 4);
  for (int y = 0; y < 4; ++y) {
    SCOPED_TRACE(y);
    const int inside = y < 3 ? 256 : 0;
    EXPECT_EQ(cells[y * 4 + 0], inside);
    EXPECT_EQ(cells[y * 4 + 1], inside);
    EXPECT_EQ(cells[y * 4 + 2], inside / 2);
    EXPECT_EQ(cells[y * 4 + 3], 0);
  }
  // A horizontal edge at half a pixel's height.
  const std::vector<int> half = Coverage(Rect(1, 0.5, 2, 2), TFillRule::EvenOdd, 3, 3);
  // Row 0 is covered only from y 0.5, which is half of 256.
  EXPECT_EQ(half[0 * 3 + 1], 128);
  EXPECT_EQ(half[1 * 3 + 1], 256);
  EXPECT_EQ(half[2 * 3 + 1], 0);
}

TEST(RasterizerTest, NonZeroFillsTheCentreOfASelfOverlappingStarEvenOddLeavesIt) {
  // A pentagram drawn in one stroke: the centre pentagon is wound twice.
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 5; ++i) {
    // Each step turns by 4π/5 and skips a vertex, so five points trace a pentagram whose inner
    // pentagon has winding number 2.
    const double a = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
    points.push_back({20 + 18 * std::cos(a), 20 + 18 * std::sin(a)});
  }
  const TPath star = Polygon(points);
  const std::vector<int> nonZero = Coverage(star, TFillRule::NonZero, 40, 40);
  const std::vector<int> evenOdd = Coverage(star, TFillRule::EvenOdd, 40, 40);
  // The centre has winding 2: non-zero fills it, but the count is even, so even-odd leaves it
  // empty.
  EXPECT_EQ(nonZero[20 * 40 + 20], 256);
  EXPECT_EQ(evenOdd[20 * 40 + 20], 0);
  // The top point lies outside the centre: both fill it.
  EXPECT_EQ(nonZero[6 * 40 + 20], 256);
  EXPECT_EQ(evenOdd[6 * 40 + 20], 256);
  EXPECT_GT(Sum(nonZero), Sum(evenOdd));
}

TEST(RasterizerTest, ShapesPastEverySideAreClippedToTheBitmap) {
  constexpr double kHuge = 1e12;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct TCase {
    const char* name;
    double x0, y0, x1, y1;
    int64_t coverage;  // of the 8 × 6 bitmap
  };
  // Each expected sum is the whole pixels left after clipping times 256. For example, left spans x
  // -5 to 3, clipped to 0 to 3, over the single row y 1 to 2, which gives 3 pixels.
  const TCase cases[] = {
      {"left", -5, 1, 3, 2, 3 * 256},
      {"right", 6, 1, 20, 2, 2 * 256},
      {"top", 1, -9, 2, 2, 2 * 256},
      {"bottom", 1, 5, 2, 30, 1 * 256},
      {"all sides", -3, -3, 11, 9, 48 * 256},
      {"far on all sides", -kHuge, -kHuge, kHuge, kHuge, 48 * 256},
      {"beyond float", -kInf, -kInf, kInf, kInf, 48 * 256},
      {"all left", -20, 0, -1, 6, 0},
      {"all right", 8, 0, 30, 6, 0},
      {"all above", 0, -20, 8, 0, 0},
      {"all below", 0, 6, 8, 40, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TOutline outline;
    outline.StartPoint(c.x0, c.y0);
    outline.AddPoint(c.x1, c.y0);
    outline.AddPoint(c.x1, c.y1);
    outline.AddPoint(c.x0, c.y1);
    outline.CloseOutline();
    EXPECT_EQ(Sum(Coverage(outline, 8, 6)), c.coverage);

    // The same through the painter into a bitmap of that size.
    TRasterHelper helper;
    ASSERT_TRUE(helper.BeginPaint(8, 6));
    helper.FillOutline(outline, TPaint(0xFFFFFFFF));
    const TBitmap bitmap = helper.EndPaint();
    int64_t alpha = 0;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) alpha += bitmap.Pixel(x, y) >> 24;
    // The painter's alpha tops out at 255 rather than 256, so the expected total is the pixel
    // count times 255.
    EXPECT_EQ(alpha, c.coverage / 256 * 255);
  }

  // Nearly horizontal edges far longer than the bitmap: x moves by thousands of pixels per
  // sub-scanline and still lands on the right side.
  const std::vector<int> band =
      Coverage(Polygon({{-1e7, -1}, {1e7, 1}, {1e7, 7}, {-1e7, 5}}), TFillRule::NonZero, 8, 6);
  // The top edge crosses the bitmap near y 0 and the bottom edge near y 6, so all 48 pixels are
  // full.
  EXPECT_EQ(Sum(band), 48 * 256);

  // Non-finite points and curves reach neither integer conversion nor an endless split.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const TPath wild = {{0, 0, kPathMoveTo},  {nan, 3, kPathLineTo},     {1e30f, -1e30f, kPathQuadTo},
                      {4, 4, kPathQuadTo},  {-1e38f, 2, kPathCubicTo}, {1e38f, 1e38f, kPathCubicTo},
                      {2, 2, kPathCubicTo}, {0, 0, kPathClose}};
  // Only that Coverage's own checks hold and the call returns is tested; the pixels are not
  // compared.
  Coverage(wild, TFillRule::NonZero, 8, 6);
}

// Total coverage ÷ 256 is the area within perimeter × 1/16.
TEST(RasterizerTest, CoverageOfRandomPolygonsAndCurvesMatchesTheirArea) {
  // A fixed seed, so the 40 shapes are the same on every run.
  std::mt19937 random(25);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    // Star-shaped about a centre (one point in each of n sectors): simple, so its area is the
    // shoelace sum.
    const int n = 3 + static_cast<int>(unit(random) * 20);
    std::vector<double> angles;
    // One angle in each sector of width 2π/n, in increasing order, so the polygon never crosses
    // itself.
    for (int i = 0; i < n; ++i) angles.push_back((i + unit(random)) * 2 * std::numbers::pi / n);
    const double cx = 10 + unit(random) * 40, cy = 10 + unit(random) * 30;
    std::vector<std::pair<double, double>> points;
    for (double a : angles) {
      const double r = 1 + unit(random) * 9;
      points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    const TPath path = Polygon(points);
    double area = 0, perimeter = 0;
    // Shoelace and perimeter over consecutive path points, using the same float coordinates the
    // rasteriser sees; the closing point equals the first, so the edge back to the start is
    // included.
    for (size_t i = 0; i < path.size() - 1; ++i) {
      const TPathPoint& p = path[i];
      const TPathPoint& q = path[i + 1];
      area += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
      perimeter += std::hypot(q.x - p.x, q.y - p.y);
    }
    area = std::abs(area) / 2;
    // Odd rounds use even-odd; for a simple polygon both rules give the same fill.
    const TFillRule rule = round % 2 ? TFillRule::EvenOdd : TFillRule::NonZero;
    EXPECT_NEAR(Sum(Coverage(path, rule, 64, 48)) / 256.0, area, perimeter / 16);
  }

  // A circle of radius 12 from four quadratic and four cubic quarters.
  constexpr double r = 12, k = 0.5522847498 * r;
  const TPath circle = {{32, 20 - 12, kPathMoveTo},
                        {32 + 12, 20 - 12, kPathQuadTo},  // corner control: a rounded square
                        {32 + 12, 20, kPathQuadTo},
                        {32 + 12, 20 + 12, kPathQuadTo},
                        {32, 20 + 12, kPathQuadTo},
                        {static_cast<float>(32 - k), 20 + 12, kPathCubicTo},
                        {32 - 12, static_cast<float>(20 + k), kPathCubicTo},
                        {32 - 12, 20, kPathCubicTo},
                        {32 - 12, static_cast<float>(20 - k), kPathCubicTo},
                        {static_cast<float>(32 - k), 20 - 12, kPathCubicTo},
                        {32, 20 - 12, kPathCubicTo},
                        {32, 20 - 12, kPathClose}};
  // A corner-controlled quadratic quarter: the triangle to the centre (r²/2) and the
  // parabolic segment, 2/3 of the control triangle (r²/3).
  const double quadQuarter = r * r * 5.0 / 6.0;
  const double cubicQuarter = std::numbers::pi * r * r / 4;
  // The quadratic quarters on the right bulge toward the corners; the cubic quarters on the left
  // follow the circle.
  const double area = 2 * quadQuarter + 2 * cubicQuarter;
  const double perimeter = 2 * std::numbers::pi * r + 8;
  EXPECT_NEAR(Sum(Coverage(circle, TFillRule::NonZero, 64, 48)) / 256.0, area, perimeter / 16);
}

TEST(RasterizerTest, FlatteningEndsOnTheEndPointAndCapsItsPieces) {
  std::vector<std::pair<double, double>> pieces;
  auto line = [&](double x, double y) { pieces.push_back({x, y}); };
  FlattenQuadratic(0, 0, 10, 20, 20, 0, line);
  ASSERT_GT(pieces.size(), 4u);
  EXPECT_EQ(pieces.back(), std::make_pair(20.0, 0.0));
  for (size_t i = 1; i < pieces.size(); ++i) {
    // The test requires each piece to span under 2 pixels in x and in y.
    EXPECT_LT(std::abs(pieces[i].first - pieces[i - 1].first), 2.0);
    EXPECT_LT(std::abs(pieces[i].second - pieces[i - 1].second), 2.0);
  }
  // A loop whose ends coincide is still split.
  pieces.clear();
  FlattenCubic(0, 0, 30, 30, -30, 30, 0, 0, line);
  // Coinciding ends give no chord length, yet this loop must be cut into more than 8 pieces.
  EXPECT_GT(pieces.size(), 8u);

  pieces.clear();
  // Coordinates near the double range: splitting must stop at kMaxCurvePieces pieces instead of
  // running on.
  FlattenCubic(-1e300, 0, 1e300, 1e300, -1e300, -1e300, 1e300, 0, line);
  EXPECT_EQ(pieces.size(), static_cast<size_t>(kMaxCurvePieces));
  // The last piece is expected at a fixed finite x, not at the curve's 1e300 end point.
  EXPECT_EQ(pieces.back(), std::make_pair(67108864.0, 0.0));
}

TEST(RasterizerTest, BadPathsThrowTheirTexts) {
  struct TCase {
    TPath path;
    const char* text;
  };
  // The message thrown when a point is added while no outline is open.
  const char* noStart = "TOutline.AddPoint Error: No Start Point or Closed Outline";
  // Commands 4 and -1 are outside the known set; a leading quadratic counts as drawing without a
  // move; a line after a close needs a new move.
  const TCase cases[] = {
      {{{0, 0, kPathMoveTo}, {1, 1, 4}}, "Unknown Path Command"},
      {{{0, 0, -1}}, "Unknown Path Command"},
      {{{1, 1, kPathLineTo}}, noStart},
      {{{1, 1, kPathQuadTo}, {2, 2, kPathQuadTo}}, noStart},
      {{{0, 0, kPathMoveTo}, {1, 1, kPathLineTo}, {0, 1, kPathClose}, {3, 3, kPathLineTo}},
       noStart},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    TOutline outline;
    try {
      outline.AddPath(c.path);
      ADD_FAILURE() << "no throw";
    } catch (const ETextError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
    // Every path that throws in AddPath is also rejected by ValidatePath.
    EXPECT_FALSE(ValidatePath(c.path));
  }
  TOutline outline;
  // Calling AddPoint directly before StartPoint, or after CloseOutline, throws as well.
  EXPECT_THROW(outline.AddPoint(1, 1), ETextError);
  outline.StartPoint(0, 0);
  outline.AddPoint(1, 1);
  outline.CloseOutline();
  EXPECT_THROW(outline.AddPoint(2, 2), ETextError);

  // Curve points missing at the end are ignored.
  TOutline cut;
  cut.AddPath(
      {{0, 0, kPathMoveTo}, {0, 4, kPathLineTo}, {4, 4, kPathCubicTo}, {4, 0, kPathCubicTo}});
  EXPECT_EQ(cut.Edges().size(), 2u);
}

TEST(RasterizerTest, MisuseIsLoggedNotRaised) {
  TLogCatcher log;
  TRasterHelper helper;
  // EndPaint without BeginPaint logs the misuse and returns an empty bitmap instead of throwing.
  EXPECT_TRUE(helper.EndPaint().Empty());
  EXPECT_TRUE(log.Has("No Previous Call of TRasterHelper.BeginPaint"));
  // Zero and negative sizes are both refused.
  EXPECT_FALSE(helper.BeginPaint(0, 5));
  EXPECT_FALSE(helper.BeginPaint(5, -1));
  EXPECT_TRUE(log.Has("TRasterHelper.BeginPaint: W or H = 0"));
  EXPECT_FALSE(helper.Painting());
  ASSERT_TRUE(helper.BeginPaint(4, 3));
  // A second BeginPaint while painting is refused and logged, and the first painting stays open.
  EXPECT_FALSE(helper.BeginPaint(9, 9));
  EXPECT_TRUE(log.Has("Previous TRasterHelper.BeginPaint not Closed"));
  const TBitmap bitmap = helper.EndPaint();  // the first painting goes on
  EXPECT_EQ(bitmap.Width(), 4);
  EXPECT_EQ(bitmap.Height(), 3);
  // Untouched pixels keep the default background, transparent white.
  EXPECT_EQ(bitmap.Pixel(2, 1), 0x00FFFFFFu);
  // Both one side of 16385 and an area of 10000 × 10000 are refused, and neither starts a
  // painting.
  EXPECT_FALSE(helper.BeginPaint(16385, 1));
  EXPECT_FALSE(helper.BeginPaint(10000, 10000));
  EXPECT_FALSE(helper.Painting());
}

TEST(RasterizerTest, PaintingCompositesSourceOverNonPremultiplied) {
  struct TCase {
    const char* name;
    uint32_t background, paint;
    double right;  // the rectangle covers pixel 0 fully, pixel 1 up to here
    uint32_t full, partial;
  };
  // In "half red over opaque blue", alpha 0x80 gives red 255·128/255 = 0x80 and blue 255·127/255 =
  // 0x7F, and the result stays opaque.
  const TCase cases[] = {
      {"white on transparent white", 0x00FFFFFF, 0xFFFFFFFF, 1.5, 0xFFFFFFFF, 0x7FFFFFFF},
      {"half red over opaque blue", 0xFF0000FF, 0x80FF0000, 2, 0xFF80007F, 0xFF80007F},
      {"quarter on half", 0x80000000, 0xFFFFFFFF, 1.25, 0xFFFFFFFF, 0x9F656565},
      {"transparent paint", 0xFF102030, 0x00FFFFFF, 2, 0xFF102030, 0xFF102030},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRasterHelper helper;
    ASSERT_TRUE(helper.BeginPaint(3, 1, c.background));
    helper.FillPath(Rect(0, 0, c.right, 1), TFillRule::NonZero, TPaint(c.paint));
    const TBitmap bitmap = helper.EndPaint();
    EXPECT_EQ(bitmap.Pixel(0, 0), c.full);
    EXPECT_EQ(bitmap.Pixel(1, 0), c.partial);
    EXPECT_EQ(bitmap.Pixel(2, 0), c.background);
  }
}

TEST(RasterizerTest, GradientsUseTheirTableAndCoincidingPointsTheFirstColour) {
  // A ramp from black at x 0.5 to white at x 4.5 along the x axis: points before the start or past
  // the end take the end colours, and y has no effect.
  const TPaint ramp = TPaint::Gradient(0.5, 0, 0xFF000000, 4.5, 0, 0xFFFFFFFF);
  ASSERT_TRUE(ramp.IsGradient());
  EXPECT_EQ(ramp.ColorAt(-3, 7), 0xFF000000u);
  EXPECT_EQ(ramp.ColorAt(0, 0), 0xFF000000u);
  EXPECT_EQ(ramp.ColorAt(2, 0), 0xFF808080u);
  EXPECT_EQ(ramp.ColorAt(4, 9), 0xFFFFFFFFu);
  EXPECT_EQ(ramp.ColorAt(100, 0), 0xFFFFFFFFu);

  // Coinciding end points give no direction, so every point takes the first colour.
  const TPaint point = TPaint::Gradient(3, 3, 0xFF112233, 3, 3, 0xFFFFFFFF);
  EXPECT_EQ(point.ColorAt(3, 3), 0xFF112233u);
  EXPECT_EQ(point.ColorAt(-100, 50), 0xFF112233u);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN coordinate also falls back to the first colour.
  EXPECT_EQ(TPaint::Gradient(nan, 0, 0xFF445566, 1, 1, 0).ColorAt(0, 0), 0xFF445566u);

  TRasterHelper helper;
  ASSERT_TRUE(helper.BeginPaint(5, 1));
  helper.FillPath(Rect(0, 0, 5, 1), TFillRule::NonZero, ramp);
  const TBitmap bitmap = helper.EndPaint();
  EXPECT_EQ(bitmap.Pixel(0, 0), 0xFF000000u);
  // Filling with the gradient gives the same colours ColorAt returns for these pixels.
  EXPECT_EQ(bitmap.Pixel(2, 0), 0xFF808080u);
  EXPECT_EQ(bitmap.Pixel(4, 0), 0xFFFFFFFFu);
}

TEST(RasterizerTest, StrokesAreQuadsAlongEachSegment) {
  auto alphaSum = [](const TBitmap& b) {
    int64_t sum = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) sum += b.Pixel(x, y) >> 24;
    return sum;
  };
  TRasterHelper helper;
  ASSERT_TRUE(helper.BeginPaint(8, 8));
  // A stroke 2 wide from x 1 to 7 along y 4 covers rows 3 and 4 over six columns, 12 full pixels;
  // butt ends add nothing beyond x 1 or 7.
  helper.StrokePath({{1, 4, kPathMoveTo}, {7, 4, kPathLineTo}}, 2, TPaint());
  TBitmap line = helper.EndPaint();
  EXPECT_EQ(alphaSum(line), 12 * 255);
  EXPECT_EQ(line.Pixel(1, 3), 0xFFFFFFFFu);
  EXPECT_EQ(line.Pixel(6, 4), 0xFFFFFFFFu);
  EXPECT_EQ(line.Pixel(0, 4) >> 24, 0u);

  // A closed square: butt ends, no joins, so its outer corners stay empty.
  ASSERT_TRUE(helper.BeginPaint(8, 8));
  helper.StrokePath(Rect(2, 2, 6, 6), 2, TPaint());
  TBitmap square = helper.EndPaint();
  EXPECT_EQ(alphaSum(square), (36 - 4 - 4) * 255);  // 6 × 6 minus the hole and the corners
  EXPECT_EQ(square.Pixel(1, 2), 0xFFFFFFFFu);
  EXPECT_EQ(square.Pixel(1, 1) >> 24, 0u);
  EXPECT_EQ(square.Pixel(3, 3) >> 24, 0u);

  // Two segments of a bend overlap in one pixel, counted once under the non-zero rule.
  ASSERT_TRUE(helper.BeginPaint(8, 8));
  helper.StrokePath({{1, 4, kPathMoveTo}, {6, 4, kPathLineTo}, {6, 1, kPathLineTo}}, 2, TPaint());
  // The horizontal part is 5 × 2 = 10 pixels and the vertical part, from y 4 up to y 1, is 3 × 2 =
  // 6; they share one pixel.
  EXPECT_EQ(alphaSum(helper.EndPaint()), (10 + 6 - 1) * 255);

  // With a transform: the points move and scale, the width is in pixels.
  ASSERT_TRUE(helper.BeginPaint(8, 8));
  helper.StrokePath({{0, 0, kPathMoveTo}, {3, 0, kPathLineTo}}, 1, TPaint(), {2, 2, 1, 2.5});
  // A segment 3 units long scaled by 2 and 1 pixel wide: 6 full pixels.
  EXPECT_EQ(alphaSum(helper.EndPaint()), 6 * 255);

  // A width below a tiny threshold, zero, negative or NaN draws nothing.
  for (double width : {0.00009, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    ASSERT_TRUE(helper.BeginPaint(8, 8));
    helper.StrokePath(Rect(2, 2, 6, 6), width, TPaint());
    EXPECT_EQ(alphaSum(helper.EndPaint()), 0) << width;
  }
}

}  // namespace
}  // namespace dax::text
