/*
 * Turns show texts into vector glyphs when no stored outlines exist. fontconfig picks a font file,
 * FreeType opens it once as a scalable face, and each glyph's outline becomes path points in
 * pixels with y pointing down. All state lives in one lazily created TFontSourceState, whose mutex
 * the shown public calls that touch FreeType or fontconfig hold. Vectorize places glyphs line by
 * line, falling back to other fontconfig fonts for missing characters, and puts each new outline
 * into TFontCache under the font file's cache name.
 */
#include "text/FontSource.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/Strings.h"
#include "text/TextKey.h"

namespace dax::text {
namespace {

// Glyph keys are 16 bits in the stored record. A TrueType or OpenType font has at most 65535
// glyphs, so the index's 16 bits are kept as they are (indices above 32767 become negative
// keys); a glyph index that does not fit 16 bits cannot be stored and is left out.
constexpr uint32_t kMaxGlyphIndex = 0xFFFF;

// Keeps the low 16 bits as a signed value, so index 40000 becomes key -25536.
int16_t GlyphKey(uint32_t index) {
  return static_cast<int16_t>(static_cast<uint16_t>(index));
}

// One face of a font file, loaded once and kept for the run.
struct TFace {
  TFontChoice choice;
  FT_Face face = nullptr;
  FcFontSet* fallbacks = nullptr;  // fontconfig's fonts after this one, sorted when first needed
  // Set before the first sort is tried, so a failed FcFontSort is not retried and fallbacks stays
  // null.
  bool sorted = false;
};

struct TPathBuilder {
  TPath* path = nullptr;
  bool open = false;
  TPathPoint start;
  // FreeType points are 26.6 fixed point with y up; dividing by 64 and negating y gives pixels
  // with y down, so (128, 64) becomes (2, -1).
  void Add(const FT_Vector* v, int32_t command) {
    path->push_back({static_cast<float>(v->x / 64.0), static_cast<float>(-v->y / 64.0), command});
  }
  // Repeats the contour's first point with a close command, once per open contour.
  void Close() {
    if (!open) return;
    path->push_back({start.x, start.y, kPathClose});
    open = false;
  }
};

int MoveTo(const FT_Vector* to, void* user) {
  auto* b = static_cast<TPathBuilder*>(user);
  // A new contour first closes the previous one; FreeType stops decomposing on a non-zero return,
  // so each callback returns 0.
  b->Close();
  b->Add(to, kPathMoveTo);
  b->start = b->path->back();
  b->open = true;
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  static_cast<TPathBuilder*>(user)->Add(to, kPathLineTo);
  return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* b = static_cast<TPathBuilder*>(user);
  // A quadratic segment is stored as its control point then its end point, both tagged quad; a
  // cubic is stored as three points tagged cubic.
  b->Add(control, kPathQuadTo);
  b->Add(to, kPathQuadTo);
  return 0;
}

int CubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
  auto* b = static_cast<TPathBuilder*>(user);
  b->Add(control1, kPathCubicTo);
  b->Add(control2, kPathCubicTo);
  b->Add(to, kPathCubicTo);
  return 0;
}

std::string PatternString(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

bool PatternBool(FcPattern* pattern, const char* object) {
  FcBool value = FcFalse;
  return FcPatternGetBool(pattern, object, 0, &value) == FcResultMatch && value;
}

// A font fontconfig describes, when it is an outline font with a file.
std::optional<TFontChoice> ChoiceOf(FcPattern* font, const std::string& asked) {
  if (!PatternBool(font, FC_SCALABLE) || !PatternBool(font, FC_OUTLINE)) return std::nullopt;
  TFontChoice choice;
  choice.asked = asked;
  choice.family = PatternString(font, FC_FAMILY);
  choice.file = PatternString(font, FC_FILE);
  int index = 0;
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) choice.faceIndex = index;
  if (choice.file.empty()) return std::nullopt;
  return choice;
}

}  // namespace

std::string TFontChoice::CacheName() const {
  // Face 1 of a.ttc gives "a.ttc#1", so the faces of one collection file get separate caches.
  return file + "#" + std::to_string(faceIndex);
}

