/*
 * Tests how T3DScreen and its custom textures handle device resources on a recording renderer with
 * a settable texture budget. When a render target does not fit, managed textures are released in
 * halves, newest positions first, and creation is retried after each step. Released textures are
 * made again, with their bitmaps, when Device() is next asked for. The tests also check that a new
 * renderer releases textures and remakes shaders, that HalveBitmap averages and rounds correctly,
 * and which table shapes coloring textures accept.
 */
#include <gtest/gtest.h>

#include "GfxTestSupport.h"
#include "gfx/device/CustomTexture.h"
#include "gfx/device/RecordingBackend.h"

namespace dax::gfx {
namespace {

using test::TLogCatcher;
using test::TStepClock;

class ScreenResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = MakeRef<TRecordingEngine>(clock_);
    device_ = MakeRef<TDrawDevice>(1, TIntRect{0, 0, 64, 32}, false);
    screen_ = std::make_unique<T3DScreen>(engine_.Get());
    screen_->Attach(device_.Get());
    ASSERT_TRUE(screen_->BeginScene());
  }
  void TearDown() override { screen_.reset(); }
  TRecordingRenderer& Rec() { return static_cast<TRecordingRenderer&>(*screen_->Renderer()); }

  // n managed textures of one pixel whose colour is their position.
  std::vector<TRef<TCustomTexture>> Managed(int n) {
    std::vector<TRef<TCustomTexture>> list;
    for (int i = 0; i < n; ++i) {
      auto bitmap = std::make_shared<TBitmap>(1, 1);
      bitmap->SetPixel(0, 0, 0xFF000000u | static_cast<uint32_t>(i));
      list.push_back(MakeRef<TCustomTexture>(*screen_, kTexManagedArgb, 1, 1, false, bitmap));
      // Device() returning non-null shows the texture was created on the renderer at construction.
      EXPECT_TRUE(list.back()->Device());
    }
    return list;
  }

  TStepClock clock_;
  TRef<TRecordingEngine> engine_;
  TRef<TDrawDevice> device_;
  std::unique_ptr<T3DScreen> screen_;
};

