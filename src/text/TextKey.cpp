/*
 * Builds and parses the string keys that describe a text rendering, plus related names.
 * MakeTextKey joins nine colon-separated fields after a prefix: font name, three numbers, style
 * names, alignment, two more numbers and the quoted lines. ParseTextKey splits off the first eight
 * fields at colons and hands the rest, which may hold colons inside quotes, to UnquoteLines;
 * unreadable fields fall back to defaults. Lines are quoted either one run per line or all in one
 * run ended by CR LF, and UnquoteLines reads both forms.
 */
#include "text/TextKey.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace dax::text {
namespace {

constexpr std::array<std::string_view, 4> kStyleNames = {"Bold", "Italic", "Underline",
                                                         "StrikeOut"};
constexpr std::string_view kLineBreak = "\r\n";
constexpr int kKeyFields = 9;

// Doubles each quote, so a"b is written a""b; UnquoteLines reads the pair back as one quote.
void AppendQuoted(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
}

std::string Join(const std::vector<std::string>& lines) {
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += kLineBreak;
    joined += lines[i];
  }
  return joined;
}

// A whole field as a finite number, else the default.
double ParseNumber(std::string_view field, double fallback) {
  double value = 0;
  const char* end = field.data() + field.size();
  auto [ptr, ec] = std::from_chars(field.data(), end, value);
  // The whole field must parse, so "1.5x", " 1" or "inf" give the fallback.
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return fallback;
  return value;
}

int ParseAlign(std::string_view field) {
  int value = 0;
  const char* end = field.data() + field.size();
  auto [ptr, ec] = std::from_chars(field.data(), end, value);
  // Anything but a whole number from 0 to 2 reads as 0.
  if (ec != std::errc() || ptr != end || value < 0 || value > 2) return 0;
  return value;
}

// Splits the content of one quoted run at CR LF; the together quoting ends its content with
// CR LF, which closes the last line rather than opening an empty one.
void AppendRun(std::vector<std::string>& lines, std::string_view run) {
  // For "a\r\nb\r\n" this gives lines a and b; without stripping, a third empty line would follow.
  // An empty run still gives one empty line.
  if (run.ends_with(kLineBreak)) run.remove_suffix(kLineBreak.size());
  for (;;) {
    const size_t at = run.find(kLineBreak);
    lines.emplace_back(run.substr(0, at));
    if (at == std::string_view::npos) return;
    run.remove_prefix(at + kLineBreak.size());
  }
}

}  // namespace

std::string FormatKeyNumber(double value, int decimals) {
  // NaN and infinities are written as "0".
  if (!std::isfinite(value)) return "0";
  // 309 integer digits at most for a finite double, plus sign, point and decimals.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                 std::max(decimals, 0));
  if (ec != std::errc()) return "0";
  std::string text(buffer, end);
  // Trims only after a point, so 100 stays 100 while 1.50 becomes 1.5 and 2.00 becomes 2.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // A negative value that rounds to zero, such as -0.001 with 2 decimals, gives "-0.00", which
  // trims to "-0".
  if (text == "-0") return "0";
  return text;
}

std::string StyleList(uint32_t style) {
  std::string list;
  // Bits 0 to 3 map to the four names in order, and higher bits are dropped: style 5 gives
  // "Bold,Underline".
  for (size_t bit = 0; bit < kStyleNames.size(); ++bit) {
    if (!(style & (1u << bit))) continue;
    if (!list.empty()) list += ',';
    list += kStyleNames[bit];
  }
  return list;
}

// Matching is exact; unknown or empty names are ignored, and repeated names just set the same bit
// again. An empty list gives 0.
uint32_t ParseStyleList(std::string_view list) {
  uint32_t style = 0;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    for (size_t bit = 0; bit < kStyleNames.size(); ++bit)
      if (name == kStyleNames[bit]) style |= 1u << bit;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return style;
}

std::string QuoteLines(const std::vector<std::string>& lines) {
  std::string quoted;
  // For lines a and b this gives "a" CR LF "b", with no trailing break; no lines give an empty
  // string.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) quoted += kLineBreak;
    quoted += '"';
    AppendQuoted(quoted, lines[i]);
    quoted += '"';
  }
  return quoted;
}

