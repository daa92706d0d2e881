// Drop shadow images: an object's silhouette (its alpha, or a grey mask) blurred by a down- and
// up-sampling pass, shaped by a contour curve and coloured. Pure image work: no threads, no
// drawing; the caller caches the result under ShadowName and draws it enlarged by the border.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "show/ContourCurves.h"

namespace dax::show {

constexpr double kDefaultShadowSize = 16;
// The enlarged working image never passes this many pixels; r shrinks to fit.
constexpr int64_t kMaxShadowPixels = 64ll * 1024 * 1024;

struct TShadowParams {
  double size = kDefaultShadowSize;  // "ShadowSize", in source pixels at level 0
  uint32_t color = 0xFF000000;       // ARGB, straight alpha
  int spreadIndex = 0;               // "ShadowSpreadIndex": the contour curve
  int workingLevel = 0;              // the source is halved this many times first
};

// Radius factor r = size ÷ 2^level + 1 (non-positive → 1, NaN size → 16) and border
// b = ceil(2.5 r): the shadow image is the (reduced) source enlarged by b on every side.
struct TShadowBorder {
  double r = 1;
  int b = 3;
};
// Unbounded by a source: only NaN is mended, r is kept finite (at most 2^30).
TShadowBorder ShadowBorder(double size, int level);
// For a working-scale source of width × height: r at most the larger side, and the enlarged
// image at most kMaxShadowPixels (r shrinks; if even r = 1 does not fit, b is -1: no shadow).
TShadowBorder ShadowBorder(double size, int level, int width, int height);

// "Shadow: size:color:spread:level:sourceName"; equal parameters and source give equal names.
std::string ShadowName(const TShadowParams& params, const std::string& sourceName);

// The blur pass at one radius factor with its contour and reusable working buffers.
class TDropShadow {
 public:
  // Each blurred row of coverage, top to bottom; `row` holds the enlarged width.
  using TRowSink = std::function<void(int y, const uint8_t* row)>;

  TDropShadow(double radiusFactor, const TCurvesData& contour);
  double RadiusFactor() const { return r_; }
  const TCurvesData& Contour() const { return contour_; }
  // Blurs the 8-bit `coverage` as if enlarged by `border` transparent pixels on every side
  // (the frame is never stored): down by 1/r, back up, through the contour. False when
  // keepGoing said stop between rows.
  bool Blur(const TBitmap& coverage, int border, const TRowSink& sink,
            const std::function<bool()>& keepGoing);

 private:
  double r_;
  TCurvesData contour_;
  std::vector<uint8_t> contourTable_;  // 4096 entries when the contour is not the identity
  std::vector<float> small_;           // the down-sampled image, row by row
};

// A drop shadow with its colour and size: coverage in, coloured shadow out.
class TShadowProducer {
 public:
  TShadowProducer(const TShadowParams& params, TShadowBorder border);
  // `coverage` is the working-scale 8-bit silhouette; the result is it enlarged by the border,
  // blurred and coloured. nullopt when interrupted.
  std::optional<TBitmap> Produce(const TBitmap& coverage, const std::function<bool()>& keepGoing);

 private:
  TDropShadow shadow_;
  int border_;
  uint32_t color_;
};

// Turns an object's image into its shadow: reduce to the working level, take the alpha into an
// enlarged 8-bit image, blur, contour, colour.
class TShadowGenerator {
 public:
  explicit TShadowGenerator(const TShadowParams& params);
  const TShadowParams& Params() const { return params_; }
  std::string Name(const std::string& sourceName) const { return ShadowName(params_, sourceName); }
  // The border for a source of this size at the working level (after reduction).
  TShadowBorder Border(int sourceWidth, int sourceHeight) const;
  std::optional<TBitmap> Generate(const TBitmap& source,
                                  const std::function<bool()>& keepGoing) const;

 private:
  TShadowParams params_;
};

// A32 sources give their alpha, L8 masks their grey, other formats are converted first (X8R8G8B8
// and R5G6B5 are opaque). The result is A8R8G8B8 (straight alpha), the reduced source enlarged
// by ShadowBorder(...).b on every side. nullopt when interrupted, for an empty source, or when
// no border fits.
std::optional<TBitmap> MakeShadow(const TBitmap& source, const TShadowParams& params,
                                  const std::function<bool()>& keepGoing = {});

}  // namespace dax::show
