// Live vectorization: fonts chosen through fontconfig, glyph outlines, metrics and layout
// through FreeType, for texts whose stored outlines are missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/VectorText.h"

namespace dax::text {

// Live text is laid out at this many pixels per em.
constexpr float kLiveEmPixels = 100;

// The font a show's name led to.
struct TFontChoice {
  std::string asked;   // the name as the show wrote it
  std::string family;  // the family fontconfig gave
  std::string file;    // its font file
  int faceIndex = 0;
  // Name of the glyph cache holding this font's live glyphs (the font file and face index):
  // glyph numbers belong to a font file, never to a show's font name.
  std::string CacheName() const;
};

// One FreeType library and one lock for every call into FreeType and fontconfig.
class TFontSource {
 public:
  static TFontSource& Instance();

  // The scalable font for a family name (a family value, never parsed as a pattern) with the
  // style's weight and slant; a font that is not scalable gives way to the default font
  // (TFontCache's default font name, then "sans-serif"). nullopt when no font at all exists.
  std::optional<TFontChoice> Choose(const std::string& name, uint32_t style);

  // Lays out each line (code points in order, unhinted advances, kerning; a character the
  // font lacks from fontconfig's next font for it) at kLiveEmPixels, adding every glyph not yet
  // in TFontCache (owner "") with its outline. Ascent and descent from the OS/2 win metrics
  // (else hhea); the four metrics from the font's underline and strikeout.
  TCachedVectorText Vectorize(const TFontChoice& font, const std::vector<std::string>& lines);

  // One glyph's outline at `emPixels` (y down), with its A, B, C widths and vertical extents;
  // an empty glyph when FreeType fails.
  TGlyph Outline(const TFontChoice& font, uint32_t glyphIndex, float emPixels);

  // How many glyph outlines were taken from FreeType so far (a glyph is vectorized once).
  int64_t OutlineCalls() const;
};

}  // namespace dax::text
