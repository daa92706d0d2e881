#include "text/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "foundation/Log.h"

namespace dax::text {
namespace {

constexpr const char* kNoStartPoint = "TOutline.AddPoint Error: No Start Point or Closed Outline";
constexpr const char* kUnknownCommand = "Unknown Path Command";
constexpr const char* kEmptySize = "TRasterHelper.BeginPaint: W or H = 0";
constexpr const char* kNestedBegin = "Previous TRasterHelper.BeginPaint not Closed";
constexpr const char* kNoBegin = "No Previous Call of TRasterHelper.BeginPaint";

constexpr int kSubScanlines = 16;
constexpr int kFullCoverage = 256;
// Curves are split until their control points span less than this many pixels each way.
constexpr double kFlatSpan = 2;
// 2^16 pieces per curve at most.
constexpr int kMaxFlattenDepth = 16;
constexpr double kCurveLimit = 67108863;
constexpr double kCurveClamp = 67108864;
constexpr int kGradientSteps = 1024;
constexpr double kMinStrokeWidth = 0.0001;
// A canvas larger than this is refused (the text producer scales its layout below it).
constexpr int kMaxCanvasSide = 16384;
constexpr int64_t kMaxCanvasPixels = int64_t{64} << 20;
constexpr int kMaxScanSide = 1 << 22;
// The scan converter steps x in 1/16 pixel with 32 more fractional bits. A start or a slope
// (per sub-scanline) beyond 2^24 pixels lies past any scanned bitmap, and x only moves away
// from it from there, so clamping them keeps every crossing on its side and x in 64 bits.
constexpr int kStepBits = 32;
constexpr double kStepScale = double{int64_t{1} << kStepBits};
constexpr double kXLimit = double{1 << 28};
constexpr int64_t kXStepLimit = int64_t{1} << 60;

struct TPoint {
  double x, y;
};

double ClampCurveCoordinate(double v) {
  if (std::isnan(v)) return 0;
  if (v > kCurveLimit) return kCurveClamp;
  if (v < -kCurveLimit) return -kCurveClamp;
  return v;
}

TPoint ClampCurvePoint(TPoint p) {
  return {ClampCurveCoordinate(p.x), ClampCurveCoordinate(p.y)};
}

// Pixels to 1/16 pixel, rounded and clamped to 32 bits; NaN never reaches the conversion.
int32_t ToFixed(double pixels) {
  const double v = pixels * kSubScanlines;
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::floor(v + 0.5));
}

inline bool IsFlat(double a, double b, double c) {
  return std::abs(a - b) < kFlatSpan && std::abs(b - c) < kFlatSpan && std::abs(a - c) < kFlatSpan;
}

inline bool IsFlat(double a, double b, double c, double d) {
  const double lo = std::min(std::min(a, b), std::min(c, d));
  const double hi = std::max(std::max(a, b), std::max(c, d));
  return hi - lo < kFlatSpan;
}

// The whole control polygon is measured rather than the chord alone, so that a loop whose
// ends coincide is still split.
template <class Line>
void SplitQuadratic(TPoint p0, TPoint p1, TPoint p2, int depth, Line& line) {
  if (depth >= kMaxFlattenDepth || (IsFlat(p0.x, p1.x, p2.x) && IsFlat(p0.y, p1.y, p2.y))) {
    line(p2.x, p2.y);
    return;
  }
  const TPoint a{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2};
  const TPoint b{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
  const TPoint m{(a.x + b.x) / 2, (a.y + b.y) / 2};
  SplitQuadratic(p0, a, m, depth + 1, line);
  SplitQuadratic(m, b, p2, depth + 1, line);
}

template <class Line>
void SplitCubic(TPoint p0, TPoint p1, TPoint p2, TPoint p3, int depth, Line& line) {
  if (depth >= kMaxFlattenDepth ||
      (IsFlat(p0.x, p1.x, p2.x, p3.x) && IsFlat(p0.y, p1.y, p2.y, p3.y))) {
    line(p3.x, p3.y);
    return;
  }
  const TPoint a{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2};
  const TPoint b{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
  const TPoint c{(p2.x + p3.x) / 2, (p2.y + p3.y) / 2};
  const TPoint ab{(a.x + b.x) / 2, (a.y + b.y) / 2};
  const TPoint bc{(b.x + c.x) / 2, (b.y + c.y) / 2};
  const TPoint m{(ab.x + bc.x) / 2, (ab.y + bc.y) / 2};
  SplitCubic(p0, a, ab, m, depth + 1, line);
  SplitCubic(m, bc, c, p3, depth + 1, line);
}

template <class Line>
void FlattenQuadraticT(TPoint p0, TPoint p1, TPoint p2, Line& line) {
  SplitQuadratic(ClampCurvePoint(p0), ClampCurvePoint(p1), ClampCurvePoint(p2), 0, line);
}

template <class Line>
void FlattenCubicT(TPoint p0, TPoint p1, TPoint p2, TPoint p3, Line& line) {
  SplitCubic(ClampCurvePoint(p0), ClampCurvePoint(p1), ClampCurvePoint(p2), ClampCurvePoint(p3), 0,
             line);
}

// Walks a path in target pixels, calling sink.Move(x, y), sink.Line(x, y) and sink.Close().
// A close point is reached by a line before the contour closes (when it repeats the start
// point, as it usually does, the line is empty).
template <class Sink>
void WalkPath(const TPath& path, const TPathTransform& t, Sink& sink) {
  auto at = [&](size_t i) {
    return TPoint{t.scaleX * path[i].x + t.dx, t.scaleY * path[i].y + t.dy};
  };
  bool open = false;
  TPoint current{0, 0};
  auto line = [&](double x, double y) {
    sink.Line(x, y);
    current = {x, y};
  };
  const size_t n = path.size();
  for (size_t i = 0; i < n;) {
    const int32_t command = path[i].command;
    if (command != kPathMoveTo && command != kPathLineTo && command != kPathQuadTo &&
        command != kPathCubicTo && command != kPathClose)
      throw ETextError(kUnknownCommand);
    if (command == kPathMoveTo) {
      current = at(i);
      sink.Move(current.x, current.y);
      open = true;
      ++i;
      continue;
    }
    if (!open) throw ETextError(kNoStartPoint);
    if (command == kPathLineTo || command == kPathClose) {
      const TPoint p = at(i);
      line(p.x, p.y);
      if (command == kPathClose) {
        sink.Close();
        open = false;
      }
      ++i;
    } else if (command == kPathQuadTo) {
      if (n - i < 2) break;
      FlattenQuadraticT(current, at(i), at(i + 1), line);
      i += 2;
    } else {
      if (n - i < 3) break;
      FlattenCubicT(current, at(i), at(i + 1), at(i + 2), line);
      i += 3;
    }
  }
}

struct TOutlineSink {
  TOutline& outline;
  void Move(double x, double y) { outline.StartPoint(x, y); }
  void Line(double x, double y) { outline.AddPoint(x, y); }
  void Close() { outline.CloseOutline(); }
};

struct TActiveEdge {
  int64_t x;      // at the centre of the current sub-scanline
  int64_t slope;  // per sub-scanline
  int64_t bottom;
  int32_t crossing;
  int32_t direction;
};

// Scan converts `outline` into rows of 0..256 counters: `row(y, x0, x1, counters)` gets the
// pixels [x0, x1) that may hold coverage, counters[0] being pixel x0's.
template <bool kEvenOdd, class Row>
void ScanConvertRowsT(const TOutline& outline, int width, int height, Row&& row) {
  const std::vector<TOutline::TEdge>& edges = outline.Edges();
  if (width <= 0 || height <= 0 || edges.empty()) return;
  // Keeps 1/16-pixel positions within 32 bits; far beyond any bitmap this draws into.
  width = std::min(width, kMaxScanSide);
  height = std::min(height, kMaxScanSide);
  const double right = static_cast<double>(width) * kSubScanlines;

  // The pixel columns the outline can reach, so that per-row work stays within them.
  double left = right, farRight = 0;
  for (const TOutline::TEdge& e : edges) {
    const double bottomX = e.topX + e.inverseSlope * std::abs(static_cast<double>(e.height));
    left = std::min({left, static_cast<double>(e.topX), bottomX});
    farRight = std::max({farRight, static_cast<double>(e.topX), bottomX});
  }
  const int firstPixel = static_cast<int>(std::clamp(left, 0.0, right)) >> 4;
  const int lastPixel =
      std::min(width - 1, static_cast<int>(std::clamp(farRight, 0.0, right)) >> 4);
  if (lastPixel < firstPixel) return;
  const int span = lastPixel - firstPixel + 1;
  const int32_t origin = firstPixel * kSubScanlines;
  const int64_t leftFixed = origin;
  const int64_t rightFixed = static_cast<int64_t>(lastPixel + 1) * kSubScanlines;

  const std::vector<int32_t> order = outline.SortedEdges();

  // Partial pixels add into `cells`; runs of full pixels go through `runs` as a difference
  // array, summed once per row instead of once per sub-scanline. Indices from firstPixel.
  std::vector<int32_t> cells(span, 0);
  std::vector<int32_t> runs(span + 1, 0);
  std::vector<uint16_t> counters(span, 0);
  std::vector<TActiveEdge> active;
  int minPixel = span;
  int maxPixel = -1;

  auto flush = [&](int y) {
    if (maxPixel < minPixel) return;
    int32_t run = 0;
    for (int x = minPixel; x <= maxPixel; ++x) {
      run += runs[x];
      counters[x] = static_cast<uint16_t>(cells[x] + run);
      cells[x] = 0;
      runs[x] = 0;
    }
    runs[maxPixel + 1] = 0;
    row(y, firstPixel + minPixel, firstPixel + maxPixel + 1, counters.data() + minPixel);
    minPixel = span;
    maxPixel = -1;
  };

  const size_t count = order.size();
  size_t next = 0;
  const int64_t end = static_cast<int64_t>(height) * kSubScanlines;
  int64_t firstBottom = std::numeric_limits<int64_t>::max();  // of the active edges
  int64_t j = std::max<int64_t>(0, edges[order[0]].topY);
  int64_t nextTop = edges[order[0]].topY;
  while (j < end) {
    while (nextTop <= j) {
      const TOutline::TEdge& e = edges[order[next++]];
      nextTop = next < count ? edges[order[next]].topY : std::numeric_limits<int64_t>::max();
      const int64_t bottom =
          static_cast<int64_t>(e.topY) + std::abs(static_cast<int64_t>(e.height));
      if (bottom <= j) continue;
      // x at the centre of sub-scanline j, then one slope further per sub-scanline.
      const double x = e.topX + (static_cast<double>(j - e.topY) + 0.5) * e.inverseSlope;
      const double slope = std::clamp(e.inverseSlope, -kXLimit, kXLimit);
      active.push_back({std::llround(std::clamp(x, -kXLimit, kXLimit) * kStepScale),
                        std::llround(slope * kStepScale), bottom, 0, e.height > 0 ? 1 : -1});
      firstBottom = std::min(firstBottom, bottom);
    }
    if (firstBottom <= j) {
      firstBottom = std::numeric_limits<int64_t>::max();
      size_t kept = 0;
      for (const TActiveEdge& a : active) {
        if (a.bottom <= j) continue;
        firstBottom = std::min(firstBottom, a.bottom);
        active[kept++] = a;
      }
      active.resize(kept);
    }
    if (active.empty()) {
      // Nothing until the next edge's top (> j): skip there, ending this row if it leaves it.
      const int64_t top = std::min(nextTop, end);
      if ((top >> 4) != (j >> 4)) flush(static_cast<int>(j >> 4));
      j = top;
      continue;
    }
    for (TActiveEdge& a : active) {
      const int64_t x = (a.x + (int64_t{1} << (kStepBits - 1))) >> kStepBits;
      // Within the outline's columns (inside the bitmap), whatever the rounding of the steps.
      a.crossing = static_cast<int32_t>(std::min(std::max(x, leftFixed), rightFixed));
      // x only moves away once past the limit, so saturating keeps its side of the bitmap.
      a.x = std::clamp(a.x + a.slope, -kXStepLimit, kXStepLimit);
    }
    // The active list keeps its order from one sub-scanline to the next, so it is almost
    // sorted; a long list (hostile input) takes the general sort.
    if (active.size() > 64) {
      std::sort(active.begin(), active.end(),
                [](const TActiveEdge& a, const TActiveEdge& b) { return a.crossing < b.crossing; });
    } else {
      for (size_t i = 1; i < active.size(); ++i) {
        if (active[i - 1].crossing <= active[i].crossing) continue;
        const TActiveEdge e = active[i];
        size_t k = i;
        for (; k > 0 && active[k - 1].crossing > e.crossing; --k) active[k] = active[k - 1];
        active[k] = e;
      }
    }
    // Spans between crossings: partial end pixels into the cells, full ones as a run.
    int32_t* const cellData = cells.data();
    int32_t* const runData = runs.data();
    int lo = minPixel, hi = maxPixel;
    int32_t winding = 0;
    for (size_t i = 0; i + 1 < active.size(); ++i) {
      winding += active[i].direction;
      const bool inside = kEvenOdd ? (winding & 1) != 0 : winding != 0;
      const int32_t x0 = active[i].crossing - origin;
      const int32_t x1 = active[i + 1].crossing - origin;
      if (!inside || x1 <= x0) continue;
      const int p0 = x0 >> 4;
      const int p1 = (x1 - 1) >> 4;
      if (p0 == p1) {
        cellData[p0] += x1 - x0;
      } else {
        cellData[p0] += kSubScanlines - (x0 & 15);
        cellData[p1] += ((x1 - 1) & 15) + 1;
        runData[p0 + 1] += kSubScanlines;
        runData[p1] -= kSubScanlines;
      }
      lo = std::min(lo, p0);
      hi = std::max(hi, p1);
    }
    minPixel = lo;
    maxPixel = hi;
    if ((j & 15) == 15) flush(static_cast<int>(j >> 4));
    ++j;
  }
  flush(static_cast<int>((end - 1) >> 4));
}

template <class Row>
void ScanConvertRows(const TOutline& outline, int width, int height, Row&& row) {
  if (outline.Rule() == TFillRule::EvenOdd)
    ScanConvertRowsT<true>(outline, width, height, row);
  else
    ScanConvertRowsT<false>(outline, width, height, row);
}

uint8_t Lerp(uint32_t a, uint32_t b, int i) {
  return static_cast<uint8_t>(
      (static_cast<int>(a) * (kGradientSteps - i) + static_cast<int>(b) * i + kGradientSteps / 2) /
      kGradientSteps);
}

// Non-premultiplied source over destination, with a the source alpha (after coverage) and
// b the destination alpha, both 0..255:
//   out alpha  = a + b·(255 − a)/255
//   out colour = (src·a·255 + dst·b·(255 − a)) / (a·255 + b·(255 − a))
// A transparent destination takes the source colour outright, so white on transparent white
// stays white with alpha = coverage.
inline uint32_t Composite(uint32_t dst, uint32_t src, uint32_t coverage) {
  uint32_t a = src >> 24;
  if (coverage < kFullCoverage) a = (a * coverage) >> 8;
  if (a == 0) return dst;
  if (a == 255) return src;
  const uint32_t b = dst >> 24;
  if (b == 0) return (a << 24) | (src & 0xFFFFFFu);
  const uint32_t fs = a * 255;
  const uint32_t fd = b * (255 - a);
  const uint32_t total = fs + fd;
  uint32_t out = ((total + 127) / 255) << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t s = (src >> shift) & 0xFF;
    const uint32_t d = (dst >> shift) & 0xFF;
    out |= ((s * fs + d * fd + total / 2) / total) << shift;
  }
  return out;
}

void PaintRange(TBitmap& target, int y, int x0, int x1, const uint16_t* coverage,
                const TPaint& paint) {
  // coverage[0] is pixel x0's.
  uint32_t* row = reinterpret_cast<uint32_t*>(target.Scanline(y)) + x0;
  const int n = x1 - x0;
  if (paint.IsGradient()) {
    for (int i = 0; i < n; ++i)
      if (coverage[i] != 0) row[i] = Composite(row[i], paint.ColorAt(x0 + i, y), coverage[i]);
    return;
  }
  const uint32_t color = paint.ColorAt(0, 0);
  for (int i = 0; i < n; ++i)
    if (coverage[i] != 0) row[i] = Composite(row[i], color, coverage[i]);
}

bool CanPaintInto(const TBitmap& target) {
  return !target.Empty() && target.Format() == TPixelFormat::A8R8G8B8;
}

void AddEdge(std::vector<TOutline::TEdge>& edges, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const int64_t dy = static_cast<int64_t>(y1) - y0;
  if (dy == 0) return;
  if (dy > std::numeric_limits<int32_t>::max() || -dy > std::numeric_limits<int32_t>::max()) {
    // Taller than a 32-bit height: two halves.
    const auto mx = static_cast<int32_t>((static_cast<int64_t>(x0) + x1) / 2);
    const auto my = static_cast<int32_t>((static_cast<int64_t>(y0) + y1) / 2);
    AddEdge(edges, x0, y0, mx, my);
    AddEdge(edges, mx, my, x1, y1);
    return;
  }
  TOutline::TEdge e;
  e.inverseSlope = static_cast<double>(static_cast<int64_t>(x1) - x0) / static_cast<double>(dy);
  e.height = static_cast<int32_t>(dy);
  if (dy > 0) {
    e.topX = x0;
    e.topY = y0;
  } else {
    e.topX = x1;
    e.topY = y1;
  }
  edges.push_back(e);
}

}  // namespace

void TOutline::StartPoint(double x, double y) {
  CloseOutline();
  if (points_ >= kMaxOutlinePoints) {
    // Past the cap the outline keeps what it has: later contours collapse onto a point.
    startX_ = lastX_;
    startY_ = lastY_;
    open_ = true;
    return;
  }
  ++points_;
  startX_ = lastX_ = ToFixed(x);
  startY_ = lastY_ = ToFixed(y);
  open_ = true;
}

void TOutline::AddPoint(double x, double y) {
  if (!open_) throw ETextError(kNoStartPoint);
  if (points_ >= kMaxOutlinePoints) return;
  ++points_;
  const int32_t fx = ToFixed(x);
  const int32_t fy = ToFixed(y);
  AddEdge(edges_, lastX_, lastY_, fx, fy);
  lastX_ = fx;
  lastY_ = fy;
}

void TOutline::CloseOutline() {
  if (!open_) return;
  AddEdge(edges_, lastX_, lastY_, startX_, startY_);
  lastX_ = startX_;
  lastY_ = startY_;
  open_ = false;
}

void TOutline::AddPath(const TPath& path, const TPathTransform& transform) {
  TOutlineSink sink{*this};
  WalkPath(path, transform, sink);
  CloseOutline();
}

std::vector<int32_t> TOutline::SortedEdges() const {
  std::vector<int32_t> order(edges_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
  auto byTop = [this](int32_t a, int32_t b) { return edges_[a].topY < edges_[b].topY; };
  // Contours run mostly down or up in order, so few edges are out of place: insertion sort
  // then, the general sort otherwise.
  int outOfOrder = 0;
  for (size_t i = 1; i < order.size() && outOfOrder < 5; ++i)
    if (byTop(order[i], order[i - 1])) ++outOfOrder;
  if (outOfOrder >= 5) {
    // Sorting (top y, index) keys in one word spares the indirection on every comparison;
    // the index breaks ties as a stable sort would.
    std::vector<int64_t> keys(edges_.size());
    for (size_t i = 0; i < keys.size(); ++i)
      keys[i] =
          static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(edges_[i].topY)) << 32) |
          static_cast<int64_t>(i);
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < keys.size(); ++i) order[i] = static_cast<int32_t>(keys[i] & 0xFFFFFFFF);
    return order;
  }
  for (size_t i = 1; i < order.size(); ++i) {
    const int32_t v = order[i];
    size_t k = i;
    for (; k > 0 && byTop(v, order[k - 1]); --k) order[k] = order[k - 1];
    order[k] = v;
  }
  return order;
}

