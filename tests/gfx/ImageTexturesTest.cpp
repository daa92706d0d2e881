#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "GfxTestSupport.h"
#include "gfx/compose/Drawer3D.h"
#include "gfx/compose/ImageTextures.h"
#include "gfx/device/CustomTexture.h"
#include "gfx/device/RecordingBackend.h"

namespace dax::gfx {
namespace {

using test::TLogCatcher;
using test::TStepClock;

// Pixel (x, y) gets a colour of its own, so that tile borders can be checked.
uint32_t PixelColor(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(x & 0xFFF) << 12 | static_cast<uint32_t>(y & 0xFFF);
}

image::TImage Picture(int width, int height, bool pattern = true) {
  TBitmap bitmap(width, height);
  if (pattern) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, PixelColor(x, y));
    }
  }
  return image::TImage(MakeRef<image::TWrapperBitmapStore>("picture", std::move(bitmap)));
}

TEST(TileLayout, SizesAndCoverage) {
  struct TCase {
    int width, height;
    TTilePlace first;
    size_t tiles;
  };
  const TCase cases[] = {
      {1000, 700, {0, 0, 0, 510, 510}, 4},  // 512 x 512 first, 510 pixels of image
      {1, 1, {8, 0, 0, 1, 1}, 1},           // the smallest waste: 64 x 64
      {510, 510, {0, 0, 0, 510, 510}, 1},  {511, 510, {0, 0, 0, 510, 510}, 2},
      {200, 100, {4, 0, 0, 200, 100}, 1},  // 256 x 128: all covered, the least waste
      {300, 40, {1, 0, 0, 300, 40}, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    std::vector<TTilePlace> places;
    ASSERT_TRUE(LayTiles(c.width, c.height, kMaxTilesPerPicture, places));
    ASSERT_EQ(places.size(), c.tiles);
    EXPECT_EQ(places[0].size, c.first.size);
    EXPECT_EQ(places[0].width, c.first.width);
    EXPECT_EQ(places[0].height, c.first.height);
    // Every pixel covered exactly once, each tile within its size less the border.
    std::vector<int> hits(static_cast<size_t>(c.width * c.height));
    for (const TTilePlace& p : places) {
      const TTileSize& s = kTileSizes[static_cast<size_t>(p.size)];
      EXPECT_LE(p.width, s.width - 2);
      EXPECT_LE(p.height, s.height - 2);
      for (int y = p.y; y < p.y + p.height; ++y) {
        for (int x = p.x; x < p.x + p.width; ++x) ++hits[static_cast<size_t>(y * c.width + x)];
      }
    }
    EXPECT_TRUE(std::all_of(hits.begin(), hits.end(), [](int n) { return n == 1; }));
  }
  // The rest of a row comes before the next row.
  std::vector<TTilePlace> places;
  ASSERT_TRUE(LayTiles(1000, 700, kMaxTilesPerPicture, places));
  EXPECT_EQ(places[1].x, 510);
  EXPECT_EQ(places[1].y, 0);
  EXPECT_EQ(places[2].y, 510);
}

TEST(TileLayout, MoreThan1024TilesDrawsTheNextLevel) {
  std::vector<TTilePlace> places;
  EXPECT_FALSE(LayTiles(3, 1000000, kMaxTilesPerPicture, places));
  image::TImage tall = Picture(3, 1000000, false);
  int level = -1;
  image::TLevelBitmap bitmap = PickTileLevel(*tall.Store(), 0, kMaxTilesPerPicture, level);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(bitmap->Height(), 500000);
  // Deeper than the picture goes: its smallest level.
  image::TImage small = Picture(4, 4);
  bitmap = PickTileLevel(*small.Store(), 40, kMaxTilesPerPicture, level);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->Width(), 1);
}

TEST(TileLayout, KeyText) {
  struct TCase {
    int level, filter, address;
    bool antialiased, mips;
    const char* key;
  };
  const TCase cases[] = {{0, 1, 1, false, false, "MultiTexID: 0:1:1:False:False"},
                         {2, 0, 2, true, false, "MultiTexID: 2:0:2:True:False"},
                         {1, 1, 0, false, true, "MultiTexID: 1:1:0:False:True"}};
  for (const TCase& c : cases) {
    TImageDrawParams p;
    p.level = c.level;
    p.filter = c.filter;
    p.address = c.address;
    p.antialiased = c.antialiased;
    p.mips = c.mips;
    EXPECT_EQ(MultiTextureKey(p), c.key);
  }
}

class ImageTexturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = MakeRef<TRecordingEngine>(clock_);
    device_ = MakeRef<TDrawDevice>(1, TIntRect{0, 0, 200, 140}, false);
    drawer_ = MakeRef<T3DDrawer>(engine_.Get());
    ASSERT_TRUE(drawer_->Attach(device_.Get()));
    // The renderer is made by the first frame.
    ASSERT_TRUE(drawer_->BeginFrame());
    drawer_->EndFrame();
    // A 1000 x 700 design on the 200 x 140 screen.
    drawer_->SetCamera({0, 0, 200, 140}, 1000, 700, false);
  }
  void TearDown() override { drawer_.Reset(); }
  TRecordingRenderer& Rec() { return static_cast<TRecordingRenderer&>(*drawer_->Renderer()); }
  int CallCount(const std::string& name) {
    const auto& calls = Rec().Calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
  }
  // Draws the picture (or its `source` part) at the design's origin in one frame; returns
  // the textured draws made.
  int DrawFrame(const image::TImage& picture, const TImageDrawParams& params,
                TFloatRect source = {}) {
    if (source.Empty()) {
      source = {0, 0, static_cast<float>(picture.Width()), static_cast<float>(picture.Height())};
    }
    TPlacement placement;
    placement.source = source;
    const size_t before = Rec().DrawStates().size();
    EXPECT_TRUE(drawer_->BeginFrame());
    drawer_->DrawImage(picture, placement, params);
    drawer_->EndFrame();
    const auto& states = Rec().DrawStates();
    texturedPrimitives_.clear();
    for (size_t i = before; i < states.size(); ++i) {
      if (states[i].stageCount > 0) texturedPrimitives_.push_back(Rec().DrawnPrimitives()[i]);
    }
    return static_cast<int>(texturedPrimitives_.size());
  }

  TStepClock clock_;
  TRef<TRecordingEngine> engine_;
  TRef<TDrawDevice> device_;
  TRef<T3DDrawer> drawer_;
  std::vector<int> texturedPrimitives_;  // of the last DrawFrame
};

TEST_F(ImageTexturesTest, DrawUploadsTheTilesItNeedsOnceEachWithAPauseAfterEach) {
  image::TImage picture = Picture(1000, 700);
  TImageDrawParams params;
  clock_.sleeps.clear();
  // Only the top-left tile's part: one tile uploaded and drawn.
  EXPECT_EQ(DrawFrame(picture, params, {10, 10, 400, 400}), 1);
  EXPECT_EQ(std::count(clock_.sleeps.begin(), clock_.sleeps.end(), 1), 1);
  EXPECT_EQ(DrawFrame(picture, params), 4);
  EXPECT_EQ(std::count(clock_.sleeps.begin(), clock_.sleeps.end(), 1), 4);
  EXPECT_EQ(DrawFrame(picture, params), 4);
  EXPECT_EQ(std::count(clock_.sleeps.begin(), clock_.sleeps.end(), 1), 4);

  TRef<TMultiTexture6> texture = drawer_->Tiles().Find(picture, params, *drawer_->Renderer());
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->Uploads(), 4);
  // The border repeats edge pixels; interior tiles take their neighbours' pixels.
  const auto texel = [&](size_t tile, int x, int y) {
    TRef<T3DSurface> surface = texture->Tile(tile).texture->Surface(0);
    TBitmap* b = surface->Lock({x, y, x + 1, y + 1}, true);
    const uint32_t pixel = b ? b->Pixel(0, 0) : 0;
    surface->Unlock();
    return pixel;
  };
  EXPECT_EQ(texel(0, 0, 0), PixelColor(0, 0));
  EXPECT_EQ(texel(0, 1, 1), PixelColor(0, 0));
  EXPECT_EQ(texel(0, 511, 5), PixelColor(510, 4));
  EXPECT_EQ(texel(1, 0, 0), PixelColor(509, 0));
  EXPECT_EQ(texel(1, 491, 3), PixelColor(999, 2));  // right edge repeated
  EXPECT_EQ(texel(3, 491, 191), PixelColor(999, 699));

  // A lost device's textures go; the next draw uploads again.
  drawer_->Tiles().ReleaseDevice();
  EXPECT_FALSE(texture->Tile(0).texture);
  EXPECT_EQ(DrawFrame(picture, params), 4);
  EXPECT_EQ(texture->Uploads(), 8);
}

