#include "show/Shadows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dax::show {
namespace {

constexpr double kBorderFactor = 2.5;
constexpr int kMaxLevel = 30;
constexpr double kMaxUnboundedRadius = 1 << 30;
constexpr int kContourTableSize = 4096;
// Blurred values are carried with this many fractional steps per coverage step into the
// contour table (4095 / 255 ≈ 16).
constexpr float kTableScale = (kContourTableSize - 1) / 255.0f;

int ClampLevel(int level) {
  return std::clamp(level, 0, kMaxLevel);
}

double RadiusFactor(double size, int level) {
  if (std::isnan(size)) size = kDefaultShadowSize;
  const double r = size / std::ldexp(1.0, ClampLevel(level)) + 1;
  // A factor below 1 would enlarge instead of blur; 1 is already no blur.
  return r < 1 ? 1 : r;
}

int BorderOf(double r) {
  return static_cast<int>(std::ceil(kBorderFactor * r));
}

// The source's coverage as an 8-bit image: alpha of A8R8G8B8, grey of L8, opaque otherwise.
TBitmap CoverageOf(const TBitmap& source) {
  TBitmap out(source.Width(), source.Height(), TPixelFormat::L8);
  for (int y = 0; y < source.Height(); ++y) {
    const uint8_t* in = source.Scanline(y);
    uint8_t* o = out.Scanline(y);
    switch (source.Format()) {
      case TPixelFormat::A8R8G8B8:
        for (int x = 0; x < source.Width(); ++x) {
          uint32_t p;
          std::memcpy(&p, in + 4 * x, 4);
          o[x] = static_cast<uint8_t>(p >> 24);
        }
        break;
      case TPixelFormat::L8:
        std::memcpy(o, in, static_cast<size_t>(source.Width()));
        break;
      case TPixelFormat::X8R8G8B8:
      case TPixelFormat::R5G6B5:
        std::memset(o, 255, static_cast<size_t>(source.Width()));
        break;
    }
  }
  return out;
}

int Halved(int n) {
  return std::max(1, n / 2);
}

// One power-of-two reduction: each pixel the average of its 2 × 2 block (edges clamped).
TBitmap Halve(const TBitmap& in) {
  TBitmap out(Halved(in.Width()), Halved(in.Height()), TPixelFormat::L8);
  for (int y = 0; y < out.Height(); ++y) {
    const uint8_t* r0 = in.Scanline(std::min(2 * y, in.Height() - 1));
    const uint8_t* r1 = in.Scanline(std::min(2 * y + 1, in.Height() - 1));
    uint8_t* o = out.Scanline(y);
    for (int x = 0; x < out.Width(); ++x) {
      const int x0 = std::min(2 * x, in.Width() - 1), x1 = std::min(2 * x + 1, in.Width() - 1);
      o[x] = static_cast<uint8_t>((r0[x0] + r0[x1] + r1[x0] + r1[x1] + 2) / 4);
    }
  }
  return out;
}

void ReducedSize(int& width, int& height, int level) {
  for (int i = 0; i < ClampLevel(level) && (width > 1 || height > 1); ++i) {
    width = Halved(width);
    height = Halved(height);
  }
}

bool Continue(const std::function<bool()>& keepGoing) {
  return !keepGoing || keepGoing();
}

// Area coverage of destination cells of width r over source pixels: source pixel i spreads
// into cell `cell[i]` with weight `first[i]` and into the next cell with 1 - first[i].
struct TAreaMap {
  std::vector<int> cell;
  std::vector<float> first;
  std::vector<float> cover;  // per destination cell, the source extent it covers
};

TAreaMap AreaMap(int srcSize, int dstSize, double r) {
  TAreaMap m;
  m.cell.resize(srcSize);
  m.first.resize(srcSize);
  m.cover.assign(dstSize, 0.0f);
  for (int i = 0; i < srcSize; ++i) {
    const int c = std::min(static_cast<int>(i / r), dstSize - 1);
    const double edge = (c + 1) * r;  // the cell's far edge in source units
    const double inFirst = std::clamp(edge - i, 0.0, 1.0);
    m.cell[i] = c;
    m.first[i] = static_cast<float>(inFirst);
    m.cover[c] += static_cast<float>(inFirst);
    if (inFirst < 1 && c + 1 < dstSize) m.cover[c + 1] += static_cast<float>(1 - inFirst);
  }
  return m;
}

// The pixels of one row [from, to) lying wholly in `cell`, and the pixel `split` (or -1)
// shared with the next cell, `f` of it in this one. Summing runs keeps the inner loop on bytes.
struct TRun {
  int cell, from, to, split;
  float f;
};

std::vector<TRun> RowRuns(const TAreaMap& cols, int offset, int count) {
  std::vector<TRun> runs;
  for (int i = 0; i < count; ++i) {
    const int c = cols.cell[i + offset];
    const float f = cols.first[i + offset];
    if (runs.empty() || runs.back().cell != c || runs.back().split >= 0)
      runs.push_back({c, i, i, -1, 1.0f});
    if (f < 1) {
      runs.back().split = i;
      runs.back().f = f;
    } else {
      runs.back().to = i + 1;
    }
  }
  return runs;
}

// Bilinear taps from destination pixel centres back into the small image, grouped into spans
// of pixels between the same two small pixels.
struct TTaps {
  std::vector<int> i0;
  std::vector<float> f;
};

TTaps BilinearTaps(int dstSize, int smallSize, double r) {
  TTaps t;
  t.i0.resize(dstSize);
  t.f.resize(dstSize);
  for (int i = 0; i < dstSize; ++i) {
    const double u = std::clamp((i + 0.5) / r - 0.5, 0.0, static_cast<double>(smallSize - 1));
    const int i0 = std::min(static_cast<int>(u), std::max(0, smallSize - 2));
    t.i0[i] = i0;
    t.f[i] = smallSize > 1 ? static_cast<float>(u - i0) : 0.0f;
  }
  return t;
}

struct TSpan {
  int from, to, k;
};

std::vector<TSpan> Spans(const TTaps& taps) {
  std::vector<TSpan> spans;
  for (int x = 0; x < static_cast<int>(taps.i0.size()); ++x) {
    if (spans.empty() || spans.back().k != taps.i0[x]) spans.push_back({x, x, taps.i0[x]});
    spans.back().to = x + 1;
  }
  return spans;
}

}  // namespace

