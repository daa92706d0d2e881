// The page curl: the slide drawn through the effect is a sheet wrapped round a cylinder whose
// axis, the roll line, travels across the slide; the pure mapping and strip functions beside
// the filter that emits the sheet.
#pragma once

#include <cstdint>
#include <vector>

#include "transitions/TransitionFilter.h"

namespace dax::transitions {

// Geometry kinds: rolling from an edge, or from a corner along a diagonal.
inline constexpr int kCurlEdges = 14;
inline constexpr int kCurlCorners = 15;

// The unit roll direction of code 1 to 8 (y down); code 1 for any other.
struct TCurlDirection {
  double x = 1;
  double y = 0;
};
TCurlDirection CurlDirection(int code);
// The roll code of direction d (1 to 8) in geometry kind 14 or 15.
int CurlCode(int geometryKind, int d);

// R = max(2, round(width × radius)); not finite or absurd values stay within 2..kCurlMaxRadius.
inline constexpr double kCurlMaxRadius = 1e6;
double CurlRadius(double slideWidth, double radius);

// Strip widths along the roll direction: flat parts, and curled parts for a radius.
inline constexpr double kCurlFlatStrip = 50;
int CurlStripWidth(double radius);

// Where a sheet point c past the roll line lands: `along` relative to the roll line, `depth`
// into the screen (negative: towards the eye), `theta` the angle it is turned by.
struct TCurlPoint {
  double along = 0;
  double depth = 0;
  double theta = 0;
};
// `limit`: π, or 3π/2 for the longer wrap; `volume`: the depth factor, 0 for a flat curl.
TCurlPoint CurlMap(double c, double radius, double limit, double volume);
// The shade of a part turned by theta: round(50 + |cos theta| × 205).
int CurlShade(double theta);

// The strip edges across a sheet of `extent` pixels along the direction (0 the starting side),
// the roll line at `rollLine`: flat strips of `flatWidth` counted from the starting side, curled
// strips of `curlWidth` counted from the roll line and from the quarter turn, flat strips again
// from the limit. Includes 0, the extent and each of those breaks that lies inside.
std::vector<double> CurlStripEdges(double extent, double rollLine, double radius, double limit,
                                   double flatWidth, double curlWidth);

struct TCurlOptions {
  int geometryKind = kCurlEdges;
  int code = 1;
  bool reversed = false;
  bool pipe = false;  // the longer wrap: 3π/2 instead of π
  double radius = 2;  // pixels
  bool useVolume = false;
  double volume = 0.125;  // "3dvolume"
  bool useColor = false;
  uint32_t color = 0;  // COLORREF: red in the low byte
};

// The filter of kind 9.
class TPageCurlFilter : public TTransitionFilter {
 public:
  TPageCurlFilter(const TFilterFrame& frame, const TCurlOptions& options);

  void Emit(gfx::TTileController& tiles, gfx::T3DTexture* texture, bool next, float uMax,
            float vMax) override;

  int GeometryKind() const { return options_.geometryKind; }
  int Code() const { return options_.code; }
  double Radius() const { return options_.radius; }
  double Limit() const;
  // The depth factor in use: 0 without "usevolume".
  double Volume() const;

 private:
  TCurlOptions options_;
};

}  // namespace dax::transitions