struct TFontSourceState {
  std::mutex lock;
  FT_Library library = nullptr;
  FcConfig* config = nullptr;
  std::map<std::string, std::unique_ptr<TFace>> faces;  // by CacheName
  std::atomic<int64_t> outlineCalls{0};

  TFontSourceState() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
    config = FcInitLoadConfigAndFonts();
  }

  std::optional<TFontChoice> Match(const std::string& family, uint32_t style) {
    if (!config) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT,
                        (style & kStyleBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT,
                        (style & kStyleItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    std::optional<TFontChoice> choice;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
      choice = ChoiceOf(match, family);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return choice;
  }

  TFace* Face(const TFontChoice& choice) {
    const std::string name = choice.CacheName();
    auto found = faces.find(name);
    // Failed opens are stored too, with a null face, so a file that cannot be opened is tried once
    // and answered null after that.
    if (found != faces.end()) return found->second->face ? found->second.get() : nullptr;
    auto face = std::make_unique<TFace>();
    face->choice = choice;
    if (!library || FT_New_Face(library, choice.file.c_str(), choice.faceIndex, &face->face) != 0 ||
        !FT_IS_SCALABLE(face->face)) {
      if (face->face) FT_Done_Face(face->face);
      face->face = nullptr;
    }
    TFace* out = face->face ? face.get() : nullptr;
    faces.emplace(name, std::move(face));
    return out;
  }

  // The first of fontconfig's fonts for `face`'s family that has the character, or null.
  TFace* Fallback(TFace& face, char32_t c) {
    if (!face.sorted) {
      face.sorted = true;
      FcPattern* pattern = FcPatternCreate();
      if (pattern && config) {
        FcPatternAddString(pattern, FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(face.choice.family.c_str()));
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        face.fallbacks = FcFontSort(config, pattern, FcTrue, nullptr, &result);
      }
      if (pattern) FcPatternDestroy(pattern);
    }
    if (!face.fallbacks) return nullptr;
    for (int i = 0; i < face.fallbacks->nfont; ++i) {
      FcPattern* font = face.fallbacks->fonts[i];
      FcCharSet* charset = nullptr;
      // Fonts are tried in fontconfig's sorted order; after the charset test, FT_Get_Char_Index
      // confirms that the file itself maps the character.
      if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch ||
          !FcCharSetHasChar(charset, c))
        continue;
      std::optional<TFontChoice> choice = ChoiceOf(font, face.choice.asked);
      if (!choice) continue;
      TFace* other = Face(*choice);
      if (other && FT_Get_Char_Index(other->face, c) != 0) return other;
    }
    return nullptr;
  }

  bool SetSize(FT_Face face, float emPixels) {
    // The negated test also rejects NaN; at 72 dpi a point equals a pixel, and in 26.6 units 100
    // pixels become 6400.
    if (!(emPixels > 0) || emPixels > 1e5f) return false;
    return FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(emPixels * 64)), 72, 72) ==
           0;
  }

  TGlyph Outline(TFace* face, uint32_t index, float emPixels) {
    TGlyph glyph;
    // The key is set before any failure check, so even an empty glyph is stored under its index,
    // and the call is counted either way.
    glyph.key = GlyphKey(index);
    ++outlineCalls;
    if (!face || index > kMaxGlyphIndex || !SetSize(face->face, emPixels) ||
        FT_Load_Glyph(face->face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
      return glyph;
    const FT_GlyphSlot slot = face->face->glyph;
    // linearHoriAdvance is the unhinted advance in 16.16 fixed point, hence the division by 65536.
    const int advance = static_cast<int>(std::lround(slot->linearHoriAdvance / 65536.0));
    glyph.emSize = emPixels;
    glyph.metrics[2] = advance;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return glyph;
    FT_Outline_Funcs funcs = {};
    funcs.move_to = MoveTo;
    funcs.line_to = LineTo;
    funcs.conic_to = ConicTo;
    funcs.cubic_to = CubicTo;
    TPathBuilder builder;
    builder.path = &glyph.path;
    if (FT_Outline_Decompose(&slot->outline, &funcs, &builder) != 0) {
      // A partial path is dropped when decomposition fails, leaving a glyph with only its advance.
      glyph.path.clear();
      return glyph;
    }
    builder.Close();
    if (glyph.path.empty()) return glyph;
    FT_BBox box;
    if (FT_Outline_Get_BBox(&slot->outline, &box) != 0) return glyph;
    // A, B and C come from the outline's own box, so the outline starts at A and ends at A + B:
    // fitting a glyph into its widths has nothing to move.
    const int left = static_cast<int>(std::floor(box.xMin / 64.0));
    // Flooring the left edge and rounding the right edge up keep the outline inside B: with xMin
    // -32, xMax 640 and advance 12, A = -1, B = 11, C = 2.
    const int right = static_cast<int>(std::ceil(box.xMax / 64.0));
    glyph.metrics[0] = left;
    glyph.metrics[1] = right - left;
    glyph.metrics[2] = advance - right;
    glyph.metrics[3] = static_cast<int>(std::ceil(box.yMax / 64.0));
    glyph.metrics[4] = static_cast<int>(std::ceil(-box.yMin / 64.0));
    return glyph;
  }

  // Adds the glyph to the live cache of its font unless it is there.
  void Ensure(TFace* face, uint32_t index, float emPixels) {
    const std::string cacheName = face->choice.CacheName();
    // Glyphs go under owner "" and the font file's cache name, so show names that resolve to one
    // file share them.
    if (TFontCache::Instance().HasGlyph("", cacheName, GlyphKey(index))) return;
    TFontCache::Instance().AddGlyph("", cacheName, Outline(face, index, emPixels));
  }
};

namespace {

TFontSourceState* state_ = nullptr;

// fontconfig links the parts of its configuration by offsets, which a leak checker cannot
// follow: the configuration is given back at exit. What asks later finds no fonts.
void ReleaseConfig() {
  std::lock_guard guard(state_->lock);
  if (state_->config) FcConfigDestroy(state_->config);
  state_->config = nullptr;
}

TFontSourceState& State() {
  static TFontSourceState* state = [] {
    state_ = new TFontSourceState;  // kept for the run
    std::atexit(ReleaseConfig);
    return state_;
  }();
  return *state;
}

void VerticalMetrics(FT_Face face, float emPixels, TCachedVectorText& text) {
  // scale turns font units into pixels; the max guards against a units-per-em of zero.
  const double scale = emPixels / std::max<double>(face->units_per_EM, 1);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  double ascent = face->ascender, descent = -face->descender;
  // FreeType marks a missing OS/2 table with version 0xFFFF. With 2048 units per em at 100 pixels,
  // a usWinAscent of 1854 gives 91.
  if (os2 && os2->version != 0xFFFF && (os2->usWinAscent || os2->usWinDescent)) {
    ascent = os2->usWinAscent;
    descent = os2->usWinDescent;
  } else if (const auto* hhea =
                 static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
    ascent = hhea->Ascender;
    descent = -hhea->Descender;
  }
  text.ascent = static_cast<int32_t>(std::lround(ascent * scale));
  text.descent = static_cast<int32_t>(std::lround(descent * scale));
  // FreeType gives the underline's centre; the record keeps each stroke's top edge, y down.
  const double underlineSize = face->underline_thickness * scale;
  // With underline position -150, thickness 100 and scale 0.05, the stroke is 5 pixels thick and
  // its top is 7.5 - 2.5 = 5 pixels below the baseline.
  text.metrics[0] = static_cast<float>(-face->underline_position * scale - underlineSize / 2);
  text.metrics[1] = static_cast<float>(underlineSize);
  // Without an OS/2 strikeout, the stroke sits 0.3 em above the baseline (30 pixels at 100) with
  // the underline's thickness.
  double strikePos = 0.3 * emPixels / scale, strikeSize = face->underline_thickness;
  if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
    strikePos = os2->yStrikeoutPosition;
    strikeSize = os2->yStrikeoutSize;
  }
  text.metrics[2] = static_cast<float>(-strikePos * scale);
  text.metrics[3] = static_cast<float>(strikeSize * scale);
}

}  // namespace