TShadowBorder ShadowBorder(double size, int level) {
  const double r = std::min(RadiusFactor(size, level), kMaxUnboundedRadius);
  return {r, BorderOf(r)};
}

TShadowBorder ShadowBorder(double size, int level, int width, int height) {
  const int larger = std::max({width, height, 1});
  double r = std::min(RadiusFactor(size, level), static_cast<double>(larger));
  int b = BorderOf(r);
  auto fits = [&](int64_t border) {
    return (int64_t{width} + 2 * border) * (int64_t{height} + 2 * border) <= kMaxShadowPixels;
  };
  if (fits(b)) return {r, b};
  // Largest border that fits: 4b² + 2b(w + h) + wh ≤ max.
  const double w = width, h = height;
  int64_t most = static_cast<int64_t>(
      std::floor((-(w + h) + std::sqrt((w - h) * (w - h) + 4.0 * kMaxShadowPixels)) / 4));
  while (most > 0 && !fits(most)) --most;
  while (fits(most + 1)) ++most;
  if (most < BorderOf(1)) return {1, -1};
  r = std::min(r, most / kBorderFactor);
  b = std::min(BorderOf(r), static_cast<int>(most));
  return {r, b};
}

std::string ShadowName(const TShadowParams& params, const std::string& sourceName) {
  const double size = std::isnan(params.size) ? kDefaultShadowSize : params.size;
  char number[32];
  const auto end = std::to_chars(number, number + sizeof number, size).ptr;
  char rest[64];
  std::snprintf(rest, sizeof rest, ":%08X:%d:%d:", static_cast<unsigned>(params.color),
                params.spreadIndex, ClampLevel(params.workingLevel));
  return "Shadow: " + std::string(number, end) + rest + sourceName;
}

