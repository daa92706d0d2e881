/*
 * Tests the shadow maker and the contour curves it uses. ShadowBorder derives a blur radius r and
 * an added margin b from a size, a working level and optionally the source dimensions. MakeShadow
 * blurs a source bitmap's coverage into an A8R8G8B8 picture enlarged by that margin, shaped by a
 * contour curve chosen by spreadIndex. The curves are 256-entry tables built from points, with a
 * compact byte form that WriteCurve and ReadCurve exchange. ShadowName turns the parameters and a
 * file name into a key.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "show/ContourCurves.h"
#include "show/Shadows.h"

namespace dax::show {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// An opaque square of `side` pixels in the middle of a transparent `size` × `size` picture.
TBitmap Square(int size, int side, TPixelFormat format = TPixelFormat::A8R8G8B8) {
  TBitmap b(size, size, format);
  // Centres the square: for 40 and 20 it covers pixels 10 to 29 on each axis.
  const int from = (size - side) / 2;
  for (int y = from; y < from + side; ++y)
    for (int x = from; x < from + side; ++x) {
      // L8 has one byte per pixel, written straight into the scanline; the other formats take a
      // 32-bit value.
      if (format == TPixelFormat::L8)
        b.Scanline(y)[x] = 255;
      else
        b.SetPixel(x, y, 0xFFFFFFFF);
    }
  return b;
}

std::vector<int> MiddleRowAlpha(const TBitmap& shadow) {
  std::vector<int> row;
  for (int x = 0; x < shadow.Width(); ++x)
    row.push_back(shadow.Pixel(x, shadow.Height() / 2) >> 24);
  return row;
}

TEST(ShadowBorder, RadiusAndBorderPerSizeAndLevel) {
  struct {
    double size;
    int level, width, height;
    double r;
    int b;
  } cases[] = {
      {16, 0, 200, 100, 17, 43},     {0, 0, 200, 100, 1, 3},      {-5, 0, 200, 100, 1, 3},
      {-0.5, 0, 200, 100, 1, 3},     {kNan, 0, 200, 100, 17, 43}, {16, 1, 200, 100, 9, 23},
      {16, 2, 200, 100, 5, 13},      {15, 0, 200, 100, 16, 40},   {1e30, 0, 200, 100, 200, 500},
      {kInf, 0, 200, 100, 200, 500}, {-kInf, 0, 200, 100, 1, 3},  {1e30, 3, 10, 30, 30, 75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " level " << c.level);
    const TShadowBorder border = ShadowBorder(c.size, c.level, c.width, c.height);
    EXPECT_DOUBLE_EQ(border.r, c.r);
    EXPECT_EQ(border.b, c.b);
  }
  // Without a source only NaN is mended and r stays finite.
  EXPECT_DOUBLE_EQ(ShadowBorder(16, 0).r, 17);
  EXPECT_EQ(ShadowBorder(kNan, 0).b, 43);
  EXPECT_TRUE(std::isfinite(ShadowBorder(1e30, 0).r));
}

TEST(ShadowBorder, EnlargedImageStaysWithin64Megapixels) {
  for (int side : {4000, 7000}) {
    SCOPED_TRACE(side);
    const TShadowBorder border = ShadowBorder(1e30, 0, side, side);
    ASSERT_GT(border.b, 0);
    // The chosen b is the largest that keeps the enlarged square within kMaxShadowPixels: two more
    // pixels on a side would exceed it.
    EXPECT_GE(border.b, std::ceil(2.5 * border.r) - 1e-9);
    const int64_t enlarged = int64_t{side + 2 * border.b} * (side + 2 * border.b);
    EXPECT_LE(enlarged, kMaxShadowPixels);
    EXPECT_GT(int64_t{side + 2 * border.b + 2} * (side + 2 * border.b + 2), kMaxShadowPixels);
  }
  // Not even the smallest border fits: no shadow, and nothing is allocated for it.
  EXPECT_EQ(ShadowBorder(16, 0, 8192, 8192).b, -1);
}

TEST(Contours, CurvesPassThroughTheirPointsAndHoldBeyondTheEnds) {
  for (int i = 0; i < kContourCount; ++i) {
    const TCurvesData& curve = ContourCurve(i);
    SCOPED_TRACE(curve.Name());
    // Each curve passes through its own points exactly and stays flat at the first and last y
    // outside them.
    for (const TContourPoint& p : curve.Points()) EXPECT_EQ(curve[p.x], p.y) << p.x;
    for (int x = 0; x < curve.Points().front().x; ++x)
      EXPECT_EQ(curve[x], curve.Points().front().y);
    for (int x = curve.Points().back().x + 1; x < 256; ++x)
      EXPECT_EQ(curve[x], curve.Points().back().y);
  }
  EXPECT_EQ(ContourCurve(0).Name(), "Linear");
  EXPECT_EQ(ContourCurve(9).Name(), "Tooth");
  // Indices outside the table fall back to the identity curve, as index 0 is.
  for (int index : {0, -1, 10, 1000}) EXPECT_TRUE(ContourCurve(index).IsIdentity()) << index;
  // "Cove - Deep" starts at x 1 and ends at 192.
  EXPECT_EQ(ContourCurve(3)[0], 63);
  EXPECT_EQ(ContourCurve(3)[230], 255);
  // Between its points a curve is smooth: "Cone" rises to its peak, then falls.
  const TCurvesData& cone = ContourCurve(1);
  for (int x = 1; x <= 128; ++x) EXPECT_GE(cone[x], cone[x - 1]) << x;
  for (int x = 129; x < 256; ++x) EXPECT_LE(cone[x], cone[x - 1]) << x;
  EXPECT_GT(cone[64], 128);  // a spline, not the straight line to the peak
}

TEST(Contours, BadPointsGiveTheIdentity) {
  // Rejected points are x 256, y −1, and a repeated x, which is dropped; the curve becomes the
  // identity when fewer than two points remain.
  EXPECT_TRUE(TCurvesData("x", {{0, 0}, {256, 255}}).IsIdentity());
  EXPECT_TRUE(TCurvesData("x", {{0, -1}, {255, 255}}).IsIdentity());
  EXPECT_TRUE(TCurvesData("x", {{10, 10}, {10, 200}}).IsIdentity());  // one point after dropping
  const TCurvesData dropped("x", {{0, 0}, {0, 200}, {255, 255}});
  EXPECT_EQ(dropped.Points().size(), 2u);
  EXPECT_TRUE(dropped.IsIdentity());
}

TEST(Contours, StoredFormRoundTrips) {
  for (int i = 0; i < kContourCount; ++i) {
    const TCurvesData& curve = ContourCurve(i);
    SCOPED_TRACE(curve.Name());
    std::vector<uint8_t> bytes = WriteCurve(curve);
    // Stored form: a 4-byte name length, the name, a 2-byte point count and 4 bytes per point.
    ASSERT_EQ(bytes.size(), 4 + curve.Name().size() + 2 + 4 * curve.Points().size());
    bytes.push_back(0xEE);  // whatever follows the record is not read
    size_t used = 0;
    const TCurvesData back = ReadCurve(bytes, &used);
    EXPECT_EQ(used, bytes.size() - 1);
    EXPECT_EQ(back.Name(), curve.Name());
    EXPECT_EQ(back.Points(), curve.Points());
    EXPECT_EQ(back.Values(), curve.Values());
  }
  // The byte order as stored: "Cone", 3 points, the peak (128, 255).
  const std::vector<uint8_t> cone = WriteCurve(ContourCurve(1));
  // The name length is little-endian, while the count and each 16-bit x and y are big-endian; the
  // peak sits at offset 10 + 4, after the first point.
  EXPECT_EQ(std::vector<uint8_t>(cone.begin(), cone.begin() + 8),
            (std::vector<uint8_t>{4, 0, 0, 0, 'C', 'o', 'n', 'e'}));
  EXPECT_EQ(std::vector<uint8_t>(cone.begin() + 8, cone.begin() + 10),
            (std::vector<uint8_t>{0, 3}));
  EXPECT_EQ(std::vector<uint8_t>(cone.begin() + 14, cone.begin() + 18),
            (std::vector<uint8_t>{0, 128, 0, 255}));
}

TEST(Contours, DamagedStoredCurvesGiveTheIdentity) {
  const std::vector<uint8_t> good = WriteCurve(ContourCurve(7));  // "Ring", 4 points
  auto withCount = [&](int count) {
    std::vector<uint8_t> b = good;
    // The count sits at bytes 8 and 9 because "Ring" has a four-character name.
    b[8] = static_cast<uint8_t>(count >> 8);
    b[9] = static_cast<uint8_t>(count);
    return b;
  };
  std::vector<uint8_t> pointOut = good;
  // The high byte of the first x set to 1 makes x 256.
  pointOut[10] = 1;  // first x 256
  std::vector<uint8_t> nameTooLong = good;
  // Setting the length's top byte makes the name longer than the record.
  nameTooLong[3] = 0x80;
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"cut in the length", {4, 0}},
      {"name past the end", nameTooLong},
      {"count 1", withCount(1)},
      {"count 256", withCount(256)},
      {"count 0xFFFF", withCount(0xFFFF)},
      {"points cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"point outside 0 … 255", pointOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(ReadCurve(c.bytes).IsIdentity());
  }
}

TEST(Shadows, SizeFollowsTheBorderForEveryFormat) {
  struct {
    TPixelFormat format;
    double size;
    int level, width, height;
  } cases[] = {
      {TPixelFormat::A8R8G8B8, 4, 0, 66, 66}, {TPixelFormat::L8, 4, 0, 66, 66},
      {TPixelFormat::X8R8G8B8, 4, 0, 66, 66}, {TPixelFormat::R5G6B5, 4, 0, 66, 66},
      {TPixelFormat::A8R8G8B8, 4, 1, 36, 36}, {TPixelFormat::A8R8G8B8, 4, 40, 7, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "format " << static_cast<int>(c.format) << " level " << c.level);
    TShadowParams params;
    params.size = c.size;
    params.workingLevel = c.level;
    // At level 0, 66 = 40 + 2 × 13, the border for size 4. Every source format yields A8R8G8B8
    // with a covered centre.
    const std::optional<TBitmap> shadow = MakeShadow(Square(40, 20, c.format), params);
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->Format(), TPixelFormat::A8R8G8B8);
    EXPECT_EQ(shadow->Width(), c.width);
    EXPECT_EQ(shadow->Height(), c.height);
    EXPECT_GT(shadow->Pixel(c.width / 2, c.height / 2) >> 24, 0u);
  }
  // An empty source yields no shadow.
  EXPECT_FALSE(MakeShadow(TBitmap(), TShadowParams()));
}

TEST(Shadows, PlainShadowFallsOffAwayFromTheEdge) {
  TShadowParams params;
  params.size = 8;  // r 9, b 23
  // Full coverage must give this exact colour, and partial coverage only lowers its alpha.
  params.color = 0xC0102030;
  const std::optional<TBitmap> shadow = MakeShadow(Square(60, 60), params);
  ASSERT_TRUE(shadow);
  ASSERT_EQ(shadow->Width(), 60 + 2 * 23);
  const std::vector<int> row = MiddleRowAlpha(*shadow);
  const int centre = shadow->Width() / 2;
  // Alpha rises monotonically towards the centre and falls after it, reaching 0 at both ends of
  // the row.
  for (int x = 1; x <= centre; ++x) EXPECT_GE(row[x], row[x - 1]) << x;
  for (int x = centre + 1; x < shadow->Width(); ++x) EXPECT_LE(row[x], row[x - 1]) << x;
  EXPECT_EQ(row.front(), 0);
  EXPECT_EQ(row.back(), 0);
  EXPECT_EQ(shadow->Pixel(0, 0), 0u);  // transparent, colour too
  // Full coverage is the colour's own alpha; partial coverage scales it, colour unchanged.
  EXPECT_EQ(shadow->Pixel(centre, centre), 0xC0102030u);
  const uint32_t edge = shadow->Pixel(23, centre);
  EXPECT_EQ(edge & 0xFFFFFF, 0x102030u);
  EXPECT_GT(edge >> 24, 0x20u);
  EXPECT_LT(edge >> 24, 0xA0u);
}

TEST(Shadows, ConePeaksInTheMiddleOfTheBlur) {
  TShadowParams params;
  params.size = 8;
  params.spreadIndex = 1;
  const std::optional<TBitmap> shadow = MakeShadow(Square(80, 80), params);
  ASSERT_TRUE(shadow);
  const std::vector<int> row = MiddleRowAlpha(*shadow);
  const int b = 23;
  // Only the left half is searched, because the right half mirrors it.
  const auto peak = std::max_element(row.begin(), row.begin() + shadow->Width() / 2);
  EXPECT_GE(*peak, 230);
  EXPECT_NEAR(peak - row.begin(), b, 3);  // at the square's edge, where coverage is half
  EXPECT_EQ(row.front(), 0);
  EXPECT_LE(row[shadow->Width() / 2], 5);  // full coverage maps to nothing
}

TEST(Shadows, InterruptedBetweenRows) {
  int calls = 0;
  // The fifth call returns false and no further call follows, so the work stops at that call and
  // yields nothing.
  EXPECT_FALSE(MakeShadow(Square(40, 20), TShadowParams(), [&] { return ++calls < 5; }));
  EXPECT_EQ(calls, 5);
  calls = 0;
  const std::optional<TBitmap> whole = MakeShadow(Square(40, 20), TShadowParams(), [&] {
    ++calls;
    return true;
  });
  ASSERT_TRUE(whole);
  // A finished shadow polls at least once per output row.
  EXPECT_GE(calls, whole->Height());
}

TEST(Shadows, EqualParametersGiveEqualNames) {
  TShadowParams base;
  // NaN size gives the same name as the default 16, since the size is mended before it is written
  // into the name.
  EXPECT_EQ(ShadowName(base, "pic.png"), "Shadow: 16:FF000000:0:0:pic.png");
  TShadowParams nan = base;
  nan.size = kNan;
  EXPECT_EQ(ShadowName(nan, "pic.png"), ShadowName(base, "pic.png"));
  TShadowParams changed[4] = {base, base, base, base};
  changed[0].size = 16.5;
  changed[1].color = 0xFF000001;
  changed[2].spreadIndex = 1;
  changed[3].workingLevel = 1;
  for (const TShadowParams& other : changed)
    EXPECT_NE(ShadowName(other, "pic.png"), ShadowName(base, "pic.png"));
  EXPECT_NE(ShadowName(base, "a"), ShadowName(base, "b"));
}

}  // namespace
}  // namespace dax::show
