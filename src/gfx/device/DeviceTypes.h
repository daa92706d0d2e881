// Plain values the 3D device layer speaks in: rectangles, status codes, texture kinds and
// settings, matrices, display modes, capabilities and the vertex format bits.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace dax::gfx {

struct TIntRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  // Two empty rectangles count as equal: a minimised window stays "unchanged".
  bool SameAs(const TIntRect& o) const {
    if (Empty() && o.Empty()) return true;
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  int64_t IntersectionArea(const TIntRect& o) const;
  bool operator==(const TIntRect&) const = default;
};

// Status of the last device call.
constexpr int kDxOk = 0;
constexpr int kDxInvalidCall = 1;
constexpr int kDxOutOfMemory = 2;
constexpr int kDxFailed = 3;  // also a lost device

// Logs "Dx Error = <code>" for every non-zero code; returns the code.
int LogDxStatus(int code);

// Texture kinds.
constexpr int kTexManagedArgb = 0;   // A8R8G8B8, managed
constexpr int kTexTargetRgb = 1;     // X8R8G8B8 render target
constexpr int kTexTargetPremul = 2;  // A8R8G8B8 render target, premultiplied content
constexpr int kTexManagedLum = 3;    // L8, managed
constexpr int kTexManaged565 = 4;    // R5G6B5, managed
bool IsRenderTargetKind(int kind);
bool IsManagedKind(int kind);

enum class TAddressMode { Wrap = 0, Clamp = 1, Mirror = 2 };
enum class TFilter { Point = 0, Linear = 1 };

struct TTextureSettings {
  TAddressMode addressU = TAddressMode::Clamp;
  TAddressMode addressV = TAddressMode::Clamp;
  TFilter filter = TFilter::Linear;
  bool useMips = false;  // mip maps and anisotropy may be used
  float lodBias = 0;
  bool premultiplied = false;
};

// Row-vector matrices (v' = v × M), as the device layer's callers write them.
struct TMatrix {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float& At(int row, int col) { return m[static_cast<size_t>(row * 4 + col)]; }
  float At(int row, int col) const { return m[static_cast<size_t>(row * 4 + col)]; }
  static TMatrix Identity() { return {}; }
  TMatrix operator*(const TMatrix& o) const;
  bool operator==(const TMatrix&) const = default;
};

enum class TTransformKind { World = 0, View = 1, Projection = 2 };
enum class TCullMode { None, CounterClockwise };

struct TDisplayMode {
  TIntRect monitor;
  int width = 0;
  int height = 0;
  int refreshRate = 0;  // Hz; 0 when unknown
  int format = 0;       // 0: X8R8G8B8
};

// The mode of a whole monitor in the default format.
inline TDisplayMode MonitorMode(const TIntRect& monitor, int refreshRate) {
  return {monitor, monitor.Width(), monitor.Height(), refreshRate, 0};
}

// Direct3D's encoding of a pixel shader version: 0xFFFF0000 | major << 8 | minor.
constexpr uint32_t PixelShaderVersion(int major, int minor) {
  return 0xFFFF0000u | static_cast<uint32_t>(major) << 8 | static_cast<uint32_t>(minor);
}
constexpr uint32_t kRasterMipLodBias = 1u << 13;
constexpr uint32_t kRasterAnisotropy = 1u << 17;
constexpr int kVendorIntel = 0x8086;
constexpr int kVendorNvidia = 0x10DE;
constexpr int kVendorAmd = 0x1002;

struct TDeviceCaps {
  uint32_t pixelShaderVersion = 0;
  int maxTexWidth = 0;
  int maxTexHeight = 0;
  int maxAnisotropy = 1;
  uint32_t raster = 0;
  int vendor = 0;
  std::string description;
};

// Vertex format bits.
constexpr uint32_t kFvfXyz = 0x002;
constexpr uint32_t kFvfXyzRhw = 0x004;
constexpr uint32_t kFvfNormal = 0x010;
constexpr uint32_t kFvfDiffuse = 0x040;
constexpr uint32_t kFvfSpecular = 0x080;
constexpr uint32_t kFvfTexCountShift = 8;
constexpr uint32_t kFvfTexCountMask = 0xF00;
constexpr uint32_t FvfTex(int count) {
  return static_cast<uint32_t>(count) << kFvfTexCountShift;
}
// Byte size of one vertex of the format (2D texture coordinates only).
int FvfVertexSize(uint32_t fvf);

enum class TPrimitive {
  PointList = 0,
  LineList = 1,
  LineStrip = 2,
  TriangleList = 3,
  TriangleStrip = 4,
  TriangleFan = 5
};
// Vertices used by `count` primitives.
int PrimitiveVertexCount(TPrimitive type, int count);

// Draw flags.
constexpr uint32_t kDrawTextured = 1u << 0;
constexpr uint32_t kDrawGouraud = 1u << 1;
constexpr uint32_t kDrawModulateAlpha = 1u << 2;
constexpr uint32_t kDrawLighting = 1u << 3;

// Clear flags.
constexpr uint32_t kClearTarget = 1u << 0;
constexpr uint32_t kClearDepth = 1u << 1;

enum class TBlendMode { Normal = 0, Maximum = 1, SeparateAlpha = 2 };

}  // namespace dax::gfx
