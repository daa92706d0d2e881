/*
 * Pixel tests of the GL backend on GlFixture's headless 4 × 4 context. Each test creates resources
 * through R(), the screen's current renderer, and draws into a texture render target or the back
 * buffer. It then reads the pixels back with CopySurfaceToBitmap and compares exact colours. The
 * tests cover the orientation of textures under pre-transformed and clip-space vertices, screen
 * quads and grids, fixed-pipeline lighting with no lights, lock round trips for every texture
 * kind, remaking everything after a lost device, and reported capabilities.
 */
#include <gtest/gtest.h>

#include <array>

#include "GlFixture.h"

namespace dax::gfx {
namespace {

class GlDeviceTest : public test::GlFixture {
 protected:
  // Four distinct corner colours, so any flip or rotation shows up as swapped colours.
  TBitmap Corners() {
    TBitmap b(2, 2);
    b.SetPixel(0, 0, 0xFFFF0000);
    b.SetPixel(1, 0, 0xFF00FF00);
    b.SetPixel(0, 1, 0xFF0000FF);
    b.SetPixel(1, 1, 0xFFFFFFFF);
    return b;
  }

  // Checks the outermost pixels of a square whose side is 2 × scale. With scale 2 the image is 4 ×
  // 4 and last is 3.
  void ExpectCorners(const TBitmap& out, int scale) {
    const int last = 2 * scale - 1;
    EXPECT_EQ(out.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(out.Pixel(last, 0), 0xFF00FF00u);
    EXPECT_EQ(out.Pixel(0, last), 0xFF0000FFu);
    EXPECT_EQ(out.Pixel(last, last), 0xFFFFFFFFu);
  }
};

TEST_F(GlDeviceTest, ABitmapDrawnAndReadBackKeepsItsCorners) {
  auto texture = R().CreateTexture(kTexManagedArgb, 2, 2, 1);
  ASSERT_TRUE(texture);
  // Point sampling keeps each texel's colour exact, with no blending at the corners.
  texture->Settings().filter = TFilter::Point;
  ASSERT_TRUE(texture->Surface(0)->WriteBitmap(Corners(), 0, 0));

  auto target = R().CreateTexture(kTexTargetPremul, 2, 2, 1);
  auto targetSurface = target->Surface(0);
  ASSERT_TRUE(R().SetRenderTarget(targetSurface.Get()));
  ASSERT_TRUE(R().SetViewport({0, 0, 2, 2}, 0, 1));
  auto quad = Quad(0, 0, 2, 2, 0xFFFFFFFF);
  T3DTexture* textures[] = {texture.Get()};
  // Two primitives: the four-vertex strip makes two triangles.
  ASSERT_TRUE(R().Draw(textures, 1, kDrawTextured, quad.Get(), 2));
  TBitmap out;
  ASSERT_TRUE(R().CopySurfaceToBitmap(targetSurface.Get(), out));
  ExpectCorners(out, 1);

  // Through the transforms: clip space with y up puts v = 0 on the top row too.
  struct TXyzVertex {
    float x, y, z;
    float u, v;
  };
  auto clip = R().CreateVertexList(4, sizeof(TXyzVertex), kFvfXyz | FvfTex(1));
  clip->SetPrimitiveType(TPrimitive::TriangleStrip);
  // Top-left (−1, 1) carries v = 0 and bottom-left (−1, −1) carries v = 1. If the corners match, v
  // = 0 lands on the top row.
  const TXyzVertex v[4] = {
      {-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
  std::memcpy(clip->Lock(), v, sizeof(v));
  clip->Unlock();
  // Positions given in clip space: none of the screen's camera.
  ASSERT_TRUE(R().SetTransform(TTransformKind::View, TMatrix::Identity()));
  ASSERT_TRUE(R().SetTransform(TTransformKind::Projection, TMatrix::Identity()));
  // Cleared to zero, so pixels left by the previous draw cannot pass the check.
  ASSERT_TRUE(R().Clear({}, kClearTarget, 0, 0));
  R().SetCullMode(TCullMode::CounterClockwise);  // the strip is clockwise on screen
  ASSERT_TRUE(R().Draw(textures, 1, kDrawTextured, clip.Get(), 2));
  ASSERT_TRUE(R().CopySurfaceToBitmap(targetSurface.Get(), out));
  ExpectCorners(out, 1);

  // Stretched into the back buffer by a blit.
  auto back = R().GetBackBuffer();
  // Each source texel becomes a 2 × 2 block of the 4 × 4 back buffer, so the corner pixels 0 and 3
  // keep the four colours.
  ASSERT_TRUE(R().StretchCopy(targetSurface.Get(), {0, 0, 2, 2}, back.Get(), {0, 0, 4, 4}));
  ASSERT_TRUE(R().CopySurfaceToBitmap(back.Get(), out));
  ASSERT_EQ(out.Width(), 4);
  ExpectCorners(out, 2);
}

TEST_F(GlDeviceTest, ScreenQuadsAndGridsLandOnTheirPixels) {
  auto texture = R().CreateTexture(kTexManagedArgb, 2, 2, 1);
  ASSERT_TRUE(texture);
  texture->Settings().filter = TFilter::Point;
  ASSERT_TRUE(texture->Surface(0)->WriteBitmap(Corners(), 0, 0));
  auto target = R().CreateTexture(kTexTargetPremul, 8, 8, 1);
  auto surface = target->Surface(0);
  // Corners run top-left, top-right, bottom-right, bottom-left.
  const auto square = [](float x0, float y0, float x1, float y1) {
    return std::array<TPoint3, 4>{{{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}};
  };
  // Culling counter-clockwise triangles keeps the screen's quads: they run clockwise, on
  // the flipped FBO target and on the back buffer alike.
  for (const bool grid : {false, true}) {
    SCOPED_TRACE(grid ? "grid" : "single");
    // Pushing redirects the screen's drawing into the 8 × 8 surface, and popping returns it to the
    // back buffer.
    ASSERT_TRUE(screen_->PushRenderTarget(surface.Get()));
    ASSERT_TRUE(R().Clear({}, kClearTarget, 0, 0));
    R().SetCullMode(TCullMode::CounterClockwise);
    ASSERT_TRUE(screen_->DrawQuad(texture.Get(), square(0, 0, 8, 8), {}, 0xFFFFFFFF, 0, grid));
    ASSERT_TRUE(screen_->PopRenderTarget());
    ASSERT_TRUE(R().Clear({}, kClearTarget, 0, 0));
    // The back buffer (4 × 4): the texture on its right half only.
    ASSERT_TRUE(screen_->DrawQuad(texture.Get(), square(2, 0, 4, 4), {}, 0xFFFFFFFF, 0, grid));
    // The draws are flushed before anything is read back.
    ASSERT_TRUE(screen_->FlushBatch());
    R().SetCullMode(TCullMode::None);

    TBitmap out;
    ASSERT_TRUE(R().CopySurfaceToBitmap(surface.Get(), out));
    ExpectCorners(out, 4);
    // On the 8 × 8 target each texel covers a 4 × 4 block. Pixel (3, 3) is the last red one and
    // (4, 4) the first white one, so the block edges are checked.
    EXPECT_EQ(out.Pixel(3, 3), 0xFFFF0000u);
    EXPECT_EQ(out.Pixel(4, 4), 0xFFFFFFFFu);
    auto back = R().GetBackBuffer();
    ASSERT_TRUE(R().CopySurfaceToBitmap(back.Get(), out));
    // The back buffer's left half, columns 0 and 1, keeps the clear colour. The mask ignores
    // alpha.
    EXPECT_EQ(out.Pixel(0, 0) & 0x00FFFFFFu, 0u);
    EXPECT_EQ(out.Pixel(1, 3) & 0x00FFFFFFu, 0u);
    EXPECT_EQ(out.Pixel(2, 0), 0xFFFF0000u);
    EXPECT_EQ(out.Pixel(3, 0), 0xFF00FF00u);
    EXPECT_EQ(out.Pixel(2, 3), 0xFF0000FFu);
    EXPECT_EQ(out.Pixel(3, 3), 0xFFFFFFFFu);
  }

  // A tile bulging towards the eye grows on screen: its grid covers the whole 4 × 4
  // target while the flat quad under it covers the middle 2 × 2.
  ASSERT_TRUE(screen_->PushRenderTarget(surface.Get(), {0, 0, 4, 4}));
  ASSERT_TRUE(R().Clear({}, kClearTarget, 0, 0));
  const TTileSurface bulge = [](float s, float t) {
    // Rim on the plane at 1..3; the middle at depth −2 (half the eye's distance).
    const float lift = 16 * s * (1 - s) * t * (1 - t);
    return TPoint3{1 + 2 * s, 1 + 2 * t, -2 * lift};
  };
  // No texture: the tile is drawn in plain green, as a grid.
  ASSERT_TRUE(screen_->DrawTile(nullptr, bulge, {}, 0xFF00FF00, 0, true));
  ASSERT_TRUE(screen_->PopRenderTarget());
  TBitmap out;
  ASSERT_TRUE(R().CopySurfaceToBitmap(surface.Get(), out));
  EXPECT_EQ(out.Pixel(1, 1), 0xFF00FF00u);
  EXPECT_EQ(out.Pixel(2, 2), 0xFF00FF00u);
  EXPECT_EQ(out.Pixel(0, 0) & 0x00FFFFFFu, 0u);  // the rim stays where it was
}

TEST_F(GlDeviceTest, LightingWithoutLightsGivesBlackWithVertexAlpha) {
  // As the fixed pipeline lights a vertex with no lights enabled: no colour, its own alpha.
  auto target = R().CreateTexture(kTexTargetRgb, 4, 4, 1);
  ASSERT_TRUE(target);
  auto surface = target->Surface(0);
  ASSERT_TRUE(screen_->PushRenderTarget(surface.Get(), {0, 0, 4, 4}));
  // Cleared to opaque red; both quads below are white at alpha 0x80.
  ASSERT_TRUE(R().Clear({}, kClearTarget, 0xFFFF0000, 0));
  auto lit = Quad(0, 0, 2, 4, 0x80FFFFFF);
  auto plain = Quad(2, 0, 4, 4, 0x80FFFFFF);
  // Only the left quad has lighting enabled.
  ASSERT_TRUE(R().Draw(nullptr, 0, kDrawGouraud | kDrawLighting, lit.Get(), 2));
  ASSERT_TRUE(R().Draw(nullptr, 0, kDrawGouraud, plain.Get(), 2));
  ASSERT_TRUE(screen_->PopRenderTarget());
  TBitmap out;
  ASSERT_TRUE(R().CopySurfaceToBitmap(surface.Get(), out));
  // Half black over red, against half white over red.
  EXPECT_NEAR(static_cast<int>(out.Pixel(1, 1) >> 16 & 0xFF), 0x7F, 1);
  EXPECT_EQ(out.Pixel(1, 1) & 0xFFFF, 0u);
  EXPECT_EQ(out.Pixel(3, 1) >> 16 & 0xFF, 0xFFu);
  EXPECT_NEAR(static_cast<int>(out.Pixel(3, 1) & 0xFF), 0x80, 1);
}

// For each texture kind, one row of two pixels written through a lock must read back byte for
// byte. Rows are four bytes per pixel in A8R8G8B8, two in R5G6B5 and one in L8.
TEST_F(GlDeviceTest, LocksReadAndWriteEveryKind) {
  struct {
    int kind;
    TPixelFormat format;
    std::vector<uint8_t> bytes;  // one row of two pixels as written
    std::vector<uint8_t> readBack;
  } cases[] = {
      {kTexManagedArgb, TPixelFormat::A8R8G8B8, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {kTexManagedLum, TPixelFormat::L8, {10, 200}, {10, 200}},
      {kTexManaged565, TPixelFormat::R5G6B5, {0x1F, 0xF8, 0xE0, 0x07}, {0x1F, 0xF8, 0xE0, 0x07}},
      {kTexTargetRgb, TPixelFormat::A8R8G8B8, {9, 8, 7, 6, 5, 4, 3, 2}, {9, 8, 7, 6, 5, 4, 3, 2}},
      {kTexTargetPremul,
       TPixelFormat::A8R8G8B8,
       {9, 8, 7, 6, 5, 4, 3, 2},
       {9, 8, 7, 6, 5, 4, 3, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    auto texture = R().CreateTexture(c.kind, 2, 1, 1);
    ASSERT_TRUE(texture);
    auto surface = texture->Surface(0);
    // The row is locked once to write it and once more to read it back.
    TBitmap* bits = surface->Lock({0, 0, 2, 1}, false);
    ASSERT_NE(bits, nullptr);
    ASSERT_EQ(bits->Format(), c.format);
    std::memcpy(bits->Scanline(0), c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(surface->Unlock());
    bits = surface->Lock({0, 0, 2, 1}, true);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bits->Scanline(0), bits->Scanline(0) + c.readBack.size()),
              c.readBack);
    surface->Unlock();
  }
}

// After a lost device the screen makes a new renderer, and existing textures and vertex lists keep
// their content there.
TEST_F(GlDeviceTest, AfterALostDeviceEverythingIsRemadeWithItsContent) {
  auto argb = R().CreateTexture(kTexManagedArgb, 2, 2, 1);
  argb->Settings().filter = TFilter::Point;
  ASSERT_TRUE(argb->Surface(0)->WriteBitmap(Corners(), 0, 0));
  auto lum = R().CreateTexture(kTexManagedLum, 2, 1, 1);
  TBitmap grey(2, 1, TPixelFormat::L8);
  grey.Scanline(0)[0] = 7;
  grey.Scanline(0)[1] = 250;
  ASSERT_TRUE(lum->Surface(0)->WriteBitmap(grey, 0, 0));
  auto volume = R().CreateVolumeTexture(2, 2, 2);
  volume->LockBox(false)->SetPixel(1, 3, 0x11223344);
  ASSERT_TRUE(volume->UnlockBox());
  auto quad = Quad(0, 0, 2, 2, 0xFFFFFFFF);

  // Kept alive so that the new renderer cannot take its address.
  TRef<T3DRenderer> before = TRef<T3DRenderer>::Share(screen_->Renderer());
  // Until the next BeginScene the current renderer fails its calls and reports Lost.
  engine_->LoseDevice();
  EXPECT_FALSE(R().Clear({}, kClearTarget, 0, 0));
  EXPECT_TRUE(R().Lost());
  ASSERT_TRUE(screen_->BeginScene());
  EXPECT_NE(screen_->Renderer(), before.Get());

  auto argbSurface = argb->Surface(0);
  // The ARGB texture's pixels come back through a lock, and the L8 texture's through a copy.
  TBitmap* bits = argbSurface->Lock({0, 0, 2, 2}, true);
  ASSERT_NE(bits, nullptr);
  ExpectCorners(*bits, 1);
  argbSurface->Unlock();
  TBitmap out;
  ASSERT_TRUE(R().CopySurfaceToBitmap(lum->Surface(0).Get(), out));
  EXPECT_EQ(out.Scanline(0)[0], 7);
  EXPECT_EQ(out.Scanline(0)[1], 250);

  // The old vertex list and texture draw again in the new context.
  auto target = R().CreateTexture(kTexTargetPremul, 2, 2, 1);
  auto targetSurface = target->Surface(0);
  ASSERT_TRUE(R().SetRenderTarget(targetSurface.Get()));
  ASSERT_TRUE(R().SetViewport({0, 0, 2, 2}, 0, 1));
  T3DTexture* textures[] = {argb.Get()};
  ASSERT_TRUE(R().Draw(textures, 1, kDrawTextured, quad.Get(), 2));
  ASSERT_TRUE(R().CopySurfaceToBitmap(targetSurface.Get(), out));
  ExpectCorners(out, 1);
}

// The headless context reports shader 3.0 and GPU class 2, and exposes one adapter with a refresh
// rate of 60.
TEST_F(GlDeviceTest, EngineReportsTheContextsCapabilities) {
  EXPECT_EQ(engine_->Capability("pixelshaderversion", 0), PixelShaderVersion(3, 0));
  EXPECT_GE(engine_->Capability("maxtexwidth", 0), 2048);
  EXPECT_TRUE(engine_->Capability("raster", 0) & kRasterMipLodBias);
  EXPECT_FALSE(engine_->CapabilityText("vendor", 0).empty());
  EXPECT_EQ(engine_->GpuClass(0), 2);
  EXPECT_EQ(engine_->AdapterCount(), 1);
  EXPECT_EQ(R().RefreshRate(), 60);
  // Vendor ids come from the GL vendor and renderer strings. A software renderer whose strings
  // name none of the known vendors gets 0.
  EXPECT_EQ(VendorIdFromGlStrings("Intel", "Mesa Intel(R) UHD"), kVendorIntel);
  EXPECT_EQ(VendorIdFromGlStrings("NVIDIA Corporation", "GeForce"), kVendorNvidia);
  EXPECT_EQ(VendorIdFromGlStrings("AMD", "Radeon RX"), kVendorAmd);
  EXPECT_EQ(VendorIdFromGlStrings("Mesa/X.org", "llvmpipe (LLVM 15.0.6, 256 bits)"), 0);
}

}  // namespace
}  // namespace dax::gfx