void FlattenQuadratic(double x0, double y0, double x1, double y1, double x2, double y2,
                      const std::function<void(double, double)>& line) {
  FlattenQuadraticT({x0, y0}, {x1, y1}, {x2, y2}, line);
}

void FlattenCubic(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                  double y3, const std::function<void(double, double)>& line) {
  FlattenCubicT({x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}, line);
}

void ScanConvert(const TOutline& outline, int width, int height,
                 const std::function<void(int y, const uint16_t* coverage)>& row) {
  std::vector<uint16_t> counters(width > 0 ? width : 0, 0);
  ScanConvertRows(outline, width, height, [&](int y, int x0, int x1, const uint16_t* coverage) {
    std::copy(coverage, coverage + (x1 - x0), counters.begin() + x0);
    row(y, counters.data());
    std::fill(counters.begin() + x0, counters.begin() + x1, uint16_t{0});
  });
}

TPaint TPaint::Gradient(double x0, double y0, uint32_t argb0, double x1, double y1,
                        uint32_t argb1) {
  TPaint paint(argb0);
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  const double length2 = dx * dx + dy * dy;
  // Coinciding (or unusable) points have no direction: the first colour everywhere.
  if (!(length2 > 0) || !std::isfinite(length2) || !std::isfinite(x0) || !std::isfinite(y0))
    return paint;
  paint.x0_ = x0;
  paint.y0_ = y0;
  paint.dx_ = dx / length2;
  paint.dy_ = dy / length2;
  paint.table_.resize(kGradientSteps + 1);
  for (int i = 0; i <= kGradientSteps; ++i) {
    uint32_t c = 0;
    for (int shift = 0; shift <= 24; shift += 8)
      c |= static_cast<uint32_t>(Lerp((argb0 >> shift) & 0xFF, (argb1 >> shift) & 0xFF, i))
           << shift;
    paint.table_[i] = c;
  }
  return paint;
}

