#include "transitions/SoftEdge.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "transitions/Families.h"

namespace dax::transitions {
namespace {

constexpr int kRings = kSoftLevels - 1;
// A ring narrower than this joins the next one.
constexpr double kMinRingWidth = 2;
constexpr int kCircleSegments = 128;
constexpr int kOuterCircleSegments = 256;  // a centre beyond the slide: a larger radius
// Centres further out than this many slide sizes are held there: the geometry stays finite
// and the circle's chords stay close to the circle.
constexpr double kFarCentre = 100;

double Pos(double v) {
  return v > 0 ? v : 0;
}

// How far the centre lies beyond the slide, across and down (0 inside).
double GapX(double w, double cx) {
  return Pos(std::max(-cx, cx - w));
}
double GapY(double h, double cy) {
  return Pos(std::max(-cy, cy - h));
}

double Area(const TSoftPolygon& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const TSoftVertex& u = p[i];
    const TSoftVertex& v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return a / 2;
}

// The ring between two closed polygons around (cx, cy): one quad per side, the inner corners
// at the ring's start alpha and the outer ones at its end alpha.
void RingBetween(const TSoftPolygon& inner, const TSoftPolygon& outer, const TSoftRing& ring,
                 std::vector<TSoftPolygon>& out) {
  const size_t n = inner.size();
  for (size_t k = 0; k < n; ++k) {
    const size_t j = (k + 1) % n;
    out.push_back({{inner[k].x, inner[k].y, ring.startAlpha},
                   {outer[k].x, outer[k].y, ring.endAlpha},
                   {outer[j].x, outer[j].y, ring.endAlpha},
                   {inner[j].x, inner[j].y, ring.startAlpha}});
  }
}

// A point centre with a polygonal outline of "radius" R.
class TPointShape : public TSoftShape {
 public:
  TPointShape(double cx, double cy, double offset, double range)
      : cx_(cx), cy_(cy), offset_(offset), range_(range) {}
  double Range(double W) const override { return range_ + W; }
  void Region(double r, std::vector<TSoftPolygon>& out) const override {
    const TSoftPolygon outline = Outline(r + offset_);
    // A fan from the centre: the circle's outline need not be convex once clipped.
    for (size_t k = 0; k < outline.size(); ++k) {
      const TSoftVertex& next = outline[(k + 1) % outline.size()];
      out.push_back({{cx_, cy_, 255}, {outline[k].x, outline[k].y, 255}, {next.x, next.y, 255}});
    }
  }
  void Ring(const TSoftRing& ring, std::vector<TSoftPolygon>& out) const override {
    RingBetween(Outline(ring.start + offset_), Outline(ring.end + offset_), ring, out);
  }

 protected:
  virtual TSoftPolygon Outline(double radius) const = 0;
  double cx_, cy_, offset_, range_;
};

class TCircleShape : public TPointShape {
 public:
  TCircleShape(double cx, double cy, double offset, double range)
      : TPointShape(cx, cy, offset, range),
        segments_(offset > 0 ? kOuterCircleSegments : kCircleSegments) {}

 private:
  TSoftPolygon Outline(double radius) const override {
    TSoftPolygon p(segments_);
    for (int k = 0; k < segments_; ++k) {
      const double a = 2 * std::numbers::pi * k / segments_;
      p[k] = {cx_ + radius * std::cos(a), cy_ + radius * std::sin(a), 0};
    }
    return p;
  }
  int segments_;
};

class TRhombShape : public TPointShape {
 public:
  using TPointShape::TPointShape;

 private:
  TSoftPolygon Outline(double radius) const override {
    return {{cx_ + radius, cy_, 0},
            {cx_, cy_ + radius, 0},
            {cx_ - radius, cy_, 0},
            {cx_, cy_ - radius, 0}};
  }
};

class TSquareShape : public TPointShape {
 public:
  TSquareShape(double cx, double cy, double offset, double range, double heightPerWidth)
      : TPointShape(cx, cy, offset, range), heightPerWidth_(heightPerWidth) {}

