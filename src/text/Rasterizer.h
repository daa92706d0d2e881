// The antialiasing rasteriser: paths flattened into outlines of 1/16-pixel edges, scan
// converted on 16 sub-scanlines per row into 0..256 coverage, and painted onto a 32-bit bitmap.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/Bitmap.h"
#include "text/Path.h"

namespace dax::text {

enum class TFillRule { NonZero, EvenOdd };

// Point transform applied while a path is added: p' = scale · p + offset.
struct TPathTransform {
  double scaleX = 1;
  double scaleY = 1;
  double dx = 0;
  double dy = 0;
};

// Caps against hostile input: pieces one curve may flatten into, points of one outline.
constexpr int kMaxCurvePieces = 1 << 16;
constexpr int64_t kMaxOutlinePoints = 1 << 22;

// Edges in fixed point with 4 fractional bits (1/16 pixel).
class TOutline {
 public:
  struct TEdge {
    int32_t topX = 0;
    int32_t topY = 0;
    int32_t height = 0;       // signed: + the path runs downwards, - upwards
    double inverseSlope = 0;  // 1/16 pixels of x per 1/16 pixel of y
  };

  explicit TOutline(TFillRule rule = TFillRule::NonZero) : rule_(rule) {}
  TFillRule Rule() const { return rule_; }

  // Starts a contour at (x, y) in pixels (closing the open one).
  void StartPoint(double x, double y);
  // A line to (x, y). Throws ETextError "TOutline.AddPoint Error: No Start Point or Closed
  // Outline" without an open contour.
  void AddPoint(double x, double y);
  // Closes the open contour back to its start point.
  void CloseOutline();
  // Adds a path, flattening its curves; throws ETextError "Unknown Path Command" on an unknown
  // command. Curve points missing at the end are ignored.
  void AddPath(const TPath& path, const TPathTransform& transform = {});

  const std::vector<TEdge>& Edges() const { return edges_; }
  // Edge indices sorted by top y.
  std::vector<int32_t> SortedEdges() const;

 private:
  TFillRule rule_;
  std::vector<TEdge> edges_;
  bool open_ = false;
  int32_t startX_ = 0, startY_ = 0, lastX_ = 0, lastY_ = 0;
  int64_t points_ = 0;
};

// Calls `line` for every flattened piece end point of a quadratic or cubic segment from p0:
// split at the middle of the parameter until the chord spans less than 2 pixels in x and y,
// at most kMaxCurvePieces pieces.
void FlattenQuadratic(double x0, double y0, double x1, double y1, double x2, double y2,
                      const std::function<void(double, double)>& line);
void FlattenCubic(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                  double y3, const std::function<void(double, double)>& line);

// Scan converts an outline clipped to width × height. `row` is called once per pixel row that
// has coverage, with the row's counters (0..256, `width` entries).
void ScanConvert(const TOutline& outline, int width, int height,
                 const std::function<void(int y, const uint16_t* coverage)>& row);

// A solid colour, or a linear gradient between two points with a 1025-entry colour table.
class TPaint {
 public:
  explicit TPaint(uint32_t argb = 0xFFFFFFFF) : color_(argb) {}
  static TPaint Gradient(double x0, double y0, uint32_t argb0, double x1, double y1,
                         uint32_t argb1);
  // The colour at pixel (x, y) (its centre projected onto the gradient direction; coinciding
  // points give the first colour).
  uint32_t ColorAt(int x, int y) const;
  bool IsGradient() const { return !table_.empty(); }

 private:
  uint32_t color_;
  std::vector<uint32_t> table_;
  double x0_ = 0, y0_ = 0, dx_ = 0, dy_ = 0;  // dx, dy: direction over its squared length
};

// Composites `paint` at coverage c (0..256) over an A8R8G8B8 pixel: 256 as is, less with its
// alpha scaled by c (alpha × c >> 8), source over destination.
void PaintSpan(TBitmap& target, int y, const uint16_t* coverage, const TPaint& paint);

// One painting into a fresh transparent bitmap. Misuse is logged with the texts
// "TRasterHelper.BeginPaint: W or H = 0", "Previous TRasterHelper.BeginPaint not Closed" and
// "No Previous Call of TRasterHelper.BeginPaint", never raised.
class TRasterHelper {
 public:
  // The bitmap starts as `background` (ARGB) everywhere.
  bool BeginPaint(int width, int height, uint32_t background = 0x00FFFFFF);
  void FillPath(const TPath& path, TFillRule rule, const TPaint& paint,
                const TPathTransform& transform = {});
  void FillOutline(const TOutline& outline, const TPaint& paint);
  // One quad per segment, offset by half the width along the segment's normal; widths below
  // 0.0001 draw nothing.
  void StrokePath(const TPath& path, double width, const TPaint& paint,
                  const TPathTransform& transform = {});
  // The painted bitmap; empty without a BeginPaint.
  TBitmap EndPaint();
  bool Painting() const { return painting_; }
  TBitmap& Canvas() { return canvas_; }

 private:
  TBitmap canvas_;
  bool painting_ = false;
};

}  // namespace dax::text
