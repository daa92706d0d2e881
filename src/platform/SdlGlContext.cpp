/*
 * Wraps SDL's OpenGL contexts behind the gfx context interface. CreateContext makes a 3.3 core
 * context on a caller's SDL window, or on a hidden window it creates itself when the handle is 0.
 * CreateSharedContext always makes a hidden window of its own for a context that shares objects
 * with an existing one. Each TSdlGlContext keeps two pointers: the window it draws to, and the
 * window it owns, if any. It deletes its context before destroying an owned window. Displays
 * reports SDL's video displays as left/top/right/bottom bounds with their current refresh rate and
 * name.
 */
#include "platform/SdlGlContext.h"

#include <SDL2/SDL.h>

namespace dax::platform {

namespace {

// Side of the hidden windows that exist only to carry a context.
constexpr int kProbeWindowSize = 16;

class TSdlGlContext : public gfx::IGlContext {
 public:
  // `owned` is null when the window belongs to the caller, and equals `window` when the context
  // brought its own hidden window.
  TSdlGlContext(SDL_Window* window, SDL_GLContext context, SDL_Window* owned)
      : window_(window), context_(context), owned_(owned) {}
  // The context is released from this thread when current and deleted, and only then is an owned
  // window destroyed, so the context never outlives the window it was made on.
  ~TSdlGlContext() override {
    DoneCurrent();
    SDL_GL_DeleteContext(context_);
    if (owned_) SDL_DestroyWindow(owned_);
  }
  // Skips the SDL call when this context and window are already current on the calling thread;
  // false when SDL cannot make them current.
  bool MakeCurrent() override {
    if (SDL_GL_GetCurrentContext() == context_ && SDL_GL_GetCurrentWindow() == window_) {
      return true;
    }
    return SDL_GL_MakeCurrent(window_, context_) == 0;
  }
  // Releases only this context; another context current on this thread is left alone.
  void DoneCurrent() override {
    if (IsCurrent()) SDL_GL_MakeCurrent(window_, nullptr);
  }
  bool IsCurrent() const override { return SDL_GL_GetCurrentContext() == context_; }
  bool HasWindowSurface() const override { return true; }
  void DrawableSize(int& width, int& height) const override {
    SDL_GL_GetDrawableSize(window_, &width, &height);
  }
  // The interval applies to the current context, so this one is made current first; nothing
  // changes when that fails.
  void SetSwapInterval(int interval) override {
    if (MakeCurrent()) SDL_GL_SetSwapInterval(interval);
  }
  void SwapBuffers() override { SDL_GL_SwapWindow(window_); }
  std::string Kind() const override { return "sdl-window"; }

 private:
  SDL_Window* window_;
  SDL_GLContext context_;
  SDL_Window* owned_;
};

}  // namespace

// The 3.3 core attributes are set only on the hidden-window path; a caller's window gets a context
// with whatever attributes are in force when this runs.
std::unique_ptr<gfx::IGlContext> TSdlGlHost::CreateContext(uintptr_t window, std::string* error) {
  auto* target = reinterpret_cast<SDL_Window*>(window);
  SDL_Window* owned = nullptr;
  if (!target) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    owned = SDL_CreateWindow("", 0, 0, kProbeWindowSize, kProbeWindowSize,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    target = owned;
  }
  // The target is null here only when the hidden window could not be made; the error then also
  // comes from SDL_GetError.
  SDL_GLContext context = target ? SDL_GL_CreateContext(target) : nullptr;
  if (!context) {
    if (error) *error = SDL_GetError();
    if (owned) SDL_DestroyWindow(owned);
    return nullptr;
  }
  return std::make_unique<TSdlGlContext>(target, context, owned);
}

std::unique_ptr<gfx::IGlContext> TSdlGlHost::CreateSharedContext(gfx::IGlContext& share,
                                                                 std::string* error) {
  // Only contexts of this host can be shared with, and the share must be current, because SDL
  // shares with whatever context is current at creation.
  if (!dynamic_cast<TSdlGlContext*>(&share) || !share.MakeCurrent()) {
    if (error) *error = "the shared context cannot be made current";
    return nullptr;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  // The share flag is global SDL state: it is cleared again right after the attempt, on success
  // and on failure, so later contexts made anywhere do not share.
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  SDL_Window* owned = SDL_CreateWindow("", 0, 0, kProbeWindowSize, kProbeWindowSize,
                                       SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  SDL_GLContext context = owned ? SDL_GL_CreateContext(owned) : nullptr;
  // The message is taken before the next SDL call can replace it.
  if (!context && error) *error = SDL_GetError();
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  if (!context) {
    if (owned) SDL_DestroyWindow(owned);
    share.MakeCurrent();
    return nullptr;
  }
  // Creation left the new context current; the drawing context goes back.
  SDL_GL_MakeCurrent(owned, nullptr);
  share.MakeCurrent();
  // The hidden window is both the target and the owned window, so this context destroys it when
  // deleted.
  return std::make_unique<TSdlGlContext>(owned, context, owned);
}

std::vector<gfx::TGlDisplay> TSdlGlHost::Displays() {
  std::vector<gfx::TGlDisplay> displays;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    SDL_DisplayMode mode{};
    // A display whose bounds cannot be read is skipped; its refresh rate is 0 when the mode is
    // unknown, and a missing name becomes an empty string.
    const int refresh = SDL_GetCurrentDisplayMode(i, &mode) == 0 ? mode.refresh_rate : 0;
    const char* name = SDL_GetDisplayName(i);
    displays.push_back({{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h},
                        refresh,
                        name ? name : ""});
  }
  return displays;
}

}  // namespace dax::platform
