/*
 * Runs the program's SDL2 window. The free functions start and stop SDL video through one
 * process-wide flag. TSdlWindow creates a hidden OpenGL window and turns SDL events into
 * IWindowEvents calls, and Run repeats PumpOnce until Quit. Each pass handles queued events, then
 * the records other threads posted to the hooked TThreadEventList, which a registered SDL user
 * event wakes. It then fires a timer tick at most once per kTickMs. Placement works in outer
 * rectangles: FrameSize measures the borders and keeps them, and SetBounds subtracts the kept
 * borders. A frame therefore counts in SetBounds only after FrameSize has measured it.
 */
#include "platform/SdlWindow.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "platform/KeyCodes.h"

namespace dax::platform {

namespace {
// Set only by a successful InitSdlVideo and cleared by QuitSdl; SdlVideoReady and
// DisplayColorDepth read it.
bool videoReady = false;
}

// After one success, later calls return true without touching SDL.
bool InitSdlVideo(std::string* error) {
  if (videoReady) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  // Without a display SDL falls back to its offscreen driver, where nobody would see the
  // show; it counts only when asked for by name (tests do).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  // With SDL_VIDEODRIVER unset and SDL picking "dummy", this fails. With SDL_VIDEODRIVER=Dummy,
  // the case-insensitive match accepts it.
  if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
      !(asked && SDL_strcasecmp(asked, driver) == 0)) {
    if (error) *error = std::string("SDL offers only its \"") + driver + "\" video driver";
    // The subsystem is shut again so a rejected driver leaves no video reference behind.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  videoReady = true;
  return true;
}

// SDL_Quit ends every SDL subsystem, whether or not video was started here.
void QuitSdl() {
  if (videoReady) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  videoReady = false;
  SDL_Quit();
}

bool SdlVideoReady() {
  return videoReady;
}

int DisplayColorDepth() {
  if (!videoReady) return 0;
  SDL_DisplayMode mode{};
  // Only display 0 is asked; the bit count comes from its desktop pixel format.
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
  return SDL_BITSPERPIXEL(mode.format);
}

TSdlWindow::TSdlWindow(const std::string& caption, int width, int height, std::string* error) {
  // Frames are drawn with OpenGL 3.3 core; no depth buffer is needed.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // On failure window_ stays null, Valid() is false and no cursors are made; the destructor and
  // the methods check for the null window.
  window_ = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                             height, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  if (!window_) {
    if (error) *error = SDL_GetError();
    return;
  }
  // A cursor SDL cannot make stays null; SetCursorShape then leaves the current cursor as it is.
  arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  hand_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
}

TSdlWindow::~TSdlWindow() {
  // Unhooking first stops the list from pushing wake events once the window is gone.
  SetMainThreadEvents(nullptr, nullptr);
  if (hand_) SDL_FreeCursor(hand_);
  if (arrow_) SDL_FreeCursor(arrow_);
  if (window_) SDL_DestroyWindow(window_);
}

// SDL hands over a buffer it allocated; the bytes are copied into the vector and the buffer freed
// with SDL_free.
std::vector<uint8_t> TSdlWindow::DisplayIccProfile() const {
  size_t size = 0;
  void* data = window_ ? SDL_GetWindowICCProfile(window_, &size) : nullptr;
  if (!data) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> profile(bytes, bytes + size);
  SDL_free(data);
  return profile;
}

bool TSdlWindow::IsVisible() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0;
}

void TSdlWindow::ShowWindow() {
  if (!window_) return;
  // An OpenGL window has no window surface to paint (SDL forbids both): the renderer's
  // frames fill it.
  SDL_ShowWindow(window_);
}

void TSdlWindow::SetCaption(const std::string& caption) {
  if (window_) SDL_SetWindowTitle(window_, caption.c_str());
}

void TSdlWindow::SetTopMost(bool on) {
  topMost_ = on;
  if (window_) SDL_SetWindowAlwaysOnTop(window_, on ? SDL_TRUE : SDL_FALSE);
}

void TSdlWindow::SetCursorShape(TCursorShape shape) {
  if (shape == TCursorShape::None) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  SDL_ShowCursor(SDL_ENABLE);
  // Any shape other than None and Hand gets the arrow.
  SDL_Cursor* cursor = shape == TCursorShape::Hand ? hand_ : arrow_;
  if (cursor) SDL_SetCursor(cursor);
}

