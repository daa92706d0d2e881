#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DrawerGlFixture.h"
#include "gfx/compose/ImageTextures.h"
#include "image/PngLoader.h"

namespace dax::gfx {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// 100 x 80 in four coloured quarters.
image::TImage Quarters(bool plainWhite = false) {
  TBitmap b(100, 80);
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 100; ++x) {
      const uint32_t top = x < 50 ? kRed : kGreen;
      const uint32_t bottom = x < 50 ? kBlue : kWhite;
      b.SetPixel(x, y, plainWhite ? kWhite : y < 40 ? top : bottom);
    }
  }
  return image::TImage(MakeRef<image::TWrapperBitmapStore>("quarters", std::move(b)));
}

int Channel(uint32_t argb, int shift) {
  return static_cast<int>(argb >> shift & 0xFF);
}

void ExpectColor(const TBitmap& frame, int x, int y, uint32_t want) {
  const uint32_t got = frame.Pixel(x, y);
  for (int shift : {16, 8, 0}) {
    EXPECT_NEAR(Channel(got, shift), Channel(want, shift), 3)
        << "pixel " << x << "," << y << " got " << std::hex << got << " want " << want;
  }
}

class DrawImageGlTest : public test::TDrawerGlFixture {
 protected:
  DrawImageGlTest() : TDrawerGlFixture(kWidth, kHeight) {}

  void TearDown() override {
    drawer_.Reset();
    device_.Reset();
    engine_.Reset();
  }

  // One frame on opaque black with the picture drawn twice: plainly at half opacity at
  // (10, 10), and turned 30 degrees about its centre at (210, 140).
  TBitmap Frame(const image::TImage& picture, bool antialiased) {
    TBitmap frame;
    EXPECT_TRUE(drawer_->BeginFrame());
    drawer_->Clear(0xFF000000);
    TImageDrawParams params;
    TPlacement plain;
    plain.position = {10, 10, 0};
    plain.source = {0, 0, 100, 80};
    params.opacity = 50;
    drawer_->DrawImage(picture, plain, params);

    const float angle = 30.0f * 3.14159265f / 180.0f;
    TPlacement turned;
    turned.position = {210, 140, 0};
    turned.pivotX = 50;
    turned.pivotY = 40;
    turned.xAxis = {std::cos(angle), std::sin(angle), 0};
    turned.yAxis = {-std::sin(angle), std::cos(angle), 0};
    turned.source = plain.source;
    params.opacity = 100;
    params.antialiased = antialiased;
    drawer_->DrawImage(picture, turned, params);
    EXPECT_TRUE(drawer_->ReadFrame(frame));
    drawer_->EndFrame();
    return frame;
  }

  // Pixels near the turned picture's edges that are neither background nor picture.
  static int SoftEdgePixels(const TBitmap& frame) {
    int soft = 0;
    for (int y = 70; y < 212; ++y) {
      for (int x = 140; x < 282; ++x) {
        const uint32_t p = frame.Pixel(x, y);
        const int level = std::max({Channel(p, 16), Channel(p, 8), Channel(p, 0)});
        if (level > 40 && level < 215) ++soft;
      }
    }
    return soft;
  }
};

TEST_F(DrawImageGlTest, HalfOpacityAndATurnedPictureWithSoftEdges) {
  image::TImage picture = Quarters();
  const TBitmap frame = Frame(picture, true);
  ASSERT_EQ(frame.Width(), kWidth);
  // The screen shows no alpha; the back buffer's alpha would make the file look faded.
  TBitmap shown = frame;
  for (int y = 0; y < shown.Height(); ++y) {
    for (int x = 0; x < shown.Width(); ++x) shown.SetPixel(x, y, shown.Pixel(x, y) | 0xFF000000u);
  }
  const std::string path = ::testing::TempDir() + "draw_image.png";
  EXPECT_TRUE(image::WritePng(shown, path));
  std::printf("frame written to %s\n", path.c_str());

  // Half opacity over black: each quarter at half strength.
  ExpectColor(frame, 35, 30, 0xFF800000);
  ExpectColor(frame, 85, 30, 0xFF008000);
  ExpectColor(frame, 35, 70, 0xFF000080);
  ExpectColor(frame, 85, 70, 0xFF808080);
  ExpectColor(frame, 5, 5, 0xFF000000);
  ExpectColor(frame, 115, 50, 0xFF000000);

  // Turned: picture point (x, y) lies at (210, 140) + (x − 50, y − 40) turned by 30 degrees.
  const auto at = [](float x, float y) {
    const float c = std::cos(3.14159265f / 6), s = std::sin(3.14159265f / 6);
    return std::pair<int, int>{static_cast<int>(210 + (x - 50) * c - (y - 40) * s),
                               static_cast<int>(140 + (x - 50) * s + (y - 40) * c)};
  };
  const struct {
    float x, y;
    uint32_t color;
  } spots[] = {{25, 20, kRed}, {75, 20, kGreen}, {25, 60, kBlue}, {75, 60, kWhite}};
  for (const auto& spot : spots) {
    const auto [px, py] = at(spot.x, spot.y);
    ExpectColor(frame, px, py, spot.color);
  }
  // The corners of the unturned rectangle stay black.
  ExpectColor(frame, 162, 102, 0xFF000000);
  ExpectColor(frame, 258, 178, 0xFF000000);

  // Soft edges: a ramp of partly covered pixels along the turned edges that hard edges lack
  // (a white picture, so that only its outline can give greys).
  const image::TImage white = Quarters(true);
  const int soft = SoftEdgePixels(Frame(white, true));
  const int hard = SoftEdgePixels(Frame(white, false));
  EXPECT_GT(soft, 200);  // the perimeter is about 360 pixels long
  EXPECT_LT(hard, soft / 4);
}

}  // namespace
}  // namespace dax::gfx
