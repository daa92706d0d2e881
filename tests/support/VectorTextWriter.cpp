/*
 * Serializes cached vector text and glyph caches into little-endian records through TRecordWriter.
 * It also builds a show's pair of entries for a letter drawn as a square. A vector-text record
 * holds the line count, ascent, descent and text metrics, then each line's glyphs. A glyph-cache
 * record holds the glyph count and font name, then each glyph's key, metrics, em size and path
 * points.
 */
#include "support/VectorTextWriter.h"

#include <bit>

#include "foundation/Strings.h"

namespace dax::test {

void TRecordWriter::Float(float value) {
  // Stores the float's raw 32-bit pattern, not a converted integer.
  Little(std::bit_cast<uint32_t>(value), 4);
}

void TRecordWriter::String(std::string_view utf8) {
  // The length counts UTF-16 units, so a character outside the Basic Multilingual Plane counts as
  // 2.
  const std::u16string wide = Utf8ToWide(utf8);
  Int(static_cast<int32_t>(wide.size()));
  for (char16_t unit : wide) Little(unit, 2);
}

void TRecordWriter::Little(uint32_t value, int bytes) {
  // The lowest byte comes first: 0x0102 written in 2 bytes gives 02 then 01.
  for (int i = 0; i < bytes; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> WriteCachedVectorText(const text::TCachedVectorText& vectorText) {
  TRecordWriter out;
  out.Int(static_cast<int32_t>(vectorText.lines.size()));
  out.Int(vectorText.ascent);
  out.Int(vectorText.descent);
  for (float metric : vectorText.metrics) out.Float(metric);
  for (const text::TVectorLine& line : vectorText.lines) {
    out.Int(static_cast<int32_t>(line.glyphs.size()));
    for (const text::TPlacedGlyph& glyph : line.glyphs) {
      out.Int(glyph.x);
      out.Float(glyph.size);
      out.Short(glyph.key);
      out.String(glyph.font);
    }
  }
  return out.Bytes();
}

std::vector<uint8_t> WriteGlyphCache(const text::TGlyphCache& cache) {
  TRecordWriter out;
  out.Int(static_cast<int32_t>(cache.Count()));
  out.String(cache.FontName());
  for (const text::TGlyph& glyph : cache.Glyphs()) {
    out.Short(glyph.key);
    for (int32_t metric : glyph.metrics) out.Int(metric);
    out.Float(glyph.emSize);
    out.Int(static_cast<int32_t>(glyph.path.size()));
    for (const text::TPathPoint& p : glyph.path) {
      out.Float(p.x);
      out.Float(p.y);
      out.Int(p.command);
    }
  }
  return out.Bytes();
}

}  // namespace dax::test

namespace dax::test {

std::vector<std::pair<std::string, std::string>> SquareLetterEntries(const std::string& font,
                                                                     const std::string& styles,
                                                                     const std::string& letter) {
  text::TCachedVectorText stored;
  stored.ascent = 80;
  stored.descent = 20;
  stored.lines.push_back({{{.x = 0, .size = 100, .key = 1, .font = font}}});
  text::TGlyph square;
  square.key = 1;
  square.emSize = 100;
  square.metrics[1] = 100;  // the black box
  square.metrics[3] = 80;
  square.metrics[4] = 20;
  // y points down: the top at -80 lies above the baseline and the bottom at 20 below it, matching
  // ascent 80 and descent 20.
  square.path = {{0, -80, text::kPathMoveTo},
                 {100, -80, text::kPathLineTo},
                 {100, 20, text::kPathLineTo},
                 {0, 20, text::kPathLineTo},
                 {0, -80, text::kPathClose}};
  text::TGlyphCache cache(font);
  cache.Add(square);
  auto bytes = [](const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); };
  // The text entry's name quotes the letter after the font and styles; the cache entry is named by
  // the font alone.
  return {{"VectTxt2: " + font + ":" + styles + ":\"" + letter + "\"",
           bytes(WriteCachedVectorText(stored))},
          {"VectTextCache: " + font, bytes(WriteGlyphCache(cache))}};
}

}  // namespace dax::test
