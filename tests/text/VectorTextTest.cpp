/*
 * Checks how glyph caches and vectorized texts are read back from byte records. Records come
 * either from the test writers (`WriteGlyphCache`, `WriteCachedVectorText`) or are built field by
 * field with `TRecordWriter`. The hand-built ones note the byte offsets of their counts and
 * lengths, so `PatchInt` can overwrite one field with an impossible value. The readers return no
 * record when a record is cut short or holds an impossible count, length or text metric. A glyph
 * with a bad em size or outline is kept with its metrics but an empty path.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "support/VectorTextWriter.h"
#include "text/VectorText.h"

namespace dax::text {
namespace {

using test::TRecordWriter;
using test::WriteCachedVectorText;
using test::WriteGlyphCache;

// Metrics are derived from the key so every glyph's differ and a swapped glyph shows up; key 36
// gives 358 to 362, key -3 gives -32 to -28.
TGlyph Glyph(int16_t key, float emSize, TPath path) {
  TGlyph g;
  g.key = key;
  for (int i = 0; i < 5; ++i) g.metrics[i] = key * 10 + i - 2;
  g.emSize = emSize;
  g.path = std::move(path);
  return g;
}

const TPath kSquare = {{0, 0, kPathMoveTo},
                       {10, 0, kPathLineTo},
                       {10, -10, kPathLineTo},
                       {0, -10, kPathLineTo},
                       {0, 0, kPathClose}};
// One quad (two QuadTo points) and one cubic (three CubicTo points); the fractions are exact in
// float, so equality after the round trip holds.
const TPath kCurves = {{0, 0, kPathMoveTo},      {5, -8, kPathQuadTo},  {10, 0, kPathQuadTo},
                       {12, 3, kPathCubicTo},    {14, 6, kPathCubicTo}, {1.5f, 2.25f, kPathCubicTo},
                       {1.5f, 2.25f, kPathClose}};

// Covers a non-ASCII font name, a negative key, two em sizes and a glyph with no path.
TGlyphCache SampleCache() {
  TGlyphCache cache("Schrift ä");
  cache.Add(Glyph(36, 2048, kSquare));
  cache.Add(Glyph(-3, 1000, kCurves));
  cache.Add(Glyph(3, 1000, {}));  // a space: no outline
  return cache;
}

// Covers a negative descent, fractional and negative metrics, an empty middle line, a negative x
// and an empty font name.
TCachedVectorText SampleText() {
  TCachedVectorText text;
  text.ascent = 90;
  text.descent = -21;
  text.metrics[0] = 10.5f;
  text.metrics[1] = 2;
  text.metrics[2] = -30.25f;
  text.metrics[3] = 2;
  text.lines.resize(3);
  text.lines[0].glyphs = {{0, 48, 36, "Schrift ä"}, {31, 48.5f, -3, "Other"}};
  // line 1 stays empty
  text.lines[2].glyphs = {{-4, 12, 3, ""}};
  return text;
}

void ExpectSameGlyphs(const TGlyphCache& read, const TGlyphCache& written) {
  EXPECT_EQ(read.FontName(), written.FontName());
  ASSERT_EQ(read.Count(), written.Count());
  for (size_t i = 0; i < read.Count(); ++i) {
    const TGlyph& a = read.Glyphs()[i];
    const TGlyph& b = written.Glyphs()[i];
    SCOPED_TRACE(b.key);
    EXPECT_EQ(a.key, b.key);
    // The metrics are an array, so they are compared byte by byte.
    EXPECT_EQ(0, std::memcmp(a.metrics, b.metrics, sizeof a.metrics));
    EXPECT_EQ(a.emSize, b.emSize);
    EXPECT_EQ(a.path, b.path);
  }
}

TEST(VectorTextTest, GlyphCacheRoundTripsThroughTheWriter) {
  const TGlyphCache cache = SampleCache();
  const std::optional<TGlyphCache> read = TGlyphCache::Read(WriteGlyphCache(cache));
  ASSERT_TRUE(read);
  ExpectSameGlyphs(*read, cache);
  ASSERT_TRUE(read->Find(-3));
  EXPECT_EQ(read->Find(-3)->path.size(), kCurves.size());
}

// Hand-built record: count 3, the font name, then per glyph a short key, five int metrics, the em
// size and a point count of 0. Key 7 comes twice; the read keeps two glyphs, and key 7 stays first
// but carries the later em size, 200.
TEST(VectorTextTest, ARepeatedGlyphKeyReplacesTheFirst) {
  TRecordWriter out;
  out.Int(3);
  out.String("F");
  for (auto [key, em] : {std::pair<int16_t, float>{7, 100}, {8, 100}, {7, 200}}) {
    out.Short(key);
    for (int i = 0; i < 5; ++i) out.Int(0);
    out.Float(em);
    out.Int(0);
  }
  const std::optional<TGlyphCache> read = TGlyphCache::Read(out.Bytes());
  ASSERT_TRUE(read);
  ASSERT_EQ(read->Count(), 2u);
  EXPECT_EQ(read->Glyphs()[0].key, 7);
  EXPECT_EQ(read->Glyphs()[0].emSize, 200);
}

TEST(VectorTextTest, VectorTextRoundTripsThroughTheWriter) {
  const TCachedVectorText text = SampleText();
  const std::optional<TCachedVectorText> read =
      TCachedVectorText::Read(WriteCachedVectorText(text));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->ascent, text.ascent);
  EXPECT_EQ(read->descent, text.descent);
  EXPECT_EQ(0, std::memcmp(read->metrics, text.metrics, sizeof text.metrics));
  ASSERT_EQ(read->lines.size(), text.lines.size());
  for (size_t l = 0; l < text.lines.size(); ++l) {
    ASSERT_EQ(read->lines[l].glyphs.size(), text.lines[l].glyphs.size());
    for (size_t g = 0; g < text.lines[l].glyphs.size(); ++g) {
      const TPlacedGlyph& a = read->lines[l].glyphs[g];
      const TPlacedGlyph& b = text.lines[l].glyphs[g];
      EXPECT_EQ(a.x, b.x);
      EXPECT_EQ(a.size, b.size);
      EXPECT_EQ(a.key, b.key);
      EXPECT_EQ(a.font, b.font);
    }
  }
}

// Every prefix shorter than the whole record, the empty one included, must read as no record.
TEST(VectorTextTest, EveryCutRecordIsMissing) {
  const std::vector<uint8_t> cache = WriteGlyphCache(SampleCache());
  const std::vector<uint8_t> text = WriteCachedVectorText(SampleText());
  // Every field boundary and every place inside a field.
  for (size_t size = 0; size < cache.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(TGlyphCache::Read(std::span(cache).first(size)));
  }
  for (size_t size = 0; size < text.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(TCachedVectorText::Read(std::span(text).first(size)));
  }
}

// Writes the least significant byte first. For example, 1'000'000 (0x000F4240) becomes 40 42 0F 00
// at `at`..`at + 3`.
void PatchInt(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// One glyph cache of two glyphs, with the offsets of its counts and lengths.
struct TCacheRecord {
  std::vector<uint8_t> bytes;
  size_t glyphCount, nameLength, pointCount;
};

// Layout: glyph count 2, name "Face", then per glyph a key, metrics 0 to 4, em size 1000, point
// count 2 and two points of x, y and command.
TCacheRecord CacheRecord() {
  TRecordWriter out;
  TCacheRecord r;
  r.glyphCount = out.Size();
  out.Int(2);
  r.nameLength = out.Size();
  out.String("Face");
  for (int16_t key : {1, 2}) {
    out.Short(key);
    for (int i = 0; i < 5; ++i) out.Int(i);
    out.Float(1000);
    // Only the first glyph's point count is patched.
    if (key == 1) r.pointCount = out.Size();
    out.Int(2);
    out.Float(0);
    out.Float(0);
    out.Int(kPathMoveTo);
    out.Float(5);
    out.Float(5);
    out.Int(kPathLineTo);
  }
  r.bytes = out.Bytes();
  return r;
}

// One vectorized text of one line of one glyph, with the offsets of its counts and lengths.
struct TTextRecord {
  std::vector<uint8_t> bytes;
  size_t lineCount, glyphCount, nameLength;
};

// Layout: line count 1 at offset 0, ints 80 and 20 at 4 and 8, four floats at 12 to 24, then the
// line's glyph count, an int 0, size 48, key 5 and the font name.
TTextRecord TextRecord() {
  TRecordWriter out;
  TTextRecord r;
  r.lineCount = out.Size();
  out.Int(1);
  out.Int(80);
  out.Int(20);
  for (int i = 0; i < 4; ++i) out.Float(1);
  r.glyphCount = out.Size();
  out.Int(1);
  out.Int(0);
  out.Float(48);
  out.Short(5);
  r.nameLength = out.Size();
  out.String("Face");
  r.bytes = out.Bytes();
  return r;
}

TEST(VectorTextTest, ImpossibleCountsAndLengthsMakeTheRecordMissing) {
  // The unpatched records must read, so each failure below comes from the patch alone.
  ASSERT_TRUE(TGlyphCache::Read(CacheRecord().bytes));
  ASSERT_TRUE(TCachedVectorText::Read(TextRecord().bytes));
  // The largest, a negative and the most negative value, in every count and in every string
  // length.
  for (int32_t bad : {INT32_MAX, -1, INT32_MIN}) {
    SCOPED_TRACE(bad);
    for (size_t TCacheRecord::*field :
         {&TCacheRecord::glyphCount, &TCacheRecord::nameLength, &TCacheRecord::pointCount}) {
      TCacheRecord r = CacheRecord();
      PatchInt(r.bytes, r.*field, bad);
      EXPECT_FALSE(TGlyphCache::Read(r.bytes));
    }
    for (size_t TTextRecord::*field :
         {&TTextRecord::lineCount, &TTextRecord::glyphCount, &TTextRecord::nameLength}) {
      TTextRecord r = TextRecord();
      PatchInt(r.bytes, r.*field, bad);
      EXPECT_FALSE(TCachedVectorText::Read(r.bytes));
    }
  }
}

TEST(VectorTextTest, ImpossibleTextMetricsMakeTheRecordMissing) {
  const struct {
    // 4 and 8 are the two ints after the line count; 12 and 24 are the first and last of the four
    // floats.
    size_t at;  // field offset in TextRecord
    bool isFloat;
    double value;
    bool kept;
  } cases[] = {
      {4, false, 1'000'000, true},  {4, false, 1'000'001, false}, {8, false, -1'000'000, true},
      {8, false, INT32_MIN, false}, {12, true, NAN, false},       {24, true, INFINITY, false},
      {24, true, -1e30, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at << " " << c.value);
    TTextRecord r = TextRecord();
    int32_t raw = 0;
    // A float case writes the float's own bits; an int case writes the value itself.
    if (c.isFloat) {
      const float f = static_cast<float>(c.value);
      std::memcpy(&raw, &f, 4);
    } else {
      raw = static_cast<int32_t>(c.value);
    }
    PatchInt(r.bytes, c.at, raw);
    EXPECT_EQ(TCachedVectorText::Read(r.bytes).has_value(), c.kept);
  }
  // A glyph size that is no number cannot be scaled by.
  TTextRecord r = TextRecord();
  const float nan = NAN;
  int32_t raw;
  std::memcpy(&raw, &nan, 4);
  // glyphCount + 8 skips the glyph count and the int after it, landing on the size, 48.
  PatchInt(r.bytes, r.glyphCount + 8, raw);
  EXPECT_FALSE(TCachedVectorText::Read(r.bytes));
}

// Only the bad middle glyph loses its outline; it keeps its metrics, and the glyphs around it
// still read in full.
TEST(VectorTextTest, ABadGlyphIsKeptEmpty) {
  const struct {
    const char* name;
    float emSize;
    TPath path;
  } cases[] = {
      {"em size 0", 0, kSquare},
      {"negative em size", -1000, kSquare},
      {"em size NaN", NAN, kSquare},
      {"em size infinite", INFINITY, kSquare},
      {"no start point", 1000, {{0, 0, kPathLineTo}, {5, 5, kPathLineTo}}},
      {"unknown command", 1000, {{0, 0, kPathMoveTo}, {5, 5, 7}}},
      {"quad past the end", 1000, {{0, 0, kPathMoveTo}, {5, 5, kPathQuadTo}}},
      {"cubic past the end",
       1000,
       {{0, 0, kPathMoveTo}, {5, 5, kPathCubicTo}, {6, 6, kPathCubicTo}}},
      {"point after a close",
       1000,
       {{0, 0, kPathMoveTo}, {5, 5, kPathLineTo}, {0, 0, kPathClose}, {3, 3, kPathLineTo}}},
      {"coordinate NaN", 1000, {{0, 0, kPathMoveTo}, {NAN, 5, kPathLineTo}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TGlyphCache cache("F");
    cache.Add(Glyph(1, 1000, kSquare));
    cache.Add(Glyph(2, c.emSize, c.path));
    cache.Add(Glyph(3, 1000, kCurves));
    const std::optional<TGlyphCache> read = TGlyphCache::Read(WriteGlyphCache(cache));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Count(), 3u);
    const TGlyph* bad = read->Find(2);
    ASSERT_TRUE(bad);
    EXPECT_TRUE(bad->path.empty());
    // For key 2 this is 19 (2 × 10 + 1 − 2).
    EXPECT_EQ(bad->metrics[1], cache.Find(2)->metrics[1]);
    EXPECT_EQ(read->Find(1)->path, kSquare);
    EXPECT_EQ(read->Find(3)->path, kCurves);
  }
}

}  // namespace
}  // namespace dax::text
