// Input as the show's key and mouse tables see it: Windows virtual-key codes, shift-state bits
// and pointer events, in the numbers shows store. The window delivers them in these terms.
#pragma once

#include <cstdint>

namespace dax::playback {

// Shift-state bits.
namespace shift {
constexpr int kWin = 1;
constexpr int kShift = 2;
constexpr int kAlt = 4;
constexpr int kCtrl = 8;
constexpr int kLeft = 16;
constexpr int kRight = 32;
constexpr int kMiddle = 64;
// The modifier keys, without the Windows key and the buttons.
constexpr int kModifiers = kShift | kAlt | kCtrl;
}  // namespace shift

// Virtual-key codes the window logic reads.
namespace vk {
constexpr int kReturn = 13;
constexpr int kPause = 19;
constexpr int kEscape = 27;
constexpr int kSpace = 32;
constexpr int kPageUp = 33;
constexpr int kPageDown = 34;
constexpr int kEnd = 35;
constexpr int kHome = 36;
constexpr int kLeft = 37;
constexpr int kUp = 38;
constexpr int kRight = 39;
constexpr int kDown = 40;
constexpr int kF1 = 112;
constexpr int kBrowserBack = 166;
constexpr int kBrowserForward = 167;
constexpr int kMediaNextTrack = 176;
constexpr int kMediaPrevTrack = 177;
constexpr int kMediaStop = 178;
constexpr int kMediaPlayPause = 179;
}  // namespace vk

enum class TKeyEventKind : uint8_t { Down = 1, Up = 2 };

// A double click comes as a down event followed by the double-click event.
enum class TMouseEventType : uint8_t { Move = 0, Down = 1, Up = 2, DoubleClick = 3 };
enum class TMouseButton : uint8_t { None = 0, Left = 1, Right = 4, Middle = 5 };

// One pointer event in client coordinates.
struct TMouseEvent {
  int shift = 0;
  int x = 0;
  int y = 0;
  TMouseEventType type = TMouseEventType::Move;
  TMouseButton button = TMouseButton::None;
};

}  // namespace dax::playback
