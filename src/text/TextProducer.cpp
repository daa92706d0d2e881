/*
 * Obtains a text's outlines, from a stored "VectTxt2: " entry whose glyph caches are loaded into
 * TFontCache or else vectorized live, then measures and rasterises them. Every glyph a text places
 * is looked up once into a table that measuring and drawing share. Lines are laid out with a
 * one-pixel border plus ink overhang, and the scale shrinks when the bitmap would pass the side or
 * pixel caps. TTextBitmapStore parses the key and measures once when made, keeping the fitted
 * scale so that producing level 0 renders at exactly that size.
 */
#include "text/TextProducer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "foundation/Log.h"
#include "text/Rasterizer.h"

namespace dax::text {
namespace {

// A stored entry larger than this is not a text's outlines.
constexpr int64_t kMaxEntryBytes = 64LL << 20;
// A glyph drawn more than this many times its em size is damage, not a text.
constexpr double kMaxGlyphFactor = 1e4;

// A stream is tried before a file. A missing entry, a negative or oversized length, or any
// std::exception gives nullopt. A short read shrinks the vector to the bytes actually returned.
std::optional<std::vector<uint8_t>> ReadEntry(container::TFileAccessor& accessor,
                                              const std::string& name) {
  try {
    std::unique_ptr<TStream> stream = accessor.OpenStream(name);
    if (!stream) stream = accessor.OpenFile(name);
    if (!stream) return std::nullopt;
    const int64_t size = stream->Size();
    if (size < 0 || size > kMaxEntryBytes) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    bytes.resize(stream->ReadUpTo(bytes.data(), bytes.size()));
    return bytes;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Every glyph cache a stored text names, loaded under the show's key unless already there.
bool LoadGlyphCaches(const TCachedVectorText& text, container::TFileAccessor& accessor,
                     const std::string& fontCacheKey) {
  // The set removes duplicate font names, so each cache entry is read at most once.
  std::set<std::string> fonts;
  for (const TVectorLine& line : text.lines)
    for (const TPlacedGlyph& glyph : line.glyphs) fonts.insert(glyph.font);
  TFontCache& cache = TFontCache::Instance();
  for (const std::string& font : fonts) {
    if (cache.HasCache(fontCacheKey, font)) continue;
    std::optional<std::vector<uint8_t>> bytes = ReadEntry(accessor, GlyphCacheName(font));
    // One missing or unreadable cache rejects the whole stored text, so the caller tries the other
    // quoting or vectorizes live.
    if (!bytes) return false;
    std::optional<TGlyphCache> read = TGlyphCache::Read(*bytes);
    if (!read) return false;
    if (read->FontName() == font) {
      cache.AddCache(fontCacheKey, std::move(*read));
    } else {
      // The placements name the cache by its entry; that name is the one looked up.
      TGlyphCache renamed(font);
      // The glyphs are copied into a cache carrying the placements' font name, because FindGlyph
      // is asked by that name.
      for (const TGlyph& glyph : read->Glyphs()) renamed.Add(glyph);
      cache.AddCache(fontCacheKey, std::move(renamed));
    }
  }
  return true;
}

using TGlyphTable = std::map<std::pair<std::string, int16_t>, std::optional<TGlyph>>;

// The glyphs a text places, each looked up once.
TGlyphTable GlyphsOf(const TCachedVectorText& text, const std::string& owner) {
  // A glyph the cache lacks is kept as nullopt, so it is not searched for again and Lookup returns
  // null for it.
  TGlyphTable table;
  for (const TVectorLine& line : text.lines)
    for (const TPlacedGlyph& placed : line.glyphs) {
      auto key = std::make_pair(placed.font, placed.key);
      if (!table.contains(key))
        table.emplace(key, TFontCache::Instance().FindGlyph(owner, placed.font, placed.key));
    }
  return table;
}

const TGlyph* Lookup(const TGlyphTable& table, const TPlacedGlyph& placed) {
  auto found = table.find(std::make_pair(placed.font, placed.key));
  return found != table.end() && found->second ? &*found->second : nullptr;
}

// The scale from glyph units to text pixels. Size 24 over em size 2048 gives 0.01171875. An em
// size of 0 gives infinity or NaN, which becomes 0, so the glyph adds no extent and draws at zero
// size. The factor is capped at kMaxGlyphFactor.
double Factor(const TPlacedGlyph& placed, const TGlyph& glyph) {
  const double f = static_cast<double>(placed.size) / glyph.emSize;
  return std::isfinite(f) && f > 0 ? std::min(f, kMaxGlyphFactor) : 0;
}

// One line's extent in the text's pixels (unscaled): its advance width, how far ink reaches
// left of its origin and right of its width, its ascent and descent.
struct TLineExtent {
  double width = 0, leftOver = 0, rightOver = 0, ascent = 0, descent = 0;
};

TLineExtent ExtentOf(const TVectorLine& line, const TCachedVectorText& text,
                     const TGlyphTable& glyphs) {
  TLineExtent e;
  // A blank line still takes the text's ascent and descent, so it keeps its height.
  if (line.glyphs.empty()) {
    e.ascent = text.ascent;
    e.descent = text.descent;
    return e;
  }
  // Starting the ink bounds at 0 keeps leftOver at zero or above.
  double inkLeft = 0, inkRight = 0;
  for (const TPlacedGlyph& placed : line.glyphs) {
    const TGlyph* glyph = Lookup(glyphs, placed);
    if (!glyph) continue;
    const double f = Factor(placed, *glyph);
    // The three metrics sum to the advance and the middle one counts as ink. A glyph at x 10 with
    // scaled a -2, b 8, c 1 reaches width 17, with ink from 8 to 16 and no overhang. A glyph with
    // no ink (b not above 0) widens only the advance.
    const double a = glyph->metrics[0] * f, b = glyph->metrics[1] * f, c = glyph->metrics[2] * f;
    e.width = std::max(e.width, placed.x + a + b + c);
    if (b > 0) {
      inkLeft = std::min(inkLeft, placed.x + a);
      inkRight = std::max(inkRight, placed.x + a + b);
    }
    e.ascent = std::max(e.ascent, glyph->metrics[3] * f);
    e.descent = std::max(e.descent, glyph->metrics[4] * f);
  }
  e.leftOver = -inkLeft;
  e.rightOver = std::max(0.0, inkRight - e.width);
  return e;
}

// ceil of a part that untrusted metrics may make negative or absurd.
double Part(double value) {
  // NaN, infinite and negative values count as 0, so a bad metric cannot shrink or explode a
  // margin.
  return std::isfinite(value) && value > 0 ? std::ceil(value) : 0;
}

bool Fits(const TTextLayout& layout) {
  // The pixel product is taken in 64 bits. The pixel cap is below the side cap squared, so both
  // tests matter.
  return layout.width <= kMaxTextSide && layout.height <= kMaxTextSide &&
         static_cast<int64_t>(layout.width) * layout.height <= kMaxTextPixels;
}

TTextLayout LayoutAt(const TCachedVectorText& text, const TGlyphTable& glyphs, double s,
                     double lineSpacing, int align, double offsetX, double offsetY) {
  std::vector<TLineExtent> extents;
  extents.reserve(text.lines.size());
  // The text's own ascent and descent set the line pitch. A glyph taller than them widens only the
  // top or bottom margin.
  double widest = 0, leftOver = 0, rightOver = 0, ascent = text.ascent, descent = text.descent;
  for (const TVectorLine& line : text.lines) {
    TLineExtent e = ExtentOf(line, text, glyphs);
    widest = std::max(widest, Part(s * e.width));
    leftOver = std::max(leftOver, e.leftOver);
    rightOver = std::max(rightOver, e.rightOver);
    ascent = std::max(ascent, e.ascent);
    descent = std::max(descent, e.descent);
    extents.push_back(e);
  }
  const double pitch = std::max(0.0, s * (static_cast<double>(text.ascent) + text.descent));
  const double spacing = std::isfinite(lineSpacing) ? lineSpacing : 0;
  // With spacing 100 and pitch 20, the step is 30. Spacing at or below -200 gives a step of 0,
  // which stacks every line on the first.
  const double step = pitch * std::max(0.0, 1 + spacing / 200);
  const double left = Part(s * leftOver), right = Part(s * rightOver);
  const double top = Part(s * (ascent - text.ascent));
  const double bottom = Part(s * (descent - text.descent));
  const size_t n = text.lines.size();
  // Three lines with pitch 20 and step 30 give a body of 20 + 2 * 30 = 80.
  const double body = n == 0 ? 0 : std::round(pitch + static_cast<double>(n - 1) * step);

  TTextLayout layout;
  layout.scale = s;
  // The 2 adds a one-pixel border on each side; left alignment starts at 1 + left to match.
  const double width = widest + left + right + 2;
  const double height = body + top + bottom + 2;
  // Over a side's cap the fitting below shrinks the scale; keep the double from overflowing.
  layout.width = static_cast<int>(std::min(width, 4.0 * kMaxTextSide * kMaxTextSide));
  layout.height = static_cast<int>(std::min(height, 4.0 * kMaxTextSide * kMaxTextSide));
  for (size_t i = 0; i < n; ++i) {
    const TLineExtent& e = extents[i];
    TLineLayout line;
    const double w = s * e.width;
    if (align == 1)
      line.x = (layout.width - (w + s * e.leftOver + s * e.rightOver)) / 2 + s * e.leftOver;
    else if (align == 2)
      line.x = layout.width - 1 - right - w;
    else
      line.x = 1 + left;
    // Offsets apply after alignment and are rounded to whole pixels, along with the position.
    line.x = std::round(line.x + offsetX);
    // y is the top of the line box; Produce puts the baseline at y plus the scaled text ascent.
    line.y = std::round(1 + top + static_cast<double>(i) * step + offsetY);
    line.left = -s * e.leftOver;
    line.right = w + s * e.rightOver;
    line.ascent = s * e.ascent;
    line.descent = s * e.descent;
    layout.lines.push_back(line);
  }
  return layout;
}

TTextLayout MeasureWith(const TCachedVectorText& text, const TGlyphTable& glyphs, double scale,
                        double lineSpacing, int align, double offsetX, double offsetY) {
  // A non-finite or non-positive scale becomes 0, which leaves only the border.
  double s = std::isfinite(scale) && scale > 0 ? scale : 0;
  TTextLayout layout = LayoutAt(text, glyphs, s, lineSpacing, align, offsetX, offsetY);
  if (Fits(layout)) return layout;
  const int askedWidth = layout.width, askedHeight = layout.height;
  // The fixed margins make the size not quite proportional to the scale: a few rounds.
  for (int round = 0; round < 16 && !Fits(layout); ++round) {
    const double w = layout.width, h = layout.height;
    const double shrink = std::min({kMaxTextSide / w, kMaxTextSide / h,
                                    std::sqrt(static_cast<double>(kMaxTextPixels) / (w * h))});
    s *= std::min(shrink, 1.0) * 0.999;
    layout = LayoutAt(text, glyphs, s, lineSpacing, align, offsetX, offsetY);
  }
  // At scale 0 every part is 0, so the bitmap is 2x2 and always fits. The log below is reached
  // only when the asked size did not fit.
  if (!Fits(layout)) layout = LayoutAt(text, glyphs, 0, lineSpacing, align, offsetX, offsetY);
  TLogLine("Text bitmap ")
      .Int(askedWidth)
      .Add("x")
      .Int(askedHeight)
      .Add(" over the size caps: scale ")
      .Float(scale)
      .Add(" -> ")
      .Float(layout.scale);
  return layout;
}

TPath Rectangle(double x0, double y0, double x1, double y1) {
  const auto p = [](double x, double y, int32_t command) {
    return TPathPoint{static_cast<float>(x), static_cast<float>(y), command};
  };
  return {p(x0, y0, kPathMoveTo), p(x1, y0, kPathLineTo), p(x1, y1, kPathLineTo),
          p(x0, y1, kPathLineTo), p(x0, y0, kPathClose)};
}

// Source over destination, both unpremultiplied ARGB.
uint32_t Over(uint32_t src, uint32_t dst) {
  const double as = (src >> 24) / 255.0, ad = (dst >> 24) / 255.0;
  const double ao = as + ad * (1 - as);
  // Two transparent pixels give 0, which also avoids dividing by zero.
  if (ao <= 0) return 0;
  uint32_t out = static_cast<uint32_t>(std::lround(ao * 255)) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const double cs = (src >> shift) & 255, cd = (dst >> shift) & 255;
    // Each channel is weighted by its alpha and divided by the output alpha. A fully opaque source
    // returns its own colour.
    out |= static_cast<uint32_t>(std::lround((cs * as + cd * ad * (1 - as)) / ao)) << shift;
  }
  return out;
}

}  // namespace

TObtainedText ObtainOutlines(const TTextParams& params, container::TFileAccessor* accessor,
                             const std::string& fontCacheKey) {
  TObtainedText out;
  // The name always uses the key's quoting, even when the text is found under the other quoting or
  // vectorized live.
  out.entryName = VectorTextName(params);
  if (accessor) {
    for (const std::string& name : {out.entryName, VectorTextNameTogether(params)}) {
      std::optional<std::vector<uint8_t>> bytes = ReadEntry(*accessor, name);
      if (!bytes) continue;
      std::optional<TCachedVectorText> text = TCachedVectorText::Read(*bytes);
      if (!text || !LoadGlyphCaches(*text, *accessor, fontCacheKey)) continue;
      out.text = std::move(*text);
      // Only stored text gets an owner; live glyphs keep an empty owner.
      out.owner = fontCacheKey;
      out.stored = true;
      return out;
    }
  }
  TFontSource& source = TFontSource::Instance();
  out.font = source.Choose(params.fontName, params.style);
  if (out.font)
    out.text = source.Vectorize(*out.font, params.lines);
  else
    out.text.lines.resize(params.lines.size());
  return out;
}

TTextLayout TTextProducer::Measure(double scale, double offsetX, double offsetY) const {
  // The glyph table is rebuilt on each call.
  return MeasureWith(text_, GlyphsOf(text_, owner_), scale, lineSpacing_, align_, offsetX, offsetY);
}

std::optional<TBitmap> TTextProducer::Produce(uint32_t textColor, uint32_t backgroundColor,
                                              double offsetX, double offsetY, bool underline,
                                              bool strikeout, double scale) const {
  const TGlyphTable glyphs = GlyphsOf(text_, owner_);
  // layout.scale may be smaller than the scale asked for, and both drawing and strokes use the
  // fitted one.
  const TTextLayout layout =
      MeasureWith(text_, glyphs, scale, lineSpacing_, align_, offsetX, offsetY);
  const double s = layout.scale;
  TRasterHelper raster;
  // A bitmap that cannot be started gives nullopt.
  if (!raster.BeginPaint(layout.width, layout.height)) return std::nullopt;
  const TPaint paint(textColor);
  for (size_t i = 0; i < text_.lines.size(); ++i) {
    // The callback is asked before each line after the first. The paint is ended before returning
    // nullopt.
    if (i > 0 && keepGoing_ && !keepGoing_()) {
      raster.EndPaint();
      return std::nullopt;
    }
    const TLineLayout& line = layout.lines[i];
    const double baseline = line.y + s * text_.ascent;
    for (const TPlacedGlyph& placed : text_.lines[i].glyphs) {
      const TGlyph* glyph = Lookup(glyphs, placed);
      if (!glyph || glyph->path.empty()) continue;
      const double f = s * Factor(placed, *glyph);
      // The glyph's units are scaled by f and placed at the line's pen origin plus the glyph's
      // scaled x, on the baseline.
      const TPathTransform transform{f, f, line.x + s * placed.x, baseline};
      try {
        raster.FillPath(glyph->path, TFillRule::NonZero, paint, transform);
      } catch (const ETextError&) {
        // A glyph the rasteriser cannot read draws nothing.
      }
    }
    // The strokes run along the line's advance, from its pen origin.
    const double width = s * ExtentOf(text_.lines[i], text_, glyphs).width;
    const auto stroke = [&](float position, float thickness) {
      const double y = baseline + s * position;
      // A stroke is at least one pixel thick, whatever the scale.
      const double h = std::max(1.0, s * thickness);
      if (width > 0 && std::isfinite(y) && std::isfinite(h))
        raster.FillPath(Rectangle(line.x, y, line.x + width, y + h), TFillRule::NonZero, paint);
    };
    // Metrics 0 and 1 are the underline's offset from the baseline and its thickness; metrics 2
    // and 3 do the same for the strike-out.
    if (underline) stroke(text_.metrics[0], text_.metrics[1]);
    if (strikeout) stroke(text_.metrics[2], text_.metrics[3]);
  }
  TBitmap bitmap = raster.EndPaint();
  // Only a background with some alpha is composited. Opaque text pixels are skipped, because Over
  // would return them unchanged.
  if (backgroundColor >> 24) {
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) {
        const uint32_t pixel = bitmap.Pixel(x, y);
        if (pixel >> 24 != 255) bitmap.SetPixel(x, y, Over(pixel, backgroundColor));
      }
  }
  return bitmap;
}

TTextBitmapStore::TTextBitmapStore(std::string key, TTextParams params, TObtainedText source,
                                   TTextLayout layout, TPixelFormat format)
    : TSysBitmapStore(std::move(key), layout.width, layout.height, format),
      params_(std::move(params)),
      source_(std::move(source)),
      layout_(std::move(layout)) {}

// The key is parsed and the outlines obtained and measured here, so the store's size is fixed when
// it is made.
TRef<TTextBitmapStore> TTextBitmapStore::Create(const std::string& key,
                                                container::TFileAccessor* accessor,
                                                const std::string& fontCacheKey,
                                                TPixelFormat format) {
  std::optional<TTextParams> params = ParseTextKey(key);
  if (!params) return nullptr;
  TObtainedText source = ObtainOutlines(*params, accessor, fontCacheKey);
  TTextProducer producer(source.text, source.owner);
  producer.SetAlignment(params->align);
  producer.SetLineSpacing(params->lineSpacing);
  TTextLayout layout = producer.Measure(params->scale, params->offsetX, params->offsetY);
  return TRef<TTextBitmapStore>::Adopt(
      new TTextBitmapStore(key, std::move(*params), std::move(source), std::move(layout), format));
}

std::unique_ptr<TBitmap> TTextBitmapStore::ProduceLevel(int level) {
  if (level != 0) return nullptr;
  TTextProducer producer(source_.text, source_.owner);
  producer.SetAlignment(params_.align);
  producer.SetLineSpacing(params_.lineSpacing);
  // The background's alpha of 0 skips the background pass, leaving white text on transparent
  // white. Rendering at the fitted layout_.scale reproduces the measured size without a second
  // shrink.
  std::optional<TBitmap> bitmap = producer.Produce(0xFFFFFFFF, 0x00FFFFFF, params_.offsetX,
                                                   params_.offsetY, params_.style & kStyleUnderline,
                                                   params_.style & kStyleStrikeOut, layout_.scale);
  if (!bitmap) return nullptr;
  // The render is always ARGB, so it is converted only when the store's format differs.
  if (Format() != TPixelFormat::A8R8G8B8) *bitmap = image::ConvertBitmap(*bitmap, Format());
  return std::make_unique<TBitmap>(std::move(*bitmap));
}

}  // namespace dax::text
