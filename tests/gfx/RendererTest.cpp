/*
 * Exercises the recording renderer made by the recording engine: frame pacing through the clock,
 * the default state BeginScene draws, how failed calls keep and log their status, the checks Draw
 * and texture creation make on their inputs, and surface locks and copies. The fixture builds one
 * renderer for a 64 x 32 device using adapter 0's display mode. TStepClock lets time be stepped by
 * hand and records each sleep asked of it.
 */
#include <gtest/gtest.h>

#include "GfxTestSupport.h"
#include "foundation/Assert.h"
#include "gfx/device/RecordingBackend.h"

namespace dax::gfx {
namespace {

using test::TLogCatcher;
using test::TStepClock;

class RendererTest : public ::testing::Test {
 protected:
  // The display mode is read from adapter 0 first because CreateRenderer takes it, including the
  // refresh rate that pacing uses.
  void SetUp() override {
    engine_ = MakeRef<TRecordingEngine>(clock_);
    device_ = MakeRef<TDrawDevice>(1, TIntRect{0, 0, 64, 32}, false);
    TDisplayMode mode;
    engine_->DisplayMode(0, mode);
    renderer_ = engine_->CreateRenderer(*device_, mode);
    ASSERT_TRUE(renderer_);
  }
  TRecordingRenderer& Rec() { return static_cast<TRecordingRenderer&>(*renderer_); }

