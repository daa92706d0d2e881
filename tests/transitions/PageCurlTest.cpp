// The page curl: where a sheet point lands, the strips, the codes the factory reads from the
// flags, and what the sheet covers as the roll line travels.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "EmitHarness.h"
#include "transitions/PageCurl.h"
#include "transitions/TransitionKinds.h"

namespace dax::transitions {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(CurlMap, FlatBeforeTheRollLineWrappedPastItStraightBeyondTheLimit) {
  const double r = 10, volume = 0.5;
  struct {
    double c, limit, along, depth, theta;
  } cases[] = {
      {-5, kPi, -5, 0, 0},  // not yet reached: in place
      {0, kPi, 0, 0, 0},
      {kPi / 2 * r, kPi, r, -r * volume, kPi / 2},   // the top of the roll
      {kPi * r, kPi, 0, -2 * r * volume, kPi},       // the short wrap's limit: back over the line
      {kPi * r + 7, kPi, -7, -2 * r * volume, kPi},  // beyond: straight back along the tangent
      {1.5 * kPi * r, kPi, -0.5 * kPi * r, -2 * r * volume, kPi},
      {1.5 * kPi * r, 1.5 * kPi, -r, -r * volume, 1.5 * kPi},      // the long wrap's limit
      {1.5 * kPi * r + 7, 1.5 * kPi, -r, -r * volume, 1.5 * kPi},  // its tangent runs edge-on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "c " << c.c << " limit " << c.limit);
    const TCurlPoint m = CurlMap(c.c, r, c.limit, volume);
    EXPECT_NEAR(m.along, c.along, 1e-9);
    EXPECT_NEAR(m.depth, c.depth, 1e-9);
    EXPECT_NEAR(m.theta, c.theta, 1e-12);
  }
  EXPECT_EQ(CurlMap(kPi * r, r, kPi, 0).depth, 0) << "no depth without volume";
  EXPECT_EQ(CurlShade(0), 255);
  EXPECT_EQ(CurlShade(kPi / 2), 50);
  EXPECT_EQ(CurlShade(kPi / 3), 153);  // 50 + 102.5
  EXPECT_EQ(CurlShade(kPi), 255);
}

TEST(CurlStrips, WidthsFlatAndCurled) {
  struct {
    double radius;
    int width;
  } widths[] = {{20, 3}, {95, 9}, {100, 8}, {300, 8}, {2, 3}, {55, 5}, {89, 8}, {90, 9}};
  for (const auto& c : widths) EXPECT_EQ(CurlStripWidth(c.radius), c.width) << c.radius;

  // Flat strips of 50 from the starting side up to the roll line, curled strips from the roll
  // line and from the quarter turn on, flat ones again past the limit; only the strip before a
  // break (or the far side) is shorter.
  const double extent = 2000, line = 310;
  for (const double radius : {20.0, 95.0, 100.0, 300.0}) {
    for (const double limit : {kPi, 1.5 * kPi}) {
      SCOPED_TRACE(testing::Message() << "R " << radius << " limit " << limit);
      const double width = CurlStripWidth(radius);
      const std::vector<double> edges =
          CurlStripEdges(extent, line, radius, limit, kCurlFlatStrip, width);
      const double breaks[] = {line, line + kPi / 2 * radius, line + limit * radius, extent};
      ASSERT_GE(edges.size(), 2u);
      EXPECT_EQ(edges.front(), 0);
      EXPECT_EQ(edges.back(), extent);
      for (const double b : breaks) {
        if (b < extent) {
          EXPECT_NE(std::find(edges.begin(), edges.end(), b), edges.end()) << b;
        }
      }
      for (size_t i = 0; i + 1 < edges.size(); ++i) {
        const double a = edges[i], b = edges[i + 1];
        const double c = (a + b) / 2 - line;
        const double step = c > 0 && c < limit * radius ? width : kCurlFlatStrip;
        const bool beforeBreak =
            std::find(std::begin(breaks), std::end(breaks), b) != std::end(breaks);
        if (beforeBreak) {
          EXPECT_LE(b - a, step + 1e-9) << a;
        } else {
          EXPECT_NEAR(b - a, step, 1e-9) << a;
        }
      }
    }
  }
  // The roll line before the starting side: the curled strips still count from it.
  const std::vector<double> early = CurlStripEdges(100, -10, 20, kPi, 50, 3);
  EXPECT_NEAR(early[1], 2, 1e-9);
  EXPECT_NEAR(early[2], 5, 1e-9);
}

TRef<show::TDaxEffect> CurlEffect(
    std::initializer_list<std::pair<const char*, const char*>> values) {
  auto effect = MakeRef<show::TDaxEffect>(show::kEffectCurling);
  for (const auto& [name, text] : values) {
    const show::TParamSlot* at = show::FindParam(show::kEffectCurling, name);
    EXPECT_TRUE(at) << name;
    if (at) effect->ReadParam(*at, text);
  }
  return effect;
}

TRef<TPageCurlFilter> MakeFiltered(TRef<show::TDaxEffect> effect, const gfx::TIntRect& frame) {
  auto holder = MakeRef<show::TDaxFilter>();
  holder->duration = 1000;
  holder->effect = std::move(effect);
  TRef<gfx::TDrawFilter> filter = MakeTransitionFilter(*holder, frame, nullptr, 0);
  return TRef<TPageCurlFilter>::Share(dynamic_cast<TPageCurlFilter*>(filter.Get()));
}

TEST(CurlFactory, GeometryKindAndCodePerFlag) {
  // Flag k is the k-th character from the end of "direction".
  struct {
    int flag, kind, code, reversedCode;
  } cases[] = {
      {1, kCurlCorners, 8, 5}, {2, kCurlEdges, 3, 4},   {3, kCurlCorners, 6, 7},
      {4, kCurlEdges, 2, 1},   {5, kCurlEdges, 1, 2},   {6, kCurlCorners, 7, 6},
      {7, kCurlEdges, 4, 3},   {8, kCurlCorners, 5, 8},
  };
  for (const auto& c : cases) {
    std::string direction(8, '0');
    direction[8 - c.flag] = '1';
    for (const bool second : {false, true}) {
      SCOPED_TRACE(testing::Message() << "direction " << direction << " second " << second);
      const auto filter = MakeFiltered(
          CurlEffect({{"direction", direction.c_str()}, {"action", second ? "01" : "10"}}),
          {0, 0, 160, 90});
      ASSERT_TRUE(filter);
      EXPECT_EQ(filter->GeometryKind(), c.kind);
      EXPECT_EQ(filter->Code(), second ? c.reversedCode : c.code);
      EXPECT_EQ(filter->Reversed(), second);
      EXPECT_TRUE(filter->EdgeExtension());
      EXPECT_EQ(filter->Family(), gfx::TTransitionFamily::Other);
    }
    // Reversed, the sheet rolls the other way.
    const TCurlDirection a = CurlDirection(c.code), b = CurlDirection(c.reversedCode);
    EXPECT_EQ(a.x, -b.x);
    EXPECT_EQ(a.y, -b.y);
  }
}

TEST(CurlFactory, RadiusWrapAndVolume) {
  const gfx::TIntRect frame{0, 0, 160, 90};
  auto filter = MakeFiltered(CurlEffect({{"direction", "00000001"}}), frame);
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->Radius(), 2) << "radius 0: R = 2";
  EXPECT_DOUBLE_EQ(filter->Limit(), 1.5 * kPi) << "\"pipe\" 1 by default: the long wrap";
  EXPECT_EQ(filter->Volume(), 0) << "no depth without \"usevolume\"";
  filter = MakeFiltered(CurlEffect({{"direction", "00000001"},
                                    {"radius", "0.1"},
                                    {"pipe", "0"},
                                    {"usevolume", "1"},
                                    {"3dvolume", "0.5"}}),
                        frame);
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->Radius(), 16);
  EXPECT_DOUBLE_EQ(filter->Limit(), kPi);
  EXPECT_DOUBLE_EQ(filter->Volume(), 0.5);

  EXPECT_EQ(CurlRadius(160, 0.1), 16);
  EXPECT_EQ(CurlRadius(160, 0.003), 2);
  EXPECT_EQ(CurlRadius(160, NAN), 2);
  EXPECT_EQ(CurlRadius(160, -1), 2);
  EXPECT_EQ(CurlRadius(160, 1e308), kCurlMaxRadius) << "w × radius overflows";
}

