#include "transitions/PageCurl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "transitions/Families.h"

namespace dax::transitions {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDiagonal = 0.70710677;
// More strips than this across a sheet only come with absurd slide sizes; strips widen then.
constexpr double kMaxStrips = 4096;
// The tile grid the strips are cut along, in slide pixels; for huge slides it coarsens so that
// a side has at most kMaxTiles tiles.
constexpr double kCurlTile = 256;
constexpr double kMaxTiles = 64;
// Strips thinner than this add nothing.
constexpr double kMinStrip = 1e-6;

// One corner of a cell: the sheet point (slide pixels), where it lands (slide pixels and depth)
// and its shade.
struct TSheetVertex {
  double x, y;
  double X, Y, Z;
  double shade;
};

TSheetVertex Lerp(const TSheetVertex& a, const TSheetVertex& b, double t) {
  const auto mix = [t](double p, double q) { return p + (q - p) * t; };
  return {mix(a.x, b.x), mix(a.y, b.y), mix(a.X, b.X),
          mix(a.Y, b.Y), mix(a.Z, b.Z), mix(a.shade, b.shade)};
}

// A cell: a tile rectangle cut by two strip edges and four slide edges has at most ten corners
// while it stays convex; the room beyond is for cells the curl bends slightly.
struct TCell {
  static constexpr int kCapacity = 24;
  std::array<TSheetVertex, kCapacity> v;
  int n = 0;
};

// Keeps the part of `cell` where side(vertex) >= 0.
template <typename F>
TCell Clip(const TCell& cell, F side) {
  TCell out;
  for (int i = 0; i < cell.n; ++i) {
    const TSheetVertex& a = cell.v[i];
    const TSheetVertex& b = cell.v[(i + 1) % cell.n];
    const double da = side(a), db = side(b);
    if (out.n + 2 > TCell::kCapacity) break;
    if (da >= 0) out.v[out.n++] = a;
    if ((da >= 0) != (db >= 0)) out.v[out.n++] = Lerp(a, b, da / (da - db));
  }
  return out;
}

// Twice the area of the landed cell in 3D; cells that collapse to a line are not drawn.
double LandedArea(const TCell& cell) {
  double ax = 0, ay = 0, az = 0;
  for (int i = 1; i + 1 < cell.n; ++i) {
    const TSheetVertex &o = cell.v[0], &p = cell.v[i], &q = cell.v[i + 1];
    const double ux = p.X - o.X, uy = p.Y - o.Y, uz = p.Z - o.Z;
    const double vx = q.X - o.X, vy = q.Y - o.Y, vz = q.Z - o.Z;
    ax += uy * vz - uz * vy;
    ay += uz * vx - ux * vz;
    az += ux * vy - uy * vx;
  }
  return std::sqrt(ax * ax + ay * ay + az * az);
}

uint32_t Grey(int shade) {
  const auto s = static_cast<uint32_t>(std::clamp(shade, 0, 255));
  return 0xFF000000u | s << 16 | s << 8 | s;
}

// A COLORREF (red in the low byte) times shade / 256, as opaque ARGB.
uint32_t ShadedColor(uint32_t colorRef, int shade) {
  const auto s = static_cast<uint32_t>(std::clamp(shade, 0, 255));
  const uint32_t r = (colorRef & 0xFFu) * s / 256;
  const uint32_t g = (colorRef >> 8 & 0xFFu) * s / 256;
  const uint32_t b = (colorRef >> 16 & 0xFFu) * s / 256;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

}  // namespace

TCurlDirection CurlDirection(int code) {
  switch (code) {
    case 2:
      return {-1, 0};
    case 3:
      return {0, -1};
    case 4:
      return {0, 1};
    case 5:
      return {kDiagonal, kDiagonal};
    case 6:
      return {kDiagonal, -kDiagonal};
    case 7:
      return {-kDiagonal, kDiagonal};
    case 8:
      return {-kDiagonal, -kDiagonal};
    default:
      return {1, 0};
  }
}

int CurlCode(int geometryKind, int d) {
  // Index d − 1; edges and corners pair the directions the same way.
  static constexpr int kEdges[] = {1, 4, 2, 3, 2, 3, 1, 4};
  static constexpr int kCorners[] = {5, 7, 8, 6, 8, 6, 5, 7};
  if (d < 1 || d > 8) d = 1;
  return geometryKind == kCurlCorners ? kCorners[d - 1] : kEdges[d - 1];
}

double CurlRadius(double slideWidth, double radius) {
  const double r = std::round(slideWidth * radius);
  if (!(r >= 2)) return 2;
  return std::min(r, kCurlMaxRadius);
}

int CurlStripWidth(double radius) {
  if (!(radius < 100)) return 8;
  if (radius >= 90) return 9;
  return std::max(3, static_cast<int>(std::max(radius, 0.0)) / 10);
}

TCurlPoint CurlMap(double c, double radius, double limit, double volume) {
  if (!(c > 0)) return {c, 0, 0};
  const double theta = std::min(c / radius, limit);
  const double along = radius * std::sin(theta) + std::cos(theta) * (c - theta * radius);
  return {along, -(1 - std::cos(theta)) * radius * volume, theta};
}

int CurlShade(double theta) {
  return static_cast<int>(std::lround(50 + std::fabs(std::cos(theta)) * 205));
}

std::vector<double> CurlStripEdges(double extent, double rollLine, double radius, double limit,
                                   double flatWidth, double curlWidth) {
  std::vector<double> edges{0};
  if (!(extent > 0) || !std::isfinite(extent) || !std::isfinite(rollLine)) return edges;
  flatWidth = std::max(std::isfinite(flatWidth) ? flatWidth : 0, extent / kMaxStrips);
  curlWidth = std::max(std::isfinite(curlWidth) ? curlWidth : 0, extent / kMaxStrips);
  const auto push = [&](double e) {
    if (e > edges.back() + kMinStrip) edges.push_back(e);
  };
  // Strips of `step` counted from `anchor`, between `from` and `to` on the sheet.
  const auto region = [&](double from, double to, double anchor, double step) {
    from = std::max(from, 0.0);
    to = std::min(to, extent);
    if (!(to > from)) return;
    double k = std::floor((from - anchor) / step) + 1;
    for (int guard = 0; guard <= kMaxStrips; ++guard, ++k) {
      const double e = anchor + k * step;
      if (!(e < to)) break;
      push(e);
    }
    push(to);
  };
  const double quarter = rollLine + kPi / 2 * radius;
  const double wrapped = rollLine + limit * radius;
  region(0, rollLine, 0, flatWidth);
  region(rollLine, quarter, rollLine, curlWidth);
  region(quarter, wrapped, quarter, curlWidth);
  region(wrapped, extent, wrapped, flatWidth);
  push(extent);
  return edges;
}

TPageCurlFilter::TPageCurlFilter(const TFilterFrame& frame, const TCurlOptions& options)
    : TTransitionFilter(frame, gfx::TTransitionFamily::Other,
                        FindTransitionKind(show::kEffectCurling)->edgeExtension),
      options_(options) {
  options_.radius =
      std::isfinite(options_.radius) ? std::clamp(options_.radius, 2.0, kCurlMaxRadius) : 2.0;
  // The sheet rolls towards the eye, which sits one screen height in front of the slide: the
  // depth factor stays where the highest point of the roll (2R deep) comes at most three
  // quarters of the slide height forward. A negative factor counts as 0.
  const double maxVolume = 0.75 * frame.slide.Height() / (2 * options_.radius);
  options_.volume = std::isfinite(options_.volume)
                        ? std::clamp(options_.volume, 0.0, std::max(maxVolume, 0.0))
                        : 0.0;
  SetReversed(options_.reversed);
}

double TPageCurlFilter::Limit() const {
  return options_.pipe ? 1.5 * kPi : kPi;
}

double TPageCurlFilter::Volume() const {
  return options_.useVolume ? options_.volume : 0;
}

void TPageCurlFilter::Emit(gfx::TTileController& tiles, gfx::T3DTexture* texture, bool next,
                           float uMax, float vMax) {
  (void)next;  // the drawer picks the slide; reversal is in the roll line's travel
  const gfx::TIntRect& slide = Slide();
  if (!texture || slide.Empty()) return;
  const double w = slide.Width(), h = slide.Height();
  const double radius = options_.radius;
  const double limit = Limit();
  const double volume = Volume();

  // Distances run along the unit direction from the starting edge or corner (the one with the
  // smallest projection). The diagonal codes are thus measured in the frame turned by 45°,
  // whose far side is the far corner: the sheet spans (w + h) / √2 there, and the roll line
  // travels from before the starting corner to the far corner, as along an edge.
  const TCurlDirection dir = CurlDirection(options_.code);
  const double corners[] = {0, w * dir.x, h * dir.y, w * dir.x + h * dir.y};
  const double sMin = *std::min_element(std::begin(corners), std::end(corners));
  const double extent = *std::max_element(std::begin(corners), std::end(corners)) - sMin;
  const auto along = [&](double x, double y) { return x * dir.x + y * dir.y - sMin; };

  // The roll line starts R before the starting edge (π/2 × R with volume, so that the sheet's
  // edge begins upright) and ends on the far edge. While it lies before the starting edge the
  // sheet is turned by the same mapping, its edge at angle −rollLine / R; nothing else turns it.
  const double start = -(options_.useVolume ? kPi / 2 : 1.0) * radius;
  const double p = Position();
  const double rollLine = Reversed() ? extent + (start - extent) * p : start + (extent - start) * p;
  const std::vector<double> edges =
      CurlStripEdges(extent, rollLine, radius, limit, kCurlFlatStrip, CurlStripWidth(radius));

  const double tile = std::max(kCurlTile, std::ceil(std::max(w, h) / kMaxTiles));
  const TSlideMapper mapper(slide, uMax, vMax);
  gfx::TD3DTriTile& textured = tiles.Tile(texture, uMax, vMax);
  gfx::TD3DTriTile& backTile = options_.useColor ? tiles.Untextured() : textured;

  const auto land = [&](TSheetVertex& v) {
    const double s = along(v.x, v.y);
    const TCurlPoint m = CurlMap(s - rollLine, radius, limit, volume);
    const double shift = rollLine + m.along - s;
    v.X = v.x + shift * dir.x;
    v.Y = v.y + shift * dir.y;
    v.Z = m.depth;
    v.shade = CurlShade(m.theta);
  };
  const auto emitCell = [&](TCell cell, bool back) {
    for (int i = 0; i < cell.n; ++i) land(cell.v[i]);
    // The rolled sheet stays inside the slide rectangle, cut in its own plane (before
    // perspective), so that it never hangs over what lies around the slide.
    cell = Clip(cell, [](const TSheetVertex& v) { return v.X; });
    cell = Clip(cell, [w](const TSheetVertex& v) { return w - v.X; });
    cell = Clip(cell, [](const TSheetVertex& v) { return v.Y; });
    cell = Clip(cell, [h](const TSheetVertex& v) { return h - v.Y; });
    if (cell.n < 3 || !(LandedArea(cell) > 1e-9)) return;
    gfx::TEffectVertex out[TCell::kCapacity];
    for (int i = 0; i < cell.n; ++i) {
      const TSheetVertex& v = cell.v[i];
      const int shade = static_cast<int>(std::lround(v.shade));
      const uint32_t color =
          back && options_.useColor ? ShadedColor(options_.color, shade) : Grey(shade);
      out[i] = mapper.At(v.x, v.y, color, v.X - v.x, v.Y - v.y, v.Z);
    }
    gfx::TD3DTriTile& into = back ? backTile : textured;
    for (int i = 1; i + 1 < cell.n; ++i) into.Triangle(out[0], out[i], out[i + 1]);
  };

  // The front first, then the back of the sheet (turned by π/2 or more) over it; each from the
  // starting side to the far side. Under perspective the back begins at the same quarter turn:
  // the strips break there, and the roll's depth is small beside the eye's distance.
  for (const bool back : {false, true}) {
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
      const double a = edges[i], b = edges[i + 1];
      const double middle = CurlMap((a + b) / 2 - rollLine, radius, limit, 0).theta;
      if ((middle >= kPi / 2) != back) continue;
      for (double y0 = 0; y0 < h; y0 += tile) {
        for (double x0 = 0; x0 < w; x0 += tile) {
          const double x1 = std::min(x0 + tile, w), y1 = std::min(y0 + tile, h);
          const double s[] = {along(x0, y0), along(x1, y0), along(x1, y1), along(x0, y1)};
          if (*std::max_element(std::begin(s), std::end(s)) <= a ||
              *std::min_element(std::begin(s), std::end(s)) >= b)
            continue;
          TCell cell;
          cell.n = 4;
          cell.v[0] = {x0, y0, 0, 0, 0, 0};
          cell.v[1] = {x1, y0, 0, 0, 0, 0};
          cell.v[2] = {x1, y1, 0, 0, 0, 0};
          cell.v[3] = {x0, y1, 0, 0, 0, 0};
          cell = Clip(cell, [&](const TSheetVertex& v) { return along(v.x, v.y) - a; });
          cell = Clip(cell, [&](const TSheetVertex& v) { return b - along(v.x, v.y); });
          if (cell.n >= 3) emitCell(cell, back);
        }
      }
    }
  }
}