TEST_F(ScreenResourceTest, RenderTargetsFreeManagedTexturesInHalves) {
  struct TCase {
    int n;
    int budget;  // textures that may live besides the target
    std::vector<std::string> lines;
    bool made;
  } cases[] = {
      {1, 0, {"Released Managed Texs from 0 to 0; Rt Create 1nd Attempt Ok= True"}, true},
      {2,
       0,
       {"Released Managed Texs from 1 to 1; Rt Create 1nd Attempt Ok= False",
        "Released Managed Texs from 0 to 0; Rt Create 2nd Attempt Ok= True"},
       true},
      {5,
       0,
       {"Released Managed Texs from 4 to 2; Rt Create 1nd Attempt Ok= False",
        "Released Managed Texs from 1 to 1; Rt Create 2nd Attempt Ok= False",
        "Released Managed Texs from 0 to 0; Rt Create 3nd Attempt Ok= True"},
       true},
      // A power of two: position 0 goes too in the last attempt.
      {8,
       0,
       {"Released Managed Texs from 7 to 4; Rt Create 1nd Attempt Ok= False",
        "Released Managed Texs from 3 to 2; Rt Create 2nd Attempt Ok= False",
        "Released Managed Texs from 1 to 1; Rt Create 3nd Attempt Ok= False",
        "Released Managed Texs from 0 to 0; Rt Create 4nd Attempt Ok= True"},
       true},
      {8, 4, {"Released Managed Texs from 7 to 4; Rt Create 1nd Attempt Ok= True"}, true},
      // Nothing left to free: the failure goes to the caller.
      {2,
       -1,
       {"Released Managed Texs from 1 to 1; Rt Create 1nd Attempt Ok= False",
        "Released Managed Texs from 0 to 0; Rt Create 2nd Attempt Ok= False"},
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "n=" << c.n << " budget=" << c.budget);
    // Made before the budget is set, so these textures take no part in the failures below.
    auto textures = Managed(c.n);
    TLogCatcher log;
    // The target needs one more texture than the budget leaves: it fits once at most
    // `budget` managed textures live (never, for -1).
    Rec().SetTextureBudget(c.budget < 0 ? 0 : c.budget + 1);
    // The 100×50 request is rounded up to 128×64, the next powers of two.
    auto target = MakeRef<TCustomTexture>(*screen_, kTexTargetPremul, 100, 50, false);
    const bool made = target->Device() != nullptr;
    EXPECT_EQ(made, c.made);
    // The first attempt is made before anything is released and fails in every case.
    EXPECT_TRUE(log.Has("Rt Create First Attempt Ok= False"));
    EXPECT_TRUE(log.Has("tmpTexListcount= " + std::to_string(c.n)));
    for (const std::string& line : c.lines) EXPECT_TRUE(log.Has(line)) << line;
    // Counting release lines shows no step beyond the listed ones ran. Each step releases the
    // upper half of what is left: for 5 textures, positions 4 to 2, then 1, then 0.
    EXPECT_EQ(log.Count("Released Managed Texs"), c.lines.size());
    if (made) {
      EXPECT_EQ(target->TexWidth(), 128);
      EXPECT_EQ(target->TexHeight(), 64);
    }

    // Freed textures come back with their content when next drawn.
    Rec().SetTextureBudget(-1);
    for (int i = 0; i < c.n; ++i) {
      // Device() remakes a released texture and uploads its bitmap again.
      T3DTexture* device = textures[static_cast<size_t>(i)]->Device();
      ASSERT_NE(device, nullptr);
      TBitmap out;
      ASSERT_TRUE(Rec().CopySurfaceToBitmap(device->Surface(0).Get(), out));
      EXPECT_EQ(out.Pixel(0, 0), 0xFF000000u | static_cast<uint32_t>(i));
    }
  }
}

TEST_F(ScreenResourceTest, ANewRendererReleasesAndRemakesResources) {
  auto bitmap = std::make_shared<TBitmap>(5, 3);
  bitmap->Fill(0xFF204060);
  // With mipmaps requested, the 5×3 bitmap gets an 8×4 texture, of which ScaleU 5/8 is the used
  // width.
  auto texturePtr = MakeRef<TCustomTexture>(*screen_, kTexManagedArgb, 5, 3, true, bitmap);
  auto shaderPtr = MakeRef<TShader>(*screen_, "shader code");
  TCustomTexture& texture = *texturePtr;
  TShader& shader = *shaderPtr;
  T3DTexture* first = texture.Device();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Levels(), 4);  // 8 × 4: 8, 4, 2, 1 wide
  EXPECT_EQ(texture.TexWidth(), 8);
  EXPECT_FLOAT_EQ(texture.ScaleU(), 5.0f / 8.0f);
  TBitmap out;
  // Level 2 is 2×1. Its pixel 0 holds the content halved twice (5×3 → 2×1 → 1×1); pixel 1 lies
  // outside the content and stays 0.
  ASSERT_TRUE(Rec().CopySurfaceToBitmap(first->Surface(2).Get(), out));
  EXPECT_EQ(out.Pixel(0, 0), 0xFF204060u);  // 5 × 3 halved twice: one pixel
  EXPECT_EQ(out.Pixel(1, 0), 0u);
  ASSERT_NE(shader.Device(), nullptr);

  // A one-pixel size change makes the next BeginScene build a new renderer.
  device_->SetBounds({0, 0, 65, 32}, 0, 0);
  ASSERT_TRUE(screen_->BeginScene());
  EXPECT_FALSE(texture.HasDevice());
  // Shaders come back with the renderer; textures when drawn.
  EXPECT_EQ(std::count(Rec().Calls().begin(), Rec().Calls().end(), "CreateShader"), 1);
  // The texture is remade only now, when asked for. Pixel (4, 2) is the last pixel of the 5×3
  // content.
  ASSERT_NE(texture.Device(), nullptr);
  ASSERT_TRUE(Rec().CopySurfaceToBitmap(texture.Device()->Surface(0).Get(), out));
  EXPECT_EQ(out.Pixel(4, 2), 0xFF204060u);
}