// What the sheet covers, against the roll line's travel: from R before the starting side
// (π/2 × R with volume) to the far side, backwards when reversed.
struct TCoverCase {
  const char* name;
  TCurlOptions options;
};

TEST(CurlCoverage, SheetAgainstTheRollLine) {
  const gfx::TIntRect slide{20, 10, 180, 100};
  const double w = slide.Width(), h = slide.Height();
  test::TEmitHarness harness({0, 0, 200, 110}, slide);
  const auto options = [](int kind, int code, bool reversed, bool pipe, bool volume, bool color) {
    TCurlOptions o;
    o.geometryKind = kind;
    o.code = code;
    o.reversed = reversed;
    o.pipe = pipe;
    o.radius = 16;
    o.useVolume = volume;
    o.volume = 0.5;
    o.useColor = color;
    o.color = 0x0000FF00;
    return o;
  };
  const TCoverCase cases[] = {
      {"left edge", options(kCurlEdges, 1, false, false, false, false)},
      {"top edge, long wrap", options(kCurlEdges, 4, false, true, false, false)},
      {"right edge, reversed, colour", options(kCurlEdges, 2, true, false, false, true)},
      {"top-left corner", options(kCurlCorners, 5, false, false, false, false)},
      {"bottom-right corner, reversed", options(kCurlCorners, 8, true, false, false, false)},
      {"bottom-left corner, volume", options(kCurlCorners, 6, false, true, true, false)},
      {"bottom edge, volume, reversed", options(kCurlEdges, 3, true, false, true, false)},
  };
  int folded = 0;
  for (const TCoverCase& c : cases) {
    TPageCurlFilter filter({slide, 0, 1000}, c.options);
    const TCurlDirection dir = CurlDirection(c.options.code);
    const double corners[] = {0, w * dir.x, h * dir.y, w * dir.x + h * dir.y};
    const double sMin = *std::min_element(std::begin(corners), std::end(corners));
    const double extent = *std::max_element(std::begin(corners), std::end(corners)) - sMin;
    const double r = c.options.radius;
    const double start = c.options.useVolume ? -kPi / 2 * r : -r;
    // The back of a raised roll may reach further on screen.
    const double reach = c.options.useVolume ? 2 * r + 4 : r + 1;
    for (const double p : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << p);
      const double line =
          c.options.reversed ? extent + (start - extent) * p : start + (extent - start) * p;
      const auto triangles = harness.Emit(filter, p * 1000, true);
      const dax::test::TCoverageMap map = harness.Coverage(triangles, true);
      // The flat part (untinted, in the slide's plane) ends on the roll line.
      if (line > 1 && line < extent - 1) {
        double flatEnd = -1;
        for (const auto& t : triangles) {
          for (const auto& v : t.v) {
            if (t.textured && v.z == 0 && v.color == 0xFFFFFFFFu)
              flatEnd =
                  std::max(flatEnd, (v.x - slide.left) * dir.x + (v.y - slide.top) * dir.y - sMin);
          }
        }
        EXPECT_NEAR(flatEnd, line, 0.01);
      }
      int covered = 0, open = 0;
      for (double y = 1.5; y < h; y += 4) {
        for (double x = 1.5; x < w; x += 4) {
          const double s = x * dir.x + y * dir.y - sMin;
          const double alpha = map.Alpha(slide.left + x, slide.top + y);
          if (s < line - 1) {
            EXPECT_NEAR(alpha, 255, 0.01) << x << "," << y;
            ++covered;
          } else if (s > line + reach) {
            EXPECT_NEAR(alpha, 0, 0.01) << x << "," << y;
            ++open;
          }
          // Without volume the short wrap folds the sheet straight back over the flat part:
          // the top shows the sheet point as far past the limit as this one lies before the
          // roll line, where the sheet has one, or the point itself.
          if (c.options.useVolume || c.options.pipe || !(s < line - 1)) continue;
          const double back = 2 * line + kPi * r - s;
          const double qx = x + (back - s) * dir.x, qy = y + (back - s) * dir.y;
          const bool flap = qx > 1 && qx < w - 1 && qy > 1 && qy < h - 1;
          const bool none = qx < -1 || qx > w + 1 || qy < -1 || qy > h + 1 || back > extent + 1;
          const auto top = map.TopTexture(slide.left + x, slide.top + y);
          ASSERT_TRUE(top);
          if (flap && back < extent - 1) {
            ++folded;
            EXPECT_NEAR(top->u, qx / w, 1e-3) << x << "," << y;
            EXPECT_NEAR(top->v, qy / h, 1e-3) << x << "," << y;
          } else if (none) {
            EXPECT_NEAR(top->u, x / w, 1e-3) << x << "," << y;
            EXPECT_NEAR(top->v, y / h, 1e-3) << x << "," << y;
          }
        }
      }
      // At the start the incoming sheet (or, reversed, at the end the outgoing one) is rolled
      // up before the starting side; at the other end it lies flat over the whole slide.
      const bool away = (p == 0) != c.options.reversed && (p == 0 || p == 1);
      const bool flat = (p == 1) != c.options.reversed && (p == 0 || p == 1);
      if (away) {
        EXPECT_EQ(covered, 0);
        EXPECT_GT(open, 0);
      }
      if (flat) {
        EXPECT_EQ(open, 0);
        EXPECT_GT(covered, 0);
      }
      if (c.options.useVolume) continue;  // a raised roll may overhang by its perspective
      for (const double x : {slide.left - 2.5, slide.right + 2.5})
        for (double y = 0.5; y < 110; y += 7) EXPECT_EQ(map.Alpha(x, y), 0) << x << "," << y;
      for (const double y : {slide.top - 2.5, slide.bottom + 2.5})
        for (double x = 0.5; x < 200; x += 7) EXPECT_EQ(map.Alpha(x, y), 0) << x << "," << y;
    }
  }
  EXPECT_GT(folded, 100) << "points under the folded part";
}

