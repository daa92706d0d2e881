// Readers of the two stored records. Every count, length and size comes from the show and is
// checked against the bytes left and a cap before anything is allocated for it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "foundation/Strings.h"
#include "text/VectorText.h"

namespace dax::text {
namespace {

// Smallest stored sizes, to bound a count by the bytes that would have to follow it.
constexpr size_t kPointBytes = 4 + 4 + 4;            // x, y, command
constexpr size_t kGlyphBytes = 2 + 5 * 4 + 4 + 4;    // key, metrics, em size, point count
constexpr size_t kPlacedGlyphBytes = 4 + 4 + 2 + 4;  // x, size, key, name length
constexpr size_t kLineBytes = 4;                     // glyph count
constexpr int32_t kMaxAscentDescent = 1'000'000;

// Little-endian fields from a span; once a read runs past the end every later read fails too.
class TRecordReader {
 public:
  explicit TRecordReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t Left() const { return bytes_.size() - at_; }

  bool Int(int32_t& value) { return Little(value); }
  bool Short(int16_t& value) { return Little(value); }
  bool Float(float& value) { return Little(value); }

  // A count in [0, cap] whose items, each at least itemBytes long, fit in the bytes left.
  bool Count(int32_t& count, int32_t cap, size_t itemBytes) {
    if (!Int(count)) return false;
    return count >= 0 && count <= cap && static_cast<size_t>(count) <= Left() / itemBytes;
  }

  // Length in characters, then UTF-16 units.
  bool String(std::string& text) {
    int32_t length = 0;
    if (!Count(length, kMaxNameLength, 2)) return false;
    std::u16string wide(static_cast<size_t>(length), u'\0');
    for (char16_t& unit : wide) {
      int16_t raw = 0;
      Short(raw);
      unit = static_cast<char16_t>(static_cast<uint16_t>(raw));
    }
    text = WideToUtf8(wide);
    return true;
  }

 private:
  template <typename T>
  bool Little(T& value) {
    if (Left() < sizeof(T)) {
      at_ = bytes_.size();
      return false;
    }
    uint8_t raw[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) raw[i] = bytes_[at_ + i];
    if constexpr (std::endian::native == std::endian::big) std::reverse(raw, raw + sizeof(T));
    std::memcpy(&value, raw, sizeof(T));
    at_ += sizeof(T);
    return true;
  }

  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

bool ReadGlyph(TRecordReader& in, TGlyph& glyph) {
  if (!in.Short(glyph.key)) return false;
  for (int32_t& metric : glyph.metrics)
    if (!in.Int(metric)) return false;
  int32_t points = 0;
  if (!in.Float(glyph.emSize) || !in.Count(points, kMaxPointsPerGlyph, kPointBytes)) return false;
  glyph.path.resize(static_cast<size_t>(points));
  for (TPathPoint& p : glyph.path)
    if (!in.Float(p.x) || !in.Float(p.y) || !in.Int(p.command)) return false;
  // A bad glyph draws nothing rather than losing the whole font.
  if (!(std::isfinite(glyph.emSize) && glyph.emSize > 0)) glyph.emSize = 0;
  if (glyph.emSize == 0 || !ValidatePath(glyph.path)) glyph.path.clear();
  return true;
}

bool ReadPlacedGlyph(TRecordReader& in, TPlacedGlyph& glyph) {
  return in.Int(glyph.x) && in.Float(glyph.size) && std::isfinite(glyph.size) &&
         in.Short(glyph.key) && in.String(glyph.font);
}

}  // namespace

std::optional<TGlyphCache> TGlyphCache::Read(std::span<const uint8_t> bytes) {
  TRecordReader in(bytes);
  int32_t count = 0;
  std::string fontName;
  // The name sits between the count and the glyphs, so the count is bounded after it.
  if (!in.Int(count) || !in.String(fontName)) return std::nullopt;
  if (count < 0 || count > kMaxGlyphs || static_cast<size_t>(count) > in.Left() / kGlyphBytes)
    return std::nullopt;

  TGlyphCache cache(std::move(fontName));
  cache.glyphs_.reserve(static_cast<size_t>(count));
  // Keys are shorts: a table of every key keeps a repeated key replacing the first in place
  // (as Add does) without a search per glyph.
  std::vector<int32_t> slot(1 << 16, -1);
  for (int32_t i = 0; i < count; ++i) {
    TGlyph glyph;
    if (!ReadGlyph(in, glyph)) return std::nullopt;
    int32_t& at = slot[static_cast<uint16_t>(glyph.key)];
    if (at >= 0) {
      cache.glyphs_[static_cast<size_t>(at)] = std::move(glyph);
    } else {
      at = static_cast<int32_t>(cache.glyphs_.size());
      cache.glyphs_.push_back(std::move(glyph));
    }
  }
  return cache;
}

std::optional<TCachedVectorText> TCachedVectorText::Read(std::span<const uint8_t> bytes) {
  TRecordReader in(bytes);
  TCachedVectorText text;
  int32_t lines = 0;
  if (!in.Int(lines) || !in.Int(text.ascent) || !in.Int(text.descent)) return std::nullopt;
  for (float& metric : text.metrics)
    if (!in.Float(metric) || !std::isfinite(metric)) return std::nullopt;
  for (int32_t extent : {text.ascent, text.descent})
    if (extent < -kMaxAscentDescent || extent > kMaxAscentDescent) return std::nullopt;
  if (lines < 0 || lines > kMaxLines || static_cast<size_t>(lines) > in.Left() / kLineBytes)
    return std::nullopt;

  text.lines.resize(static_cast<size_t>(lines));
  for (TVectorLine& line : text.lines) {
    int32_t glyphs = 0;
    if (!in.Count(glyphs, kMaxGlyphsPerLine, kPlacedGlyphBytes)) return std::nullopt;
    line.glyphs.resize(static_cast<size_t>(glyphs));
    for (TPlacedGlyph& glyph : line.glyphs)
      if (!ReadPlacedGlyph(in, glyph)) return std::nullopt;
  }
  return text;
}

}  // namespace dax::text
