/*
 * Checks ValidatePath against a table of command sequences. An empty path and a glyph using every
 * command pass. A path is rejected if it lacks a starting move, draws after a close without a new
 * move, uses an unknown command, ends before a curve has all its points, or holds a NaN or
 * infinite coordinate.
 */
#include <gtest/gtest.h>

#include <limits>

#include "text/Path.h"

namespace dax::text {
namespace {

TEST(PathTest, ValidatePathAcceptsWhatTheRasteriserCanDrawOnly) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct TCase {
    const char* name;
    TPath path;
    bool valid;
  };
  // A quadratic segment takes two consecutive kPathQuadTo points and a cubic one three
  // kPathCubicTo points; a shorter run at the end makes the path invalid.
  const TCase cases[] = {
      {"empty", {}, true},
      {"glyph",
       {{0, 0, kPathMoveTo},
        {4, 0, kPathLineTo},
        {6, 2, kPathQuadTo},
        {4, 4, kPathQuadTo},
        {2, 6, kPathCubicTo},
        {1, 6, kPathCubicTo},
        {0, 4, kPathCubicTo},
        {0, 0, kPathClose},
        {1, 1, kPathMoveTo},
        {2, 1, kPathLineTo}},
       true},
      {"no starting move", {{1, 1, kPathLineTo}}, false},
      {"a line after a close",
       {{0, 0, kPathMoveTo}, {1, 0, kPathClose}, {1, 1, kPathLineTo}},
       false},
      {"unknown command", {{0, 0, kPathMoveTo}, {1, 0, 5}}, false},
      {"quadratic past the end", {{0, 0, kPathMoveTo}, {1, 0, kPathQuadTo}}, false},
      {"cubic past the end",
       {{0, 0, kPathMoveTo}, {1, 0, kPathCubicTo}, {1, 1, kPathCubicTo}},
       false},
      {"NaN", {{0, 0, kPathMoveTo}, {nan, 0, kPathLineTo}}, false},
      {"infinite control point",
       {{0, 0, kPathMoveTo}, {1, 0, kPathQuadTo}, {inf, 1, kPathQuadTo}},
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValidatePath(c.path), c.valid);
  }
}

}  // namespace
}  // namespace dax::text
