/*
 * Turns a short list of byte control points into a 256-entry lookup table: a Catmull-Rom spline is
 * sampled through the points, the ends are filled flat, and skipped entries are bridged. Compute
 * relies on the constructors having validated the points, so it can index values_ by any point's
 * x. ContourCurve builds the ten named tables once. WriteCurve and ReadCurve move a curve to and
 * from its byte record, and ReadCurve passes what it decodes back through the validating
 * constructor.
 */
#include "show/ContourCurves.h"

#include <algorithm>
#include <cmath>

namespace dax::show {
namespace {

// Each segment takes 1001 samples, many more than the at most 256 entries it can span, so steep
// stretches still reach most entries.
constexpr int kSegmentSteps = 1000;
constexpr int kMinStoredPoints = 2;
constexpr int kMaxStoredPoints = 255;

std::vector<TContourPoint> IdentityPoints() {
  return {{0, 0}, {255, 255}};
}

bool InByteRange(const TContourPoint& p) {
  return p.x >= 0 && p.x <= 255 && p.y >= 0 && p.y <= 255;
}

uint8_t ToByte(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

struct TXY {
  double x, y;
};

}  // namespace

TCurvesData::TCurvesData() : name_("Linear"), points_(IdentityPoints()) {
  Compute();
}

TCurvesData::TCurvesData(std::string name, std::vector<TContourPoint> points)
    : name_(std::move(name)) {
  const bool inRange = std::all_of(points.begin(), points.end(), InByteRange);
  for (const TContourPoint& p : points) {
    // Only a point that repeats the last kept point's x is dropped; equal x values that are not
    // adjacent, or x values going backwards, stay. Example: {0,0},{0,50},{255,255} keeps
    // {0,0},{255,255}.
    if (!points_.empty() && points_.back().x == p.x) continue;
    points_.push_back(p);
  }
  // The range test looked at the points as given, dropped ones included, so one bad point anywhere
  // resets the whole curve.
  if (!inRange || points_.size() < 2) points_ = IdentityPoints();
  Compute();
}

bool TCurvesData::IsIdentity() const {
  for (int i = 0; i < 256; ++i)
    if (values_[i] != i) return false;
  return true;
}

// Catmull-Rom between each pair of neighbouring points, the ends repeated, walked by forward
// differences; the points are written last so they stay exact.
void TCurvesData::Compute() {
  std::array<bool, 256> set{};
  const size_t n = points_.size();
  // Indexes past either end are clamped, so the first and last segments use their end point again
  // as the outer neighbour.
  auto at = [&](ptrdiff_t i) {
    const TContourPoint& p = points_[std::clamp<ptrdiff_t>(i, 0, static_cast<ptrdiff_t>(n) - 1)];
    return TXY{static_cast<double>(p.x), static_cast<double>(p.y)};
  };
  for (size_t s = 0; s + 1 < n; ++s) {
    const ptrdiff_t i = static_cast<ptrdiff_t>(s);
    const TXY p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    auto walk = [&](double q0, double q1, double q2, double q3, double out[kSegmentSteps + 1]) {
      // q(t) = a t^3 + b t^2 + c t + d
      const double a = 0.5 * (-q0 + 3 * q1 - 3 * q2 + q3);
      const double b = 0.5 * (2 * q0 - 5 * q1 + 4 * q2 - q3);
      const double c = 0.5 * (-q0 + q2);
      const double h = 1.0 / kSegmentSteps;
      // Forward differences at step h: d1 = q(h) - q(0), d2 = 6ah³ + 2bh², d3 = 6ah³, so each step
      // costs three additions. After 1000 steps v ends near q2, with rounding drift that the
      // control-point pass below overwrites.
      double v = q1;
      double d1 = a * h * h * h + b * h * h + c * h;
      double d2 = 6 * a * h * h * h + 2 * b * h * h;
      const double d3 = 6 * a * h * h * h;
      for (int k = 0; k <= kSegmentSteps; ++k) {
        out[k] = v;
        v += d1;
        d1 += d2;
        d2 += d3;
      }
    };
    // Static storage keeps these two 1001-entry buffers off the stack; thread_local gives each
    // thread its own pair, so Computes on different threads do not write to the same buffers.
    static thread_local double xs[kSegmentSteps + 1], ys[kSegmentSteps + 1];
    walk(p0.x, p1.x, p2.x, p3.x, xs);
    walk(p0.y, p1.y, p2.y, p3.y, ys);
    for (int k = 0; k <= kSegmentSteps; ++k) {
      const uint8_t x = ToByte(xs[k]);
      // A later sample on the same x overwrites an earlier one, so where the spline doubles back
      // the last pass wins.
      values_[x] = ToByte(ys[k]);
      set[x] = true;
    }
  }
  const TContourPoint& first = points_.front();
  const TContourPoint& last = points_.back();
  // These are the first and last points listed, not the ones with the least and greatest x. For
  // "Cove - Deep", whose first point is (1, 63), entry 0 becomes 63.
  for (int x = 0; x < first.x; ++x) {
    values_[x] = static_cast<uint8_t>(first.y);
    set[x] = true;
  }
  for (int x = last.x + 1; x < 256; ++x) {
    values_[x] = static_cast<uint8_t>(last.y);
    set[x] = true;
  }
  // Written after the spline so each control point's own entry is exactly its y.
  for (const TContourPoint& p : points_) {
    values_[p.x] = static_cast<uint8_t>(p.y);
    set[p.x] = true;
  }
  // A spline doubling back in x can skip an entry; bridge it from its neighbours.
  int prev = -1;
  for (int x = 0; x < 256; ++x) {
    if (!set[x]) continue;
    // Linear bridge between the nearest set entries: entry 10 = 20 and entry 13 = 50 give 11 = 30
    // and 12 = 40. The uint8 values promote to int, so falling gaps work too.
    for (int g = prev + 1; prev >= 0 && g < x; ++g)
      values_[g] =
          ToByte(values_[prev] + (values_[x] - values_[prev]) * double(g - prev) / (x - prev));
    prev = x;
  }
}

const TCurvesData& ContourCurve(int index) {
  // Built once on first call and shared by all callers; C++ runs that initialisation once, even
  // across threads.
  static const std::array<TCurvesData, kContourCount> curves = {
      TCurvesData("Linear", {{0, 0}, {255, 255}}),
      TCurvesData("Cone", {{0, 0}, {128, 255}, {255, 0}}),
      TCurvesData("Cone - Inverted", {{0, 255}, {128, 0}, {255, 255}}),
      TCurvesData("Cove - Deep", {{1, 63}, {148, 110}, {192, 255}}),
      TCurvesData("Cove - Shallow", {{0, 127}, {83, 174}, {128, 255}}),
      TCurvesData("Gaussian", {{0, 0}, {63, 11}, {113, 63}, {146, 194}, {191, 241}, {255, 255}}),
      TCurvesData("Half Round", {{0, 0}, {27, 84}, {81, 178}, {173, 236}, {255, 255}}),
      TCurvesData("Ring", {{0, 0}, {86, 255}, {172, 0}, {255, 255}}),
      TCurvesData("Ring - Double", {{0, 0}, {48, 255}, {105, 0}, {158, 253}, {214, 1}, {255, 255}}),
      TCurvesData("Tooth", {{0, 0}, {64, 127}, {128, 1}, {193, 127}, {255, 0}}),
  };
  return curves[index >= 0 && index < kContourCount ? index : 0];
}

std::vector<uint8_t> WriteCurve(const TCurvesData& curve) {
  std::vector<uint8_t> out;
  const auto nameLength = static_cast<uint32_t>(curve.Name().size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(nameLength >> (8 * i)));
  out.insert(out.end(), curve.Name().begin(), curve.Name().end());
  auto put16 = [&](int v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  };
  put16(static_cast<int>(curve.Points().size()));
  for (const TContourPoint& p : curve.Points()) {
    put16(p.x);
    put16(p.y);
  }
  return out;
}

TCurvesData ReadCurve(std::span<const uint8_t> bytes, size_t* used) {
  // Only the fully decoded path overwrites used, so every early return reports 0, including a
  // count outside 2 … 255.
  if (used) *used = 0;
  if (bytes.size() < 4) return TCurvesData();
  uint32_t nameLength = 0;
  for (int i = 0; i < 4; ++i) nameLength |= uint32_t{bytes[i]} << (8 * i);
  size_t pos = 4;
  if (nameLength > bytes.size() - pos) return TCurvesData();
  std::string name(reinterpret_cast<const char*>(bytes.data() + pos), nameLength);
  pos += nameLength;
  auto get16 = [&] {
    // get16 does no bounds check; each call follows a size test that covers the bytes it reads.
    const int v = (bytes[pos] << 8) | bytes[pos + 1];
    pos += 2;
    return v;
  };
  if (bytes.size() - pos < 2) return TCurvesData(name, {});
  const int count = get16();
  if (count < kMinStoredPoints || count > kMaxStoredPoints) return TCurvesData(name, {});
  if (bytes.size() - pos < static_cast<size_t>(count) * 4) return TCurvesData(name, {});
  std::vector<TContourPoint> points(count);
  for (TContourPoint& p : points) {
    p.x = get16();
    p.y = get16();
  }
  if (used) *used = pos;
  // Coordinates read as 16 bits can exceed 255; the constructor then gives the identity under the
  // stored name, while used still counts the whole record.
  return TCurvesData(std::move(name), std::move(points));
}

}  // namespace dax::show
