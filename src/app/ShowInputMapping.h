// The main window's input mapping over the show's key and mouse tables.
#pragma once

#include "app/ShowInterfaces.h"
#include "foundation/Clock.h"
#include "playback/InputMapping.h"

namespace dax::app {

// Adapts the playback input mapping, built over the show's options and the given clock, to the
// main window's mapping interface.
class TShowInputMapping : public IInputMapping {
 public:
  TShowInputMapping(const show::TShowOptions& options, IClock& clock)
      : mapping_(MakeRef<playback::TInputMappingClass>(options, clock)) {}

  std::optional<TDaxActionInfo> MapKey(int shiftState, int keyCode, TKeyEventKind kind) override {
    // A null map means the key has no binding in this state, which becomes nullopt.
    const playback::TKeyMap* map = mapping_->MapKey(shiftState, keyCode, kind);
    if (!map) return std::nullopt;
    return map->Action();
  }
  TDaxActionInfo MapMouse(const TMouseEvent& e) override {
    // Passes the event's fields to the mapping one by one.
    return mapping_->MapMouse(e.shift, e.x, e.y, e.type, e.button);
  }
  bool KeyboardControl() const override { return mapping_->KeyboardControl(); }

 private:
  TRef<playback::TInputMappingClass> mapping_;
};

}  // namespace dax::app
