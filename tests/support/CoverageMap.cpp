/*
 * Composites triangles in the order they were added, using barycentric weights. At each sample
 * point, every covering triangle's interpolated alpha is stacked with the over operator. The
 * texture point comes from the last covering triangle alone.
 */
#include "support/CoverageMap.h"

#include <cmath>

namespace dax::test {

void TCoverageMap::Add(const TCoverVertex& a, const TCoverVertex& b, const TCoverVertex& c) {
  triangles_.push_back({{a, b, c}});
}

bool TCoverageMap::Weights(const TTriangle& t, double x, double y, double w[3]) {
  const TCoverVertex& a = t.v[0];
  const TCoverVertex& b = t.v[1];
  const TCoverVertex& c = t.v[2];
  // This is twice the signed area; a near-zero value means a degenerate triangle that covers
  // nothing.
  const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
  if (std::fabs(area) < 1e-12) return false;
  w[0] = ((b.x - x) * (c.y - y) - (c.x - x) * (b.y - y)) / area;
  w[1] = ((c.x - x) * (a.y - y) - (a.x - x) * (c.y - y)) / area;
  // The weights sum to 1, so the third follows from the other two. The small negative tolerance
  // keeps points on a shared edge inside both triangles.
  w[2] = 1 - w[0] - w[1];
  constexpr double kEdge = -1e-9;
  return w[0] >= kEdge && w[1] >= kEdge && w[2] >= kEdge;
}

double TCoverageMap::Alpha(double x, double y) const {
  double below = 0;  // 0..1
  for (const TTriangle& t : triangles_) {
    double w[3];
    if (!Weights(t, x, y, w)) continue;
    const double top = (w[0] * t.v[0].alpha + w[1] * t.v[1].alpha + w[2] * t.v[2].alpha) / 255.0;
    // For example, two triangles of alpha 128 give 0.502, then 0.502 + 0.502 × 0.498 ≈ 0.752,
    // which is about 192.
    below = top + below * (1 - top);
  }
  return below * 255.0;
}

std::optional<TCoverageMap::TTexPoint> TCoverageMap::TopTexture(double x, double y) const {
  std::optional<TTexPoint> top;
  for (const TTriangle& t : triangles_) {
    double w[3];
    if (!Weights(t, x, y, w)) continue;
    top = TTexPoint{w[0] * t.v[0].u + w[1] * t.v[1].u + w[2] * t.v[2].u,
                    w[0] * t.v[0].v + w[1] * t.v[1].v + w[2] * t.v[2].v};
  }
  return top;
}

}  // namespace dax::test