bool TSdlWindow::PointerInside(int& x, int& y) const {
  if (!window_) return false;
  SDL_GetMouseState(&x, &y);
  // The coordinates are filled even when the result is false; the result says whether this window
  // has the mouse focus.
  return SDL_GetMouseFocus() == window_;
}

void TSdlWindow::PumpOnce(IWindowEvents& events, int waitMs) {
  SDL_Event event;
  // A positive wait blocks up to waitMs for the first event only, and later events are polled, so
  // one pass never waits twice.
  bool have = waitMs > 0 ? SDL_WaitEventTimeout(&event, waitMs) != 0 : SDL_PollEvent(&event) != 0;
  while (have) {
    // Button and modifier states are read once per event from SDL's current state; motion state
    // and key modifiers come from the events themselves where they carry them.
    uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
    uint16_t mods = static_cast<uint16_t>(SDL_GetModState());
    switch (event.type) {
      case SDL_QUIT:
        events.CloseRequested();
        break;
      case SDL_WINDOWEVENT:
        HandleWindowEvent(event.window.event, event.window.data1, event.window.data2, events);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        int key = SdlKeyToVirtualKey(event.key.keysym.sym);
        // Keys that map to code 0 are dropped.
        if (key != 0)
          events.KeyEvent(key, SdlShiftState(event.key.keysym.mod, buttons),
                          event.type == SDL_KEYDOWN);
        break;
      }
      case SDL_MOUSEMOTION:
        events.MouseEvent({SdlShiftState(mods, event.motion.state), event.motion.x, event.motion.y,
                           playback::TMouseEventType::Move, playback::TMouseButton::None});
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        int shift = SdlShiftState(mods, buttons);
        playback::TMouseEvent pointer{
            shift, event.button.x, event.button.y,
            down ? playback::TMouseEventType::Down : playback::TMouseEventType::Up,
            SdlMouseButton(event.button.button)};
        events.MouseEvent(pointer);
        // The second press of a double click is reported as Down, then again as DoubleClick; any
        // other click count gives only Down.
        if (down && event.button.clicks == 2) {
          pointer.type = playback::TMouseEventType::DoubleClick;
          events.MouseEvent(pointer);
        }
        break;
      }
      case SDL_MOUSEWHEEL: {
        // One wheel step becomes 120, e.g. y = 1 on a flipped device gives -120. Horizontal-only
        // scrolling (y == 0) sends nothing.
        int delta = event.wheel.y * 120;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
        if (delta != 0) events.MouseWheel(delta, SdlShiftState(mods, buttons));
        break;
      }
      default:
        break;
    }
    // Quit ends the pass at once: later queued events, posted records and the tick wait for a next
    // pass, if any comes.
    if (quit_) return;
    have = SDL_PollEvent(&event) != 0;
  }
  // Woken or not, what other threads posted is handled on every pass.
  if (mainEvents_) mainEvents_->Process(mainHandler_);
  uint64_t now = SDL_GetTicks64();
  // The first tick fires on the first pass once 20 ms of SDL ticks have passed. Each later tick is
  // measured from the pass where the last one fired, so a late pass delays all that follow.
  if (now - lastTickMs_ >= static_cast<uint64_t>(kTickMs)) {
    lastTickMs_ = now;
    events.TimerTick();
  }
}

// Only close, focus and size changes are handled: close goes to the events, and focus and size go
// to the listener's callbacks when they are set.
void TSdlWindow::HandleWindowEvent(uint8_t kind, int data1, int data2, IWindowEvents& events) {
  switch (kind) {
    case SDL_WINDOWEVENT_CLOSE:
      events.CloseRequested();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (listener_.activated) listener_.activated(kind == SDL_WINDOWEVENT_FOCUS_GAINED);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (listener_.resized) listener_.resized(data1, data2);
      break;
    default:
      break;
  }
}

