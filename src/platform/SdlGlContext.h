// OpenGL 3.3 core contexts on SDL windows; SDL's displays are the adapters.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gfx/device/GlContext.h"

namespace dax::platform {

// Needs InitSdlVideo. Windows are SDL_Window pointers made with SDL_WINDOW_OPENGL
// (TSdlWindow); window 0 gets a hidden window of its own.
class TSdlGlHost : public gfx::IGlContextHost {
 public:
  std::unique_ptr<gfx::IGlContext> CreateContext(uintptr_t window, std::string* error) override;
  // On a hidden window of its own: a window can be current on one thread only.
  std::unique_ptr<gfx::IGlContext> CreateSharedContext(gfx::IGlContext& share,
                                                       std::string* error) override;
  std::vector<gfx::TGlDisplay> Displays() override;
};

}  // namespace dax::platform
