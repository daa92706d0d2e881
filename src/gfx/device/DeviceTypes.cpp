/*
 * Helpers for the plain device values: rectangle overlap, status logging, texture-kind tests, the
 * 4×4 matrix product, vertex byte size from format bits and vertex counts per primitive type.
 */
#include "gfx/device/DeviceTypes.h"

#include <algorithm>

#include "foundation/Log.h"

namespace dax::gfx {

int64_t TIntRect::IntersectionArea(const TIntRect& o) const {
  // Taken in int64 so wide rectangles and their product cannot overflow. {0,0,10,10} and
  // {5,5,20,20} overlap in 25; touching or disjoint rectangles give 0.
  const int64_t w = static_cast<int64_t>(std::min(right, o.right)) - std::max(left, o.left);
  const int64_t h = static_cast<int64_t>(std::min(bottom, o.bottom)) - std::max(top, o.top);
  return (w > 0 && h > 0) ? w * h : 0;
}

int LogDxStatus(int code) {
  if (code != kDxOk) TLogLine("Dx Error = ").Int(code);
  return code;
}

bool IsRenderTargetKind(int kind) {
  return kind == kTexTargetRgb || kind == kTexTargetPremul;
}

bool IsManagedKind(int kind) {
  return kind == kTexManagedArgb || kind == kTexManagedLum || kind == kTexManaged565;
}

// r(i,j) is row i of this times column j of o; with row vectors, v × (A × B) applies A first, then
// B.
TMatrix TMatrix::operator*(const TMatrix& o) const {
  TMatrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += At(i, k) * o.At(k, j);
      r.At(i, j) = sum;
    }
  }
  return r;
}

int FvfVertexSize(uint32_t fvf) {
  int size = 0;
  // XYZ, diffuse and FvfTex(1) give 12 + 4 + 8 = 24.
  if (fvf & kFvfXyz) size += 12;
  if (fvf & kFvfXyzRhw) size += 16;
  if (fvf & kFvfNormal) size += 12;
  if (fvf & kFvfDiffuse) size += 4;
  if (fvf & kFvfSpecular) size += 4;
  size += static_cast<int>((fvf & kFvfTexCountMask) >> kFvfTexCountShift) * 8;
  return size;
}

// Two triangles need 6 vertices as a list and 4 as a strip or fan. Three lines need 6 as a list
// and 4 as a strip.
int PrimitiveVertexCount(TPrimitive type, int count) {
  switch (type) {
    case TPrimitive::PointList:
      return count;
    case TPrimitive::LineList:
      return count * 2;
    case TPrimitive::LineStrip:
      return count + 1;
    case TPrimitive::TriangleList:
      return count * 3;
    case TPrimitive::TriangleStrip:
    case TPrimitive::TriangleFan:
      return count + 2;
  }
  // Values outside the enum count one vertex per primitive.
  return count;
}

}  // namespace dax::gfx
