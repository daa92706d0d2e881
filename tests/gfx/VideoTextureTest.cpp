/*
 * Exercises video frame sets against the recording backend, which keeps device calls, draw states
 * and texture contents for inspection. MakeDrawer builds a fresh engine, a 200×100 device and a
 * drawer with a chosen GPU class, then opens a frame. Each test creates a set with
 * CreateVideoTexture and uploads planes or bitmaps. It then checks the storage chosen, texture
 * sizes, texel values, the shader plan and what DrawVideo records. The local TPlanes pads every
 * row so pitch handling shows up in the results. TForeignFrames is a set that no drawer created.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "GfxTestSupport.h"
#include "gfx/compose/VideoTexture.h"
#include "gfx/device/DrawDevice.h"
#include "gfx/device/RecordingBackend.h"

namespace dax::gfx {
namespace {

using test::TLogCatcher;
using test::TStepClock;

// Planes with a row pitch wider than the picture; the bytes past each row are 0xEE.
class TPlanes : public TYUVImage {
 public:
  // Picture bytes start at 128 in every plane, so unset luma and chroma are neutral. Chroma is
  // half size rounded up: a 3×3 picture has 2×2 chroma, with pitch 5 at the default padding of 3.
  TPlanes(int width, int height, int pitchExtra = 3) : width_(width), height_(height) {
    for (int p = 0; p < 3; ++p) {
      const int w = p == 0 ? width : (width + 1) / 2;
      const int h = p == 0 ? height : (height + 1) / 2;
      pitch_[p] = w + pitchExtra;
      bytes_[p].assign(static_cast<size_t>(pitch_[p] * h), 0xEE);
      for (int y = 0; y < h; ++y)
        std::memset(&bytes_[p][static_cast<size_t>(y * pitch_[p])], 128, w);
    }
  }
  void Set(int plane, int x, int y, uint8_t v) {
    bytes_[plane][static_cast<size_t>(y * pitch_[plane] + x)] = v;
  }
  // Declares a different pitch without moving any bytes, so a pitch narrower than the plane's row
  // can be tested.
  void SetPitch(int plane, int pitch) { pitch_[plane] = pitch; }
  // Plane then still reports the pitch but returns null data for that plane.
  void DropPlane(int plane) { dropped_ = plane; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  const uint8_t* Plane(int plane, int& pitch) const override {
    pitch = pitch_[plane];
    return plane == dropped_ ? nullptr : bytes_[plane].data();
  }

 private:
  int width_;
  int height_;
  std::array<int, 3> pitch_{};
  std::array<std::vector<uint8_t>, 3> bytes_;
  int dropped_ = -1;
};

// A frame set built outside any drawer, with a fixed 4×4 size and uploads that always report
// success.
class TForeignFrames : public TVideoFrameBuffer {
 public:
  int Width() const override { return 4; }
  int Height() const override { return 4; }
  bool Upload(const TYUVImage&) override { return true; }
  bool Upload(const TBitmap&) override { return true; }
};

class VideoTextureTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeDrawer(2); }
  // Ends the previous drawer's frame before replacing everything, so at any time exactly one frame
  // is open, and TearDown closes it.
  void MakeDrawer(int gpuClass) {
    if (drawer_) drawer_->EndFrame();
    engine_ = MakeRef<TRecordingEngine>(clock_);
    engine_->ForceGpuClass(gpuClass);
    device_ = MakeRef<TDrawDevice>(1, TIntRect{0, 0, 200, 100}, false);
    drawer_ = MakeRef<T3DDrawer>(engine_.Get());
    drawer_->Attach(device_.Get());
    ASSERT_TRUE(drawer_->BeginFrame());
  }
  void TearDown() override {
    if (drawer_) drawer_->EndFrame();
  }
  // The static cast relies on the drawer's renderer being the recording one supplied through
  // TRecordingEngine.
  TRecordingRenderer& Rec() { return static_cast<TRecordingRenderer&>(*drawer_->Renderer()); }
  T3DYUV& Yuv(const TRef<TVideoFrameBuffer>& frames) { return dynamic_cast<T3DYUV&>(*frames); }
  // Level 0 of a device texture as the recording backend keeps it (A8R8G8B8).
  static uint32_t TexturePixel(T3DTexture& texture, int x, int y) {
    TRef<T3DSurface> surface = texture.Surface(0);
    // Locks a single texel. A failed lock yields 0, and Unlock runs either way.
    TBitmap* b = surface->Lock({x, y, x + 1, y + 1}, true);
    const uint32_t p = b ? b->Pixel(0, 0) : 0;
    surface->Unlock();
    return p;
  }
  // Sets only a position and a w × h source rectangle; the axes keep their defaults.
  static TPlacement At(float x, float y, float w, float h) {
    TPlacement p;
    p.position = {x, y, 0};
    p.source = {0, 0, w, h};
    return p;
  }

  TStepClock clock_;
  TRef<TRecordingEngine> engine_;
  TRef<TDrawDevice> device_;
  TRef<T3DDrawer> drawer_;
};

TEST_F(VideoTextureTest, TexturesByClassFormatAndL8Support) {
  // Each case requests a clip the size of its first texture. Chroma textures are half size rounded
  // up, so 5×3 gives 3×2 and 4×6 gives 2×3. Class 2 RGBA and class 0 YUV both end with a single
  // kind-0 texture and Rgba storage.
  struct TCase {
    int gpuClass;
    TVideoFormat format;
    bool refuseL8;
    TVideoStorage storage;
    std::vector<std::array<int, 3>> textures;  // kind, width, height
  } cases[] = {
      {2, TVideoFormat::Yuv, false, TVideoStorage::Planes, {{3, 5, 3}, {3, 3, 2}, {3, 3, 2}}},
      {1, TVideoFormat::Yuv, false, TVideoStorage::Planes, {{3, 4, 6}, {3, 2, 3}, {3, 2, 3}}},
      {2, TVideoFormat::Rgba, false, TVideoStorage::Rgba, {{0, 5, 3}}},
      {0, TVideoFormat::Yuv, false, TVideoStorage::Rgba, {{0, 5, 3}}},
      {2, TVideoFormat::Yuv, true, TVideoStorage::Grey, {{4, 5, 3}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "class " << c.gpuClass << " storage " << static_cast<int>(c.storage));
    MakeDrawer(c.gpuClass);
    // Fails the next recorded device call; this case expects Grey storage with a single texture as
    // the result.
    if (c.refuseL8) Rec().FailNext(kDxInvalidCall);
    const int h = c.textures[0][2];
    TRef<TVideoFrameBuffer> frames = drawer_->CreateVideoTexture(c.textures[0][1], h, c.format);
    ASSERT_TRUE(frames);
    EXPECT_EQ(Yuv(frames).Storage(), c.storage);
    const auto& made = Yuv(frames).DeviceTextures();
    ASSERT_EQ(made.size(), c.textures.size());
    for (size_t i = 0; i < made.size(); ++i) {
      EXPECT_EQ(made[i]->Kind(), c.textures[i][0]);
      EXPECT_EQ(made[i]->Width(), c.textures[i][1]);
      EXPECT_EQ(made[i]->Height(), c.textures[i][2]);
    }
  }
  // Zero width, negative height and a 100000-pixel width are each refused with a null set.
  EXPECT_FALSE(drawer_->CreateVideoTexture(0, 10, TVideoFormat::Yuv));
  EXPECT_FALSE(drawer_->CreateVideoTexture(10, -1, TVideoFormat::Rgba));
  EXPECT_FALSE(drawer_->CreateVideoTexture(100000, 10, TVideoFormat::Yuv));
}

TEST_F(VideoTextureTest, UploadRespectsPitchAndRefusesBadFrames) {
  TRef<TVideoFrameBuffer> frames = drawer_->CreateVideoTexture(3, 3, TVideoFormat::Yuv);
  // Four pixels wide against a 3-wide set, so the upload is refused.
  TPlanes bad(4, 3);
  EXPECT_FALSE(frames->Upload(bad));
  TPlanes shortPitch(3, 3);
  shortPitch.SetPitch(1, 1);  // U is 2 wide
  EXPECT_FALSE(frames->Upload(shortPitch));
  TPlanes missing(3, 3);
  missing.DropPlane(2);
  EXPECT_FALSE(frames->Upload(missing));
  EXPECT_FALSE(frames->Upload(TBitmap(3, 3)));  // planes take YUV only
  // None of the refused uploads may leave a frame behind.
  EXPECT_FALSE(Yuv(frames).HasFrame());

  TPlanes good(3, 3);
  good.Set(0, 2, 1, 200);
  good.Set(1, 1, 1, 40);
  ASSERT_TRUE(frames->Upload(good));
  T3DTexture& y = *Yuv(frames).DeviceTextures()[0];
  T3DTexture& u = *Yuv(frames).DeviceTextures()[1];
  // Luma 200 is 0xC8 and reads back in every colour channel, with opaque alpha.
  EXPECT_EQ(TexturePixel(y, 2, 1), 0xFFC8C8C8u);
  EXPECT_EQ(TexturePixel(y, 2, 2), 0xFF808080u);  // not the pitch padding
  // The U plane's chroma sample (1,1) holds 40, which is 0x28.
  EXPECT_EQ(TexturePixel(u, 1, 1), 0xFF282828u);

  TRef<TVideoFrameBuffer> rgba = drawer_->CreateVideoTexture(3, 2, TVideoFormat::Rgba);
  // An RGBA set refuses a bitmap of the wrong size and one in L8 format.
  EXPECT_FALSE(rgba->Upload(TBitmap(2, 3)));
  EXPECT_FALSE(rgba->Upload(TBitmap(3, 2, TPixelFormat::L8)));
  TBitmap picture(3, 2, TPixelFormat::X8R8G8B8);
  picture.SetPixel(1, 1, 0x00123456);
  ASSERT_TRUE(rgba->Upload(picture));
  // The source's alpha byte is ignored: 0x00123456 is stored as 0xFF123456.
  EXPECT_EQ(TexturePixel(*Yuv(rgba).DeviceTextures()[0], 1, 1), 0xFF123456u);
}

// Expected values from the published limited-range matrices, not from the code's own
// derivation.
std::array<double, 3> Bt601(double y, double u, double v) {
  return {1.164384 * (y - 16) + 1.596027 * (v - 128),
          1.164384 * (y - 16) - 0.391762 * (u - 128) - 0.812968 * (v - 128),
          1.164384 * (y - 16) + 2.017232 * (u - 128)};
}
std::array<double, 3> Bt709(double y, double u, double v) {
  return {1.164384 * (y - 16) + 1.792741 * (v - 128),
          1.164384 * (y - 16) - 0.213249 * (u - 128) - 0.532909 * (v - 128),
          1.164384 * (y - 16) + 2.112402 * (u - 128)};
}

TEST_F(VideoTextureTest, ConversionTableFollowsTheStandardOfTheHeight) {
  // The boundary lies at 720: a height of 719 still uses BT.601.
  EXPECT_EQ(VideoStandardFor(719), TVideoStandard::Bt601);
  EXPECT_EQ(VideoStandardFor(720), TVideoStandard::Bt709);
  for (int height : {576, 720}) {
    SCOPED_TRACE(height);
    auto table = MakeVideoTable(height);
    // The table is 32 wide and 1024 tall: the column is v and the row is y·32 + u. Each index i
    // stands for i·255/31, so y = 3 means luma ≈ 24.7.
    ASSERT_EQ(table->Width(), 32);
    ASSERT_EQ(table->Height(), 1024);
    // Steps of 3, 5 and 7 sample a spread of the 32×32×32 lattice instead of all its entries.
    for (int y = 0; y < 32; y += 3) {
      for (int u = 0; u < 32; u += 5) {
        for (int v = 0; v < 32; v += 7) {
          const double l = 255.0 / 31.0;
          const auto want = height >= 720 ? Bt709(y * l, u * l, v * l) : Bt601(y * l, u * l, v * l);
          const uint32_t got = table->Pixel(v, y * 32 + u);
          // Every entry must be opaque. Each colour channel may differ by one from the exact
          // matrix value after clamping to 0..255.
          EXPECT_EQ(got >> 24, 255u);
          for (int c = 0; c < 3; ++c) {
            const double w = std::clamp(want[static_cast<size_t>(c)], 0.0, 255.0);
            EXPECT_NEAR(static_cast<double>(got >> (16 - 8 * c) & 255), w, 1.0)
                << "y " << y << " u " << u << " v " << v << " channel " << c;
          }
        }
      }
    }
  }
}

TEST_F(VideoTextureTest, ClassZeroConvertsAndGreyKeepsLuma) {
  // Class 0 gives Rgba storage even for a YUV set, so the stored texel is already RGB.
  MakeDrawer(0);
  TRef<TVideoFrameBuffer> rgba = drawer_->CreateVideoTexture(2, 2, TVideoFormat::Yuv);
  TPlanes frame(2, 2);
  // All four luma pixels are 81, and the single chroma sample carries U 90 and V 240. Pixel (1,1)
  // must therefore equal the BT.601 decode of (81, 90, 240), since a height of 2 is below 720.
  for (int i = 0; i < 4; ++i) frame.Set(0, i % 2, i / 2, 81);
  frame.Set(1, 0, 0, 90);
  frame.Set(2, 0, 0, 240);
  ASSERT_TRUE(rgba->Upload(frame));
  const uint32_t p = TexturePixel(*Yuv(rgba).DeviceTextures()[0], 1, 1);
  const auto want = Bt601(81, 90, 240);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(p >> (16 - 8 * c) & 255, std::clamp(want[static_cast<size_t>(c)], 0.0, 255.0), 1.0);
  }

  MakeDrawer(2);
  // The failed call leads to Grey storage, which keeps only luma.
  Rec().FailNext(kDxInvalidCall);
  TRef<TVideoFrameBuffer> grey = drawer_->CreateVideoTexture(2, 1, TVideoFormat::Yuv);
  TPlanes luma(2, 1);
  luma.Set(0, 0, 0, 16);
  luma.Set(0, 1, 0, 235);
  ASSERT_TRUE(grey->Upload(luma));
  T3DTexture& t = *Yuv(grey).DeviceTextures()[0];
  // Limited-range luma is stretched to full range: 16 becomes 0 and 235 becomes 255.
  EXPECT_EQ(TexturePixel(t, 0, 0), 0xFF000000u);
  EXPECT_EQ(TexturePixel(t, 1, 0), 0xFFFFFFFFu);
}

TEST_F(VideoTextureTest, ShaderAndConstantsByMode) {
  using C = std::vector<std::array<float, 4>>;
  // Constants come in rows of four floats. First comes the third argument. For fields, the second
  // argument follows, then a per-field pair: {0,0} for field 1 and {1,-1} for field 2. For keying,
  // (keyU, keyV) follows, then (threshold, 1/threshold), so 0.25 gives 4 and 0.5 gives 2. A
  // threshold of 0 gives 0 in both places.
  struct TCase {
    int field;
    bool key;
    float threshold;
    TShaderId shader;
    C constants;
  } cases[] = {
      {0, false, 0, TShaderId::ColorGradeVideo, C{{0.25f, 0, 0, 0}}},
      {1, false, 0, TShaderId::ColorGradeDeinter,
       C{{0.25f, 0, 0, 0}, {480, 0, 0, 0}, {0, 0, 0, 0}}},
      {2, false, 0, TShaderId::ColorGradeDeinter,
       C{{0.25f, 0, 0, 0}, {480, 0, 0, 0}, {1, -1, 0, 0}}},
      {0, true, 0.25f, TShaderId::ColorGradeChromakey,
       C{{0.25f, 0, 0, 0}, {0.3f, 0.7f, 0, 0}, {0.25f, 4, 0, 0}}},
      {0, true, 0, TShaderId::ColorGradeChromakey,
       C{{0.25f, 0, 0, 0}, {0.3f, 0.7f, 0, 0}, {0, 0, 0, 0}}},
      {2, true, 0.5f, TShaderId::ColorGradeChromaDeinter,
       C{{0.25f, 0, 0, 0}, {480, 0, 0, 0}, {1, -1, 0, 0}, {0.3f, 0.7f, 0, 0}, {0.5f, 2, 0, 0}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "field " << c.field << " key " << c.key << " threshold " << c.threshold);
    TVideoDrawParams params;
    params.field = c.field;
    params.chromaKey = c.key;
    params.keyU = 0.3f;
    params.keyV = 0.7f;
    params.threshold = c.threshold;
    const TVideoShaderPlan plan = PlanVideoShader(params, 480, 0.25f);
    EXPECT_EQ(plan.shader, c.shader);
    EXPECT_EQ(plan.constants, c.constants);
  }
}

TEST_F(VideoTextureTest, DrawsPlanesThroughTheShaderAndRefillsAfterLoss) {
  TRef<TVideoFrameBuffer> frames = drawer_->CreateVideoTexture(4, 2, TVideoFormat::Yuv);
  TVideoDrawParams params;
  params.opacity = 50;
  // Counted before drawing, so the later checks compare against this test's own draws only.
  const size_t before = Rec().DrawStates().size();
  drawer_->DrawVideo(*frames, At(10, 20, 4, 2), params);
  EXPECT_EQ(Rec().DrawStates().size(), before) << "nothing to show before the first frame";

  TPlanes frame(4, 2);
  frame.Set(0, 3, 1, 99);
  ASSERT_TRUE(frames->Upload(frame));
  Rec().ClearCalls();
  drawer_->DrawVideo(*frames, At(10, 20, 4, 2), params);
  ASSERT_EQ(Rec().DrawStates().size(), before + 1);
  // Three texture stages for the three plane textures, and two primitives for the quad.
  EXPECT_EQ(Rec().DrawStates().back().stageCount, 3);
  EXPECT_EQ(Rec().DrawnPrimitives().back(), 2);
  const auto& calls = Rec().Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetShaderConstants"), 1);
  // Two volumes set, then both unset.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetVolumeTexture"), 4);
  TScreenVertex v[6];
  // Reads back the six vertices this draw wrote into the set's quad list.
  std::memcpy(v, Yuv(frames).QuadList()->Data().data(), sizeof(v));
  EXPECT_EQ(v[0].color, 0x80FFFFFFu);  // 50 × 2.55 rounded
  // v[0] sits at the placement position (10,20). v[2] is the opposite corner, the position plus
  // the 4×2 source size, with texture coordinates (1,1).
  EXPECT_EQ(v[0].x, 10);
  EXPECT_EQ(v[0].y, 20);
  EXPECT_EQ(v[2].x, 14);
  EXPECT_EQ(v[2].y, 22);
  EXPECT_EQ(v[2].u, 1);
  EXPECT_EQ(v[2].v, 1);

  // A lost device drops the textures; the kept frame fills the new ones.
  drawer_->Screen().ReleaseResources();
  // ReleaseResources acts as a lost device and drops every device texture of the set.
  EXPECT_TRUE(Yuv(frames).DeviceTextures().empty());
  drawer_->DrawVideo(*frames, At(10, 20, 4, 2), params);
  EXPECT_EQ(Rec().DrawStates().size(), before + 2);
  ASSERT_EQ(Yuv(frames).DeviceTextures().size(), 3u);
  // The next draw rebuilds the three textures from the kept frame: luma 99 at (3,1) reads back as
  // 0x63.
  EXPECT_EQ(TexturePixel(*Yuv(frames).DeviceTextures()[0], 3, 1), 0xFF636363u);
}

TEST_F(VideoTextureTest, RgbaClipsDrawWithoutShader) {
  TRef<TVideoFrameBuffer> frames = drawer_->CreateVideoTexture(4, 2, TVideoFormat::Rgba);
  ASSERT_TRUE(frames->Upload(TBitmap(4, 2)));
  // Flushes on both sides, so the recorded calls and draw states cover only this draw.
  drawer_->Screen().FlushBatch();
  Rec().ClearCalls();
  const size_t before = Rec().DrawStates().size();
  drawer_->DrawVideo(*frames, At(0, 0, 4, 2), {});
  drawer_->Screen().FlushBatch();
  const auto& calls = Rec().Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetShader"), 0);
  ASSERT_EQ(Rec().DrawStates().size(), before + 1);
  // An RGBA set draws with one texture stage and sets no shader.
  EXPECT_EQ(Rec().DrawStates().back().stageCount, 1);
}

TEST_F(VideoTextureTest, ForeignFrameBufferIsAnAssertionAndDrawsNothing) {
  TLogCatcher log;
  auto foreign = MakeRef<TForeignFrames>();
  // A set of another drawer does not belong to this one's device either.
  auto otherDrawer = MakeRef<T3DDrawer>(engine_.Get());
  // otherDrawer is never attached, yet it still hands out a set that this drawer must reject.
  TRef<TVideoFrameBuffer> other = otherDrawer->CreateVideoTexture(4, 4, TVideoFormat::Rgba);
  ASSERT_TRUE(other);
  drawer_->Screen().FlushBatch();
  const size_t before = Rec().DrawStates().size();
  drawer_->DrawVideo(*foreign, At(0, 0, 4, 4), {});
  drawer_->DrawVideo(*other, At(0, 0, 4, 4), {});
  drawer_->Screen().FlushBatch();
  // Each of the two draws logs the assertion once and records no draw state.
  EXPECT_EQ(log.Count("Video set is not a video set"), 2u);
  EXPECT_EQ(Rec().DrawStates().size(), before);
}

TEST_F(VideoTextureTest, ClipOutlivingItsDrawer) {
  TRef<TVideoFrameBuffer> frames = drawer_->CreateVideoTexture(4, 2, TVideoFormat::Yuv);
  TPlanes frame(4, 2);
  ASSERT_TRUE(frames->Upload(frame));
  // Ends the frame and drops the fixture's drawer. TearDown then finds drawer_ empty and ends
  // nothing.
  drawer_->EndFrame();
  drawer_.Reset();
  // Uploading still succeeds after the fixture's drawer reference is gone.
  EXPECT_TRUE(frames->Upload(frame));
  frames.Reset();  // the drawer goes with its last clip
}

}  // namespace
}  // namespace dax::gfx
