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

}  // namespace dax::demoshow