uint32_t TPaint::ColorAt(int x, int y) const {
  if (table_.empty()) return color_;
  const double t = (x + 0.5 - x0_) * dx_ + (y + 0.5 - y0_) * dy_;
  const double index = t * kGradientSteps;
  if (!(index > 0)) return table_.front();
  if (index >= kGradientSteps) return table_.back();
  return table_[static_cast<int>(index + 0.5)];
}

void PaintSpan(TBitmap& target, int y, const uint16_t* coverage, const TPaint& paint) {
  if (!CanPaintInto(target) || y < 0 || y >= target.Height()) return;
  PaintRange(target, y, 0, target.Width(), coverage, paint);
}

bool TRasterHelper::BeginPaint(int width, int height, uint32_t background) {
  if (painting_) {
    Log().Write(kNestedBegin);
    return false;
  }
  if (width <= 0 || height <= 0) {
    Log().Write(kEmptySize);
    return false;
  }
  if (width > kMaxCanvasSide || height > kMaxCanvasSide ||
      static_cast<int64_t>(width) * height > kMaxCanvasPixels) {
    TLogLine("TRasterHelper.BeginPaint: W or H too large: ").Int(width).Add(" x ").Int(height);
    return false;
  }
  try {
    canvas_ = TBitmap(width, height, TPixelFormat::A8R8G8B8);
  } catch (const std::bad_alloc&) {
    TLogLine("TRasterHelper.BeginPaint: out of memory for ").Int(width).Add(" x ").Int(height);
    return false;
  }
  if (background != 0)
    for (int y = 0; y < height; ++y)
      std::fill_n(reinterpret_cast<uint32_t*>(canvas_.Scanline(y)), width, background);
  painting_ = true;
  return true;
}

