// Text bitmaps: the outlines of a text obtained (stored entries first, else live), measured,
// laid out and rasterised white on transparent white.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "container/FileAccessor.h"
#include "foundation/Bitmap.h"
#include "image/BitmapStore.h"
#include "text/FontSource.h"
#include "text/TextKey.h"
#include "text/VectorText.h"

namespace dax::text {

// The largest text bitmap: a side and the pixel count; beyond, the largest scale that fits.
constexpr int kMaxTextSide = 16384;
constexpr int64_t kMaxTextPixels = 64LL << 20;

// Where a text's outlines came from.
struct TObtainedText {
  TCachedVectorText text;
  std::string owner;                // font cache owner of its glyphs
  std::string entryName;            // the "VectTxt2: " name looked for
  bool stored = false;              // read from the show (else vectorized live)
  std::optional<TFontChoice> font;  // the live font, when vectorized live
};

// Stored entry (under either quoting), its glyph caches loaded into TFontCache under
// `fontCacheKey`; else vectorized live. `accessor` may be null (live only).
TObtainedText ObtainOutlines(const TTextParams& params, container::TFileAccessor* accessor,
                             const std::string& fontCacheKey);

struct TLineLayout {
  double x = 0, y = 0;         // top-left of the line box in the bitmap, pixels
  double left = 0, right = 0;  // the line's ink extent from its pen origin, scaled
  double ascent = 0, descent = 0;
};

struct TTextLayout {
  int width = 0;
  int height = 0;
  double scale = 1;  // after fitting into the size caps
  std::vector<TLineLayout> lines;
};

class TTextProducer {
 public:
  TTextProducer(const TCachedVectorText& text, std::string owner)
      : text_(text), owner_(std::move(owner)) {}

  void SetAlignment(int align) { align_ = align; }
  void SetLineSpacing(double spacing) { lineSpacing_ = spacing; }
  // Asked between lines; false stops the production (nullopt).
  void SetProgress(std::function<bool()> keepGoing) { keepGoing_ = std::move(keepGoing); }

  // Bitmap size and line places at `scale` (offset included); over the caps the scale shrinks.
  TTextLayout Measure(double scale, double offsetX = 0, double offsetY = 0) const;
  std::optional<TBitmap> Produce(uint32_t textColor, uint32_t backgroundColor, double offsetX,
                                 double offsetY, bool underline, bool strikeout,
                                 double scale) const;

 private:
  const TCachedVectorText& text_;
  std::string owner_;
  int align_ = 0;
  double lineSpacing_ = 0;
  std::function<bool()> keepGoing_;
};

// A text's bitmap as a picture: sized when made, its pixels made at level 0 only.
class TTextBitmapStore : public image::TSysBitmapStore {
 public:
  // nullptr when the key does not parse.
  static TRef<TTextBitmapStore> Create(const std::string& key, container::TFileAccessor* accessor,
                                       const std::string& fontCacheKey,
                                       TPixelFormat format = TPixelFormat::A8R8G8B8);

  const TTextParams& Params() const { return params_; }
  const TObtainedText& Source() const { return source_; }

 protected:
  std::unique_ptr<TBitmap> ProduceLevel(int level) override;

 private:
  TTextBitmapStore(std::string key, TTextParams params, TObtainedText source, TTextLayout layout,
                   TPixelFormat format);
  TTextParams params_;
  TObtainedText source_;
  TTextLayout layout_;
};

}  // namespace dax::text
