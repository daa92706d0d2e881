#include "platform/DisplayInfo.h"

#include <SDL2/SDL.h>

#include <cmath>

namespace dax::platform {

double VerticalDpi() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return kDefaultDpi;
  float vertical = 0;
  if (SDL_GetDisplayDPI(0, nullptr, nullptr, &vertical) != 0) return kDefaultDpi;
  // Some drivers report nonsense for virtual displays.
  if (!std::isfinite(vertical) || vertical < 24 || vertical > 2400) return kDefaultDpi;
  return vertical;
}

}  // namespace dax::platform