TEST_F(ImageTexturesTest, AFailingSizeIsDroppedAndAPictureWithoutAnySizeIsRetried) {
  TLogCatcher log;
  image::TImage picture = Picture(1000, 700);
  TImageDrawParams params;
  Rec().FailNext(kDxOutOfMemory);
  TRef<TMultiTexture6> texture = drawer_->Tiles().Find(picture, params, *drawer_->Renderer());
  ASSERT_TRUE(texture);
  // 512 x 512 failed once: no tile of the picture uses it, and no tile is missing.
  for (size_t i = 0; i < texture->TileCount(); ++i) EXPECT_NE(texture->Tile(i).place.size, 0);
  EXPECT_EQ(texture->Tile(0).place.size, 1);  // 512 x 256
  int64_t covered = 0;
  for (size_t i = 0; i < texture->TileCount(); ++i) {
    covered += int64_t{texture->Tile(i).place.width} * texture->Tile(i).place.height;
  }
  EXPECT_EQ(covered, 1000 * 700);

  // No texture at all: the picture is skipped this frame, logged, and made on a later one.
  image::TImage other = Picture(300, 200);
  Rec().SetTextureBudget(0);
  EXPECT_EQ(DrawFrame(other, params), 0);
  EXPECT_TRUE(log.Has("Error: a tile cannot be made from any size"));
  Rec().SetTextureBudget(-1);
  EXPECT_GT(DrawFrame(other, params), 0);
}

TEST_F(ImageTexturesTest, ReleasedTilesServeTheNextPictureAndNoneOutliveTheirPictures) {
  TLogCatcher log;
  TImageDrawParams params;
  TTilePool& pool = *drawer_->Tiles().Pool();
  {
    image::TImage first = Picture(1000, 700);
    EXPECT_TRUE(drawer_->PreloadImage(first, params));
    EXPECT_EQ(pool.TexturesMade(), 4);
    EXPECT_EQ(drawer_->Tiles().MultiTextures(), 1);
    drawer_->ReleaseImage(first);
    EXPECT_EQ(drawer_->Tiles().MultiTextures(), 0);
    EXPECT_EQ(pool.FreeTiles(0), 2u);
    EXPECT_EQ(pool.FreeTiles(1), 2u);
  }
  image::TImage second = Picture(1000, 700);
  EXPECT_EQ(DrawFrame(second, params), 4);
  EXPECT_EQ(pool.TexturesMade(), 4);  // all four came from the free lists
  EXPECT_EQ(pool.FreeTiles(0), 0u);
  // Two keys, two multi textures; both go with the picture.
  TImageDrawParams soft = params;
  soft.antialiased = true;
  EXPECT_GT(DrawFrame(second, soft), 0);
  EXPECT_EQ(drawer_->Tiles().MultiTextures(), 2);
  second = image::TImage();
  EXPECT_EQ(drawer_->Tiles().MultiTextures(), 0);

  // A drawer going while a picture keeps its tiles logs the count instead of failing, and
  // the picture may go afterwards.
  image::TImage kept = Picture(100, 100);
  EXPECT_TRUE(drawer_->PreloadImage(kept, params));
  drawer_.Reset();
  EXPECT_TRUE(log.Has("Error: Multi Textures Count = 1"));
  kept = image::TImage();
}

TEST_F(ImageTexturesTest, AnEdgeTileIsAGridWithTransparentOuterVertices) {
  image::TImage picture = Picture(100, 80);
  TImageDrawParams params;
  params.antialiased = true;
  params.opacity = 50;
  // 15 x 15 cells of two triangles, then one quad.
  EXPECT_EQ(DrawFrame(picture, params), 1);
  EXPECT_EQ(texturedPrimitives_, std::vector<int>{15 * 15 * 2});
  params.antialiased = false;
  EXPECT_EQ(DrawFrame(picture, params), 1);
  EXPECT_EQ(texturedPrimitives_, std::vector<int>{2});
}

TEST_F(ImageTexturesTest, GradedTilesShareOneBindingOfShaderAndTables) {
  struct TCase {
    int mode;
    int width, height;    // of the two tables
    const char* lookups;  // the call that binds the tables
  };
  const TCase cases[] = {{1, 32, 32 * 32, "SetVolumeTexture"}, {2, 256, 16, "SetTexture"}};
  image::TImage picture = Picture(1000, 700);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mode);
    auto table = std::make_shared<const TBitmap>(c.width, c.height);
    TImageDrawParams params;
    params.grading = {c.mode, table, table, 0.25f};
    params.antialiased = true;
    Rec().ClearCalls();
    EXPECT_EQ(DrawFrame(picture, params), 4);
    // The tiles are edge grids through the batch, the picture's own texture at stage 0.
    const auto& states = Rec().DrawStates();
    EXPECT_EQ(states.back().stageCount, 1);
    EXPECT_EQ(texturedPrimitives_, std::vector<int>(4, 15 * 15 * 2));
    EXPECT_EQ(CallCount("SetShader"), 2);    // set, then reset
    EXPECT_EQ(CallCount(c.lookups), 2 * 2);  // both bound, both unbound
    EXPECT_EQ(CallCount("SetShaderConstants"), 1);
  }
}

