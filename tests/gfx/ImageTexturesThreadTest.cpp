/*
 * A preload on a second thread races frames drawn on the main thread for the same 1600 x 1200
 * picture, and afterwards each tile must have been made and uploaded exactly once, with no draw
 * sampling a tile before its upload. The engine hands the drawer a checking renderer that inspects
 * every managed ARGB texture a draw binds before recording the draw. The picture is filled opaque,
 * so a transparent texel can only mean a tile drawn before its pixels arrived. The race is
 * repeated for five rounds, each with a fresh engine, device and drawer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "foundation/Clock.h"
#include "gfx/compose/Drawer3D.h"
#include "gfx/compose/ImageTextures.h"
#include "gfx/device/RecordingBackend.h"

namespace dax::gfx {
namespace {

// Both threads pause on it; it only counts.
class TCountingClock : public IClock {
 public:
  int64_t NowMs() override { return now_.load(); }
  void SleepMs(int64_t ms) override { now_ += ms; }

 private:
  std::atomic<int64_t> now_{1000};
};

// Every pixel of the pictures drawn here is opaque: a drawn tile texture whose first image
// pixel is still transparent was drawn before its upload.
class TCheckingRenderer : public TRecordingRenderer {
 public:
  using TRecordingRenderer::TRecordingRenderer;
  int earlyDraws = 0;
  int tileDraws = 0;

 protected:
  int DoDraw(const TDrawState& state, T3DTexture* const* textures, T3DVertexList* list,
             int primitives) override {
    for (int i = 0; i < state.stageCount; ++i) {
      T3DTexture* t = textures[i];
      if (!t || t->Kind() != kTexManagedArgb) continue;
      ++tileDraws;
      TRef<T3DSurface> surface = t->Surface(0);
      // Texel (1, 1) lies just inside the tile's one-pixel border, so it holds the picture's first
      // pixel; a failed lock or alpha 0 there counts as an early draw.
      TBitmap* b = surface->Lock({1, 1, 2, 2}, true);
      if (!b || b->Pixel(0, 0) >> 24 == 0) ++earlyDraws;
      surface->Unlock();
    }
    return TRecordingRenderer::DoDraw(state, textures, list, primitives);
  }
};

class TCheckingEngine : public TRecordingEngine {
 public:
  using TRecordingEngine::TRecordingEngine;

 protected:
  // The drawer's renderer comes from here, which is what lets the test cast it to
  // TCheckingRenderer afterwards and read its counters.
  TRef<T3DRenderer> NewRenderer() override { return MakeRef<TCheckingRenderer>(Clock()); }
};

TEST(ImageTextureThreads, APreloadRacingADrawUploadsEachTileOnceAndDrawsNoneEarly) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    TCountingClock clock;
    auto engine = MakeRef<TCheckingEngine>(clock);
    auto device = MakeRef<TDrawDevice>(1, TIntRect{0, 0, 160, 120}, false);
    auto drawer = MakeRef<T3DDrawer>(engine.Get());
    ASSERT_TRUE(drawer->Attach(device.Get()));
    // The renderer is made by the first frame, so the loader thread must not start before it.
    ASSERT_TRUE(drawer->BeginFrame());
    drawer->EndFrame();
    drawer->SetCamera({0, 0, 160, 120}, 1600, 1200, false);

    TBitmap bitmap(1600, 1200);
    // Opaque everywhere, so any zero alpha seen in a drawn tile is an unfilled texture.
    bitmap.Fill(0xFF336699);
    image::TImage picture(MakeRef<image::TWrapperBitmapStore>("picture", std::move(bitmap)));
    TImageDrawParams params;
    TPlacement placement;
    placement.source = {0, 0, 1600, 1200};

    std::atomic<bool> preloaded{false};
    std::thread loader([&] {
      EXPECT_TRUE(drawer->PreloadImage(picture, params));
      preloaded = true;
    });
    // Frames go on while the loader works, and a few after.
    for (int frame = 0; frame < 200 && !preloaded; ++frame) {
      drawer->BeginFrame();
      drawer->DrawImage(picture, placement, params);
      drawer->EndFrame();
    }
    loader.join();
    // One more frame after the join guarantees at least one draw of finished tiles, keeping
    // tileDraws above 0 even if the loader won every race.
    drawer->BeginFrame();
    drawer->DrawImage(picture, placement, params);
    drawer->EndFrame();

    TRef<TMultiTexture6> texture = drawer->Tiles().Find(picture, params, *drawer->Renderer());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->Uploads(), static_cast<int>(texture->TileCount()));
    // Equal counts mean neither thread made a second texture or repeated an upload for a tile the
    // other had already started.
    EXPECT_EQ(drawer->Tiles().Pool()->TexturesMade(), static_cast<int>(texture->TileCount()));
    auto& renderer = static_cast<TCheckingRenderer&>(*drawer->Renderer());
    EXPECT_GT(renderer.tileDraws, 0);
    EXPECT_EQ(renderer.earlyDraws, 0);
    // The test's own reference is dropped first so that ReleaseImage can bring the multi-texture
    // count to 0.
    texture.Reset();
    drawer->ReleaseImage(picture);
    EXPECT_EQ(drawer->Tiles().MultiTextures(), 0);
  }
}

}  // namespace
}  // namespace dax::gfx
