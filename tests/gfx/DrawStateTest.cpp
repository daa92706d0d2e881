/*
 * Tests ComputeDrawState, which turns draw flags, one texture's kind and premultiplied setting, a
 * blend mode, whether the target is premultiplied and device capabilities into per-stage texture
 * ops, blend factors and sampler settings. A table test walks flag, kind and blend-mode
 * combinations and checks stage 0 and the blend state for each row. Two more tests check that
 * untextured draws get no stage and that sampler filtering follows both the texture's settings and
 * the device.
 */
#include <gtest/gtest.h>

#include "gfx/device/DrawState.h"

namespace dax::gfx {
namespace {

constexpr uint32_t T = kDrawTextured;
constexpr uint32_t G = kDrawGouraud;
constexpr uint32_t A = kDrawModulateAlpha;
using Op = TStageOp;
using F = TBlendFactor;

// One table row: the fields from flags to premultipliedTarget are inputs, and the rest are the
// expected stage-0 ops and blend state.
struct TCase {
  uint32_t flags;
  int kind;
  bool premultipliedTexture;
  TBlendMode mode;
  bool premultipliedTarget;
  Op color;
  Op alpha;
  F src;
  F dst;
  // When true, the row also expects separate alpha blending of One and InvSrcAlpha with Add, as
  // checked in the loop.
  bool separate;
  TBlendOp op;
};

TEST(DrawState, TableOfFlagsKindsAndBlendModes) {
  const TBlendMode N = TBlendMode::Normal, M = TBlendMode::Maximum, S = TBlendMode::SeparateAlpha;
  const TBlendOp add = TBlendOp::Add, max = TBlendOp::Max;
  const TCase cases[] = {
      // Colour: select texture without Gouraud, modulate with it.
      {T, 0, false, N, false, Op::SelectTexture, Op::SelectTexture, F::SrcAlpha, F::InvSrcAlpha,
       false, add},
      {T | G, 0, false, N, false, Op::Modulate, Op::SelectTexture, F::SrcAlpha, F::InvSrcAlpha,
       false, add},
      // Modulated alpha: vertex alpha alone for opaque targets and non-premultiplied kind 2.
      {T | A, 0, false, N, false, Op::SelectTexture, Op::Modulate, F::SrcAlpha, F::InvSrcAlpha,
       false, add},
      {T | A, 1, false, N, false, Op::SelectTexture, Op::SelectCurrent, F::SrcAlpha, F::InvSrcAlpha,
       false, add},
      {T | A, 2, false, N, false, Op::SelectTexture, Op::SelectCurrent, F::SrcAlpha, F::InvSrcAlpha,
       false, add},
      {T | A, 2, true, N, false, Op::SelectTexture, Op::Modulate, F::One, F::InvSrcAlpha, false,
       add},
      {T | A, 3, false, N, false, Op::SelectTexture, Op::Modulate, F::SrcAlpha, F::InvSrcAlpha,
       false, add},
      {T | G | A, 4, false, N, false, Op::Modulate, Op::Modulate, F::SrcAlpha, F::InvSrcAlpha,
       false, add},
      // Blend mode 0: a premultiplied texture wins over a premultiplied target.
      {T, 0, true, N, true, Op::SelectTexture, Op::SelectTexture, F::One, F::InvSrcAlpha, false,
       add},
      {T, 0, false, N, true, Op::SelectTexture, Op::SelectTexture, F::SrcAlpha, F::InvSrcAlpha,
       true, add},
      // Modes 1 and 2 ignore premultiplication.
      {T, 0, true, M, true, Op::SelectTexture, Op::SelectTexture, F::SrcAlpha, F::InvSrcAlpha,
       false, max},
      {T, 0, true, S, false, Op::SelectTexture, Op::SelectTexture, F::SrcAlpha, F::InvSrcAlpha,
       true, add},
      {T | A, 1, false, S, true, Op::SelectTexture, Op::SelectCurrent, F::SrcAlpha, F::InvSrcAlpha,
       true, add},
  };
  for (const TCase& c : cases) {
    // Names the row's inputs in every failure message, since the rows have no names of their own.
    SCOPED_TRACE(::testing::Message() << "flags " << c.flags << " kind " << c.kind << " premul "
                                      << c.premultipliedTexture << " mode " << int(c.mode)
                                      << " target " << c.premultipliedTarget);
    TDrawTexture t;
    t.kind = c.kind;
    t.settings.premultiplied = c.premultipliedTexture;
    // One texture and default device info, so only the flags, kind, premultiplication and blend
    // mode vary between rows.
    TDrawState s = ComputeDrawState(c.flags, &t, 1, c.mode, c.premultipliedTarget, {});
    ASSERT_EQ(s.stageCount, 1);
    // Compared through ToString so that a mismatch is reported in that text form rather than as
    // raw enum values.
    EXPECT_EQ(ToString(s.stages[0].colorOp), ToString(c.color));
    EXPECT_EQ(ToString(s.stages[0].alphaOp), ToString(c.alpha));
    EXPECT_EQ(ToString(s.blend.src), ToString(c.src));
    EXPECT_EQ(ToString(s.blend.dst), ToString(c.dst));
    EXPECT_EQ(s.blend.separateAlpha, c.separate);
    // Alpha factors are checked only for rows that expect separate alpha; other rows leave them
    // unchecked.
    if (c.separate) {
      EXPECT_EQ(s.blend.srcAlpha, F::One);
      EXPECT_EQ(s.blend.dstAlpha, F::InvSrcAlpha);
      EXPECT_EQ(s.blend.alphaOp, TBlendOp::Add);
    }
    EXPECT_EQ(ToString(s.blend.op), ToString(c.op));
  }
}

TEST(DrawState, UntexturedDrawsUseNoStageAndKeepLighting) {
  TDrawTexture t;
  // Without kDrawTextured no stage is set up even though a texture is passed, while the lighting
  // and Gouraud flags still carry through.
  TDrawState s = ComputeDrawState(G | kDrawLighting, &t, 1, TBlendMode::Normal, false, {});
  EXPECT_EQ(s.stageCount, 0);
  EXPECT_TRUE(s.lighting);
  EXPECT_TRUE(s.gouraud);
}

TEST(DrawState, SamplersFollowTheTextureAndTheDevice) {
  TDrawTexture t;
  t.settings.addressU = TAddressMode::Wrap;
  t.settings.addressV = TAddressMode::Mirror;
  t.settings.useMips = true;
  t.settings.lodBias = -0.5f;
  // Going by the expectations below, the first field turns on anisotropic and mipmapped filtering,
  // the second is the anisotropy level and the third lets the texture's LOD bias through.
  const TDrawDeviceInfo none{false, 1, false};
  const TDrawDeviceInfo aniso{true, 4, false};
  const TDrawDeviceInfo full{true, 4, true};

  // With the first field off, useMips on the texture still gives no mip filter.
  TStageState s = ComputeDrawState(T, &t, 1, TBlendMode::Normal, false, none).stages[0];
  EXPECT_EQ(s.addressU, TAddressMode::Wrap);
  EXPECT_EQ(s.addressV, TAddressMode::Mirror);
  EXPECT_EQ(s.minFilter, TMinFilter::Linear);
  EXPECT_EQ(s.mipFilter, TMipFilter::None);

  s = ComputeDrawState(T, &t, 1, TBlendMode::Normal, false, aniso).stages[0];
  EXPECT_EQ(s.minFilter, TMinFilter::Anisotropic);
  EXPECT_EQ(s.mipFilter, TMipFilter::Linear);
  EXPECT_EQ(s.maxAnisotropy, 4);
  EXPECT_EQ(s.lodBias, 0.0f);  // bias unsupported
  EXPECT_EQ(ComputeDrawState(T, &t, 1, TBlendMode::Normal, false, full).stages[0].lodBias, -0.5f);

  // Point filtering never goes anisotropic.
  t.settings.filter = TFilter::Point;
  // Even on the fullest device, a Point filter gives Point minification and no mip filter.
  s = ComputeDrawState(T, &t, 1, TBlendMode::Normal, false, full).stages[0];
  EXPECT_EQ(s.minFilter, TMinFilter::Point);
  EXPECT_EQ(s.magFilter, TFilter::Point);
  EXPECT_EQ(s.mipFilter, TMipFilter::None);
}

}  // namespace
}  // namespace dax::gfx
