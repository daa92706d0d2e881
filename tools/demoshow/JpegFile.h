// Saving an opaque bitmap as a baseline JPEG file.
#pragma once

#include <string>

#include "foundation/Bitmap.h"

namespace dax::demoshow {

// Writes the red, green and blue of a 32-bit bitmap at `quality` (1 to 100). False, with the
// file removed, when it cannot be written.
bool WriteJpeg(const TBitmap& bitmap, const std::string& path, int quality);

}  // namespace dax::demoshow