TEST(CurlBackSide, DrawnAfterTheFrontInTheShadedColour) {
  const gfx::TIntRect slide{0, 0, 160, 90};
  test::TEmitHarness harness(slide, slide);
  TCurlOptions o;
  o.code = 1;
  o.radius = 20;
  o.pipe = true;
  o.useColor = true;
  o.color = 0x00204080;  // red 0x80, green 0x40, blue 0x20
  TPageCurlFilter filter({slide, 0, 1000}, o);
  const auto triangles = harness.Emit(filter, 500, true);
  size_t firstBack = triangles.size(), lastFront = 0, backs = 0;
  for (size_t i = 0; i < triangles.size(); ++i) {
    const test::TRecordedTriangle& t = triangles[i];
    if (t.textured) {
      lastFront = i;
      for (const auto& v : t.v) {
        const uint32_t s = v.color & 0xFF;
        EXPECT_EQ(v.color, 0xFF000000u | s << 16 | s << 8 | s) << "a grey tint";
        EXPECT_GE(s, 50u);
      }
      continue;
    }
    firstBack = std::min(firstBack, i);
    ++backs;
    for (const auto& v : t.v) {
      bool shaded = false;
      for (uint32_t s = 50; s <= 255 && !shaded; ++s)
        shaded = v.color ==
                 (0xFF000000u | (0x80 * s / 256) << 16 | (0x40 * s / 256) << 8 | (0x20 * s / 256));
      EXPECT_TRUE(shaded) << std::hex << v.color;
    }
  }
  EXPECT_GT(backs, 0u);
  EXPECT_LT(lastFront, firstBack) << "the back over the front";
  // The flat part keeps the slide untinted.
  const auto flatVertex = std::find_if(triangles.begin(), triangles.end(),
                                       [](const auto& t) { return t.textured && t.v[0].x < 10; });
  ASSERT_NE(flatVertex, triangles.end());
  EXPECT_EQ(flatVertex->v[0].color, 0xFFFFFFFFu);
}

