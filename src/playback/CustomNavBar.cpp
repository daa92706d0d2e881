/*
 * Holds the pixel helpers the bars share and the base bar's dirty-area bookkeeping. Drawing code
 * calls MarkDirty for each rectangle it redraws, and one bounding box clipped to the image is kept
 * until ClearDirty. NavButtonAction maps a button name, compared in lower case, to its action kind
 * through a fixed table. GreyPixels and ShiftHue change only A8R8G8B8 and X8R8G8B8 bitmaps, whose
 * pixels lie B, G, R, A in memory. Over blends one 0xAARRGGBB value onto another.
 */
#include "playback/CustomNavBar.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/Strings.h"

namespace dax::playback {

// The dirty area is one bounding box: marking (0,0)-(10,10) and then (50,50)-(60,60) leaves
// (0,0)-(60,60). Parts outside the image are cut off first, and a rectangle wholly outside adds
// nothing.
void TCustomNavBar::MarkDirty(const gfx::TIntRect& r) {
  const gfx::TIntRect clipped{std::max(r.left, 0), std::max(r.top, 0),
                              std::min(r.right, image_.Width()),
                              std::min(r.bottom, image_.Height())};
  if (clipped.Empty()) return;
  if (dirty_.Empty()) {
    dirty_ = clipped;
    return;
  }
  dirty_ = {std::min(dirty_.left, clipped.left), std::min(dirty_.top, clipped.top),
            std::max(dirty_.right, clipped.right), std::max(dirty_.bottom, clipped.bottom)};
}

int NavButtonAction(std::string_view name) {
  struct TRow {
    std::string_view name;
    int kind;
  };
  static constexpr std::array<TRow, 7> kRows = {{{"home", 7},
                                                 {"forward", 3},
                                                 {"backward", 2},
                                                 {"print", 6},
                                                 {"pause", 5},
                                                 {"help", 4},
                                                 {"exit", 1}}};
  // Only whole names match: "Home" gives 7, "homepage" gives 0.
  const std::string lower = AsciiLower(name);
  for (const TRow& row : kRows)
    if (row.name == lower) return row.kind;
  return 0;
}

void GreyPixels(TBitmap& bitmap) {
  if (bitmap.Format() != TPixelFormat::A8R8G8B8 && bitmap.Format() != TPixelFormat::X8R8G8B8)
    return;
  // The alpha or X byte is left as it is.
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* p = bitmap.Scanline(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += 4) {
      // B, G, R, A in memory.
      const auto grey = static_cast<uint8_t>((77 * p[2] + 150 * p[1] + 29 * p[0]) >> 8);
      p[0] = p[1] = p[2] = grey;
    }
  }
}

uint32_t Over(uint32_t src, uint32_t dst) {
  const uint32_t as = src >> 24;
  // Opaque and fully transparent sources return at once, which also keeps ao from being 0 below.
  if (as == 255) return src;
  if (as == 0) return dst;
  const uint32_t ad = dst >> 24;
  // For a source alpha of 128 over an opaque destination, ao = 128·255 + 255·127 = 65 025, so the
  // result alpha is (65 025 + 127) / 255 = 255.
  const uint32_t ao = as * 255 + ad * (255 - as);  // alpha × 255
  uint32_t out = ((ao + 127) / 255) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t cs = (src >> shift) & 255, cd = (dst >> shift) & 255;
    // Each channel is the alpha-weighted mean of both colours, rounded by adding half the divisor;
    // the min keeps the result inside a byte.
    const uint32_t c = (cs * as * 255 + cd * ad * (255 - as) + ao / 2) / ao;
    out |= std::min<uint32_t>(c, 255) << shift;
  }
  return out;
}

void ShiftHue(TBitmap& bitmap, const gfx::TIntRect& area, int degrees) {
  if (bitmap.Format() != TPixelFormat::A8R8G8B8 && bitmap.Format() != TPixelFormat::X8R8G8B8)
    return;
  // 256ths of a turn, wrapped; 0 leaves every pixel exactly as it is.
  const int steps = ((static_cast<int>(std::lround(degrees * 256.0 / 360)) % 256) + 256) % 256;
  if (steps == 0) return;
  // For example, 64 steps become 1.5 sixths, a quarter turn.
  const double shift = steps * 6.0 / 256;  // in sixths of a turn
  // The area is clipped to the bitmap, so an area wholly outside it changes nothing.
  const int left = std::max(area.left, 0), right = std::min(area.right, bitmap.Width());
  const int top = std::max(area.top, 0), bottom = std::min(area.bottom, bitmap.Height());
  for (int y = top; y < bottom; ++y) {
    uint8_t* p = bitmap.Scanline(y) + 4 * left;
    for (int x = left; x < right; ++x, p += 4) {
      const int r = p[2], g = p[1], b = p[0];
      const int max = std::max({r, g, b}), min = std::min({r, g, b});
      if (max == min) continue;  // greys have no hue
      const double delta = max - min;
      // The hue in sixths of a turn lies within -1...5 here; adding 12 keeps the fmod argument
      // positive before wrapping into 0...6.
      double h = max == r ? (g - b) / delta : max == g ? 2 + (b - r) / delta : 4 + (r - g) / delta;
      h = std::fmod(h + shift + 12, 6.0);
      // Value and saturation stay: the largest and smallest channels keep their levels, the
      // middle one moves between them.
      const int sector = std::min(static_cast<int>(h), 5);
      const double f = h - sector;
      // Pure red (255,0,0) turned by 1.5 sixths gives h = 1.5, sector 1 and f = 0.5. Then falling
      // = lround(127.5) = 128, and the pixel becomes (128,255,0).
      const auto rising = static_cast<int>(std::lround(min + delta * f));
      const auto falling = static_cast<int>(std::lround(max - delta * f));
      int nr = 0, ng = 0, nb = 0;
      switch (sector) {
        case 0:
          nr = max, ng = rising, nb = min;
          break;
        case 1:
          nr = falling, ng = max, nb = min;
          break;
        case 2:
          nr = min, ng = max, nb = rising;
          break;
        case 3:
          nr = min, ng = falling, nb = max;
          break;
        case 4:
          nr = rising, ng = min, nb = max;
          break;
        default:
          nr = max, ng = min, nb = falling;
          break;
      }
      p[2] = static_cast<uint8_t>(nr);
      p[1] = static_cast<uint8_t>(ng);
      p[0] = static_cast<uint8_t>(nb);
    }
  }
}

}  // namespace dax::playback