TEST_F(ImageTexturesTest, GradingTablesOfTheWrongShapeDrawPlain) {
  image::TImage picture = Picture(100, 80);
  auto strip = std::make_shared<const TBitmap>(256, 16);
  TImageDrawParams params;
  params.grading = {1, strip, strip, 0.5f};  // volumes wanted
  Rec().ClearCalls();
  EXPECT_EQ(DrawFrame(picture, params), 1);
  EXPECT_EQ(CallCount("SetShaderConstants"), 0);
}

// Textures are kept by the table's identity: one per table however often drawn, gone once
// the table's owner lets it go.
TEST_F(ImageTexturesTest, GradingTexturesAreKeptWhileTheirTableIs) {
  image::TImage picture = Picture(100, 80);
  auto first = std::make_shared<const TBitmap>(32, 32 * 32);
  auto second = std::make_shared<const TBitmap>(32, 32 * 32);
  TImageDrawParams params;
  params.grading = {1, first, second, 0.5f};
  Rec().ClearCalls();
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(DrawFrame(picture, params), 1);
  EXPECT_EQ(drawer_->GradingTextureCount(), 2u);
  EXPECT_EQ(CallCount("CreateVolumeTexture"), 2);
  params.grading.second = first;
  second.reset();
  EXPECT_EQ(DrawFrame(picture, params), 1);
  EXPECT_EQ(drawer_->GradingTextureCount(), 1u);
  params = {};
  first.reset();
  EXPECT_EQ(DrawFrame(picture, params), 1);
  EXPECT_EQ(drawer_->GradingTextureCount(), 0u);
}

TEST_F(ImageTexturesTest, AnOwnTextureIsDrawnInsteadOfTiles) {
  image::TImage picture = Picture(100, 80);
  TRef<T3DTexture> own = drawer_->Renderer()->CreateTexture(kTexTargetPremul, 128, 128, 1);
  SetImageOwnTexture(picture, own);
  TImageDrawParams params;
  EXPECT_EQ(DrawFrame(picture, params), 1);
  EXPECT_EQ(drawer_->Tiles().MultiTextures(), 0);
  SetImageOwnTexture(picture, nullptr);
  EXPECT_EQ(DrawFrame(picture, params), 1);
  EXPECT_EQ(drawer_->Tiles().MultiTextures(), 1);
}

// The tint is the vertex colour's RGB in every path; white draws stay plain "Draw".
TEST_F(ImageTexturesTest, ATintColoursTilesGradedQuadsAndSoftEdges) {
  image::TImage picture = Picture(100, 80);
  auto table = std::make_shared<const TBitmap>(256, 16);
  struct TCase {
    const char* name;
    bool antialiased;
    int grading;
  };
  const TCase cases[] = {{"tiles", false, 0}, {"soft edges", true, 0}, {"graded", false, 2}};
  Rec().KeepVertices(true);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TImageDrawParams params;
    params.antialiased = c.antialiased;
    if (c.grading) params.grading = {c.grading, table, table, 0.25f};
    params.opacity = 50;
    Rec().ClearCalls();
    Rec().ClearDraws();
    ASSERT_EQ(DrawFrame(picture, params), 1);
    EXPECT_EQ(CallCount("Draw tint 3366CC"), 0);
    params.tint = 0x3366CC;
    Rec().ClearCalls();
    Rec().ClearDraws();
    ASSERT_EQ(DrawFrame(picture, params), 1);
    // Every vertex carries the tint; the opacity stays the alpha (0 on soft outer edges).
    const auto& states = Rec().DrawStates();
    const auto textured = std::find_if(states.begin(), states.end(),
                                       [](const TDrawState& s) { return s.stageCount > 0; });
    ASSERT_NE(textured, states.end());
    const std::vector<uint8_t>& bytes =
        Rec().DrawnVertices()[static_cast<size_t>(textured - states.begin())];
    ASSERT_GE(bytes.size(), sizeof(TScreenVertex));
    size_t opaque = 0;
    for (size_t i = 0; i + sizeof(TScreenVertex) <= bytes.size(); i += sizeof(TScreenVertex)) {
      TScreenVertex v;
      std::memcpy(&v, bytes.data() + i, sizeof v);
      EXPECT_EQ(v.color & 0xFFFFFFu, 0x3366CCu);
      EXPECT_TRUE(v.color >> 24 == 128 || v.color >> 24 == 0);
      opaque += v.color >> 24 == 128;
    }
    EXPECT_GT(opaque, 0u);
    EXPECT_EQ(CallCount("Draw tint 3366CC"), 1);
  }
}

}  // namespace
}  // namespace dax::gfx
