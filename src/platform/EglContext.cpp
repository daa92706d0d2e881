/*
 * Creates headless OpenGL 3.3 core contexts on a surfaceless EGL display obtained through
 * eglGetPlatformDisplayEXT. TEglHost opens and initialises the display lazily on the first context
 * request and keeps it. Each TEglContext wraps one EGLContext, which is made current with no draw
 * or read surface and destroyed with the wrapper. Shared contexts must come from this same wrapper
 * type, and the host reports one virtual display of the size given to its constructor.
 */
#include "platform/EglContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace dax::platform {

namespace {

constexpr int kHeadlessRefreshHz = 60;

class TEglContext : public gfx::IGlContext {
 public:
  TEglContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
  ~TEglContext() override {
    // A context that is current on this thread is released first, so the thread is not left bound
    // to a destroyed context.
    if (eglGetCurrentContext() == context_) {
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display_, context_);
  }
  bool MakeCurrent() override {
    // Skips the EGL call when the context is already current on this thread.
    if (eglGetCurrentContext() == context_) return true;
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }
  void DoneCurrent() override {
    if (eglGetCurrentContext() == context_) {
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
  }
  bool IsCurrent() const override { return eglGetCurrentContext() == context_; }
  bool HasWindowSurface() const override { return false; }
  // With no surface, the drawable size is zero, and swapping and the swap interval have nothing to
  // act on.
  void DrawableSize(int& width, int& height) const override { width = height = 0; }
  void SetSwapInterval(int) override {}
  void SwapBuffers() override {}
  std::string Kind() const override { return "egl-surfaceless"; }
  EGLContext Handle() const { return context_; }

 private:
  EGLDisplay display_;
  EGLContext context_;
};

}  // namespace

TEglHost::TEglHost(int width, int height) : width_(width), height_(height) {}

TEglHost::~TEglHost() {
  // The display stays initialised: EGL displays are process-wide and another host may use
  // the same one.
}

bool TEglHost::Open(std::string* error) {
  if (display_) return true;
  // The platform-display entry point is an extension, so it is looked up at run time.
  auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getDisplay) {
    if (error) *error = "eglGetPlatformDisplayEXT missing";
    return false;
  }
  EGLDisplay display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  // The display is kept only after eglInitialize succeeds, so a failed Open can be tried again.
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
    if (error) *error = "no surfaceless EGL display";
    return false;
  }
  display_ = display;
  return true;
}

std::unique_ptr<gfx::IGlContext> TEglHost::CreateContext(uintptr_t window, std::string* error) {
  // Headless contexts accept only a zero window handle.
  if (window != 0) {
    if (error) *error = "headless contexts have no window";
    return nullptr;
  }
  return MakeContext(EGL_NO_CONTEXT, error);
}

std::unique_ptr<gfx::IGlContext> TEglHost::CreateSharedContext(gfx::IGlContext& share,
                                                               std::string* error) {
  // Only contexts made here can be shared, since their raw EGLContext is needed.
  auto* egl = dynamic_cast<TEglContext*>(&share);
  if (!egl) {
    if (error) *error = "the shared context is not an EGL context";
    return nullptr;
  }
  return MakeContext(egl->Handle(), error);
}

std::unique_ptr<gfx::IGlContext> TEglHost::MakeContext(void* share, std::string* error) {
  if (!Open(error)) return nullptr;
  // eglBindAPI applies per thread, so it is set before every context creation.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    if (error) *error = "EGL has no desktop OpenGL";
    return nullptr;
  }
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                               3,
                               EGL_CONTEXT_MINOR_VERSION,
                               3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
  EGLContext context =
      eglCreateContext(display_, EGL_NO_CONFIG_KHR, static_cast<EGLContext>(share), attributes);
  if (context == EGL_NO_CONTEXT) {
    if (error)
      *error = "no OpenGL 3.3 core context (EGL error " + std::to_string(eglGetError()) + ")";
    return nullptr;
  }
  return std::make_unique<TEglContext>(display_, context);
}

std::vector<gfx::TGlDisplay> TEglHost::Displays() {
  // One display at origin 0,0 with the host's size, named headless.
  return {{{0, 0, width_, height_}, kHeadlessRefreshHz, "headless"}};
}

}  // namespace dax::platform