void TSdlWindow::SetFrameStyle(playback::TFrameStyle style) {
  if (!window_) return;
  // Any style but None keeps the border; only Resizable lets the user resize.
  const bool framed = style != playback::TFrameStyle::None;
  SDL_SetWindowBordered(window_, framed ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowResizable(window_, style == playback::TFrameStyle::Resizable ? SDL_TRUE : SDL_FALSE);
}

void TSdlWindow::SetBounds(const playback::TScreenRect& outer) {
  if (!window_) return;
  // SDL places and sizes the client area: the frame the placement counted goes around it.
  const bool framed = (SDL_GetWindowFlags(window_) & SDL_WINDOW_BORDERLESS) == 0;
  const TBorders b = framed ? borders_ : TBorders{};
  // Take borders of 30 at the top and 8 elsewhere, and outer (100,100)-(900,700). The window goes
  // to (108,130) with size 784×562. The size is kept at least 1×1.
  const int width = outer.Width() - b.left - b.right;
  const int height = outer.Height() - b.top - b.bottom;
  SDL_SetWindowPosition(window_, outer.left + b.left, outer.top + b.top);
  SDL_SetWindowSize(window_, width > 1 ? width : 1, height > 1 ? height : 1);
}

void TSdlWindow::SetFullScreen(bool on) {
  if (!window_) return;
  Uint32 flags = 0;
  // Exclusive full screen takes a display mode; otherwise the window covers the desktop at its
  // current mode.
  if (on) flags = exclusiveAllowed_ ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
  const Uint32 now =
      SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP);
  // No call is made when the window is already in the asked mode.
  if (now != flags) SDL_SetWindowFullscreen(window_, flags);
}

playback::TDisplayLayout TSdlWindow::Displays() const {
  playback::TDisplayLayout layout;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(i, &r) != 0) continue;
    playback::TScreenRect rect{r.x, r.y, r.x + r.w, r.y + r.h};
    // The first readable display sets the desktop box, and each later one widens it to the union
    // of all bounds read.
    if (layout.monitors.empty()) {
      layout.desktop = rect;
    } else {
      layout.desktop.left = std::min(layout.desktop.left, rect.left);
      layout.desktop.top = std::min(layout.desktop.top, rect.top);
      layout.desktop.right = std::max(layout.desktop.right, rect.right);
      layout.desktop.bottom = std::max(layout.desktop.bottom, rect.bottom);
    }
    layout.monitors.push_back(rect);
  }
  // SDL lists the primary display first.
  layout.primary = 0;
  return layout;
}

void TSdlWindow::FrameSize(int& width, int& height) const {
  // Known only while the window is mapped with a frame; until then the frame counts as none.
  TBorders b;
  // The measurement is stored even in this const method (borders_ is mutable) for SetBounds to
  // use; zero when SDL cannot report it.
  if (!window_ || SDL_GetWindowBordersSize(window_, &b.top, &b.left, &b.bottom, &b.right) != 0)
    b = {};
  borders_ = b;
  width = b.left + b.right;
  height = b.top + b.bottom;
}

playback::TScreenRect TSdlWindow::ClientRect() const {
  int width = 0, height = 0;
  if (window_) SDL_GetWindowSize(window_, &width, &height);
  return {0, 0, width, height};
}

// The previous list loses its wakeup before it is replaced.
void TSdlWindow::SetMainThreadEvents(TThreadEventList* list, TThreadEventList::THandler handler) {
  if (mainEvents_) mainEvents_->SetWakeup(nullptr);
  mainEvents_ = list;
  mainHandler_ = std::move(handler);
  if (!list) return;
  if (wakeEvent_ == 0) {
    // The event type is registered once per window and reused on later hooks. With -1 (SDL has
    // none left) the list gets no wakeup, and records wait until the loop wakes for another reason
    // or its wait ends.
    const Uint32 type = SDL_RegisterEvents(1);
    wakeEvent_ = type == static_cast<Uint32>(-1) ? 0 : type;
  }
  // SDL_PushEvent may be called from any thread.
  const uint32_t type = wakeEvent_;
  if (type != 0) {
    // The lambda captures only the event type, not the window.
    list->SetWakeup([type] {
      SDL_Event event{};
      event.type = type;
      SDL_PushEvent(&event);
    });
  }
}

// Each pass waits at most one tick, so ticks and posted records are handled even without input.
// maxMs is measured from the call; 0 or less means no limit.
void TSdlWindow::Run(IWindowEvents& events, int64_t maxMs) {
  uint64_t start = SDL_GetTicks64();
  while (!quit_) {
    PumpOnce(events, kTickMs);
    if (maxMs > 0 && SDL_GetTicks64() - start >= static_cast<uint64_t>(maxMs)) break;
  }
}

}  // namespace dax::platform
