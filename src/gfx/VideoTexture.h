// The textures of a video clip: planes of luma and chroma, one RGBA picture, or a grey one.
#pragma once

#include "gfx/DeviceDrawer.h"

namespace dax::gfx {

class T3DDrawer;

}  // namespace dax::gfx