TEST(HalveBitmap, AveragesAndKeepsOnePixel) {
  TBitmap b(3, 1);
  b.SetPixel(0, 0, 0xFF000000);
  b.SetPixel(1, 0, 0xFF0000FF);
  b.SetPixel(2, 0, 0xFFFFFFFF);
  // The odd third column is dropped: 3×1 halves to 1×1.
  TBitmap half = HalveBitmap(b);
  ASSERT_EQ(half.Width(), 1);
  ASSERT_EQ(half.Height(), 1);
  // Red is 0, so the white pixel did not count. Blue is 127.5, rounded to 0x80.
  EXPECT_EQ(half.Pixel(0, 0), 0xFF000080u);
  TBitmap lum(2, 2, TPixelFormat::L8);
  lum.Scanline(0)[0] = 10;
  lum.Scanline(0)[1] = 20;
  lum.Scanline(1)[0] = 30;
  lum.Scanline(1)[1] = 41;
  // (10 + 20 + 30 + 41) / 4 = 25.25, which gives 25.
  EXPECT_EQ(HalveBitmap(lum).Scanline(0)[0], 25);
  EXPECT_EQ(NextPowerOfTwo(1), 1);
  EXPECT_EQ(NextPowerOfTwo(5), 8);
  EXPECT_EQ(NextPowerOfTwo(64), 64);
}

}  // namespace
}  // namespace dax::gfx

namespace dax::gfx {
namespace {

TEST_F(ScreenResourceTest, ColoringTexturesTakeTablesAndStripsOnly) {
  auto table = std::make_shared<TBitmap>(32, 1024);
  // The table stacks 32 slices of 32×32: x is red, and row b·32 + g selects blue and green.
  table->SetPixel(5, 3 * 32 + 7, 0xFF112233);  // r 5, g 7, b 3
  auto volume = MakeRef<TCustomColoringTexture>(*screen_, table);
  ASSERT_TRUE(volume->IsVolume());
  EXPECT_EQ(volume->Strip(), nullptr);
  TVolumeTexture* v = volume->Volume();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Depth(), 32);
  // The volume keeps the table's layout, so the same coordinate reads back the same pixel.
  TBitmap* box = v->LockBox(true);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Pixel(5, 3 * 32 + 7), 0xFF112233u);
  v->UnlockBox();

  auto strip = MakeRef<TCustomColoringTexture>(*screen_, std::make_shared<TBitmap>(256, 16));
  ASSERT_NE(strip->Strip(), nullptr);
  EXPECT_EQ(strip->Volume(), nullptr);
  // A height of 1000, a strip of 15 rows and a luminance table each match neither accepted shape.
  for (auto shape : {TBitmap(32, 1000), TBitmap(256, 15), TBitmap(32, 1024, TPixelFormat::L8)}) {
    auto odd = MakeRef<TCustomColoringTexture>(*screen_, std::make_shared<TBitmap>(shape));
    EXPECT_EQ(odd->Volume(), nullptr);
    EXPECT_EQ(odd->Strip(), nullptr);
  }
  auto none = MakeRef<TCustomColoringTexture>(*screen_, nullptr);
  EXPECT_EQ(none->Volume(), nullptr);

  // ReleaseResources drops the device volume; Volume() builds it again from the kept table.
  screen_->ReleaseResources();
  EXPECT_NE(volume->Volume(), nullptr);  // remade from the table
}

}  // namespace
}  // namespace dax::gfx
