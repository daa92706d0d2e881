/*
 * Turns one draw call's flags, textures, blend mode and target kind into the TDrawState that
 * backends apply. StageFor builds one stage description per texture, and the blend mode then picks
 * one blend state. The result depends only on the arguments, with no shared state. The ToString
 * helpers name stage ops, blend factors and blend ops for logs and tests.
 */
#include "gfx/device/DrawState.h"

#include "foundation/Assert.h"

namespace dax::gfx {

namespace {

// Vertex alpha alone stands for the coverage of targets whose alpha is no real content.
bool AlphaFromVertexOnly(const TDrawTexture& t) {
  return t.kind == kTexTargetRgb || (t.kind == kTexTargetPremul && !t.settings.premultiplied);
}

TStageState StageFor(uint32_t flags, const TDrawTexture& t, const TDrawDeviceInfo& device) {
  TStageState s;
  s.addressU = t.settings.addressU;
  s.addressV = t.settings.addressV;
  const bool linear = t.settings.filter == TFilter::Linear;
  s.minFilter = linear ? TMinFilter::Linear : TMinFilter::Point;
  s.magFilter = t.settings.filter;
  // Anisotropic filtering needs all three of these: device support, mips on the texture and a
  // linear filter. Minification then becomes anisotropic with linear mip blending, and the LOD
  // bias is copied only when the device supports it.
  if (device.anisotropy && t.settings.useMips && linear) {
    s.maxAnisotropy = device.maxAnisotropy;
    s.mipFilter = TMipFilter::Linear;
    s.minFilter = TMinFilter::Anisotropic;
    if (device.lodBias) s.lodBias = t.settings.lodBias;
  }
  // Example: with kDrawGouraud and kDrawModulateAlpha on a kTexTargetRgb texture, colour is the
  // texture times the vertex colour, and alpha comes from the vertex alone (SelectCurrent).
  s.colorOp = (flags & kDrawGouraud) ? TStageOp::Modulate : TStageOp::SelectTexture;
  if (flags & kDrawModulateAlpha) {
    s.alphaOp = AlphaFromVertexOnly(t) ? TStageOp::SelectCurrent : TStageOp::Modulate;
  } else {
    s.alphaOp = TStageOp::SelectTexture;
  }
  return s;
}

}  // namespace

TDrawState ComputeDrawState(uint32_t flags, const TDrawTexture* textures, int count,
                            TBlendMode blendMode, bool targetPremultiplied,
                            const TDrawDeviceInfo& device) {
  DAX_ASSERT(count >= 0 && count <= kMaxStages, "Draw: texture count");
  TDrawState st;
  st.lighting = (flags & kDrawLighting) != 0;
  st.gouraud = (flags & kDrawGouraud) != 0;
  if (flags & kDrawTextured) {
    // Without kDrawTextured no stage is filled and stageCount stays 0, whatever count is.
    st.stageCount = count;
    for (int i = 0; i < count; ++i)
      st.stages[static_cast<size_t>(i)] = StageFor(flags, textures[i], device);
  }
  TBlendState& b = st.blend;
  switch (blendMode) {
    case TBlendMode::Maximum:
      b.op = TBlendOp::Max;
      break;
    case TBlendMode::SeparateAlpha:
      b.separateAlpha = true;
      break;
    case TBlendMode::Normal: {
      bool anyPremultiplied = false;
      // Every one of the count textures is scanned here, even when the draw is not textured.
      for (int i = 0; i < count; ++i) anyPremultiplied |= textures[i].settings.premultiplied;
      // A premultiplied texture blends as One, InvSrcAlpha. Otherwise a premultiplied target keeps
      // SrcAlpha, InvSrcAlpha for colour but writes alpha with the separate One, InvSrcAlpha
      // defaults.
      if (anyPremultiplied) {
        b.src = TBlendFactor::One;
      } else if (targetPremultiplied) {
        b.separateAlpha = true;
      }
      break;
    }
  }
  return st;
}

std::string ToString(TStageOp op) {
  switch (op) {
    case TStageOp::Disable:
      return "disable";
    case TStageOp::SelectTexture:
      return "texture";
    case TStageOp::SelectCurrent:
      return "current";
    case TStageOp::Modulate:
      return "modulate";
  }
  // Values outside the enumerators fall through to "?".
  return "?";
}

std::string ToString(TBlendFactor factor) {
  switch (factor) {
    case TBlendFactor::Zero:
      return "zero";
    case TBlendFactor::One:
      return "one";
    case TBlendFactor::SrcAlpha:
      return "srcalpha";
    case TBlendFactor::InvSrcAlpha:
      return "invsrcalpha";
  }
  return "?";
}

std::string ToString(TBlendOp op) {
  return op == TBlendOp::Add ? "add" : "max";
}

}  // namespace dax::gfx
