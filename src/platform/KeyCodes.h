// SDL key codes and modifier states as the Windows virtual-key codes and shift bits the input
// tables use.
#pragma once

#include <cstdint>

#include "playback/InputEvents.h"

namespace dax::platform {

// 0 for keys without a virtual-key code.
int SdlKeyToVirtualKey(int32_t sdlKeycode);
// The virtual-key code of an SDL key name ("F1", "Escape", "Right", "a"); 0 for an unknown
// name or a key without a code. Works without a video subsystem.
int VirtualKeyOfName(const char* name);
// The shift-state bits of playback::shift: GUI, Shift, Alt, Ctrl and the buttons held.
int SdlShiftState(uint16_t keyMods, uint32_t mouseButtons);
// Left, right and middle; None for other buttons.
playback::TMouseButton SdlMouseButton(uint8_t sdlButton);

}  // namespace dax::platform
