/*
 * Checks TInputMappingClass built from show options: key bindings from MapKey, mouse clicks from
 * MapMouse, and the move detector that screen-saver and exit-on-move modes add, on a virtual
 * clock. Each case builds its own mapping from the [Main] lines it needs.
 */
#include "playback/InputMapping.h"

#include <gtest/gtest.h>

#include <string>

namespace dax::playback {
namespace {

using show::TActionKind;

show::TShowOptions Options(const std::string& main) {
  auto doc = MakeRef<ini::TIniFile>();
  // Seven slides, so End maps to slide 7.
  doc->LoadFromText("[Main]\n" + main + "[Times]\nopt_slidescount=7\n");
  return show::TShowOptions::Read(*doc);
}

struct KeyCase {
  const char* name;
  std::string main;
  int shift;
  int key;
  TKeyEventKind kind;
  // Either a modifier mask or a key.
  TActionKind want;  // None: no binding
  int number;
};

TEST(InputMapping, Keys) {
  // Only a key down maps. Ctrl is needed for P and Shift cancels Right, yet mouse buttons held
  // with Space are ignored. With opt_synchpermitcontrol=0, navigation goes but Exit and Help stay.
  // Codes beyond 255 map nowhere. In screen-saver mode any key, even a key up with Shift, exits.
  const KeyCase cases[] = {
      {"Esc exits", "", 0, vk::kEscape, TKeyEventKind::Down, TActionKind::Exit, 0},
      {"only on key down", "", 0, vk::kEscape, TKeyEventKind::Up, TActionKind::None, 0},
      {"Space pauses", "", 0, vk::kSpace, TKeyEventKind::Down, TActionKind::Pause, 0},
      {"buttons held do not matter", "", shift::kLeft | shift::kWin, vk::kSpace,
       TKeyEventKind::Down, TActionKind::Pause, 0},
      {"Ctrl+P pauses", "", shift::kCtrl, 'P', TKeyEventKind::Down, TActionKind::Pause, 0},
      {"plain P does nothing", "", 0, 'P', TKeyEventKind::Down, TActionKind::None, 0},
      {"Shift+Right does nothing", "", shift::kShift, vk::kRight, TKeyEventKind::Down,
       TActionKind::None, 0},
      {"Right", "", 0, vk::kRight, TKeyEventKind::Down, TActionKind::NextSlide, 0},
      {"Browser Back", "", 0, vk::kBrowserBack, TKeyEventKind::Down, TActionKind::PrevSlide, 0},
      {"Media Stop", "", 0, vk::kMediaStop, TKeyEventKind::Down, TActionKind::Stop, 0},
      {"Home: the first slide", "", 0, vk::kHome, TKeyEventKind::Down, TActionKind::GoToSlide, 0},
      {"End: slide opt_slidescount", "", 0, vk::kEnd, TKeyEventKind::Down, TActionKind::GoToSlide,
       7},
      {"F1 help", "", 0, vk::kF1, TKeyEventKind::Down, TActionKind::Help, 0},
      {"F1 locked", "opt_lockf1=1\n", 0, vk::kF1, TKeyEventKind::Down, TActionKind::None, 0},
      {"no control: Right", "opt_synchpermitcontrol=0\n", 0, vk::kRight, TKeyEventKind::Down,
       TActionKind::None, 0},
      {"no control: Esc", "opt_synchpermitcontrol=0\n", 0, vk::kEscape, TKeyEventKind::Down,
       TActionKind::Exit, 0},
      {"no control: F1", "opt_synchpermitcontrol=0\n", 0, vk::kF1, TKeyEventKind::Down,
       TActionKind::Help, 0},
      {"codes beyond 255", "", 0, 300, TKeyEventKind::Down, TActionKind::None, 0},
      {"screen saver: any key", "opt_ssaver=1\n", shift::kShift, 'A', TKeyEventKind::Up,
       TActionKind::Exit, 0},
  };
  TVirtualClock clock;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made afresh per case because the options differ from case to case.
    TInputMappingClass mapping(Options(c.main), clock);
    const TKeyMap* map = mapping.MapKey(c.shift, c.key, c.kind);
    // An unbound key gives a null pointer rather than a None action.
    if (c.want == TActionKind::None) {
      EXPECT_EQ(map, nullptr);
      continue;
    }
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Action().kind, c.want);
    EXPECT_EQ(map->Action().number, c.number);
  }
}