  TStepClock clock_;
  TRef<TRecordingEngine> engine_;
  TRef<TDrawDevice> device_;
  TRef<T3DRenderer> renderer_;
};

// From the cases, a 60 Hz slot is 13 ms: 0 ms since the last frame sleeps 13 and 5 ms sleeps 8,
// while 15 or 20 ms, already past the slot, sleep 1. 0 Hz paces like 60 Hz, and at 100 Hz 2 ms
// sleeps 5.
TEST(Pacing, SleepsUntilTheNextSlot) {
  struct {
    int hz;
    int64_t sinceLast;
    int64_t sleep;
  } cases[] = {
      {60, 5, 8}, {60, 20, 1}, {60, 0, 13},   {60, 15, 1}, {0, 5, 8},
      {0, 20, 1}, {100, 2, 5}, {60, -50, 13},  // a clock that went back never waits longer than one
                                               // slot
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.hz << " Hz, " << c.sinceLast << " ms");
    EXPECT_EQ(PacingSleepMs(c.hz, 1000, 1000 + c.sinceLast), c.sleep);
  }
}

TEST_F(RendererTest, PresentPacesThroughTheClock) {
  for (int hz : {60, 0}) {
    SCOPED_TRACE(hz);
    // Set before reading the mode so that the renderer made just below paces at this rate.
    engine_->Adapters()[0].refreshRate = hz;
    TDisplayMode mode;
    engine_->DisplayMode(0, mode);
    auto r = engine_->CreateRenderer(*device_, mode);
    ASSERT_TRUE(r->Present());
    // Cleared after the first Present, so only the sleeps following the 5 ms and 20 ms steps are
    // checked, matching the pacing table's 8 and 1.
    clock_.sleeps.clear();
    clock_.Step(5);
    ASSERT_TRUE(r->Present());
    clock_.Step(20);
    ASSERT_TRUE(r->Present());
    EXPECT_EQ(clock_.sleeps, (std::vector<int64_t>{8, 1}));
    r->SetPacing(false);
    clock_.sleeps.clear();
    r->Present();
    EXPECT_TRUE(clock_.sleeps.empty());
  }
}

TEST_F(RendererTest, BeginSceneSetsTheDefaultStateWithATransparentStrip) {
  ASSERT_TRUE(renderer_->SetBlendMode(TBlendMode::Maximum));
  ASSERT_TRUE(renderer_->SetBlendMode(TBlendMode::Normal));
  // Cleared so the list that follows holds only what BeginScene itself calls.
  Rec().ClearCalls();
  ASSERT_TRUE(renderer_->BeginScene());
  EXPECT_EQ(Rec().Calls(),
            (std::vector<std::string>{"BeginScene", "GetBackBuffer", "SetRenderTarget", "Draw"}));
  const TDrawState& s = Rec().DrawStates().back();
  EXPECT_EQ(s.stageCount, 0);
  EXPECT_FALSE(s.lighting);
  EXPECT_EQ(s.blend, TBlendState{});
  // The strip's corners are transparent, so it leaves every pixel as it was.
  const auto& bytes = renderer_->SmallList()->Data();
  ASSERT_EQ(bytes.size(), 64u);
  // Each of the four 16-byte vertices (12 bytes of position, 4 of diffuse colour) ends with its
  // colour's alpha byte, which must be 0.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bytes[static_cast<size_t>(i * 16 + 15)], 0);
  EXPECT_EQ(renderer_->SmallList()->PrimitiveType(), TPrimitive::TriangleStrip);
  EXPECT_EQ(renderer_->SmallList()->Fvf(), kFvfXyz | kFvfDiffuse);
}

TEST_F(RendererTest, StatusCodesAreKeptAndLogged) {
  TLogCatcher log;
  // FailNext fails only the next call: the status keeps that code and the log names it.
  for (int code : {kDxInvalidCall, kDxOutOfMemory, kDxFailed}) {
    Rec().FailNext(code);
    EXPECT_FALSE(renderer_->EndScene());
    EXPECT_EQ(renderer_->Status(), code);
    EXPECT_TRUE(log.Has("Dx Error = " + std::to_string(code)));
    EXPECT_FALSE(renderer_->Lost());  // only a gone device marks it lost
  }
  // The status follows the last call, so a success resets it to kDxOk.
  EXPECT_TRUE(renderer_->EndScene());
  EXPECT_EQ(renderer_->Status(), kDxOk);

  Rec().SetTextureBudget(0);
  // A budget of 0 fails with out of memory, a zero width fails as an invalid call, and an unknown
  // texture kind fails an assertion.
  EXPECT_FALSE(renderer_->CreateTexture(kTexTargetPremul, 16, 16, 1));
  EXPECT_EQ(renderer_->Status(), kDxOutOfMemory);
  EXPECT_FALSE(renderer_->CreateTexture(kTexManagedArgb, 0, 16, 1));
  EXPECT_EQ(renderer_->Status(), kDxInvalidCall);
  EXPECT_THROW(renderer_->CreateTexture(5, 16, 16, 1), EAssertionFailed);

  // Only a lost device sets Lost, after which BeginScene fails as well.
  Rec().LoseDevice();
  EXPECT_FALSE(renderer_->Present());
  EXPECT_TRUE(renderer_->Lost());
  EXPECT_FALSE(renderer_->BeginScene());
}

TEST_F(RendererTest, DrawChecksItsInputsAndTellsTheTargetsPremultiplication) {
  auto texture = renderer_->CreateTexture(kTexManagedArgb, 8, 8, 1);
  auto target = renderer_->CreateTexture(kTexTargetPremul, 8, 8, 1);
  // Stride 24 is a 12-byte position, a 4-byte colour and one 8-byte texture coordinate pair.
  auto list = renderer_->CreateVertexList(4, 24, kFvfXyz | kFvfDiffuse | FvfTex(1));
  ASSERT_TRUE(texture && target && list);
  list->SetPrimitiveType(TPrimitive::TriangleStrip);
  T3DTexture* textures[] = {texture.Get()};

  // A premultiplied target makes the draw blend alpha separately from colour.
  target->Settings().premultiplied = true;
  ASSERT_TRUE(renderer_->SetRenderTarget(target->Surface(0).Get()));
  ASSERT_TRUE(renderer_->Draw(textures, 1, kDrawTextured, list.Get(), 2));
  EXPECT_TRUE(Rec().DrawStates().back().blend.separateAlpha);
  EXPECT_FALSE(renderer_->SetRenderTarget(texture->Surface(0).Get()));  // not a target
  EXPECT_EQ(renderer_->Status(), kDxInvalidCall);

  renderer_->SetBlendMode(TBlendMode::Maximum);
  ASSERT_TRUE(renderer_->Draw(textures, 1, kDrawTextured, list.Get(), 2));
  EXPECT_EQ(Rec().DrawStates().back().blend.op, TBlendOp::Max);

  // A strip of 4 vertices holds 2 triangles, and 3 would need 5.
  EXPECT_FALSE(renderer_->Draw(textures, 1, kDrawTextured, list.Get(), 3));  // too few vertices
  EXPECT_FALSE(renderer_->Draw(textures, 1, kDrawTextured, nullptr, 1));
  EXPECT_THROW(renderer_->Draw(textures, 5, kDrawTextured, list.Get(), 1), EAssertionFailed);
  list->SetPrimitiveType(static_cast<TPrimitive>(6));
  EXPECT_THROW(renderer_->Draw(textures, 1, kDrawTextured, list.Get(), 1), EAssertionFailed);
  EXPECT_THROW(renderer_->SetBlendMode(static_cast<TBlendMode>(3)), EAssertionFailed);
  EXPECT_FALSE(
      renderer_->CreateVertexList(4, 8, kFvfXyz | kFvfDiffuse));  // smaller than the format
}

TEST_F(RendererTest, LocksReadAndWriteBitmaps) {
  auto target = renderer_->CreateTexture(kTexTargetRgb, 4, 4, 1);
  auto surface = target->Surface(0);
  ASSERT_TRUE(renderer_->SetRenderTarget(surface.Get()));
  // The clear fills pixels 1 to 2 on both axes, so in the lock from (1, 0) bitmap pixel (0, 0) is
  // surface (1, 0), untouched, and (0, 1) is surface (1, 1), cleared; bitmap (2, 0) written below
  // is surface (3, 0).
  ASSERT_TRUE(renderer_->Clear({{1, 1, 3, 3}}, kClearTarget, 0xFF112233, 0));
  TBitmap* bits = surface->Lock({1, 0, 4, 2}, false);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(surface->Lock({0, 0, 1, 1}, true), nullptr);  // already locked
  EXPECT_EQ(bits->Pixel(0, 0), 0u);
  EXPECT_EQ(bits->Pixel(0, 1), 0xFF112233u);
  bits->SetPixel(2, 0, 0x80FFFFFF);
  ASSERT_TRUE(surface->Unlock());
  EXPECT_FALSE(surface->Unlock());
  EXPECT_EQ(surface->Lock({0, 0, 5, 1}, true), nullptr);  // out of range

  TBitmap out;
  ASSERT_TRUE(renderer_->CopySurfaceToBitmap(surface.Get(), out));
  EXPECT_EQ(out.Pixel(3, 0), 0x80FFFFFFu);
  EXPECT_EQ(out.Pixel(2, 2), 0xFF112233u);

  auto back = renderer_->GetBackBuffer();
  EXPECT_EQ(back->Width(), 64);
  // Doubling 4 x 4 to 8 x 8 puts surface (3, 0) at back buffer (7, 0) and surface (2, 2) at (4,
  // 4).
  ASSERT_TRUE(renderer_->StretchCopy(surface.Get(), {0, 0, 4, 4}, back.Get(), {0, 0, 8, 8}));
  ASSERT_TRUE(renderer_->CopySurfaceToBitmap(back.Get(), out));
  EXPECT_EQ(out.Pixel(7, 0), 0x80FFFFFFu);
  EXPECT_EQ(out.Pixel(4, 4), 0xFF112233u);
}

}  // namespace
}  // namespace dax::gfx
