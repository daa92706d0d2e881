// The demo show's pictures, drawn from formulas so that the show needs no stored media and
// comes out byte for byte the same on every build.
#pragma once

#include "foundation/Bitmap.h"

namespace dax::demoshow {

// A sunset over mountains and a lake with a faint grid over it (opaque; saved as JPEG). The
// grid makes every pan and zoom easy to follow.
TBitmap DrawLandscape(int width, int height);
// A rounded card with rings and a star; transparent around the card (saved as PNG).
TBitmap DrawEmblem(int width, int height);
// A colour wheel with spokes on a transparent square; its turning is plain to see.
TBitmap DrawWheel(int side);

// The navigation bar's skin: its frame (two rounded caps around a middle column that tiles)
// and its button icons, one column per icon, one row per state (normal, hover, pressed). With
// `paused` the pause column shows "play", the toggle shown while the show is paused.
enum class TNavIcon { Home, Backward, Pause, Forward, Help, Play };
constexpr int kNavIconCount = 5;
TBitmap DrawNavFrame(int height);
TBitmap DrawNavButtons(int side, bool paused);

}  // namespace dax::demoshow
