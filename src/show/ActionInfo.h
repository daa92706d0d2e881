// One user action (a key, a button, a slide object's action) and the kinds the main window
// executes, numbered as shows store them.
#pragma once

#include <cstdint>
#include <string>

namespace dax::show {

enum class TActionKind : uint8_t {
  None = 0,
  Exit = 1,
  PrevSlide = 2,
  NextSlide = 3,
  Help = 4,
  Pause = 5,
  Print = 6,
  GoToSlide = 7,
  OpenLink = 8,
  SendMail = 9,
  RunApplication = 10,
  RunApplicationAndExit = 11,
  OpenShow = 12,
  Stop = 13,
  OpenShowAndReturn = 14,
  // Shows the dialog the action's text names.
  ShowDialog = 15,
  // Closes a shown modal dialog; without one the program ends with exit code 1.
  ExitWithCode1 = 16,
  GoToTime = 19,
  // The navigation panel took the pointer event: nothing else reacts to it.
  PanelConsumed = 20,
};

struct TDaxActionInfo {
  TActionKind kind = TActionKind::None;
  int32_t number = 0;
  std::string text;
};

}  // namespace dax::show
