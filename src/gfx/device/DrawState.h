// The one drawing call's state table: from the draw flags, the textures, the blend mode and
// the target, the sampler, stage and blending state every backend applies.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "gfx/device/DeviceTypes.h"

namespace dax::gfx {

constexpr int kMaxStages = 4;
// Samplers a pixel shader may read (planes and lookup volumes).
constexpr int kMaxSamplers = 8;

enum class TStageOp { Disable, SelectTexture, SelectCurrent, Modulate };
enum class TMipFilter { None, Linear };
enum class TMinFilter { Point, Linear, Anisotropic };
enum class TBlendFactor { Zero, One, SrcAlpha, InvSrcAlpha };
enum class TBlendOp { Add, Max };

struct TStageState {
  TStageOp colorOp = TStageOp::Disable;
  TStageOp alphaOp = TStageOp::Disable;
  TAddressMode addressU = TAddressMode::Clamp;
  TAddressMode addressV = TAddressMode::Clamp;
  TMinFilter minFilter = TMinFilter::Linear;
  TFilter magFilter = TFilter::Linear;
  TMipFilter mipFilter = TMipFilter::None;
  int maxAnisotropy = 1;
  float lodBias = 0;
  bool operator==(const TStageState&) const = default;
};

struct TBlendState {
  TBlendFactor src = TBlendFactor::SrcAlpha;
  TBlendFactor dst = TBlendFactor::InvSrcAlpha;
  TBlendOp op = TBlendOp::Add;
  bool separateAlpha = false;
  TBlendFactor srcAlpha = TBlendFactor::One;
  TBlendFactor dstAlpha = TBlendFactor::InvSrcAlpha;
  TBlendOp alphaOp = TBlendOp::Add;
  bool operator==(const TBlendState&) const = default;
};

struct TDrawState {
  bool lighting = false;
  bool gouraud = false;
  int stageCount = 0;
  std::array<TStageState, kMaxStages> stages{};
  TBlendState blend;
};

// What the table needs to know of one texture.
struct TDrawTexture {
  int kind = kTexManagedArgb;
  TTextureSettings settings;
};

struct TDrawDeviceInfo {
  bool anisotropy = false;  // anisotropic filtering supported
  int maxAnisotropy = 1;
  bool lodBias = false;  // mip LOD bias supported
};

TDrawState ComputeDrawState(uint32_t flags, const TDrawTexture* textures, int count,
                            TBlendMode blendMode, bool targetPremultiplied,
                            const TDrawDeviceInfo& device);

std::string ToString(TStageOp op);
std::string ToString(TBlendFactor factor);
std::string ToString(TBlendOp op);

}  // namespace dax::gfx
