// The OpenGL context as the device layer needs it. src/platform implements it (EGL headless,
// SDL windows); src/app wires the implementation in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/device/DeviceTypes.h"

namespace dax::gfx {

// A 3.3 core context. Without a window surface the renderer draws into an FBO back buffer.
class IGlContext {
 public:
  virtual ~IGlContext() = default;
  // Cheap when already current on this thread.
  virtual bool MakeCurrent() = 0;
  virtual void DoneCurrent() = 0;
  virtual bool IsCurrent() const = 0;
  virtual bool HasWindowSurface() const = 0;
  // The window's drawable size in pixels; (0, 0) without a window surface.
  virtual void DrawableSize(int& width, int& height) const = 0;
  virtual void SetSwapInterval(int interval) = 0;
  virtual void SwapBuffers() = 0;
  // "egl-surfaceless", "sdl-window", ...
  virtual std::string Kind() const = 0;
};

struct TGlDisplay {
  TIntRect rect;
  int refreshRate = 0;  // 0 when unknown
  std::string name;
};

class IGlContextHost {
 public:
  virtual ~IGlContextHost() = default;
  // A context for the window (0: none, headless); null when none can be made.
  virtual std::unique_ptr<IGlContext> CreateContext(uintptr_t window, std::string* error) = 0;
  // A windowless context sharing textures, buffers, programs and syncs with `share` (not
  // framebuffers or vertex arrays), for uploads from another thread. Made on the thread that
  // made `share`; null (with the reason) when the platform cannot.
  virtual std::unique_ptr<IGlContext> CreateSharedContext(IGlContext& share,
                                                          std::string* error) = 0;
  // The displays are the adapters; at least one.
  virtual std::vector<TGlDisplay> Displays() = 0;
};

}  // namespace dax::gfx