TEST(CurlCells, CutAlongTheTileGrid) {
  // Each cell lies within one 256-pixel tile of the rendered slide, diagonal strips included.
  const gfx::TIntRect slide{0, 0, 600, 300};
  test::TEmitHarness harness(slide, slide);
  for (const int code : {1, 5}) {
    TCurlOptions o;
    o.geometryKind = code == 5 ? kCurlCorners : kCurlEdges;
    o.code = code;
    o.radius = 40;
    TPageCurlFilter filter({slide, 0, 1000}, o);
    const auto triangles = harness.Emit(filter, 500, true);
    ASSERT_GT(triangles.size(), 0u);
    for (const auto& t : triangles) {
      double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
      for (const auto& v : t.v) {
        const double at[2] = {v.u * 600.0, v.v * 300.0};
        for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], at[k]), hi[k] = std::max(hi[k], at[k]);
      }
      for (int k = 0; k < 2; ++k) {
        const double tile = std::floor((lo[k] + hi[k]) / 2 / 256) * 256;
        EXPECT_GE(lo[k], tile - 0.01) << code;
        EXPECT_LE(hi[k], tile + 256.01) << code;
      }
    }
  }
}

TEST(CurlRobustness, AbsurdOptionsStayFiniteAndBounded) {
  const gfx::TIntRect slide{0, 0, 160, 90};
  test::TEmitHarness harness(slide, slide);
  const double values[] = {NAN, INFINITY, -INFINITY, 1e308, -1e308, 0, -3, 1e-300};
  for (const double value : values) {
    for (const int code : {0, 1, 6, 99}) {
      TCurlOptions o;
      o.geometryKind = code > 4 ? kCurlCorners : kCurlEdges;
      o.code = code;
      o.radius = value;
      o.useVolume = true;
      o.volume = value;
      TPageCurlFilter filter({slide, 0, 1000}, o);
      for (const double time : {double{NAN}, -5.0, 0.0, 333.0, 1000.0, 1e308}) {
        const auto triangles = harness.Emit(filter, time, true);
        EXPECT_LT(triangles.size(), 20000u) << value << " " << code << " " << time;
        for (const auto& t : triangles)
          for (const auto& v : t.v)
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
                << value << " " << code << " " << time;
      }
    }
  }
}

}  // namespace
}  // namespace dax::transitions