std::string QuoteLinesTogether(const std::vector<std::string>& lines) {
  // For lines a and b this gives one run: quote, a CR LF b CR LF, quote.
  std::string quoted = "\"";
  AppendQuoted(quoted, Join(lines));
  quoted += kLineBreak;
  quoted += '"';
  return quoted;
}

std::vector<std::string> UnquoteLines(std::string_view quoted) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < quoted.size()) {
    // Breaks between runs produce no lines of their own.
    if (quoted.substr(at).starts_with(kLineBreak)) {
      at += kLineBreak.size();
      continue;
    }
    std::string run;
    if (quoted[at] == '"') {
      // Up to the closing quote, a doubled quote standing for one; an unclosed run takes the
      // rest.
      for (++at; at < quoted.size(); ++at) {
        if (quoted[at] == '"') {
          if (at + 1 < quoted.size() && quoted[at + 1] == '"') {
            run += '"';
            ++at;
            continue;
          }
          ++at;
          break;
        }
        run += quoted[at];
      }
    } else {
      // Text outside quotes is taken as written, up to the next line break.
      const size_t end = std::min(quoted.find(kLineBreak, at), quoted.size());
      run = quoted.substr(at, end - at);
      at = end;
    }
    // A run holding CR LF yields several lines.
    AppendRun(lines, run);
  }
  return lines;
}

std::string MakeTextKey(const TTextParams& params) {
  std::string key(kTextKeyPrefix);
  key += params.fontName;
  // Scale, offsetX and offsetY use the default number of decimals, as scale2 does; lineSpacing
  // uses 2.
  for (double number : {params.scale, params.offsetX, params.offsetY}) {
    key += ':';
    key += FormatKeyNumber(number);
  }
  key += ':';
  key += StyleList(params.style);
  key += ':';
  key += std::to_string(params.align);
  key += ':';
  key += FormatKeyNumber(params.scale2);
  key += ':';
  key += FormatKeyNumber(params.lineSpacing, 2);
  key += ':';
  key += QuoteLines(params.lines);
  return key;
}

std::optional<TTextParams> ParseTextKey(std::string_view key) {
  // The prefix is optional.
  if (key.starts_with(kTextKeyPrefix)) key.remove_prefix(kTextKeyPrefix.size());
  std::array<std::string_view, kKeyFields> fields;
  // Fewer than eight colons gives nullopt; the ninth field keeps everything after the eighth
  // colon.
  for (int i = 0; i < kKeyFields - 1; ++i) {
    const size_t colon = key.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    fields[i] = key.substr(0, colon);
    key.remove_prefix(colon + 1);
  }
  fields[kKeyFields - 1] = key;

  TTextParams params;
  params.fontName = fields[0];
  // Scale values default to 1, while the offsets and lineSpacing default to 0.
  params.scale = ParseNumber(fields[1], 1);
  params.offsetX = ParseNumber(fields[2], 0);
  params.offsetY = ParseNumber(fields[3], 0);
  params.style = ParseStyleList(fields[4]);
  params.align = ParseAlign(fields[5]);
  params.scale2 = ParseNumber(fields[6], 1);
  params.lineSpacing = ParseNumber(fields[7], 0);
  params.lines = UnquoteLines(fields[8]);
  return params;
}

// Holds no numbers or alignment, so keys differing only in those share this name.
std::string VectorTextName(const TTextParams& params) {
  return std::string(kVectorTextPrefix) + params.fontName + ":" + StyleList(params.style) + ":" +
         QuoteLines(params.lines);
}

std::string VectorTextNameTogether(const TTextParams& params) {
  return std::string(kVectorTextPrefix) + params.fontName + ":" + StyleList(params.style) + ":" +
         QuoteLinesTogether(params.lines);
}

std::string GlyphCacheName(std::string_view fontName) {
  return std::string(kGlyphCachePrefix) + std::string(fontName);
}

}  // namespace dax::text