TFontSource& TFontSource::Instance() {
  static TFontSource* source = new TFontSource;  // kept for the run
  return *source;
}

std::optional<TFontChoice> TFontSource::Choose(const std::string& name, uint32_t style) {
  // This is read before state.lock is taken, so the cache's lock and this one are not held
  // together here.
  const std::string defaultName = TFontCache::Instance().DefaultFontName();
  TFontSourceState& state = State();
  std::lock_guard guard(state.lock);
  for (const std::string& family : {name, defaultName, std::string("sans-serif")}) {
    if (std::optional<TFontChoice> choice = state.Match(family, style)) {
      // A file FreeType cannot open as a scalable face is no choice either.
      if (!state.Face(*choice)) continue;
      // asked keeps the show's name even when the default family or "sans-serif" matched.
      choice->asked = name;
      return choice;
    }
  }
  return std::nullopt;
}

TCachedVectorText TFontSource::Vectorize(const TFontChoice& font,
                                         const std::vector<std::string>& lines) {
  TFontSourceState& state = State();
  std::lock_guard guard(state.lock);
  TCachedVectorText text;
  // Each input line gets one entry even when the font fails; in that case no metrics or glyphs are
  // set.
  text.lines.resize(lines.size());
  TFace* primary = state.Face(font);
  if (!primary || !state.SetSize(primary->face, kLiveEmPixels)) return text;
  VerticalMetrics(primary->face, kLiveEmPixels, text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    double pen = 0;  // pixels
    TFace* previousFace = nullptr;
    FT_UInt previous = 0;
    for (size_t pos = 0; pos < line.size();) {
      const char32_t c = DecodeUtf8(line, pos);
      // Control characters place nothing and leave the kerning pair unchanged.
      if (c < 0x20) continue;
      TFace* face = primary;
      FT_UInt index = FT_Get_Char_Index(primary->face, c);
      // Index 0 is the missing glyph; if no fallback font has the character, the primary font's
      // glyph 0 is placed.
      if (index == 0) {
        if (TFace* other = state.Fallback(*primary, c)) {
          face = other;
          index = FT_Get_Char_Index(other->face, c);
        }
      }
      // The size is set again for each glyph, because a fallback face may not be sized yet and
      // Outline may have left a face at another size.
      if (index > kMaxGlyphIndex || !state.SetSize(face->face, kLiveEmPixels)) continue;
      // Kerning applies only between neighbours from the same face; unfitted values are in 26.6
      // pixels, hence the division by 64.
      if (face == previousFace && FT_HAS_KERNING(face->face)) {
        FT_Vector kern;
        if (FT_Get_Kerning(face->face, previous, index, FT_KERNING_UNFITTED, &kern) == 0)
          pen += kern.x / 64.0;
      }
      if (FT_Load_Glyph(face->face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
      const double advance = face->face->glyph->linearHoriAdvance / 65536.0;
      state.Ensure(face, index, kLiveEmPixels);
      TPlacedGlyph placed;
      // The pen keeps fractions, so rounding each x does not build up error along a line.
      placed.x = static_cast<int32_t>(std::lround(pen));
      placed.size = kLiveEmPixels;
      placed.key = GlyphKey(index);
      placed.font = face->choice.CacheName();
      text.lines[i].glyphs.push_back(std::move(placed));
      pen += advance;
      previousFace = face;
      previous = index;
    }
  }
  return text;
}

TGlyph TFontSource::Outline(const TFontChoice& font, uint32_t glyphIndex, float emPixels) {
  TFontSourceState& state = State();
  std::lock_guard guard(state.lock);
  // A font that cannot be opened gives a null face, and so an empty glyph that still carries the
  // key.
  return state.Outline(state.Face(font), glyphIndex, emPixels);
}

int64_t TFontSource::OutlineCalls() const {
  // The counter is atomic, so it is read without the lock; the call still creates the state on
  // first use.
  return State().outlineCalls.load();
}

}  // namespace dax::text
