// Shadow contour curves: a 256-entry byte curve made from control points, the ten named
// contours, and their stored form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dax::show {

struct TContourPoint {
  int x = 0;
  int y = 0;
  bool operator==(const TContourPoint&) const = default;
};

// A 256-entry byte curve with its control points (pairs of 0 … 255). Default: the identity,
// "Linear".
class TCurvesData {
 public:
  TCurvesData();
  // Points with the same x as their predecessor are dropped; fewer than two points left, or a
  // point outside 0 … 255, gives the identity curve under the same name.
  TCurvesData(std::string name, std::vector<TContourPoint> points);

  const std::string& Name() const { return name_; }
  const std::vector<TContourPoint>& Points() const { return points_; }
  const std::array<uint8_t, 256>& Values() const { return values_; }
  uint8_t operator[](int x) const { return values_[static_cast<uint8_t>(x)]; }
  bool IsIdentity() const;

 private:
  void Compute();

  std::string name_;
  std::vector<TContourPoint> points_;
  std::array<uint8_t, 256> values_{};
};

constexpr int kContourCount = 10;
// The contour of "ShadowSpreadIndex"; index 0 and unknown indexes give "Linear" (the identity).
const TCurvesData& ContourCurve(int index);

// Stored form: 32-bit little-endian name length, the name, a big-endian 16-bit point count
// (2 … 255), then the points as big-endian 16-bit pairs, x first.
std::vector<uint8_t> WriteCurve(const TCurvesData& curve);
// Reads one stored curve from the front of `bytes`; `used` gets the bytes taken (0 when the
// record is cut short). A damaged record (count outside 2 … 255, short data, a point outside
// 0 … 255) gives the identity curve, named as stored when the name could be read.
TCurvesData ReadCurve(std::span<const uint8_t> bytes, size_t* used = nullptr);

}  // namespace dax::show
