// The soft-edged step that "shapes", "gates" and "page" share: a front at b with a soft band of
// up to 14 rings behind it, drawn as convex pieces clipped to the slide. The pieces and their
// clipping serve the sweeps and the clock as well.
#pragma once

#include <memory>
#include <vector>

#include "transitions/TransitionFilter.h"

namespace dax::transitions {

// A corner of a piece: slide pixels (origin at the slide's top-left, y down) and alpha 0..255.
struct TSoftVertex {
  double x = 0, y = 0, alpha = 0;
};
// Convex, corners in order.
using TSoftPolygon = std::vector<TSoftVertex>;

// The part of `polygon` where a·x + b·y + c >= 0; alpha runs linearly along the cut edges.
TSoftPolygon ClipHalfPlane(const TSoftPolygon& polygon, double a, double b, double c);
// The rectangle (0, 0)-(w, h) as a polygon with one alpha.
TSoftPolygon RectPolygon(double w, double h, double alpha);
// Clips `polygon` to the slide and emits it as a fan of triangles; `mirror` draws it at
// x = w − x (the slide point under the mirrored corner shows there). Pieces without area are
// dropped.
void EmitPiece(gfx::TD3DTriTile& tile, const TSlideMapper& map, TSoftPolygon polygon,
               bool mirror = false);

// One ring of the band: from r = start to r = end, its alpha running from startAlpha to
// endAlpha.
struct TSoftRing {
  double start, end, startAlpha, endAlpha;
};
// What the step draws with the front at b, soft width W and range D: the region r <= full at
// alpha 255 (none when full <= 0) and the rings in order.
struct TSoftStep {
  double full = 0;
  std::vector<TSoftRing> rings;
};
TSoftStep SoftStep(double b, double W, double D);

// A family's centre and measure r: the region r <= r1 and the ring pieces between two values.
class TSoftShape {
 public:
  virtual ~TSoftShape() = default;
  // The range D for the soft width W.
  virtual double Range(double W) const = 0;
  virtual void Region(double r, std::vector<TSoftPolygon>& out) const = 0;
  virtual void Ring(const TSoftRing& ring, std::vector<TSoftPolygon>& out) const = 0;
};

// The shapes of "shapes": a point centre (cx, cy) on a w × h slide.
std::unique_ptr<TSoftShape> MakeCircle(double w, double h, double cx, double cy);
std::unique_ptr<TSoftShape> MakeRhomb(double w, double h, double cx, double cy);
std::unique_ptr<TSoftShape> MakeSquare(double w, double h, double cx, double cy);
// A straight centre: r = |nx·x + ny·y + c| (a band) or, one-sided, nx·x + ny·y + c (a wipe
// from a corner); `range` is the largest r over the slide.
std::unique_ptr<TSoftShape> MakeLine(double w, double h, double nx, double ny, double c,
                                     bool twoSided, double range);

// A soft-edged transition: the front moves over the shape's range with the progress, or back
// when reversed (the outgoing slide then goes through the effect).
class TSoftEdgeFilter : public TTransitionFilter {
 public:
  TSoftEdgeFilter(const TFilterFrame& frame, std::unique_ptr<TSoftShape> shape, bool reversed);
  void Emit(gfx::TTileController& tiles, gfx::T3DTexture* texture, bool next, float uMax,
            float vMax) override;
  // The front b at the current progress.
  double Front() const;

 private:
  std::unique_ptr<TSoftShape> shape_;
};

}  // namespace dax::transitions
