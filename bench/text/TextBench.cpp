// The text rasteriser against FreeType's, on three lines of about 50 DejaVu Sans glyphs:
// - BM_Ours/<px per em>: TRasterHelper fills each glyph's stored path (non-zero, white, moved
//   to its pen position) into a fresh 32-bit bitmap of transparent white.
// - BM_FreeType/<px per em>: FT_Outline_Get_Bitmap renders the same unhinted outlines, each
//   moved to its pen position, into an 8-bit bitmap, which is then composited as white with
//   alpha = coverage into a fresh 32-bit bitmap of the same size.
// Outlines are loaded once per size (FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP); the font is
// the one fontconfig gives for "DejaVu Sans". BM_Ours also reports how far its alpha lies
// from FreeType's (alpha_diff_mean over the pixels either inks, alpha_diff_max), outside the
// timed loop.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "text/Rasterizer.h"

namespace dax::text {
namespace {

const char* const kLines[] = {
    "The quick brown fox jumps over the lazy dog, twice!",
    "Sphinx of black quartz, judge my vow: 0123456789 %&",
    "WALTZ, BAD NYMPH, FOR QUICK JIGS VEX. Glyphs @ 48px",
};

std::string FontFile() {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  FcChar8* value = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch)
    file = reinterpret_cast<const char*>(value);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return file;
}

struct TGlyphRun {
  TPath path;          // pixels, y down, origin at the pen position
  FT_Outline outline;  // 26.6, y up, origin at the pen position
  double x, y;         // pen position in the bitmap (y down)
};

struct TDecodeSink {
  TPath* path;
  static TPathPoint Point(const FT_Vector* v, int32_t command) {
    return {static_cast<float>(v->x / 64.0), static_cast<float>(-v->y / 64.0), command};
  }
};

int MoveTo(const FT_Vector* to, void* user) {
  static_cast<TDecodeSink*>(user)->path->push_back(TDecodeSink::Point(to, kPathMoveTo));
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  static_cast<TDecodeSink*>(user)->path->push_back(TDecodeSink::Point(to, kPathLineTo));
  return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  TPath& path = *static_cast<TDecodeSink*>(user)->path;
  path.push_back(TDecodeSink::Point(control, kPathQuadTo));
  path.push_back(TDecodeSink::Point(to, kPathQuadTo));
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  TPath& path = *static_cast<TDecodeSink*>(user)->path;
  path.push_back(TDecodeSink::Point(c1, kPathCubicTo));
  path.push_back(TDecodeSink::Point(c2, kPathCubicTo));
  path.push_back(TDecodeSink::Point(to, kPathCubicTo));
  return 0;
}

// The laid-out text at one size.
struct TText {
  FT_Library library = nullptr;
  int width = 0, height = 0;
  std::vector<TGlyphRun> glyphs;
  ~TText() {
    for (TGlyphRun& g : glyphs) FT_Outline_Done(library, &g.outline);
  }
};

std::unique_ptr<TText> LoadText(FT_Library library, FT_Face face, int pixelsPerEm) {
  auto text = std::make_unique<TText>();
  text->library = library;
  FT_Set_Pixel_Sizes(face, 0, pixelsPerEm);
  const double ascent = face->size->metrics.ascender / 64.0;
  const double pitch = face->size->metrics.height / 64.0;
  double widest = 0;
  int line = 0;
  for (const char* s : kLines) {
    double pen = 1;
    const double baseline = 1 + ascent + line * pitch;
    for (const char* c = s; *c; ++c) {
      const FT_UInt index = FT_Get_Char_Index(face, static_cast<unsigned char>(*c));
      if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
      FT_GlyphSlot slot = face->glyph;
      if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
        TGlyphRun g;
        TDecodeSink sink{&g.path};
        const FT_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
        FT_Outline_Decompose(&slot->outline, &funcs, &sink);
        FT_Outline_New(library, slot->outline.n_points, slot->outline.n_contours, &g.outline);
        FT_Outline_Copy(&slot->outline, &g.outline);
        g.x = pen;
        g.y = baseline;
        text->glyphs.push_back(std::move(g));
      }
      pen += slot->linearHoriAdvance / 65536.0;
    }
    widest = std::max(widest, pen);
    ++line;
  }
  text->width = static_cast<int>(widest) + 2;
  text->height = static_cast<int>(1 + ascent + 3 * pitch) + 2;
  return text;
}

struct TFont {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::map<int, std::unique_ptr<TText>> texts;
  TFont() {
    FT_Init_FreeType(&library);
    const std::string file = FontFile();
    if (file.empty() || FT_New_Face(library, file.c_str(), 0, &face) != 0) face = nullptr;
  }
  const TText* Text(int pixelsPerEm) {
    if (!face) return nullptr;
    auto& text = texts[pixelsPerEm];
    if (!text) text = LoadText(library, face, pixelsPerEm);
    return text.get();
  }
};

