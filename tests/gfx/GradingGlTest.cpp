#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "DrawerGlFixture.h"

namespace dax::gfx {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGrey = 0xFF604020;

using TChannelMap = std::function<int(int)>;

// 100 x 80 in four quarters, one of them not grey-symmetric, so that a table that moved a
// channel to another would show.
image::TImage Quarters() {
  TBitmap b(100, 80);
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 100; ++x) {
      const uint32_t top = x < 50 ? kRed : kGreen;
      const uint32_t bottom = x < 50 ? kBlue : kGrey;
      b.SetPixel(x, y, y < 40 ? top : bottom);
    }
  }
  return image::TImage(MakeRef<image::TWrapperBitmapStore>("quarters", std::move(b)));
}

uint32_t Mapped(uint32_t argb, const TChannelMap& map) {
  const auto at = [&](int shift) {
    return static_cast<uint32_t>(std::clamp(map(static_cast<int>(argb >> shift & 0xFF)), 0, 255))
           << shift;
  };
  return 0xFF000000u | at(16) | at(8) | at(0);
}

// The lattice of a 32³ volume, lattice value i at i·8 + i div 4 (0 … 255), mapped.
std::shared_ptr<const TBitmap> Volume(const TChannelMap& map) {
  auto table = std::make_shared<TBitmap>(32, 32 * 32);
  for (int b = 0; b < 32; ++b) {
    for (int g = 0; g < 32; ++g) {
      for (int r = 0; r < 32; ++r) {
        const auto level = [](int i) { return static_cast<uint32_t>(i * 8 + i / 4); };
        const uint32_t argb = 0xFF000000u | level(r) << 16 | level(g) << 8 | level(b);
        table->SetPixel(r, b * 32 + g, Mapped(argb, map));
      }
    }
  }
  return table;
}

std::shared_ptr<const TBitmap> Strip(const TChannelMap& map) {
  auto table = std::make_shared<TBitmap>(256, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 256; ++x) {
      const uint32_t grey = static_cast<uint32_t>(x);
      table->SetPixel(x, y, Mapped(0xFF000000u | grey << 16 | grey << 8 | grey, map));
    }
  }
  return table;
}

int Same(int v) {
  return v;
}
int Inverse(int v) {
  return 255 - v;
}

class GradingGlTest : public test::TDrawerGlFixture {
 protected:
  GradingGlTest() : TDrawerGlFixture(kWidth, kHeight) {}

  // The picture on black at (110, 80) to (210, 160), tilted `tilt` degrees back about its
  // horizontal centre line (its top further away), antialiased.
  TBitmap Draw(const TGrading& grading, float tilt, const char* name) {
    return Frame(
        [&](TDeviceDrawer& drawer) {
          drawer.Clear(0xFF000000);
          const float angle = tilt * 3.14159265f / 180.0f;
          TPlacement place;
          place.position = {160, 120, 0};
          place.pivotX = 50;
          place.pivotY = 40;
          place.yAxis = {0, std::cos(angle), -std::sin(angle)};
          place.source = {0, 0, 100, 80};
          TImageDrawParams params;
          params.antialiased = true;
          params.grading = grading;
          drawer.DrawImage(picture_, place, params);
        },
        0, name);
  }

  // The largest channel difference between two frames, and how many pixels differ by more
  // than `tolerance`.
  static std::pair<int, int> Compare(const TBitmap& a, const TBitmap& b, int tolerance) {
    int worst = 0, over = 0;
    for (int y = 0; y < a.Height(); ++y) {
      for (int x = 0; x < a.Width(); ++x) {
        int d = 0;
        for (int shift : {16, 8, 0}) {
          d = std::max(d, std::abs(static_cast<int>(a.Pixel(x, y) >> shift & 0xFF) -
                                   static_cast<int>(b.Pixel(x, y) >> shift & 0xFF)));
        }
        worst = std::max(worst, d);
        over += d > tolerance;
      }
    }
    return {worst, over};
  }

  image::TImage picture_ = Quarters();
};

// Identity tables change nothing: the graded picture lies where the plain one does, with
// the same soft edges and the same perspective under a tilt.
TEST_F(GradingGlTest, IdentityTablesMatchThePlainDrawFlatAndTilted) {
  const TGrading volumes{1, Volume(Same), Volume(Same), 0.5f};
  const TGrading strips{2, Strip(Same), Strip(Same), 0.5f};
  for (float tilt : {0.0f, 50.0f}) {
    SCOPED_TRACE(tilt);
    const TBitmap plain = Draw({}, tilt, "grading_plain");
    for (const TGrading& grading : {volumes, strips}) {
      SCOPED_TRACE(grading.mode);
      const TBitmap graded = Draw(grading, tilt, "grading_identity");
      const auto [worst, over] = Compare(plain, graded, 2);
      EXPECT_LE(worst, 3);
      EXPECT_EQ(over, 0);
    }
  }
  // The tilt is real: the far (top) edge is narrower than the near one.
  const TBitmap tilted = Draw({}, 50, "grading_tilted");
  const auto width = [&](int y) {
    int n = 0;
    for (int x = 0; x < kWidth; ++x) n += (tilted.Pixel(x, y) & 0xFFFFFF) != 0;
    return n;
  };
  int top = 0;
  while (top < kHeight && width(top) == 0) ++top;
  int bottom = kHeight - 1;
  while (bottom > 0 && width(bottom) == 0) --bottom;
  ASSERT_LT(top + 4, bottom - 4);
  EXPECT_LT(width(top + 4) + 6, width(bottom - 4));
}

// Blend 0 shows the first table, 1 the second, 0.5 the mean: here the picture, its
// inverse and mid-grey, for volumes and strips alike, flat and tilted.
TEST_F(GradingGlTest, TheBlendMovesFromTheFirstTableToTheSecond) {
  struct TCase {
    float blend;
    std::function<uint32_t(uint32_t)> want;
  };
  const TCase cases[] = {
      {0, [](uint32_t c) { return c; }},
      {1, [](uint32_t c) { return Mapped(c, Inverse); }},
      {0.5f, [](uint32_t) { return 0xFF808080u; }},
  };
  const struct {
    int x, y;
    uint32_t color;
  } spots[] = {{135, 100, kRed}, {185, 100, kGreen}, {135, 140, kBlue}, {185, 140, kGrey}};
  for (float tilt : {0.0f, 30.0f}) {
    for (int mode : {1, 2}) {
      const TGrading graded = mode == 1 ? TGrading{1, Volume(Same), Volume(Inverse), 0}
                                        : TGrading{2, Strip(Same), Strip(Inverse), 0};
      for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "tilt " << tilt << " mode " << mode << " blend " << c.blend);
        TGrading g = graded;
        g.blend = c.blend;
        const TBitmap frame = Draw(g, tilt, "grading_blend");
        for (const auto& spot : spots) ExpectNear(frame, spot.x, spot.y, c.want(spot.color), 3);
        // Outside the picture stays black: the table grades the picture, not the screen.
        ExpectNear(frame, 5, 5, 0xFF000000, 0);
      }
    }
  }
}

// Strips handed over as volumes grade nothing rather than something wrong.
TEST_F(GradingGlTest, TablesOfTheWrongShapeDrawThePicturePlain) {
  const TBitmap plain = Draw({}, 0, "grading_plain");
  const TBitmap wrong = Draw({1, Strip(Inverse), Strip(Inverse), 0}, 0, "grading_wrong");
  EXPECT_EQ(Compare(plain, wrong, 0).second, 0);
}

}  // namespace
}  // namespace dax::gfx
