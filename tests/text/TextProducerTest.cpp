/*
 * Tests TTextProducer, which lays out lines of placed glyphs and paints them into a bitmap, and
 * TTextBitmapStore, which turns a text key into such a bitmap. The store uses outlines stored in a
 * show's container when it can, and otherwise vectorises the text live. AddSquareFont registers a
 * square glyph and a blank glyph in the shared TFontCache under a test owner, and SquareText
 * places them 12 pixels apart, so sizes and rows can be worked out by hand. The store tests serve
 * container entries from memory through TMapSource and compare stored and live results byte for
 * byte.
 */
#include <gtest/gtest.h>

#include <map>

#include "container/FileAccessor.h"
#include "support/VectorTextWriter.h"
#include "text/TextProducer.h"

namespace dax::text {
namespace {

// The owner under which the test glyphs are registered in the shared cache.
constexpr const char* kOwner = "producer-test";
constexpr const char* kFont = "Squares";

// Glyph 1: a 10 × 8 square standing on the baseline, advance 12; glyph 2: a blank of the same
// advance. Ascent 8, descent 2: a pitch of 10 at scale 1.
void AddSquareFont() {
  TGlyph square;
  square.key = 1;
  square.emSize = 10;
  square.metrics[0] = 0;
  square.metrics[1] = 10;
  square.metrics[2] = 2;
  square.metrics[3] = 8;
  // Negative y is up, so the square spans from 8 above the baseline down to it.
  square.path = {{0, -8, kPathMoveTo},
                 {10, -8, kPathLineTo},
                 {10, 0, kPathLineTo},
                 {0, 0, kPathLineTo},
                 {0, -8, kPathClose}};
  TGlyph blank;
  blank.key = 2;
  blank.emSize = 10;
  blank.metrics[2] = 12;
  TFontCache::Instance().AddGlyph(kOwner, kFont, square);
  TFontCache::Instance().AddGlyph(kOwner, kFont, blank);
}

// Lines of glyph keys, each glyph 12 pixels after the last.
TCachedVectorText SquareText(const std::vector<std::vector<int16_t>>& lines) {
  TCachedVectorText text;
  text.ascent = 8;
  text.descent = 2;
  text.metrics[0] = 1;  // underline: one pixel below the baseline, one thick
  text.metrics[1] = 1;
  text.metrics[2] = -4;  // strikeout: four above
  text.metrics[3] = 1;
  for (const std::vector<int16_t>& keys : lines) {
    TVectorLine line;
    for (size_t i = 0; i < keys.size(); ++i)
      line.glyphs.push_back({static_cast<int32_t>(12 * i), 10, keys[i], kFont});
    text.lines.push_back(line);
  }
  return text;
}

bool Bright(const TBitmap& b, int x, int y) {
  // A pixel counts as drawn when its alpha exceeds 0x80.
  return (b.Pixel(x, y) >> 24) > 0x80;
}

// Rows holding any opaque pixel in column x.
std::vector<int> BrightRows(const TBitmap& b, int x) {
  std::vector<int> rows;
  for (int y = 0; y < b.Height(); ++y)
    if (Bright(b, x, y)) rows.push_back(y);
  return rows;
}

std::vector<int> Range(int from, int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(from + i);
  return out;
}

class TextProducerTest : public ::testing::Test {
 protected:
  // Registers the square font before every test of this fixture.
  void SetUp() override { AddSquareFont(); }
};

TEST_F(TextProducerTest, LineSpacingSetsLineTopsAndHeight) {
  const TCachedVectorText text = SquareText({{1, 1}, {1}, {1}});
  // Scale 2: pitch 20; each square fills the 16 rows above its baseline.
  struct Case {
    double spacing;
    int tops[3];
    int height;
  } cases[] = {{-50, {1, 16, 31}, 52}, {0, {1, 21, 41}, 62}, {50, {1, 26, 51}, 72}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    TTextProducer producer(text, kOwner);
    producer.SetLineSpacing(c.spacing);
    const TTextLayout layout = producer.Measure(2);
    // Two advances of 12 at scale 2, plus a one-pixel margin on each side.
    EXPECT_EQ(layout.width, 2 * 24 + 2);
    // Height is the last top plus ascent 16 and descent 4 at scale 2, plus the bottom margin: 41 +
    // 16 + 4 + 1 = 62 at spacing 0.
    EXPECT_EQ(layout.height, c.height);
    ASSERT_EQ(layout.lines.size(), 3u);
    std::optional<TBitmap> bitmap = producer.Produce(0xFFFFFFFF, 0x00FFFFFF, 0, 0, false, false, 2);
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->Width(), layout.width);
    ASSERT_EQ(bitmap->Height(), layout.height);
    std::vector<int> expected;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(layout.lines[i].y, c.tops[i]);
      // With negative spacing the lines overlap, so rows already listed are skipped to keep
      // expected increasing like BrightRows.
      for (int row : Range(c.tops[i], 16))
        if (expected.empty() || row > expected.back()) expected.push_back(row);
    }
    EXPECT_EQ(BrightRows(*bitmap, 5), expected);
    EXPECT_EQ(bitmap->Pixel(5, c.tops[0] + 3), 0xFFFFFFFFu);  // white on
    EXPECT_EQ(bitmap->Pixel(0, 0), 0x00FFFFFFu);              // transparent white
  }
}

