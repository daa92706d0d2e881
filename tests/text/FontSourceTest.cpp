/*
 * Tests the font source against the fonts fontconfig finds. It covers family choice by style, with
 * a fallback for unknown names, and glyph outlines as y-down paths at a given em size with box
 * metrics. It also covers layout with kerning and per-character fallback to another font, and the
 * shared glyph cache that keeps any glyph from being outlined twice.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "text/FontSource.h"
#include "text/TextKey.h"

namespace dax::text {
namespace {

// The size check comes first, so the compare never starts before the string's beginning.
bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

TEST(FontSourceTest, ChoosesByFamilyValueWithStyleAndFallsBackForUnknownNames) {
  TFontSource& source = TFontSource::Instance();
  struct Case {
    std::string name;
    uint32_t style;
    std::string family;
    std::string fileEnd;
  } cases[] = {
      {"DejaVu Sans", 0, "DejaVu Sans", "DejaVuSans.ttf"},
      {"DejaVu Sans", kStyleBold, "DejaVu Sans", "DejaVuSans-Bold.ttf"},
      {"DejaVu Sans", kStyleBold | kStyleItalic, "DejaVu Sans", "DejaVuSans-BoldOblique.ttf"},
      {"Arial", 0, "Liberation Sans", "LiberationSans-Regular.ttf"},
      // A name that reads as a fontconfig pattern is still only a family.
      {"DejaVu Sans:style=Bold", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every name yields a choice, and asked keeps the name as given even when another family is
    // chosen.
    std::optional<TFontChoice> choice = source.Choose(c.name, c.style);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->asked, c.name);
    EXPECT_FALSE(choice->file.empty());
    // The pattern-like name must not be read as a style request, so it must not reach the bold
    // DejaVu file.
    if (c.family.empty()) {
      EXPECT_FALSE(EndsWith(choice->file, "DejaVuSans-Bold.ttf"));
    } else {
      EXPECT_EQ(choice->family, c.family);
      EXPECT_TRUE(EndsWith(choice->file, c.fileEnd)) << choice->file;
    }
  }
}

TEST(FontSourceTest, OutlineIsYDownWithBoxMetrics) {
  TFontSource& source = TFontSource::Instance();
  std::optional<TFontChoice> font = source.Choose("DejaVu Sans", 0);
  ASSERT_TRUE(font);
  TCachedVectorText text = source.Vectorize(*font, {"H"});
  ASSERT_EQ(text.lines.size(), 1u);
  ASSERT_EQ(text.lines[0].glyphs.size(), 1u);
  const TPlacedGlyph& placed = text.lines[0].glyphs[0];
  // The placed key is outlined at em size 100, so the path reads in hundredths of an em.
  TGlyph glyph = source.Outline(*font, static_cast<uint16_t>(placed.key), 100);
  ASSERT_FALSE(glyph.path.empty());
  EXPECT_EQ(glyph.path.front().command, kPathMoveTo);
  EXPECT_EQ(glyph.path.back().command, kPathClose);
  float top = 0, bottom = -1e9f, left = 1e9f, right = -1e9f;
  for (const TPathPoint& p : glyph.path) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
    left = std::min(left, p.x);
    right = std::max(right, p.x);
  }
  // "H" stands on the baseline, its cap height (0.729 em in DejaVu Sans) above it: y is down.
  EXPECT_NEAR(bottom, 0, 0.01);
  EXPECT_NEAR(top, -72.9, 0.5);
  // metrics[0] and metrics[1] are the left bearing and the black-box width, rounded outward from
  // the path's extremes. metrics[3] and [4] are the rise above and the drop below the baseline,
  // with 72.9 giving 73.
  EXPECT_EQ(glyph.metrics[0], static_cast<int>(std::floor(left)));
  EXPECT_EQ(glyph.metrics[0] + glyph.metrics[1], static_cast<int>(std::ceil(right)));
  EXPECT_EQ(glyph.metrics[3], 73);
  EXPECT_EQ(glyph.metrics[4], 0);
  // A + B + C is the unhinted advance (0.752 em).
  EXPECT_EQ(glyph.metrics[0] + glyph.metrics[1] + glyph.metrics[2], 75);
  EXPECT_EQ(glyph.emSize, 100);

  // DejaVu Sans: OS/2 win ascent 1901, descent 483 of 2048 units per em.
  EXPECT_EQ(text.ascent, 93);
  EXPECT_EQ(text.descent, 24);
  EXPECT_GT(text.metrics[0], 0);  // the underline lies below the baseline
  EXPECT_GT(text.metrics[1], 0);
  EXPECT_LT(text.metrics[2], 0);  // the strikeout above it
  EXPECT_GT(text.metrics[3], 0);
}

TEST(FontSourceTest, LayoutKernsAndTakesMissingCharactersFromTheNextFont) {
  TFontSource& source = TFontSource::Instance();
  std::optional<TFontChoice> font = source.Choose("Arial", 0);
  ASSERT_TRUE(font);
  // "AV" kerns closer than "A" then "V" apart; U+2600 is not in Liberation Sans.
  TCachedVectorText text = source.Vectorize(*font, {"AV", "A", "x\u2600y", ""});
  ASSERT_EQ(text.lines.size(), 4u);
  ASSERT_EQ(text.lines[0].glyphs.size(), 2u);
  ASSERT_EQ(text.lines[1].glyphs.size(), 1u);
  // A's advance is the sum of its three widths. V is placed before that point in "AV", which shows
  // that kerning pulled it in.
  std::optional<TGlyph> a =
      TFontCache::Instance().FindGlyph("", font->CacheName(), text.lines[1].glyphs[0].key);
  ASSERT_TRUE(a);
  const int advanceA = a->metrics[0] + a->metrics[1] + a->metrics[2];
  EXPECT_LT(text.lines[0].glyphs[1].x, advanceA);

  const std::vector<TPlacedGlyph>& mixed = text.lines[2].glyphs;
  ASSERT_EQ(mixed.size(), 3u);
  // The middle glyph comes from another font whose glyph the layout cached, and x still increases
  // along the line.
  EXPECT_EQ(mixed[0].font, font->CacheName());
  EXPECT_NE(mixed[1].font, font->CacheName());
  EXPECT_EQ(mixed[2].font, font->CacheName());
  EXPECT_TRUE(TFontCache::Instance().HasGlyph("", mixed[1].font, mixed[1].key));
  EXPECT_LT(mixed[0].x, mixed[1].x);
  EXPECT_LT(mixed[1].x, mixed[2].x);
  // An empty line stays as an empty glyph list rather than being dropped.
  EXPECT_TRUE(text.lines[3].glyphs.empty());
}

TEST(FontSourceTest, AGlyphIsVectorizedOnce) {
  TFontSource& source = TFontSource::Instance();
  std::optional<TFontChoice> font = source.Choose("DejaVu Sans", kStyleItalic);
  ASSERT_TRUE(font);
  // Clearing the shared cache first means every glyph of the text needs an outline.
  TFontCache::Instance().Clear();
  const int64_t before = source.OutlineCalls();
  source.Vectorize(*font, {"abcab"});
  // "abcab" has three distinct letters, so three outline calls are made; the second call reuses
  // all of them.
  EXPECT_EQ(source.OutlineCalls() - before, 3);
  source.Vectorize(*font, {"cba", "bb"});
  EXPECT_EQ(source.OutlineCalls() - before, 3);
}

}  // namespace
}  // namespace dax::text
