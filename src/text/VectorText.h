// Stored outlines: the vectorized text of one text (glyphs placed in lines) and the glyph
// caches of its fonts, read from the binary records the show keeps; the process's font cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "text/Path.h"

namespace dax::text {

// Caps on stored counts, far above anything a real text holds.
constexpr int32_t kMaxLines = 4096;
constexpr int32_t kMaxGlyphsPerLine = 65536;
constexpr int32_t kMaxGlyphs = 65536;            // per glyph cache
constexpr int32_t kMaxPointsPerGlyph = 1 << 20;  // path points of one glyph
constexpr int32_t kMaxNameLength = 1024;         // characters of a font name

struct TGlyph {
  int16_t key = 0;
  // A, B and C widths (left bearing, black box width, right bearing) and the two vertical
  // extents (top above the baseline, bottom below it, as the platform measured them).
  int32_t metrics[5] = {};
  float emSize = 0;  // size the outline was taken at; a glyph with 0 or a bad size is empty
  TPath path;        // y grows downwards
};

// The glyphs of one font, found by key.
class TGlyphCache {
 public:
  TGlyphCache() = default;
  explicit TGlyphCache(std::string fontName) : fontName_(std::move(fontName)) {}

  const std::string& FontName() const { return fontName_; }
  const TGlyph* Find(int16_t key) const;
  // Replaces a glyph of the same key.
  void Add(TGlyph glyph);
  size_t Count() const { return glyphs_.size(); }
  const std::vector<TGlyph>& Glyphs() const { return glyphs_; }

  // nullopt when the record is cut or its counts are impossible; a glyph whose path is bad
  // (see ValidatePath) or whose em size is not a positive finite number is kept empty.
  static std::optional<TGlyphCache> Read(std::span<const uint8_t> bytes);

 private:
  std::string fontName_;
  std::vector<TGlyph> glyphs_;
};

struct TPlacedGlyph {
  int32_t x = 0;     // pen position in the line
  float size = 0;    // the outline is scaled by size / em size
  int16_t key = 0;   // glyph in its font's cache
  std::string font;  // name of the glyph cache holding it
};

struct TVectorLine {
  std::vector<TPlacedGlyph> glyphs;
};

// A text as glyph placements, with the font's vertical metrics.
struct TCachedVectorText {
  int32_t ascent = 0;
  int32_t descent = 0;
  // Underline position and thickness, strikeout position and thickness (y down, from the
  // baseline, in the text's pixels).
  float metrics[4] = {};
  std::vector<TVectorLine> lines;

  // nullopt when the record is cut or its counts, lengths or metrics are impossible.
  static std::optional<TCachedVectorText> Read(std::span<const uint8_t> bytes);
};

// The process's glyph caches. A cache is found by its owner and its font name (exact
// comparison): a show's caches are owned by the show's font cache key, live glyphs by the
// empty owner under their font file's name, so that the two never mix.
class TFontCache {
 public:
  static TFontCache& Instance();

  // A copy of the glyph, or nullopt when that cache or that glyph is missing.
  std::optional<TGlyph> FindGlyph(const std::string& owner, const std::string& font,
                                  int16_t key) const;
  bool HasCache(const std::string& owner, const std::string& font) const;
  // Adds a cache read from a show; an existing cache of that owner and name stays.
  void AddCache(const std::string& owner, TGlyphCache cache);
  // Adds one glyph to (owner, font), making the cache when missing.
  void AddGlyph(const std::string& owner, const std::string& font, TGlyph glyph);
  bool HasGlyph(const std::string& owner, const std::string& font, int16_t key) const;

  // A change of the default font name empties the cache.
  void SetDefaultFontName(const std::string& name);
  std::string DefaultFontName() const;
  void Clear();
  size_t CacheCount() const;

 private:
  struct TEntry {
    std::string owner;
    std::shared_ptr<TGlyphCache> cache;
  };
  TEntry* FindLocked(const std::string& owner, const std::string& font);
  const TEntry* FindLocked(const std::string& owner, const std::string& font) const;

  mutable std::mutex lock_;
  std::vector<TEntry> caches_;
  std::string defaultFontName_ = "Arial";
};

}  // namespace dax::text
