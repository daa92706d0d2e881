/*
 * Builds key and mouse bindings from a show's options. Keys live in a 256-entry array of chains,
 * and each new binding is pushed at the head so it is found first. MapKey returns the first
 * binding in the chain whose event kind and masked shift state match. MapMouse checks screen-saver
 * exits and pointer moves before the click bindings.
 */
#include "playback/InputMapping.h"

#include <cstdlib>
#include <initializer_list>

namespace dax::playback {
namespace {

using show::TActionKind;
using show::TDaxActionInfo;

// The texts of the mouse options, matched as written.
TDaxActionInfo MouseAction(const std::string& text) {
  if (text == "Exit") return {TActionKind::Exit, 0, {}};
  if (text == "Next slide") return {TActionKind::NextSlide, 0, {}};
  if (text == "Prev. slide") return {TActionKind::PrevSlide, 0, {}};
  if (text == "Help") return {TActionKind::Help, 0, {}};
  if (text == "Pause") return {TActionKind::Pause, 0, {}};
  if (text == "Go to first") return {TActionKind::GoToSlide, 0, {}};
  // Any text not listed here, the empty one included, maps to a default-constructed action.
  return {};
}

constexpr uint8_t kNone = 0;
constexpr uint8_t kCtrl = shift::kCtrl;

}  // namespace

bool TMouseMoveDetector::Moved(int x, int y) {
  if (x == kLeftWindow || y == kLeftWindow) return false;
  // In 64 bits: far-apart positions would overflow the sum.
  const int64_t distance = std::llabs(int64_t{x} - x_) + std::llabs(int64_t{y} - y_);
  // Small moves leave the stored position unchanged, so slow drift adds up. Stepping 2 pixels at a
  // time from (0,0) counts as a move at (6,0), the third step.
  if (count_ > 0 && distance < kMoveThreshold) return false;
  bool first = count_++ == 0;
  x_ = x;
  y_ = y;
  // The first position is only recorded, so the pointer's starting place never counts as a move.
  if (first) return false;
  lastMoveTick_ = clock_.NowMs();
  return true;
}

TInputMappingClass::TInputMappingClass(const show::TShowOptions& options, IClock& clock) {
  leftClick_ = MouseAction(options.leftMouse);
  rightClick_ = MouseAction(options.rightMouse);
  doubleClick_ = MouseAction(options.doubleClick);
  screenSaver_ = options.screenSaverInput;
  if (screenSaver_)
    anyKey_ = MakeRef<TKeyMap>(0, 0, TKeyEventKind::Down, TDaxActionInfo{TActionKind::Exit, 0, {}});
  if (screenSaver_ || options.exitOnMove) moveDetector_ = MakeRef<TMouseMoveDetector>(clock);
  keyboardControl_ = options.keyboardControl;

  AddKey(vk::kEscape, kNone, {TActionKind::Exit, 0, {}});
  if (keyboardControl_) {
    for (int key : {vk::kSpace, vk::kPause, vk::kMediaPlayPause})
      AddKey(key, kNone, {TActionKind::Pause, 0, {}});
    AddKey('P', kCtrl, {TActionKind::Pause, 0, {}});
    AddKey(vk::kMediaStop, kNone, {TActionKind::Stop, 0, {}});
    for (int key : {vk::kLeft, vk::kPageUp, vk::kBrowserBack, vk::kMediaPrevTrack, vk::kUp})
      AddKey(key, kNone, {TActionKind::PrevSlide, 0, {}});
    for (int key : {vk::kRight, vk::kPageDown, vk::kBrowserForward, vk::kMediaNextTrack, vk::kDown})
      AddKey(key, kNone, {TActionKind::NextSlide, 0, {}});
    AddKey(vk::kHome, kNone, {TActionKind::GoToSlide, 0, {}});
    AddKey(vk::kEnd, kNone, {TActionKind::GoToSlide, options.slideCount, {}});
  }
  if (!options.lockF1) AddKey(vk::kF1, kNone, {TActionKind::Help, 0, {}});
}

void TInputMappingClass::AddKey(int keyCode, uint8_t state, TDaxActionInfo action) {
  // The mask keeps only Shift, Alt and Ctrl, so the Windows key and held buttons never stop a
  // match. For Ctrl with the left button held, 8|16 masks to 8 and matches a Ctrl binding.
  auto map = MakeRef<TKeyMap>(static_cast<uint8_t>(shift::kModifiers), state, TKeyEventKind::Down,
                              std::move(action));
  TRef<TKeyMap>& head = keys_[static_cast<size_t>(keyCode)];
  map->next_ = head;
  head = map;
}

const TKeyMap* TInputMappingClass::MapKey(int shiftState, int keyCode, TKeyEventKind kind) const {
  if (screenSaver_) return anyKey_.Get();
  if (keyCode < 0 || keyCode >= kKeyCount) return nullptr;
  for (const TKeyMap* map = keys_[static_cast<size_t>(keyCode)].Get(); map; map = map->next_.Get())
    if (map->kind_ == kind && (shiftState & map->shiftMask_) == map->shiftState_) return map;
  return nullptr;
}

TDaxActionInfo TInputMappingClass::MapMouse(int shiftState, int x, int y, TMouseEventType type,
                                            TMouseButton button) {
  // In screen-saver mode, any event with a shift or button bit set exits before the move check.
  if (screenSaver_ && shiftState != 0) return {TActionKind::Exit, 0, {}};
  if (moveDetector_ && moveDetector_->Moved(x, y)) return {TActionKind::Exit, 0, {}};
  // Clicks act on release; a double click acts only on the left button.
  if (type == TMouseEventType::Up && button == TMouseButton::Left) return leftClick_;
  if (type == TMouseEventType::Up && button == TMouseButton::Right) return rightClick_;
  if (type == TMouseEventType::DoubleClick && button == TMouseButton::Left) return doubleClick_;
  return {};
}

}  // namespace dax::playback
