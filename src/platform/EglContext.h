// Headless OpenGL: EGL on the surfaceless platform (Mesa; llvmpipe without a GPU). Contexts
// have no surface; the renderer's back buffer is an FBO.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gfx/device/GlContext.h"

namespace dax::platform {

class TEglHost : public gfx::IGlContextHost {
 public:
  // One display of `width` × `height` at 60 Hz.
  TEglHost(int width, int height);
  ~TEglHost() override;
  TEglHost(const TEglHost&) = delete;
  TEglHost& operator=(const TEglHost&) = delete;

  // False (with the reason) when no surfaceless EGL display can be opened.
  bool Open(std::string* error);

  std::unique_ptr<gfx::IGlContext> CreateContext(uintptr_t window, std::string* error) override;
  std::unique_ptr<gfx::IGlContext> CreateSharedContext(gfx::IGlContext& share,
                                                       std::string* error) override;
  std::vector<gfx::TGlDisplay> Displays() override;

 private:
  std::unique_ptr<gfx::IGlContext> MakeContext(void* share, std::string* error);

  void* display_ = nullptr;  // EGLDisplay
  int width_;
  int height_;
};

}  // namespace dax::platform
