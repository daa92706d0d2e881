// Bytes as a stored vectorized text and a glyph cache (split where the first two bytes say),
// laid out and rasterised, then as a text key and a text with macros: nothing may crash, hang
// or leak, and what loads must keep the readers' promises (counts within their caps, a kept
// path valid) and give a bitmap within the size caps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/Macros.h"
#include "text/TextKey.h"
#include "text/TextProducer.h"
#include "text/VectorText.h"

namespace {

using namespace dax::text;

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckCache(const TGlyphCache& cache) {
  Check(cache.Count() <= static_cast<size_t>(kMaxGlyphs));
  for (const TGlyph& glyph : cache.Glyphs()) {
    Check(glyph.path.size() <= static_cast<size_t>(kMaxPointsPerGlyph));
    if (glyph.path.empty()) continue;
    Check(glyph.emSize > 0);
    Check(ValidatePath(glyph.path));
  }
}

void CheckText(const TCachedVectorText& text, const TGlyphCache* cache) {
  Check(text.lines.size() <= static_cast<size_t>(kMaxLines));
  Check(text.ascent >= -1'000'000 && text.ascent <= 1'000'000);
  Check(text.descent >= -1'000'000 && text.descent <= 1'000'000);
  for (const TVectorLine& line : text.lines) {
    Check(line.glyphs.size() <= static_cast<size_t>(kMaxGlyphsPerLine));
    // The glyph look-up that layout makes for each placed glyph.
    if (cache)
      for (const TPlacedGlyph& glyph : line.glyphs)
        if (glyph.font == cache->FontName()) cache->Find(glyph.key);
  }
}

// Lays the text out with its glyphs in the font cache, as a show's stored entries are, and
// rasterises it when the bitmap is small enough to keep the fuzzer quick.
void Draw(const TCachedVectorText& text, const std::optional<TGlyphCache>& cache, uint8_t mode) {
  constexpr const char* kOwner = "fuzz";
  TFontCache& fonts = TFontCache::Instance();
  fonts.Clear();
  if (cache) fonts.AddCache(kOwner, *cache);
  TTextProducer producer(text, kOwner);
  producer.SetAlignment(mode % 3);
  producer.SetLineSpacing(static_cast<int>(mode) - 128);
  const double scale = 0.25 + (mode >> 4) / 4.0;
  const TTextLayout layout = producer.Measure(scale);
  Check(layout.width >= 0 && layout.width <= kMaxTextSide);
  Check(layout.height >= 0 && layout.height <= kMaxTextSide);
  Check(int64_t{layout.width} * layout.height <= kMaxTextPixels);
  if (int64_t{layout.width} * layout.height > (1 << 22)) return;
  const bool lines = mode & 8;
  if (std::optional<dax::TBitmap> bitmap = producer.Produce(
          0xFFFFFFFF, mode & 4 ? 0xFF102030 : 0x00FFFFFF, 0, 0, lines, lines, scale))
    Check(bitmap->Width() == layout.width && bitmap->Height() == layout.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::span<const uint8_t> body(data + 2, size - 2);
  const size_t split = (data[0] | size_t{data[1]} << 8) % (body.size() + 1);

  std::optional<TGlyphCache> cache = TGlyphCache::Read(body.subspan(split));
  if (cache) CheckCache(*cache);
  if (std::optional<TCachedVectorText> text = TCachedVectorText::Read(body.first(split))) {
    CheckText(*text, cache ? &*cache : nullptr);
    Draw(*text, cache, data[0]);
  }

  const std::string_view chars(reinterpret_cast<const char*>(body.data()), body.size());
  if (std::optional<TTextParams> params = ParseTextKey(chars)) {
    // A key made from parsed fields parses again (a font name holding ":" may move fields).
    Check(ParseTextKey(MakeTextKey(*params)).has_value());
    VectorTextName(*params);
    VectorTextNameTogether(*params);
  }
  // Every macro answered with the text itself: one pass, so this ends, within the cap.
  const std::string expanded =
      Dax_MacrosToTextParser(chars, [&](std::string_view) { return std::string(chars); });
  Check(!expanded.empty() && expanded.size() <= kMaxExpandedText);
  return 0;
}