TDropShadow::TDropShadow(double radiusFactor, const TCurvesData& contour)
    : r_(std::isfinite(radiusFactor) && radiusFactor >= 1 ? radiusFactor : 1), contour_(contour) {
  if (contour_.IsIdentity()) return;
  // The 256-entry curve spread over 4096 entries by linear interpolation.
  contourTable_.resize(kContourTableSize);
  for (int i = 0; i < kContourTableSize; ++i) {
    const double x = i / static_cast<double>(kTableScale);
    const int x0 = std::min(static_cast<int>(x), 254);
    const double f = x - x0;
    contourTable_[i] =
        static_cast<uint8_t>(std::lround(contour_[x0] + (contour_[x0 + 1] - contour_[x0]) * f));
  }
}

// The kernel: an area average (box filter over each r × r cell) down to W/r + 1 × H/r + 1,
// then bilinear interpolation back up from cell centres. Together they act as a smooth,
// separable bell about 3r wide, which the border of 2.5r holds.
bool TDropShadow::Blur(const TBitmap& coverage, int border, const TRowSink& sink,
                       const std::function<bool()>& keepGoing) {
  const int w = coverage.Width(), h = coverage.Height();
  const int width = w + 2 * border, height = h + 2 * border;
  const int sw = static_cast<int>(width / r_) + 1, sh = static_cast<int>(height / r_) + 1;
  const TAreaMap cols = AreaMap(width, sw, r_), rows = AreaMap(height, sh, r_);
  const std::vector<TRun> runs = RowRuns(cols, border, w);

  small_.assign(static_cast<size_t>(sw) * sh, 0.0f);
  std::vector<float> line(sw + 1);
  for (int y = 0; y < h; ++y) {
    if (!Continue(keepGoing)) return false;
    const uint8_t* in = coverage.Scanline(y);
    std::fill(line.begin(), line.end(), 0.0f);
    for (const TRun& run : runs) {
      uint32_t sum = 0;
      for (int x = run.from; x < run.to; ++x) sum += in[x];
      line[run.cell] += static_cast<float>(sum);
      if (run.split >= 0) {
        const float v = in[run.split];
        line[run.cell] += v * run.f;
        line[run.cell + 1] += v - v * run.f;
      }
    }
    const int c = rows.cell[y + border];
    const float f = rows.first[y + border];
    float* a0 = &small_[static_cast<size_t>(c) * sw];
    for (int x = 0; x < sw; ++x) a0[x] += line[x] * f;
    if (f < 1 && c + 1 < sh) {
      float* a1 = a0 + sw;
      for (int x = 0; x < sw; ++x) a1[x] += line[x] * (1 - f);
    }
  }
  const bool contour = !contourTable_.empty();
  // Carried in contour-table steps when there is a contour, in coverage steps otherwise.
  const float scale = contour ? kTableScale : 1.0f;
  const int top = contour ? kContourTableSize - 1 : 255;
  for (int y = 0; y < sh; ++y) {
    float* a = &small_[static_cast<size_t>(y) * sw];
    for (int x = 0; x < sw; ++x) {
      const float area = rows.cover[y] * cols.cover[x];
      a[x] = area > 0 ? a[x] / area * scale : 0.0f;
    }
  }

  const TTaps tx = BilinearTaps(width, sw, r_), ty = BilinearTaps(height, sh, r_);
  const std::vector<TSpan> spans = Spans(tx);
  const float* fx = tx.f.data();
  std::vector<float> mixed(sw + 1), slope(sw + 1);
  std::vector<int> steps(width);
  std::vector<uint8_t> out(width);
  for (int y = 0; y < height; ++y) {
    if (!Continue(keepGoing)) return false;
    const float* s0 = &small_[static_cast<size_t>(ty.i0[y]) * sw];
    const float* s1 = sh > 1 ? s0 + sw : s0;
    const float fy = ty.f[y];
    bool any = false;
    for (int x = 0; x < sw; ++x) {
      mixed[x] = s0[x] + (s1[x] - s0[x]) * fy;
      any |= mixed[x] > 0;
    }
    if (!any) {
      std::fill(out.begin(), out.end(), contour ? contourTable_[0] : 0);
      sink(y, out.data());
      continue;
    }
    mixed[sw] = mixed[sw - 1];
    for (int x = 0; x < sw; ++x) slope[x] = mixed[x + 1] - mixed[x];
    for (const TSpan& span : spans) {
      const float m0 = mixed[span.k], d = slope[span.k];
      for (int x = span.from; x < span.to; ++x)
        steps[x] = std::clamp(static_cast<int>(m0 + d * fx[x] + 0.5f), 0, top);
    }
    if (contour) {
      for (int x = 0; x < width; ++x) out[x] = contourTable_[steps[x]];
    } else {
      for (int x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(steps[x]);
    }
    sink(y, out.data());
  }
  return true;
}

TShadowProducer::TShadowProducer(const TShadowParams& params, TShadowBorder border)
    : shadow_(border.r, ContourCurve(params.spreadIndex)),
      border_(std::max(border.b, 0)),
      color_(params.color) {}

std::optional<TBitmap> TShadowProducer::Produce(const TBitmap& coverage,
                                                const std::function<bool()>& keepGoing) {
  TBitmap out(coverage.Width() + 2 * border_, coverage.Height() + 2 * border_,
              TPixelFormat::A8R8G8B8);
  const uint32_t rgb = color_ & 0x00FFFFFF, alpha = color_ >> 24;
  uint32_t byCoverage[256];
  byCoverage[0] = 0;
  for (uint32_t c = 1; c < 256; ++c) byCoverage[c] = ((c * alpha / 255) << 24) | rgb;
  const int width = out.Width();
  auto colour = [&](int y, const uint8_t* row) {
    auto* o = reinterpret_cast<uint32_t*>(out.Scanline(y));
    for (int x = 0; x < width; ++x) o[x] = byCoverage[row[x]];
  };
  if (!shadow_.Blur(coverage, border_, colour, keepGoing)) return std::nullopt;
  return out;
}

TShadowGenerator::TShadowGenerator(const TShadowParams& params) : params_(params) {}

TShadowBorder TShadowGenerator::Border(int sourceWidth, int sourceHeight) const {
  return ShadowBorder(params_.size, params_.workingLevel, sourceWidth, sourceHeight);
}

std::optional<TBitmap> TShadowGenerator::Generate(const TBitmap& source,
                                                  const std::function<bool()>& keepGoing) const {
  if (source.Empty()) return std::nullopt;
  int width = source.Width(), height = source.Height();
  ReducedSize(width, height, params_.workingLevel);
  const TShadowBorder border = Border(width, height);
  if (border.b < 0) return std::nullopt;

  TBitmap alpha = CoverageOf(source);
  // Halve follows ReducedSize step by step, so this ends at the working size.
  while (alpha.Width() != width || alpha.Height() != height) alpha = Halve(alpha);

  TShadowProducer producer(params_, border);
  return producer.Produce(alpha, keepGoing);
}

std::optional<TBitmap> MakeShadow(const TBitmap& source, const TShadowParams& params,
                                  const std::function<bool()>& keepGoing) {
  return TShadowGenerator(params).Generate(source, keepGoing);
}

}  // namespace dax::show