 private:
  TSoftPolygon Outline(double radius) const override {
    const double rx = radius, ry = radius * heightPerWidth_;
    return {{cx_ + rx, cy_ + ry, 0},
            {cx_ - rx, cy_ + ry, 0},
            {cx_ - rx, cy_ - ry, 0},
            {cx_ + rx, cy_ - ry, 0}};
  }
  double heightPerWidth_;
};

// A straight centre: its pieces are the slide cut between two lines parallel to it, their
// alpha taken from the measure, which is linear across each piece.
class TLineShape : public TSoftShape {
 public:
  TLineShape(double w, double h, double nx, double ny, double c, bool twoSided, double range)
      : w_(w), h_(h), nx_(nx), ny_(ny), c_(c), twoSided_(twoSided), range_(range) {}
  double Range(double W) const override { return range_ + W; }
  void Region(double r, std::vector<TSoftPolygon>& out) const override {
    Between(
        twoSided_ ? -r : -HUGE_VAL, r, [](double) { return 255.0; }, out);
  }
  void Ring(const TSoftRing& ring, std::vector<TSoftPolygon>& out) const override {
    const double span = ring.end - ring.start;
    const auto alpha = [&](double g) {
      const double f = span > 0 ? (std::abs(g) - ring.start) / span : 1;
      return ring.startAlpha + (ring.endAlpha - ring.startAlpha) * std::clamp(f, 0.0, 1.0);
    };
    Between(ring.start, ring.end, alpha, out);
    if (twoSided_) Between(-ring.end, -ring.start, alpha, out);
  }

 private:
  // The slide where lo <= g <= hi, each corner's alpha from its g.
  template <typename F>
  void Between(double lo, double hi, F alpha, std::vector<TSoftPolygon>& out) const {
    TSoftPolygon p = RectPolygon(w_, h_, 0);
    if (std::isfinite(lo)) p = ClipHalfPlane(p, nx_, ny_, c_ - lo);
    p = ClipHalfPlane(p, -nx_, -ny_, hi - c_);
    if (p.size() < 3) return;
    for (TSoftVertex& v : p) v.alpha = alpha(nx_ * v.x + ny_ * v.y + c_);
    out.push_back(std::move(p));
  }

