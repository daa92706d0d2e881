/*
 * Renders YUV clips through a GL drawer on a 32×32 screen and checks the pixels read back against
 * the published BT.601 and BT.709 decoding matrices. Colours are encoded with Encode and written
 * into TPlanes, where 2×2 luma pixels share one chroma sample. They are uploaded into a set from
 * CreateVideoTexture and drawn by the fixture's Draw, which clears to black and stretches the clip
 * over the whole screen. ExpectColor then compares each channel within a small tolerance. The
 * quadrant frame is also written as a PNG into the test temp directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "DrawerGlFixture.h"
#include "gfx/compose/VideoTexture.h"
#include "image/PngLoader.h"

namespace dax::gfx {
namespace {

constexpr int kScreen = 32;

struct TRgb {
  double r, g, b;
};
struct TYuv {
  uint8_t y, u, v;
};

// Clamps before rounding to the nearest byte, so 270.3 gives 255, -4 gives 0 and 125.93 gives 126.
uint8_t Byte(double v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

// Limited-range encoding of an RGB colour with the luma weights of a standard.
TYuv Encode(TRgb c, double kr, double kb) {
  // The green weight follows from the other two, so the three weights sum to one. Example with the
  // BT.601 weights (0.299, 0.114) on grey 128,128,128: y = 128, so Y = 16 + 128·219/255 ≈ 125.9,
  // which rounds to 126. Both colour differences are 0, so U = V = 128.
  const double kg = 1 - kr - kb;
  const double y = kr * c.r + kg * c.g + kb * c.b;
  return {Byte(16 + y * 219 / 255), Byte(128 + (c.b - y) / (2 * (1 - kb)) * 224 / 255),
          Byte(128 + (c.r - y) / (2 * (1 - kr)) * 224 / 255)};
}

// The published limited-range decoding matrices.
TRgb Bt601(TYuv p) {
  const double y = p.y - 16.0, u = p.u - 128.0, v = p.v - 128.0;
  return {1.164384 * y + 1.596027 * v, 1.164384 * y - 0.391762 * u - 0.812968 * v,
          1.164384 * y + 2.017232 * u};
}
TRgb Bt709(TYuv p) {
  const double y = p.y - 16.0, u = p.u - 128.0, v = p.v - 128.0;
  return {1.164384 * y + 1.792741 * v, 1.164384 * y - 0.213249 * u - 0.532909 * v,
          1.164384 * y + 2.112402 * u};
}

// Three tightly packed planes: luma at full size, U and V at half size rounded up. A width of 5
// gives a chroma pitch of 3.
class TPlanes : public TYUVImage {
 public:
  TPlanes(int width, int height) : width_(width), height_(height) {
    for (int p = 0; p < 3; ++p) {
      pitch_[p] = p == 0 ? width : (width + 1) / 2;
      bytes_[p].assign(static_cast<size_t>(pitch_[p] * (p == 0 ? height : (height + 1) / 2)), 0);
    }
  }
  // Luma pixel (x, y) and the chroma sample over it.
  void Set(int x, int y, TYuv c) {
    // Four luma pixels share chroma sample (x/2, y/2), so the last Set in a 2×2 block decides its
    // U and V.
    bytes_[0][static_cast<size_t>(y * pitch_[0] + x)] = c.y;
    bytes_[1][static_cast<size_t>(y / 2 * pitch_[1] + x / 2)] = c.u;
    bytes_[2][static_cast<size_t>(y / 2 * pitch_[2] + x / 2)] = c.v;
  }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  const uint8_t* Plane(int plane, int& pitch) const override {
    pitch = pitch_[plane];
    return bytes_[plane].data();
  }

 private:
  int width_;
  int height_;
  std::array<int, 3> pitch_{};
  std::array<std::vector<uint8_t>, 3> bytes_;
};

class VideoGlTest : public test::TDrawerGlFixture {
 protected:
  VideoGlTest() : TDrawerGlFixture(kScreen, kScreen) {}
  void SetUp() override {
    TDrawerGlFixture::SetUp();
    // Returns before touching engine_ when the base setup was skipped or failed fatally. Otherwise
    // every test draws with GPU class 2.
    if (IsSkipped() || HasFatalFailure()) return;
    engine_->ForceGpuClass(2);
  }

  void TearDown() override {
    drawer_.Reset();
    device_.Reset();
    engine_.Reset();
  }

  // One frame: black, then the clip stretched over the whole screen.
  TBitmap Draw(TVideoFrameBuffer& frames, const TVideoDrawParams& params) {
    EXPECT_TRUE(drawer_->BeginFrame());
    drawer_->Clear(0xFF000000);
    TPlacement at;
    // The axes scale the source rectangle to the screen. A 32×32 clip gets scale 1, and a 4×720
    // clip gets x scale 8 and y scale 32/720.
    at.xAxis = {static_cast<float>(kScreen) / static_cast<float>(frames.Width()), 0, 0};
    at.yAxis = {0, static_cast<float>(kScreen) / static_cast<float>(frames.Height()), 0};
    at.source = {0, 0, static_cast<float>(frames.Width()), static_cast<float>(frames.Height())};
    drawer_->DrawVideo(frames, at, params);
    TBitmap out;
    EXPECT_TRUE(drawer_->ReadFrame(out));
    drawer_->EndFrame();
    return out;
  }

  // Takes R, G and B from bits 16, 8 and 0 of the ARGB pixel. The wanted value is clamped because
  // the decoding matrices can give values outside 0..255.
  static void ExpectColor(const TBitmap& frame, int x, int y, TRgb want, double tolerance) {
    const uint32_t p = frame.Pixel(x, y);
    const double got[3] = {static_cast<double>(p >> 16 & 255), static_cast<double>(p >> 8 & 255),
                           static_cast<double>(p & 255)};
    const double w[3] = {want.r, want.g, want.b};
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(got[c], std::clamp(w[c], 0.0, 255.0), tolerance)
          << "pixel " << x << "," << y << " channel " << c;
    }
  }
};

TEST_F(VideoGlTest, QuadrantsDecodeAsBt601AndChromaKeyClears) {
  const TRgb colors[4] = {{200, 30, 30}, {30, 180, 40}, {30, 40, 200}, {128, 128, 128}};
  TYuv yuv[4];
  for (int i = 0; i < 4; ++i) yuv[i] = Encode(colors[i], 0.299, 0.114);
  TRef<TVideoFrameBuffer> frames = drawer_->CreateVideoTexture(kScreen, kScreen, TVideoFormat::Yuv);
  ASSERT_TRUE(frames);
  ASSERT_EQ(dynamic_cast<T3DYUV&>(*frames).Storage(), TVideoStorage::Planes);
  TPlanes planes(kScreen, kScreen);
  const int half = kScreen / 2;
  for (int y = 0; y < kScreen; ++y) {
    // The index (y/half)·2 + x/half puts colour 0 top-left, 1 top-right, 2 bottom-left and 3
    // bottom-right. Because half is even, no 2×2 chroma block straddles two quadrants.
    for (int x = 0; x < kScreen; ++x) planes.Set(x, y, yuv[(y / half) * 2 + x / half]);
  }
  ASSERT_TRUE(frames->Upload(planes));
  const TBitmap frame = Draw(*frames, {});
  ASSERT_EQ(frame.Width(), kScreen);
  image::WritePng(frame, ::testing::TempDir() + "video_quadrants.png");
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Offsets 3 and 12 keep every sample at least 3 pixels inside its 16-pixel quadrant.
    for (int dy : {3, 12}) {
      for (int dx : {3, 12})
        ExpectColor(frame, (i % 2) * half + dx, (i / 2) * half + dy, Bt601(yuv[i]), 2);
    }
  }

  // Keyed on the green quadrant's chroma: it goes, the others stay.
  TVideoDrawParams keyed;
  keyed.chromaKey = true;
  // The key chroma is normalised to 0..1 by dividing the byte value by 255.
  keyed.keyU = yuv[1].u / 255.0f;
  keyed.keyV = yuv[1].v / 255.0f;
  keyed.threshold = 0.05f;
  const TBitmap key = Draw(*frames, keyed);
  // Top-right is the green quadrant; once keyed out it shows the black clear colour.
  ExpectColor(key, half + 8, 8, {0, 0, 0}, 2);
  ExpectColor(key, 8, 8, Bt601(yuv[0]), 2);
  ExpectColor(key, 8, half + 8, Bt601(yuv[2]), 2);
}

TEST_F(VideoGlTest, ClipOf720LinesDecodesAsBt709) {
  const TYuv red = Encode({200, 30, 30}, 0.2126, 0.0722);
  // The Encode weights here are the BT.709 ones, so the expected colour must come back through
  // Bt709.
  TRef<TVideoFrameBuffer> frames = drawer_->CreateVideoTexture(4, 720, TVideoFormat::Yuv);
  TPlanes planes(4, 720);
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 4; ++x) planes.Set(x, y, red);
  }
  ASSERT_TRUE(frames->Upload(planes));
  const TBitmap frame = Draw(*frames, {});
  ExpectColor(frame, 16, 16, Bt709(red), 2);
  // The other standard would be visibly off, so the check tells them apart.
  const TRgb wrong = Bt601(red);
  const TRgb right = Bt709(red);
  EXPECT_GT(std::max({std::abs(wrong.r - right.r), std::abs(wrong.g - right.g),
                      std::abs(wrong.b - right.b)}),
            10.0);
}

TEST_F(VideoGlTest, DeinterlacingShowsOneField) {
  TRef<TVideoFrameBuffer> frames = drawer_->CreateVideoTexture(kScreen, kScreen, TVideoFormat::Yuv);
  TPlanes planes(kScreen, kScreen);
  for (int y = 0; y < kScreen; ++y) {
    // Odd rows carry luma 200 and even rows luma 50, both with neutral chroma 128.
    for (int x = 0; x < kScreen; ++x)
      planes.Set(x, y, {static_cast<uint8_t>(y % 2 ? 200 : 50), 128, 128});
  }
  ASSERT_TRUE(frames->Upload(planes));
  for (int field : {1, 2}) {
    SCOPED_TRACE(field);
    TVideoDrawParams params;
    params.field = field;
    const TBitmap frame = Draw(*frames, params);
    // Field 1 must show the even rows (50) and field 2 the odd rows (200). Rows 2, 3, 16 and 17
    // cover both parities, so every sampled row has to show the chosen field's value.
    const TRgb want = Bt601({static_cast<uint8_t>(field == 1 ? 50 : 200), 128, 128});
    for (int y : {2, 3, 16, 17}) ExpectColor(frame, 10, y, want, 2);
  }
}

}  // namespace
}  // namespace dax::gfx