TEST_F(TextProducerTest, AlignmentPlacesShorterLines) {
  const TCachedVectorText text = SquareText({{1, 1}, {1}});
  // Width 24 + 2: the short line starts at 1, in the middle or against the right margin.
  const int expectedX[] = {1, 7, 13};
  for (int align = 0; align < 3; ++align) {
    SCOPED_TRACE(align);
    TTextProducer producer(text, kOwner);
    producer.SetAlignment(align);
    std::optional<TBitmap> bitmap = producer.Produce(0xFFFFFFFF, 0x00FFFFFF, 0, 0, false, false, 1);
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->Width(), 26);
    // The second line's top is 1 + 10 = 11, and its square fills rows 11 to 18.
    const int row = 11 + 4;  // inside the second line's square
    int first = -1, last = -1;
    for (int x = 0; x < bitmap->Width(); ++x)
      if (Bright(*bitmap, x, row)) {
        if (first < 0) first = x;
        last = x;
      }
    EXPECT_EQ(first, expectedX[align]);
    // The square is 10 wide, hence last = first + 9.
    EXPECT_EQ(last, expectedX[align] + 9);
    EXPECT_TRUE(Bright(*bitmap, 1, 4));  // the long line fills the width in every case
    EXPECT_TRUE(Bright(*bitmap, 22, 4));
  }
}

TEST_F(TextProducerTest, UnderlineAndStrikeoutPaintTheirRowsOverTheBackground) {
  const TCachedVectorText text = SquareText({{2, 2}});  // blanks: only the strokes draw
  TTextProducer producer(text, kOwner);
  // Scale 2: baseline at 1 + 16; underline rows 19..20, strikeout rows 9..10.
  std::optional<TBitmap> plain = producer.Produce(0xFFFFFFFF, 0x00FFFFFF, 0, 0, false, false, 2);
  std::optional<TBitmap> lined = producer.Produce(0xFFFFFFFF, 0x00FFFFFF, 0, 0, true, true, 2);
  ASSERT_TRUE(plain && lined);
  // Blanks alone draw nothing.
  EXPECT_TRUE(BrightRows(*plain, 10).empty());
  const std::vector<int> rows = {9, 10, 19, 20};
  EXPECT_EQ(BrightRows(*lined, 1), rows);
  // The line's advance is 2 × 12 × 2 = 48 pixels from x 1, so column 48 is its last.
  EXPECT_EQ(BrightRows(*lined, 48), rows);
  EXPECT_TRUE(BrightRows(*lined, 49).empty());  // the strokes end with the line's advance

  std::optional<TBitmap> onBlack = producer.Produce(0xFFFFFFFF, 0xFF000000, 0, 0, true, false, 2);
  ASSERT_TRUE(onBlack);
  // An opaque black background fills outside the strokes, while underline row 19 is white.
  EXPECT_EQ(onBlack->Pixel(10, 0), 0xFF000000u);
  EXPECT_EQ(onBlack->Pixel(10, 19), 0xFFFFFFFFu);
}