TFont& Font() {
  static TFont font;
  return font;
}

// Non-premultiplied source over destination, as the rasteriser's painter does.
inline uint32_t Over(uint32_t dst, uint32_t src, uint32_t coverage) {
  const uint32_t a = ((src >> 24) * coverage) >> 8;
  if (a == 0) return dst;
  if (a == 255) return src;
  const uint32_t b = dst >> 24;
  if (b == 0) return (a << 24) | (src & 0xFFFFFFu);
  const uint32_t fs = a * 255, fd = b * (255 - a), total = fs + fd;
  uint32_t out = ((total + 127) / 255) << 24;
  for (int shift = 0; shift <= 16; shift += 8)
    out |= ((((src >> shift) & 0xFF) * fs + ((dst >> shift) & 0xFF) * fd + total / 2) / total)
           << shift;
  return out;
}

TBitmap RenderOurs(const TText& text, TRasterHelper& helper) {
  const TPaint white(0xFFFFFFFF);
  helper.BeginPaint(text.width, text.height);
  for (const TGlyphRun& g : text.glyphs)
    helper.FillPath(g.path, TFillRule::NonZero, white, {1, 1, g.x, g.y});
  return helper.EndPaint();
}

// The peer: FreeType's rasteriser into `gray` (pitch = width rounded up to 4), composited.
TBitmap RenderFreeType(const TText& text, std::vector<unsigned char>& gray) {
  const int pitch = (text.width + 3) & ~3;
  gray.assign(static_cast<size_t>(pitch) * text.height, 0);
  FT_Bitmap bitmap{};
  bitmap.rows = text.height;
  bitmap.width = text.width;
  bitmap.pitch = pitch;
  bitmap.buffer = gray.data();
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  for (const TGlyphRun& g : text.glyphs) {
    // FreeType's y runs up from the bitmap's last row.
    const FT_Pos dx = static_cast<FT_Pos>(g.x * 64);
    const FT_Pos dy = static_cast<FT_Pos>((text.height - g.y) * 64);
    auto* outline = const_cast<FT_Outline*>(&g.outline);
    FT_Outline_Translate(outline, dx, dy);
    FT_Outline_Get_Bitmap(text.library, outline, &bitmap);
    FT_Outline_Translate(outline, -dx, -dy);
  }
  TBitmap out(text.width, text.height);
  for (int y = 0; y < text.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(out.Scanline(y));
    std::fill_n(row, text.width, 0x00FFFFFFu);
    const unsigned char* coverage = gray.data() + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < text.width; ++x)
      if (coverage[x] != 0) row[x] = Over(row[x], 0xFFFFFFFFu, coverage[x] + (coverage[x] >> 7));
  }
  return out;
}

void BM_Ours(benchmark::State& state) {
  const TText* text = Font().Text(static_cast<int>(state.range(0)));
  if (!text) return state.SkipWithError("no DejaVu Sans");
  TRasterHelper helper;
  for (auto _ : state) {
    TBitmap bitmap = RenderOurs(*text, helper);
    benchmark::DoNotOptimize(bitmap.Bytes().data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text->glyphs.size()));
  // How far the two bitmaps' alpha lies apart: mean over the inked pixels, and the largest.
  std::vector<unsigned char> gray;
  const TBitmap ours = RenderOurs(*text, helper);
  const TBitmap peer = RenderFreeType(*text, gray);
  int64_t sum = 0, inked = 0, largest = 0;
  for (int y = 0; y < text->height; ++y)
    for (int x = 0; x < text->width; ++x) {
      const int64_t a = ours.Pixel(x, y) >> 24, b = peer.Pixel(x, y) >> 24;
      if (a == 0 && b == 0) continue;
      ++inked;
      sum += std::abs(a - b);
      largest = std::max(largest, std::abs(a - b));
    }
  state.counters["alpha_diff_mean"] = inked ? static_cast<double>(sum) / inked : 0;
  state.counters["alpha_diff_max"] = static_cast<double>(largest);
  state.counters["glyphs"] = static_cast<double>(text->glyphs.size());
}

void BM_FreeType(benchmark::State& state) {
  const TText* text = Font().Text(static_cast<int>(state.range(0)));
  if (!text) return state.SkipWithError("no DejaVu Sans");
  std::vector<unsigned char> gray;
  for (auto _ : state) {
    TBitmap bitmap = RenderFreeType(*text, gray);
    benchmark::DoNotOptimize(bitmap.Bytes().data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text->glyphs.size()));
}

BENCHMARK(BM_Ours)->Arg(16)->Arg(48)->Arg(96)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeType)->Arg(16)->Arg(48)->Arg(96)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dax::text

BENCHMARK_MAIN();
