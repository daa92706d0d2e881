// A CPU stand-in for the screen under an effect's triangles: triangles are composited "over"
// one another in the order given, alpha interpolated across each, and sample points read the
// coverage (0..255) and the texture point of the topmost triangle there.
#pragma once

#include <optional>
#include <vector>

namespace dax::test {

struct TCoverVertex {
  double x = 0, y = 0;
  double alpha = 255;  // 0..255
  double u = 0, v = 0;
};

class TCoverageMap {
 public:
  void Add(const TCoverVertex& a, const TCoverVertex& b, const TCoverVertex& c);
  void Clear() { triangles_.clear(); }
  size_t Triangles() const { return triangles_.size(); }

  // The alpha that all triangles over (x, y) composite to: a = a_top + a_below × (1 − a_top).
  double Alpha(double x, double y) const;
  // The texture point of the last triangle over (x, y); none where no triangle is.
  struct TTexPoint {
    double u, v;
  };
  std::optional<TTexPoint> TopTexture(double x, double y) const;

 private:
  struct TTriangle {
    TCoverVertex v[3];
  };
  // Barycentric weights of (x, y) in t; false outside (edges count as inside).
  static bool Weights(const TTriangle& t, double x, double y, double w[3]);

  std::vector<TTriangle> triangles_;
};

}  // namespace dax::test
