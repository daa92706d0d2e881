// Paths of glyphs and shapes: points with the command that reaches them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace dax::text {

enum TPathCommand : int32_t {
  kPathMoveTo = 0,
  kPathLineTo = 1,
  kPathQuadTo = 2,   // this point the control point, the next the end point
  kPathCubicTo = 3,  // this and the next point control points, the one after the end point
  kPathClose = 9,
};

struct TPathPoint {
  float x = 0;
  float y = 0;
  int32_t command = kPathMoveTo;
  friend bool operator==(const TPathPoint&, const TPathPoint&) = default;
};

using TPath = std::vector<TPathPoint>;

// Thrown by the rasteriser: "Unknown Path Command", "TOutline.AddPoint Error: No Start Point or
// Closed Outline".
class ETextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when the path starts with a move (or is empty), knows every command, every curve has
// its points before the end and every coordinate is finite.
bool ValidatePath(const TPath& path);

}  // namespace dax::text