TEST_F(TextProducerTest, ProgressStopsBetweenLines) {
  const TCachedVectorText text = SquareText({{1}, {1}, {1}});
  TTextProducer producer(text, kOwner);
  int asked = 0;
  // Production asks the callback as it goes; false on the second call stops it, so Produce returns
  // no bitmap.
  producer.SetProgress([&] { return ++asked < 2; });
  EXPECT_FALSE(producer.Produce(0xFFFFFFFF, 0x00FFFFFF, 0, 0, false, false, 1));
  EXPECT_EQ(asked, 2);
}

TEST_F(TextProducerTest, HugeOrNegativeMetricsStayWithinTheCaps) {
  TCachedVectorText tall = SquareText({{1}, {1}});
  tall.ascent = 1'000'000;
  TCachedVectorText wide = SquareText({{1, 1}});
  wide.lines[0].glyphs[1].x = 2'000'000'000;
  TCachedVectorText square = SquareText({{1}});
  square.lines[0].glyphs[0].size = 3e38f;  // a glyph 3e37 ems tall
  TCachedVectorText negative = SquareText({{}, {}});
  negative.ascent = -500;
  negative.descent = -500;
  // Each case pushes one measure out of range: a million-pixel ascent, a glyph two billion pixels
  // along, a size near the float maximum, negative ascent and descent, or a scale of 1e30.
  struct Case {
    const char* name;
    const TCachedVectorText& text;
    double scale;
  } cases[] = {{"tall", tall, 1},
               {"wide", wide, 1},
               {"square", square, 1},
               {"negative", negative, 1},
               {"huge scale", square, 1e30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTextProducer producer(c.text, kOwner);
    const TTextLayout layout = producer.Measure(c.scale);
    EXPECT_GT(layout.width, 0);
    EXPECT_GT(layout.height, 0);
    EXPECT_LE(layout.width, kMaxTextSide);
    EXPECT_LE(layout.height, kMaxTextSide);
    EXPECT_LE(int64_t{layout.width} * layout.height, kMaxTextPixels);
    EXPECT_LE(layout.scale, c.scale);
  }
  // With empty lines and negative metrics, only the one-pixel margins above and below remain.
  EXPECT_EQ(TTextProducer(negative, kOwner).Measure(1).height, 2);
  // A tall text shrinks until its height fits, not to nothing.
  const TTextLayout fitted = TTextProducer(tall, kOwner).Measure(1);
  EXPECT_GT(fitted.height, kMaxTextSide - 64);
  EXPECT_LT(fitted.scale, 1);
}

// Named entries held in memory, as a show's container holds them.
class TMapSource : public container::TFileSource {
 public:
  std::map<std::string, std::vector<uint8_t>> entries;

 protected:
  std::unique_ptr<TStream> DoOpenRawStream(const std::string& name,
                                           std::unique_lock<std::mutex>&) override {
    auto found = entries.find(name);
    if (found == entries.end()) return nullptr;
    return std::make_unique<TMemoryStream>(found->second);
  }
};

// A key with the given font, style and lines, align 1, and every other field at its default.
std::string Key(const std::string& font, const std::vector<std::string>& lines,
                uint32_t style = 0) {
  TTextParams params;
  params.fontName = font;
  params.style = style;
  params.align = 1;
  params.lines = lines;
  return MakeTextKey(params);
}

TBitmap Level0(TTextBitmapStore& store) {
  // Level 0 is the full-size bitmap; a missing level records a failure and gives an empty bitmap.
  image::TLevelBitmap level = store.GetMipLevel(0);
  EXPECT_TRUE(level);
  return level ? *level : TBitmap();
}

int BrightCount(const TBitmap& b) {
  int count = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) count += b.Pixel(x, y) == 0xFFFFFFFF;
  return count;
}

