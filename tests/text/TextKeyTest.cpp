/*
 * Tests the text key format. Numbers are written with fixed decimals and no trailing zeros, and
 * style bits as a comma list. Whole keys are written field by field and parsed back, entry names
 * are built from font, style and quoted lines, and UnquoteLines reads either quoting form. The
 * tables give exact expected strings, so any change to the format shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "text/TextKey.h"

namespace dax::text {
namespace {

TEST(TextKeyTest, NumbersAreFixedWithoutTrailingZerosOrANegativeZero) {
  // Values are rounded to the given decimals and zeros after the point are dropped; a result that
  // rounds to zero, NaN or infinity is written as a plain 0 with no sign.
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {1.0, 6, "1"},
      {0.125, 6, "0.125"},
      {1e-7, 6, "0"},
      {-1e-7, 6, "0"},
      {-0.0, 6, "0"},
      {100, 6, "100"},
      {-2.5, 6, "-2.5"},
      {0.1234567, 6, "0.123457"},
      {1234567.0000004, 6, "1234567"},
      {12.345, 2, "12.35"},
      {33.333, 2, "33.33"},
      {-50, 2, "-50"},
      {0.001, 2, "0"},
      {1e20, 6, "100000000000000000000"},
      {NAN, 6, "0"},
      {INFINITY, 2, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatKeyNumber(c.value, c.decimals), c.text);
  }
}

TEST(TextKeyTest, StyleListsNameTheBitsInOrder) {
  const struct {
    uint32_t style;
    const char* list;
  } cases[] = {
      {0, ""},
      {kStyleBold, "Bold"},
      {kStyleItalic, "Italic"},
      {kStyleItalic | kStyleStrikeOut, "Italic,StrikeOut"},
      {kStyleBold | kStyleItalic | kStyleUnderline | kStyleStrikeOut,
       "Bold,Italic,Underline,StrikeOut"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(StyleList(c.style), c.list);
    EXPECT_EQ(ParseStyleList(c.list), c.style);
  }
  // Names are matched exactly; unknown ones are skipped.
  EXPECT_EQ(ParseStyleList("bold,Italic,Shadow"), kStyleItalic);
  // Bits outside the four style flags are ignored when listing.
  EXPECT_EQ(StyleList(0xF0), "");
}

struct TKeyCase {
  TTextParams params;
  const char* key;
};

// Fields in key order: font, scale, offsetX, offsetY, style, align, scale2, lineSpacing, lines.
// Each line is quoted with inner quotes doubled and joined to the next by CR LF, and colons inside
// a line stay as they are.
const TKeyCase kKeys[] = {
    {{"Arial", 1, 0, 0, 0, 1, 1, 0, {"HELLO"}}, "Text: Arial:1:0:0::1:1:0:\"HELLO\""},
    {{"DejaVu Sans", 0.125, -3.5, 2, kStyleBold | kStyleUnderline, 2, 1, -50, {"a", "", "b"}},
     "Text: DejaVu Sans:0.125:-3.5:2:Bold,Underline:2:1:-50:\"a\"\r\n\"\"\r\n\"b\""},
    {{"Arial", 1, 0, 0, kStyleItalic, 0, 1.5, 12.25, {"time 10:30", "say \"hi\"", "\"\""}},
     "Text: Arial:1:0:0:Italic:0:1.5:12.25:\"time 10:30\"\r\n\"say \"\"hi\"\"\"\r\n"
     "\"\"\"\"\"\""},
    {{"Times", 1, 0, 0, 15, 1, 1, 0, {"Grüße: ä"}},
     "Text: Times:1:0:0:Bold,Italic,Underline,StrikeOut:1:1:0:\"Grüße: ä\""},
};

TEST(TextKeyTest, KeysAreWrittenFieldByFieldAndParseBack) {
  for (const TKeyCase& c : kKeys) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(MakeTextKey(c.params), c.key);
    const std::optional<TTextParams> parsed = ParseTextKey(c.key);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, c.params);
    EXPECT_EQ(MakeTextKey(*parsed), c.key);
    // The prefix is optional when parsing.
    EXPECT_EQ(ParseTextKey(std::string_view(c.key).substr(kTextKeyPrefix.size())), c.params);
  }
}

TEST(TextKeyTest, KeyNumbersRoundThroughTheirFormat) {
  TTextParams params{"Arial", 1e-7, 0.1234567, 0, 0, 1, 1, 33.333, {"x"}};
  const std::string key = MakeTextKey(params);
  // Here lineSpacing is written with two decimals and the other numbers with six: 33.333 becomes
  // 33.33 and 1e-7 becomes 0.
  EXPECT_EQ(key, "Text: Arial:0:0.123457:0::1:1:33.33:\"x\"");
  const std::optional<TTextParams> parsed = ParseTextKey(key);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->scale, 0);
  EXPECT_DOUBLE_EQ(parsed->offsetX, 0.123457);
  EXPECT_DOUBLE_EQ(parsed->lineSpacing, 33.33);
  // Writing the parsed key again gives the same text, so a key is stable after one round.
  EXPECT_EQ(MakeTextKey(*parsed), key);
}

TEST(TextKeyTest, BadNumbersTakeTheirDefaultsAndShortKeysFail) {
  const std::optional<TTextParams> parsed =
      ParseTextKey("Text: F:x:1e:nan:Bold,Odd:7:inf:1.5.2:\"a\"");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->fontName, "F");
  EXPECT_EQ(parsed->scale, 1);
  EXPECT_EQ(parsed->offsetX, 0);
  EXPECT_EQ(parsed->offsetY, 0);
  EXPECT_EQ(parsed->style, kStyleBold);
  // align 7 is not accepted and falls back to 0.
  EXPECT_EQ(parsed->align, 0);
  EXPECT_EQ(parsed->scale2, 1);
  EXPECT_EQ(parsed->lineSpacing, 0);
  EXPECT_EQ(parsed->lines, std::vector<std::string>{"a"});

  // Eight fields with no lines field: too few, so parsing fails.
  EXPECT_FALSE(ParseTextKey("Text: F:1:0:0::1:1:0"));
  EXPECT_FALSE(ParseTextKey(""));
  // Empty numeric fields are bad numbers, not missing fields.
  const std::optional<TTextParams> empty = ParseTextKey("::::::::");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->scale, 1);
  EXPECT_TRUE(empty->lines.empty());
}

TEST(TextKeyTest, EntryNamesUnderEachQuotingReadBackToTheLines) {
  const TTextParams params{
      "Arial", 2, 5, 5, kStyleBold | kStyleItalic, 2, 3, 40, {"A:1", "", "B \"C\""}};
  const std::string perLine = VectorTextName(params);
  const std::string together = VectorTextNameTogether(params);
  // Per line, each line is quoted separately and joined by CR LF; together, the lines are joined
  // with CR LF inside one quoted string that ends with CR LF.
  EXPECT_EQ(perLine, "VectTxt2: Arial:Bold,Italic:\"A:1\"\r\n\"\"\r\n\"B \"\"C\"\"\"");
  EXPECT_EQ(together, "VectTxt2: Arial:Bold,Italic:\"A:1\r\n\r\nB \"\"C\"\"\r\n\"");
  EXPECT_EQ(GlyphCacheName("Arial"), "VectTextCache: Arial");

  // Other fields do not change the name.
  TTextParams moved = params;
  moved.scale = 7;
  moved.align = 0;
  moved.lineSpacing = -10;
  // The name holds only font, style and lines.
  EXPECT_EQ(VectorTextName(moved), perLine);

  EXPECT_EQ(UnquoteLines(QuoteLines(params.lines)), params.lines);
  EXPECT_EQ(UnquoteLines(QuoteLinesTogether(params.lines)), params.lines);
}

TEST(TextKeyTest, UnquotingCopesWithEitherQuotingAndDamage) {
  using Lines = std::vector<std::string>;
  // A quoted line may end with CR LF, a doubled quote stands for one quote, an unclosed quote runs
  // to the end, and unquoted text is taken as a line as it stands.
  const struct {
    const char* quoted;
    Lines lines;
  } cases[] = {
      {"\"one\"", {"one"}},
      {"\"one\r\n\"", {"one"}},
      {"\"\"", {""}},
      {"\"\r\n\"", {""}},
      {"\"a\"\r\n\"b\"", {"a", "b"}},
      {"\"a\r\nb\r\n\"", {"a", "b"}},
      {"\"x\"\"y\"", {"x\"y"}},
      {"\"unclosed", {"unclosed"}},
      {"bare\r\n\"q\"", {"bare", "q"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(UnquoteLines(c.quoted), c.lines);
  }
}

}  // namespace
}  // namespace dax::text
