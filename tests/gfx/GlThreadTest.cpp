#include <gtest/gtest.h>

#include <thread>

#include "DrawerGlFixture.h"
#include "GlFixture.h"

namespace dax::gfx {
namespace {

class GlThreadTest : public test::GlFixture {
 protected:
  TGlDevice& Device() { return *static_cast<TGlRenderer&>(R()).GlDevice(); }

  static TBitmap Corners() {
    TBitmap b(2, 2);
    b.SetPixel(0, 0, 0xFFFF0000);
    b.SetPixel(1, 0, 0xFF00FF00);
    b.SetPixel(0, 1, 0xFF0000FF);
    b.SetPixel(1, 1, 0xFFFFFFFF);
    return b;
  }
};

TEST_F(GlThreadTest, NamesFreedOffTheContextsThreadWaitForTheNextScene) {
  auto texture = R().CreateTexture(kTexTargetPremul, 2, 2, 1);
  auto list = R().CreateVertexList(4, sizeof(test::TRhwVertex), test::kRhwFvf);
  ASSERT_TRUE(texture && list);
  TGlDevice& device = Device();
  std::thread releaser([&] {
    texture.Reset();
    list.Reset();
  });
  releaser.join();
  EXPECT_EQ(device.PendingFrees(), 3u);  // texture, its framebuffer, the buffer
  ASSERT_TRUE(R().BeginScene());
  EXPECT_EQ(device.PendingFrees(), 0u);

  // On the context's own thread they go at once.
  auto other = R().CreateTexture(kTexManagedArgb, 2, 2, 1);
  other.Reset();
  EXPECT_EQ(device.PendingFrees(), 0u);
}

TEST_F(GlThreadTest, ATextureUploadedOnAnotherThreadDrawsOnTheDrawingThread) {
  ASSERT_TRUE(Device().HasLoader());
  ASSERT_TRUE(Device().Context()->IsCurrent());
  TRef<T3DTexture> texture;
  TRef<T3DTexture> dropped;
  bool wrote = false;
  int targetStatus = kDxOk;
  int listStatus = kDxOk;
  std::thread loader([&] {
    texture = R().CreateTexture(kTexManagedArgb, 2, 2, 1);
    wrote = texture && texture->Surface(0)->WriteBitmap(Corners(), 0, 0);
    // What needs framebuffers or vertex arrays is refused here, not made in a wrong context.
    EXPECT_FALSE(R().CreateTexture(kTexTargetPremul, 2, 2, 1));
    targetStatus = R().Status();
    EXPECT_FALSE(R().CreateVertexList(4, sizeof(test::TRhwVertex), test::kRhwFvf));
    listStatus = R().Status();
    // Uploaded and let go before any draw: its name and fence wait for the next scene.
    dropped = R().CreateTexture(kTexManagedLum, 4, 4, 1);
    if (dropped) dropped->Surface(0)->WriteBitmap(TBitmap(4, 4, TPixelFormat::L8), 0, 0);
    dropped.Reset();
  });
  loader.join();
  ASSERT_TRUE(wrote);
  EXPECT_EQ(targetStatus, kDxInvalidCall);
  EXPECT_EQ(listStatus, kDxInvalidCall);
  EXPECT_EQ(Device().PendingFrees(), 2u);
  // The drawing thread kept its context throughout.
  EXPECT_TRUE(Device().Context()->IsCurrent());

  texture->Settings().filter = TFilter::Point;
  auto quad = Quad(0, 0, 4, 4, 0xFFFFFFFF);
  T3DTexture* textures[] = {texture.Get()};
  ASSERT_TRUE(R().Draw(textures, 1, kDrawTextured, quad.Get(), 2));
  TBitmap out;
  auto back = R().GetBackBuffer();
  ASSERT_TRUE(R().CopySurfaceToBitmap(back.Get(), out));
  EXPECT_EQ(out.Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(out.Pixel(3, 0), 0xFF00FF00u);
  EXPECT_EQ(out.Pixel(0, 3), 0xFF0000FFu);
  EXPECT_EQ(out.Pixel(3, 3), 0xFFFFFFFFu);
  ASSERT_TRUE(R().EndScene());
  ASSERT_TRUE(R().BeginScene());
  EXPECT_EQ(Device().PendingFrees(), 0u);

  // A lost device drops both contexts and the names still queued: they must not hit the new
  // context's names. Opened again, the texture is remade from its content.
  auto doomed = R().CreateTexture(kTexManagedArgb, 2, 2, 1);
  std::thread([&] { doomed.Reset(); }).join();
  EXPECT_EQ(Device().PendingFrees(), 1u);
  engine_->LoseDevice();
  EXPECT_TRUE(Device().IsLost());
  EXPECT_FALSE(Device().HasLoader());
  std::string error;
  ASSERT_TRUE(Device().Open(&error)) << error;
  EXPECT_TRUE(Device().HasLoader());
  EXPECT_EQ(Device().PendingFrees(), 0u);
  auto surface = texture->Surface(0);
  const TBitmap* level = surface->Lock({0, 0, 2, 2}, true);
  ASSERT_TRUE(level);
  EXPECT_EQ(level->Pixel(1, 0), 0xFF00FF00u);
  surface->Unlock();
}

class GlLoaderDrawerTest : public test::TDrawerGlFixture {
 protected:
  GlLoaderDrawerTest() : TDrawerGlFixture(64, 48) {}
};

TEST_F(GlLoaderDrawerTest, APicturePreloadedOnTheLoaderThreadDrawsItsColours) {
  constexpr uint32_t kRed = 0xFFFF0000;
  constexpr uint32_t kBlue = 0xFF0000FF;
  TBitmap b(40, 20);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) b.SetPixel(x, y, x < 20 ? kRed : kBlue);
  }
  const image::TImage picture(MakeRef<image::TWrapperBitmapStore>("halves", std::move(b)));
  // The drawing thread has drawn (and holds its context) before the loader starts.
  Frame([](TDeviceDrawer& d) { d.Clear(0xFF000000); }, 0, "before");
  TImageDrawParams params;
  bool preloaded = false;
  std::thread loader([&] { preloaded = drawer_->PreloadImage(picture, params); });
  loader.join();
  ASSERT_TRUE(preloaded);
  auto* gl = static_cast<TGlRenderer*>(drawer_->Renderer())->GlDevice();
  ASSERT_TRUE(gl && gl->HasLoader());

  TPlacement placement;
  placement.position = {10, 10, 0};
  placement.source = {0, 0, 40, 20};
  const TBitmap frame = Frame([&](TDeviceDrawer& d) {
    d.Clear(0xFF000000);
    d.DrawImage(picture, placement, params);
  });
  ASSERT_EQ(frame.Width(), 64);
  ExpectNear(frame, 15, 20, kRed, 3);
  ExpectNear(frame, 40, 20, kBlue, 3);
  ExpectNear(frame, 5, 5, 0xFF000000, 3);
}

}  // namespace
}  // namespace dax::gfx
