/*
 * Translates SDL input into the Windows virtual-key codes and shift bits that the playback input
 * tables use. Letters, digits, F1–F12 and keypad 1–9 map by their offset from the first key of
 * each range, everything else goes through a switch, and unmapped keys give 0. Key names resolve
 * through SDL scancodes rather than the keyboard map, so they work without video. Modifier masks
 * and mouse-button masks fold into one shift state.
 */
#include "platform/KeyCodes.h"

#include <SDL2/SDL.h>

namespace dax::platform {

int SdlKeyToVirtualKey(int32_t key) {
  // SDL letter keys are lower-case characters, and the result is the upper-case letter; q gives
  // 'A' + 16 = 81, which is 'Q'.
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  // Example: F5 is four past F1, giving 112 + 4 = 116.
  if (key >= SDLK_F1 && key <= SDLK_F12) return 112 + (key - SDLK_F1);
  // Keypad 1–9 give 97–105; keypad 0 is matched separately below as 96, outside this range.
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 97 + (key - SDLK_KP_1);
  switch (key) {
    case SDLK_BACKSPACE:
      return 8;
    case SDLK_TAB:
      return 9;
    case SDLK_RETURN:
      return 13;
    case SDLK_KP_ENTER:
      // Both Enter keys give 13, and below, left and right Shift, Ctrl and Alt each share one
      // code.
      return 13;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return 17;
    case SDLK_LALT:
    case SDLK_RALT:
      return 18;
    case SDLK_PAUSE:
      return 19;
    case SDLK_CAPSLOCK:
      return 20;
    case SDLK_ESCAPE:
      return 27;
    case SDLK_SPACE:
      return 32;
    case SDLK_PAGEUP:
      return 33;
    case SDLK_PAGEDOWN:
      return 34;
    case SDLK_END:
      return 35;
    case SDLK_HOME:
      return 36;
    case SDLK_LEFT:
      return 37;
    case SDLK_UP:
      return 38;
    case SDLK_RIGHT:
      return 39;
    case SDLK_DOWN:
      return 40;
    case SDLK_PRINTSCREEN:
      return 44;
    case SDLK_INSERT:
      return 45;
    case SDLK_DELETE:
      return 46;
    case SDLK_LGUI:
      return 91;
    case SDLK_RGUI:
      return 92;
    case SDLK_APPLICATION:
      return 93;
    case SDLK_KP_0:
      return 96;
    case SDLK_KP_MULTIPLY:
      return 106;
    case SDLK_KP_PLUS:
      return 107;
    case SDLK_KP_MINUS:
      return 109;
    case SDLK_KP_PERIOD:
      return 110;
    case SDLK_KP_DIVIDE:
      return 111;
    case SDLK_NUMLOCKCLEAR:
      return 144;
    case SDLK_SCROLLLOCK:
      return 145;
    case SDLK_AC_BACK:
      return 166;
    case SDLK_AC_FORWARD:
      return 167;
    case SDLK_AC_REFRESH:
      return 168;
    case SDLK_AC_STOP:
      return 169;
    case SDLK_AC_SEARCH:
      return 170;
    case SDLK_AC_BOOKMARKS:
      return 171;
    case SDLK_AC_HOME:
      return 172;
    case SDLK_AUDIOMUTE:
      return 173;
    case SDLK_VOLUMEDOWN:
      return 174;
    case SDLK_VOLUMEUP:
      return 175;
    case SDLK_AUDIONEXT:
      return 176;
    case SDLK_AUDIOPREV:
      return 177;
    case SDLK_AUDIOSTOP:
      return 178;
    case SDLK_AUDIOPLAY:
      return 179;
    case SDLK_MAIL:
      return 180;
    case SDLK_MEDIASELECT:
      return 181;
    default:
      return 0;
  }
}

int VirtualKeyOfName(const char* name) {
  // Null or empty names give 0 before SDL is asked.
  if (!name || !*name) return 0;
  const SDL_Scancode scancode = SDL_GetScancodeFromName(name);
  if (scancode == SDL_SCANCODE_UNKNOWN) return 0;
  // SDL_GetKeyFromName reads the keyboard map, which only the video subsystem fills; headless
  // runs take the default map: the keys that type a character have it as their code, the rest
  // their scancode with the flag.
  switch (scancode) {
    case SDL_SCANCODE_RETURN:
      return SdlKeyToVirtualKey(SDLK_RETURN);
    case SDL_SCANCODE_ESCAPE:
      return SdlKeyToVirtualKey(SDLK_ESCAPE);
    case SDL_SCANCODE_BACKSPACE:
      return SdlKeyToVirtualKey(SDLK_BACKSPACE);
    case SDL_SCANCODE_TAB:
      return SdlKeyToVirtualKey(SDLK_TAB);
    case SDL_SCANCODE_SPACE:
      return SdlKeyToVirtualKey(SDLK_SPACE);
    case SDL_SCANCODE_DELETE:
      return SdlKeyToVirtualKey(SDLK_DELETE);
    // The 0 key is listed on its own, because the 1–9 range below starts at SDL_SCANCODE_1 and
    // does not include it.
    case SDL_SCANCODE_0:
      return SdlKeyToVirtualKey(SDLK_0);
    default:
      break;
  }
  // Letters map through the lower-case keycode at the same offset; the scancode for C gives SDLK_c
  // and then 67.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return SdlKeyToVirtualKey(SDLK_a + (scancode - SDL_SCANCODE_A));
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
    return SdlKeyToVirtualKey(SDLK_1 + (scancode - SDL_SCANCODE_1));
  // Other keys use the scancode-based keycode; F1 yields SDLK_F1 and so 112. Keys that
  // SdlKeyToVirtualKey does not list give 0.
  return SdlKeyToVirtualKey(SDL_SCANCODE_TO_KEYCODE(scancode));
}

int SdlShiftState(uint16_t mods, uint32_t buttons) {
  namespace shift = playback::shift;
  int state = 0;
  // KMOD_GUI, KMOD_SHIFT, KMOD_ALT and KMOD_CTRL each cover both the left and right key.
  if (mods & KMOD_GUI) state |= shift::kWin;
  if (mods & KMOD_SHIFT) state |= shift::kShift;
  if (mods & KMOD_ALT) state |= shift::kAlt;
  if (mods & KMOD_CTRL) state |= shift::kCtrl;
  // SDL_BUTTON turns a button number into its bit in the mask, so several held buttons set several
  // bits.
  if (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) state |= shift::kLeft;
  if (buttons & SDL_BUTTON(SDL_BUTTON_RIGHT)) state |= shift::kRight;
  if (buttons & SDL_BUTTON(SDL_BUTTON_MIDDLE)) state |= shift::kMiddle;
  return state;
}

playback::TMouseButton SdlMouseButton(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return playback::TMouseButton::Left;
    case SDL_BUTTON_RIGHT:
      return playback::TMouseButton::Right;
    case SDL_BUTTON_MIDDLE:
      return playback::TMouseButton::Middle;
    default:
      return playback::TMouseButton::None;
  }
}

}  // namespace dax::platform
