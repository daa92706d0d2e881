// Keys and mouse buttons to actions, from the show's options; and the pointer-move detector
// that ends screen-saver shows.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/Clock.h"
#include "foundation/RefObject.h"
#include "playback/InputEvents.h"
#include "show/ActionInfo.h"
#include "show/ShowOptions.h"

namespace dax::playback {

// One key binding; a chain per key code, the newest binding first.
class TKeyMap : public TRefObject {
 public:
  TKeyMap(uint8_t shiftMask, uint8_t shiftState, TKeyEventKind kind, show::TDaxActionInfo action)
      : shiftMask_(shiftMask), shiftState_(shiftState), kind_(kind), action_(std::move(action)) {}

  const TRef<TKeyMap>& Next() const { return next_; }
  uint8_t ShiftMask() const { return shiftMask_; }
  uint8_t ShiftState() const { return shiftState_; }
  TKeyEventKind Kind() const { return kind_; }
  const show::TDaxActionInfo& Action() const { return action_; }

 private:
  friend class TInputMappingClass;
  TRef<TKeyMap> next_;
  uint8_t shiftMask_;
  uint8_t shiftState_;
  TKeyEventKind kind_;
  show::TDaxActionInfo action_;
};

// Notices the pointer moving: the first position is only recorded; a later one 6 pixels or
// more away (|dx| + |dy|) is a move.
class TMouseMoveDetector : public TRefObject {
 public:
  static constexpr int kMoveThreshold = 6;
  // The position the main window reports when the pointer has left it: never a move.
  static constexpr int kLeftWindow = 2147483647;

  explicit TMouseMoveDetector(IClock& clock) : clock_(clock) {}
  // True when this position counts as a move.
  bool Moved(int x, int y);
  // Time since the last move (since creation before any), for the navigation panel.
  int64_t IdleMs() const { return clock_.NowMs() - lastMoveTick_; }
  int64_t IdleDelay() const { return idleDelay_; }
  void SetIdleDelay(int64_t ms) { idleDelay_ = ms; }
  bool IdleReset() const { return idleReset_; }
  void SetIdleReset(bool reset) { idleReset_ = reset; }

 private:
  IClock& clock_;
  int x_ = 0;
  int y_ = 0;
  int count_ = 0;
  int64_t lastMoveTick_ = clock_.NowMs();
  int64_t idleDelay_ = 0;
  bool idleReset_ = false;
};

class TInputMappingClass : public TRefObject {
 public:
  static constexpr int kKeyCount = 256;

  // From the show's options; `clock` serves the move detector and must outlive the mapping.
  TInputMappingClass(const show::TShowOptions& options, IClock& clock);

  // The binding of a key event, or null.
  const TKeyMap* MapKey(int shiftState, int keyCode, TKeyEventKind kind) const;
  // The action of a pointer event (kind None for none).
  show::TDaxActionInfo MapMouse(int shiftState, int x, int y, TMouseEventType type,
                                TMouseButton button);

  bool ScreenSaver() const { return screenSaver_; }
  bool KeyboardControl() const { return keyboardControl_; }
  TMouseMoveDetector* MoveDetector() const { return moveDetector_.Get(); }
  const show::TDaxActionInfo& LeftClick() const { return leftClick_; }
  const show::TDaxActionInfo& RightClick() const { return rightClick_; }
  const show::TDaxActionInfo& DoubleClick() const { return doubleClick_; }

 private:
  void AddKey(int keyCode, uint8_t state, show::TDaxActionInfo action);

  std::array<TRef<TKeyMap>, kKeyCount> keys_;
  show::TDaxActionInfo leftClick_;
  show::TDaxActionInfo rightClick_;
  show::TDaxActionInfo doubleClick_;
  bool screenSaver_ = false;
  TRef<TKeyMap> anyKey_;
  TRef<TMouseMoveDetector> moveDetector_;
  bool keyboardControl_ = true;
};

}  // namespace dax::playback