TEST(TextBitmapStoreTest, ATextWithoutStoredOutlinesIsVectorizedLive) {
  const std::string key = Key("DejaVu Sans", {"Hello", "", "world"}, kStyleUnderline);
  // With a null accessor there is no container, so the text must be vectorised live.
  TRef<TTextBitmapStore> store = TTextBitmapStore::Create(key, nullptr, "show");
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->Source().stored);
  ASSERT_TRUE(store->Source().font);
  EXPECT_EQ(store->Source().font->family, "DejaVu Sans");
  // The entry name quotes each line separately, as VectorTextName does.
  EXPECT_EQ(store->Source().entryName,
            "VectTxt2: DejaVu Sans:Underline:\"Hello\"\r\n\"\"\r\n\"world\"");
  // Three lines at 100 px per em: DejaVu Sans's pitch is 93 + 24.
  EXPECT_EQ(store->Height(), 3 * 117 + 2);
  TBitmap bitmap = Level0(*store);
  EXPECT_EQ(bitmap.Width(), store->Width());
  EXPECT_GT(BrightCount(bitmap), 2000);
  EXPECT_EQ(bitmap.Pixel(0, 0), 0x00FFFFFFu);

  // A key that does not parse, or an empty one, gives no store.
  EXPECT_FALSE(TTextBitmapStore::Create("Text: not a key", nullptr, "show"));
  EXPECT_FALSE(TTextBitmapStore::Create("", nullptr, "show"));
}

TEST(TextBitmapStoreTest, StoredEntriesWrittenFromTheFontGiveTheLiveBitmap) {
  const std::vector<std::string> lines = {"Quick \"fox\"", "AV: jumps", "over"};
  const std::string key = Key("DejaVu Sans", lines, kStyleBold | kStyleStrikeOut);
  // An empty show name gives the live reference bitmap.
  TRef<TTextBitmapStore> live = TTextBitmapStore::Create(key, nullptr, "");
  ASSERT_TRUE(live);
  const TBitmap liveBitmap = Level0(*live);

  // The show names its font as the author chose it; the glyphs are those of the live font.
  TCachedVectorText stored = live->Source().text;
  TGlyphCache cache("Bold Font");
  // Each glyph is looked up in the live font, copied into a cache under the show's font name, and
  // renamed, so the stored text refers only to that cache.
  for (TVectorLine& line : stored.lines)
    for (TPlacedGlyph& placed : line.glyphs) {
      std::optional<TGlyph> glyph = TFontCache::Instance().FindGlyph("", placed.font, placed.key);
      ASSERT_TRUE(glyph);
      cache.Add(*glyph);
      placed.font = "Bold Font";
    }
  // Serialised as a container would hold them.
  const std::vector<uint8_t> textBytes = test::WriteCachedVectorText(stored);
  const std::vector<uint8_t> cacheBytes = test::WriteGlyphCache(cache);
  std::optional<TTextParams> params = ParseTextKey(key);
  ASSERT_TRUE(params);

  struct Case {
    const char* name;
    std::string entry;
    bool withCache;
    bool stored;
  } cases[] = {
      {"quoted per line", VectorTextName(*params), true, true},
      {"quoted together", VectorTextNameTogether(*params), true, true},
      {"no glyph cache", VectorTextName(*params), false, false},
      {"damaged text", VectorTextName(*params), true, false},
  };
  int show = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = MakeRef<TMapSource>();
    std::vector<uint8_t> bytes = textBytes;
    // Half the bytes: the entry can no longer be read in full.
    if (std::string(c.name) == "damaged text") bytes.resize(bytes.size() / 2);
    source->entries[c.entry] = bytes;
    if (c.withCache) source->entries[GlyphCacheName("Bold Font")] = cacheBytes;
    auto accessor = MakeRef<container::TFileAccessor>(source);
    // Each case as its own show, so that no case finds another's glyphs.
    TRef<TTextBitmapStore> store =
        TTextBitmapStore::Create(key, accessor.Get(), "show-" + std::to_string(++show));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Source().stored, c.stored);
    const TBitmap bitmap = Level0(*store);
    ASSERT_EQ(bitmap.Width(), liveBitmap.Width());
    ASSERT_EQ(bitmap.Height(), liveBitmap.Height());
    // Every case, stored or not, must give bytes identical to the live bitmap.
    EXPECT_TRUE(bitmap.Bytes() == liveBitmap.Bytes());
  }
  // The show's cache of that name never serves live text, nor the other way round.
  EXPECT_TRUE(TFontCache::Instance().HasCache("show-1", "Bold Font"));
  // Caches are keyed by owner: the live owner "" holds none under that name.
  EXPECT_FALSE(TFontCache::Instance().HasCache("", "Bold Font"));
}

}  // namespace
}  // namespace dax::text
