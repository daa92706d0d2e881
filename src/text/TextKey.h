// The text key that names a text's bitmap, parsed back, and the names of the stored entries
// (vectorized text, glyph cache) it leads to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dax::text {

constexpr uint32_t kStyleBold = 1, kStyleItalic = 2, kStyleUnderline = 4, kStyleStrikeOut = 8;

constexpr std::string_view kTextKeyPrefix = "Text: ";
constexpr std::string_view kVectorTextPrefix = "VectTxt2: ";
constexpr std::string_view kGlyphCachePrefix = "VectTextCache: ";

// The nine fields of a key. A text object always has scale 1, offset 0, 0 and second scale 1.
struct TTextParams {
  std::string fontName;
  double scale = 1;
  double offsetX = 0;
  double offsetY = 0;
  uint32_t style = 0;  // kStyle* bits
  int align = 0;       // 0 left, 1 centre, 2 right
  double scale2 = 1;   // carried in the key only
  double lineSpacing = 0;
  std::vector<std::string> lines;  // UTF-8
  friend bool operator==(const TTextParams&, const TTextParams&) = default;
};

// Fixed notation, a full stop, at most `decimals` decimals, trailing zeros and then a trailing
// full stop removed: 1.0 -> "1", 0.125 -> "0.125", 1e-7 -> "0".
std::string FormatKeyNumber(double value, int decimals = 6);
// "Bold,Italic,Underline,StrikeOut" for the set bits, in that order.
std::string StyleList(uint32_t style);
uint32_t ParseStyleList(std::string_view list);

// Each line in double quotes (inner quotes doubled), joined by CR LF.
std::string QuoteLines(const std::vector<std::string>& lines);
// The other quoting authoring tools wrote: one pair of quotes around all lines joined by CR
// LF, with a trailing CR LF.
std::string QuoteLinesTogether(const std::vector<std::string>& lines);
// Reads either quoting back into lines.
std::vector<std::string> UnquoteLines(std::string_view quoted);

std::string MakeTextKey(const TTextParams& params);
// Parses a key made by MakeTextKey (with or without the "Text: " prefix). Only the first eight
// fields split at ":"; the rest is the quoted lines. A number that does not parse takes its
// default; nullopt when fewer than nine fields are present.
std::optional<TTextParams> ParseTextKey(std::string_view key);

// "VectTxt2: " + font + ":" + style list + ":" + quoted lines, as the key writes them.
std::string VectorTextName(const TTextParams& params);
// The same name with the lines quoted together (QuoteLinesTogether).
std::string VectorTextNameTogether(const TTextParams& params);
std::string GlyphCacheName(std::string_view fontName);

}  // namespace dax::text
