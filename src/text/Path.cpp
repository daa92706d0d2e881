/*
 * Checks a path before it is rasterised by walking its points once. It requires finite coordinates
 * and a known command, a move before any drawing command, and enough points after each curve
 * command; those extra points are checked and then skipped.
 */
#include <cmath>

#include "text/Path.h"

namespace dax::text {

bool ValidatePath(const TPath& path) {
  bool open = false;
  const size_t n = path.size();
  for (size_t i = 0; i < n; ++i) {
    const TPathPoint& p = path[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    int extra = 0;
    switch (p.command) {
      case kPathMoveTo:
        open = true;
        continue;
      case kPathLineTo:
      case kPathClose:
        break;
      case kPathQuadTo:
        extra = 1;
        break;
      case kPathCubicTo:
        extra = 2;
        break;
      default:
        return false;
    }
    // A curve needs its extra points inside the path: a cubic at i = n - 2 gives n - i = 2 <= 2
    // and fails.
    if (!open || n - i <= static_cast<size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k)
      if (!std::isfinite(path[i + k].x) || !std::isfinite(path[i + k].y)) return false;
    i += extra;
    // After a close, the next drawing command needs a fresh move.
    if (p.command == kPathClose) open = false;
  }
  return true;
}

}  // namespace dax::text