TEST(InputMapping, MouseActions) {
  TVirtualClock clock;
  // With no mouse options nothing maps and no move detector is made.
  TInputMappingClass none(Options(""), clock);
  EXPECT_EQ(none.MapMouse(0, 5, 5, TMouseEventType::Up, TMouseButton::Left).kind,
            TActionKind::None);
  EXPECT_EQ(none.MoveDetector(), nullptr);

  TInputMappingClass set(
      Options("opt_leftmouse=Next slide\nopt_rightmouse=Prev. slide\nopt_dblclick=Go to first\n"),
      clock);
  EXPECT_EQ(set.MapMouse(0, 5, 5, TMouseEventType::Up, TMouseButton::Left).kind,
            TActionKind::NextSlide);
  // Clicks act on release; the press alone does nothing.
  EXPECT_EQ(set.MapMouse(0, 5, 5, TMouseEventType::Down, TMouseButton::Left).kind,
            TActionKind::None);
  EXPECT_EQ(set.MapMouse(0, 5, 5, TMouseEventType::Up, TMouseButton::Right).kind,
            TActionKind::PrevSlide);
  EXPECT_EQ(set.MapMouse(0, 5, 5, TMouseEventType::DoubleClick, TMouseButton::Left).kind,
            TActionKind::GoToSlide);
  // The middle button has no option and stays unbound.
  EXPECT_EQ(set.MapMouse(0, 5, 5, TMouseEventType::Up, TMouseButton::Middle).kind,
            TActionKind::None);
  TInputMappingClass odd(Options("opt_leftmouse=next slide\nopt_rightmouse=Exit\n"), clock);
  EXPECT_EQ(odd.LeftClick().kind, TActionKind::None);  // the texts are matched as written
  EXPECT_EQ(odd.RightClick().kind, TActionKind::Exit);
}

// Moves count the x plus y distance from the last recorded place: 3 + 2 = 5 stays, 4 + 2 = 6
// exits.
TEST(InputMapping, ScreenSaverAndMoves) {
  TVirtualClock clock;
  TInputMappingClass saver(Options("opt_ssaver=1\n"), clock);
  ASSERT_NE(saver.MoveDetector(), nullptr);
  auto move = [&](int shift, int x, int y) {
    return saver.MapMouse(shift, x, y, TMouseEventType::Move, TMouseButton::None).kind;
  };
  EXPECT_EQ(move(0, 100, 100), TActionKind::None);  // the first event only records
  EXPECT_EQ(move(0, 103, 102), TActionKind::None);  // 5 pixels
  EXPECT_EQ(move(0, 104, 102), TActionKind::Exit);  // 6
  clock.Advance(250);
  EXPECT_EQ(saver.MoveDetector()->IdleMs(), 250);
  // 2 + 2 = 4 from (104, 102), where the last move was recorded.
  EXPECT_EQ(move(0, 106, 104), TActionKind::None);             // measured from the new place
  EXPECT_EQ(move(shift::kLeft, 106, 104), TActionKind::Exit);  // a button held
  // Leaving the window is no move; positions far apart do not overflow.
  const int off = TMouseMoveDetector::kLeftWindow;
  EXPECT_EQ(move(0, off, off), TActionKind::None);
  // From (-2147483647, -2147483647) to (2147483646, 2147483646) the difference exceeds the int
  // range, yet both moves must still read as exits.
  EXPECT_EQ(move(0, -2147483647, -2147483647), TActionKind::Exit);
  EXPECT_EQ(move(0, 2147483646, 2147483646), TActionKind::Exit);

  // opt_exitonmove adds a move detector without screen-saver key handling.
  TInputMappingClass onMove(Options("opt_exitonmove=1\n"), clock);
  ASSERT_NE(onMove.MoveDetector(), nullptr);
  EXPECT_EQ(onMove.MapMouse(0, 0, 0, TMouseEventType::Move, TMouseButton::None).kind,
            TActionKind::None);
  // 0 + 9 = 9 pixels from the first recorded place, above the threshold.
  EXPECT_EQ(onMove.MapMouse(0, 0, 9, TMouseEventType::Move, TMouseButton::None).kind,
            TActionKind::Exit);
  EXPECT_EQ(onMove.MapKey(0, 'A', TKeyEventKind::Down), nullptr);  // keys as usual
}

}  // namespace
}  // namespace dax::playback