  double w_, h_, nx_, ny_, c_;
  bool twoSided_;
  double range_;
};

double Clamped(double v, double limit) {
  return std::isfinite(v) ? std::clamp(v, -limit, limit) : 0;
}

}  // namespace

TSoftPolygon ClipHalfPlane(const TSoftPolygon& polygon, double a, double b, double c) {
  TSoftPolygon out;
  const size_t n = polygon.size();
  out.reserve(n + 1);
  for (size_t i = 0; i < n; ++i) {
    const TSoftVertex& p = polygon[i];
    const TSoftVertex& q = polygon[(i + 1) % n];
    const double dp = a * p.x + b * p.y + c;
    const double dq = a * q.x + b * q.y + c;
    if (dp >= 0) out.push_back(p);
    if ((dp >= 0) != (dq >= 0)) {
      const double t = dp / (dp - dq);
      out.push_back(
          {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.alpha + (q.alpha - p.alpha) * t});
    }
  }
  return out;
}

TSoftPolygon RectPolygon(double w, double h, double alpha) {
  return {{0, 0, alpha}, {w, 0, alpha}, {w, h, alpha}, {0, h, alpha}};
}

void EmitPiece(gfx::TD3DTriTile& tile, const TSlideMapper& map, TSoftPolygon polygon, bool mirror) {
  const double w = map.Width(), h = map.Height();
  // The drawer has no scissor: what lies beyond the slide is cut off here.
  polygon = ClipHalfPlane(polygon, 1, 0, 0);
  polygon = ClipHalfPlane(polygon, -1, 0, w);
  polygon = ClipHalfPlane(polygon, 0, 1, 0);
  polygon = ClipHalfPlane(polygon, 0, -1, h);
  if (polygon.size() < 3 || !(std::abs(Area(polygon)) > 1e-9)) return;
  const auto at = [&](const TSoftVertex& v) {
    const int alpha = static_cast<int>(std::lround(std::clamp(v.alpha, 0.0, 255.0)));
    return map.At(mirror ? w - v.x : v.x, v.y, gfx::EffectAlpha(alpha));
  };
  const gfx::TEffectVertex first = at(polygon[0]);
  for (size_t k = 1; k + 1 < polygon.size(); ++k)
    tile.Triangle(first, at(polygon[k]), at(polygon[k + 1]));
}

TSoftStep SoftStep(double b, double W, double D) {
  TSoftStep step;
  if (!(b > 0)) return step;
  if (!(W > 0)) {
    step.full = b;
    return step;
  }
  const double inner = b - W;
  step.full = Pos(inner);
  double start = Pos(inner);
  double startAlpha = 255 - SoftCurve(inner < 0 ? -inner * 255 / W : 0);
  for (int k = 1; k <= kRings; ++k) {
    const double x = SoftLevelPosition(k);
    const double end = inner + x * W / 255;
    if (end <= 0) continue;
    if (start >= D) break;
    if (k < kRings && end - start < kMinRingWidth) continue;
    const double endAlpha = 255 - SoftCurve(x);
    step.rings.push_back({start, end, startAlpha, endAlpha});
    start = end;
    startAlpha = endAlpha;
  }
  return step;
}

std::unique_ptr<TSoftShape> MakeCircle(double w, double h, double cx, double cy) {
  const double offset = std::hypot(GapX(w, cx), GapY(h, cy));
  const double far = std::max(std::hypot(std::max(cx, w - cx), std::max(cy, h - cy)), 0.0);
  return std::make_unique<TCircleShape>(cx, cy, offset, far - offset);
}

std::unique_ptr<TSoftShape> MakeRhomb(double w, double h, double cx, double cy) {
  const double offset = GapX(w, cx) + GapY(h, cy);
  const double far = std::max(cx, w - cx) + std::max(cy, h - cy);
  return std::make_unique<TRhombShape>(cx, cy, offset, far - offset);
}

std::unique_ptr<TSoftShape> MakeSquare(double w, double h, double cx, double cy) {
  const double aspect = h > 0 ? w / h : 1;
  const double gx = GapX(w, cx), gy = GapY(h, cy) * aspect;
  // Outside on both axes the smaller gap is the offset, as the measure is defined; the front
  // then reaches the slide a little late.
  const double offset = gx > 0 && gy > 0 ? std::min(gx, gy) : std::max(gx, gy);
  const double range =
      offset > 0 ? w : std::max(std::max(cx, w - cx), std::max(cy, h - cy) * aspect);
  return std::make_unique<TSquareShape>(cx, cy, offset, range, aspect > 0 ? 1 / aspect : 1);
}

std::unique_ptr<TSoftShape> MakeLine(double w, double h, double nx, double ny, double c,
                                     bool twoSided, double range) {
  return std::make_unique<TLineShape>(w, h, nx, ny, c, twoSided, range);
}

TSoftEdgeFilter::TSoftEdgeFilter(const TFilterFrame& frame, std::unique_ptr<TSoftShape> shape,
                                 bool reversed)
    : TTransitionFilter(frame, gfx::TTransitionFamily::Other, false), shape_(std::move(shape)) {
  SetReversed(reversed);
}

double TSoftEdgeFilter::Front() const {
  const double D = shape_->Range(SoftWidth());
  return Reversed() ? D - Position() * D : Position() * D;
}

void TSoftEdgeFilter::Emit(gfx::TTileController& tiles, gfx::T3DTexture* texture, bool next,
                           float uMax, float vMax) {
  (void)next;  // only the slide going through the effect comes here
  if (!texture || Slide().Empty()) return;
  const double W = SoftWidth();
  const TSoftStep step = SoftStep(Front(), W, shape_->Range(W));
  std::vector<TSoftPolygon> pieces;
  if (step.full > 0) shape_->Region(step.full, pieces);
  for (const TSoftRing& ring : step.rings) shape_->Ring(ring, pieces);
  const TSlideMapper map(Slide(), uMax, vMax);
  gfx::TD3DTriTile& tile = tiles.Tile(texture, uMax, vMax);
  for (TSoftPolygon& piece : pieces) EmitPiece(tile, map, std::move(piece));
}

TRef<gfx::TDrawFilter> MakeShapes(const TKindArgs& args) {
  const int shape = FirstSet(args.effect.Flags("direction"));
  if (shape < 0) return nullptr;
  const double w = args.frame.slide.Width(), h = args.frame.slide.Height();
  const double cx = Clamped(args.effect.Int("centerx") / 100.0, kFarCentre) * w;
  const double cy = Clamped(args.effect.Int("centery") / 100.0, kFarCentre) * h;
  std::unique_ptr<TSoftShape> s = shape == 0   ? MakeCircle(w, h, cx, cy)
                                  : shape == 1 ? MakeRhomb(w, h, cx, cy)
                                               : MakeSquare(w, h, cx, cy);
  const std::vector<bool> action = args.effect.Flags("action");
  const bool reversed = !action.empty() && action[0];
  return MakeRef<TSoftEdgeFilter>(args.frame, std::move(s), reversed);
}

TRef<gfx::TDrawFilter> MakeGates(const TKindArgs& args) {
  const int k = FirstSet(args.effect.Flags("direction"));
  if (k < 0) return nullptr;
  const double w = args.frame.slide.Width(), h = args.frame.slide.Height();
  const int code = k + 1;
  std::unique_ptr<TSoftShape> s;
  switch ((code - 1) % 4) {
    case 0:  // about the vertical centre line
      s = MakeLine(w, h, 1, 0, -w / 2, true, w / 2);
      break;
    case 1:  // about the horizontal centre line
      s = MakeLine(w, h, 0, 1, -h / 2, true, h / 2);
      break;
    case 2:  // about the rising diagonal, x + y constant
      s = MakeLine(w, h, 1, 1, -(w + h) / 2, true, std::floor((w + h) / 2));
      break;
    default:  // about the falling diagonal, x − y constant
      s = MakeLine(w, h, 1, -1, -(w - h) / 2, true, std::floor((w + h) / 2));
      break;
  }
  // Codes 1 to 4 close onto the centre line with the outgoing slide.
  return MakeRef<TSoftEdgeFilter>(args.frame, std::move(s), code <= 4);
}

TRef<gfx::TDrawFilter> MakePage(const TKindArgs& args) {
  const int k = FirstSet(args.effect.Flags("direction"));
  if (k < 0) return nullptr;
  const double w = args.frame.slide.Width(), h = args.frame.slide.Height();
  std::unique_ptr<TSoftShape> s;
  // The eight positions round the slide read backwards: bottom-right first, top-left last.
  switch (k + 1) {
    case 1:
      s = MakeLine(w, h, -1, -1, w + h, false, w + h);
      break;
    case 2:
      s = MakeLine(w, h, 0, 1, -h, true, h);
      break;
    case 3:
      s = MakeLine(w, h, 1, -1, h, false, w + h);
      break;
    case 4:
      s = MakeLine(w, h, 1, 0, -w, true, w);
      break;
    case 5:
      s = MakeLine(w, h, 1, 0, 0, true, w);
      break;
    case 6:
      s = MakeLine(w, h, -1, 1, w, false, w + h);
      break;
    case 7:
      s = MakeLine(w, h, 0, 1, 0, true, h);
      break;
    default:
      s = MakeLine(w, h, 1, 1, 0, false, w + h);
      break;
  }
  return MakeRef<TSoftEdgeFilter>(args.frame, std::move(s), false);
}

}  // namespace dax::transitions