TRef<gfx::TDrawFilter> MakeCurl(const TKindArgs& args) {
  const show::TDaxEffect& effect = args.effect;
  // Flag k + 1 is Flags("direction")[k]: the table already reads the text from its end.
  const std::vector<bool> flags = effect.Flags("direction");
  const auto set = [&flags](int flag) {
    return flag >= 1 && flag <= static_cast<int>(flags.size()) && flags[flag - 1];
  };
  static constexpr int kDirectionOfFlag[] = {3, 4, 4, 3, 1, 2, 2, 1};
  const int first = FirstSet(flags);
  int d = first >= 0 && first < 8 ? kDirectionOfFlag[first] : 1;
  const std::vector<bool> actions = effect.Flags("action");
  TCurlOptions options;
  options.reversed = actions.size() > 1 && actions[1];
  if (options.reversed) d += 4;
  options.geometryKind = set(1) || set(3) || set(6) || set(8) ? kCurlCorners : kCurlEdges;
  options.code = CurlCode(options.geometryKind, d);
  options.pipe = effect.Int("pipe") == 1;
  options.radius = CurlRadius(args.frame.slide.Width(), effect.Float("radius"));
  options.useVolume = effect.Bool("usevolume");
  options.volume = effect.Float("3dvolume");
  options.useColor = effect.Bool("usecolor");
  options.color = effect.Color("color");
  return MakeRef<TPageCurlFilter>(args.frame, options);
}

}  // namespace dax::transitions