void TRasterHelper::FillPath(const TPath& path, TFillRule rule, const TPaint& paint,
                             const TPathTransform& transform) {
  if (!painting_) {
    Log().Write(kNoBegin);
    return;
  }
  TOutline outline(rule);
  outline.AddPath(path, transform);
  FillOutline(outline, paint);
}

void TRasterHelper::FillOutline(const TOutline& outline, const TPaint& paint) {
  if (!painting_) {
    Log().Write(kNoBegin);
    return;
  }
  if (!CanPaintInto(canvas_)) return;
  ScanConvertRows(outline, canvas_.Width(), canvas_.Height(),
                  [&](int y, int x0, int x1, const uint16_t* coverage) {
                    PaintRange(canvas_, y, x0, x1, coverage, paint);
                  });
}

void TRasterHelper::StrokePath(const TPath& path, double width, const TPaint& paint,
                               const TPathTransform& transform) {
  if (!painting_) {
    Log().Write(kNoBegin);
    return;
  }
  if (!(width >= kMinStrokeWidth) || !std::isfinite(width)) return;
  // Every quad turns the same way round, so under the non-zero rule their overlaps at the
  // joins count once.
  struct TStrokeSink {
    TOutline outline{TFillRule::NonZero};
    double half;
    TPoint last{0, 0}, start{0, 0};
    void Move(double x, double y) { last = start = {x, y}; }
    void Line(double x, double y) {
      const double dx = x - last.x;
      const double dy = y - last.y;
      const double length = std::hypot(dx, dy);
      if (length > 0 && std::isfinite(length)) {
        const double nx = -dy / length * half;
        const double ny = dx / length * half;
        outline.StartPoint(last.x + nx, last.y + ny);
        outline.AddPoint(x + nx, y + ny);
        outline.AddPoint(x - nx, y - ny);
        outline.AddPoint(last.x - nx, last.y - ny);
        outline.CloseOutline();
      }
      last = {x, y};
    }
    void Close() { Line(start.x, start.y); }
  } sink;
  sink.half = width / 2;
  WalkPath(path, transform, sink);
  FillOutline(sink.outline, paint);
}

TBitmap TRasterHelper::EndPaint() {
  if (!painting_) {
    Log().Write(kNoBegin);
    return {};
  }
  painting_ = false;
  return std::move(canvas_);
}

}  // namespace dax::text
