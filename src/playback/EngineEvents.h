// The engine's messages: the show format's event numbers, each bound to a payload type of its
// own, posted and taken typed.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/Bitmap.h"
#include "foundation/ThreadEventList.h"
#include "playback/WindowSizing.h"
#include "show/ActionInfo.h"
#include "show/OpenedShow.h"

namespace dax::playback {

// Posted to the engine. Events without a payload type carry none.
namespace engine_event {
constexpr int32_t kMouse = 11;
constexpr int32_t kPrint = 13;
constexpr int32_t kCloseOverlay = 15;
constexpr int32_t kHelp = 16;
constexpr int32_t kSlideList = 101;  // TSlideData, from the slide loader
constexpr int32_t kOpen = 102;
constexpr int32_t kMode = 103;
}  // namespace engine_event

// Posted by the engine to the user-interface thread.
namespace ui_event {
constexpr int32_t kFirstFrame = 1;
constexpr int32_t kPosition = 2;
constexpr int32_t kAction = 12;
constexpr int32_t kPrintImage = 14;
constexpr int32_t kWindowMode = 17;
}  // namespace ui_event

// A pointer event with the action the input mapping found for it (kind None for none).
struct TMouseData : TEventData {
  static constexpr int32_t kEvent = engine_event::kMouse;
  int32_t shift = 0, x = 0, type = 0, button = 0, y = 0;
  show::TDaxActionInfo action;
};

// An open (with a show) or a seek (without one).
struct TOpenParams : TEventData {
  static constexpr int32_t kEvent = engine_event::kOpen;
  int64_t request = 0;
  TRef<const show::TOpenedShow> show;  // none for a seek
  double timeMs = 0;
  bool paused = true;  // the pause state after the request
};

struct TModeData : TEventData {
  static constexpr int32_t kEvent = engine_event::kMode;
  explicit TModeData(bool pausedState) : paused(pausedState) {}
  bool paused = true;
};

// Where the show stands. Reports of a request other than the viewer's last are stale.
struct TPositionReport : TEventData {
  static constexpr int32_t kEvent = ui_event::kPosition;
  int64_t request = 0;
  int64_t timeMs = 0;  // whole ms
  int64_t durationMs = 0;
  bool end = false;  // the end of a show that does not repeat
};

// An action for the main window to carry out.
struct TActionRequest : TEventData {
  static constexpr int32_t kEvent = ui_event::kAction;
  show::TDaxActionInfo action;
};

struct TPrintImage : TEventData {
  static constexpr int32_t kEvent = ui_event::kPrintImage;
  TBitmap image;
  bool assigned = false;  // false: there was no frame to print
};

struct TWindowModeRequest : TEventData {
  static constexpr int32_t kEvent = ui_event::kWindowMode;
  int32_t width = 0, height = 0;
  TWindowMode mode = TWindowMode::FullScreen;
};

// Posts `data` under its type's event number.
template <class T>
bool PostEvent(TThreadEventList& list, std::unique_ptr<T> data) {
  return list.Post(T::kEvent, std::move(data));
}

// The payload of `event` as T: null when the number is not T's, or the payload is missing or
// of another type.
template <class T>
T* EventAs(int32_t event, TEventData* data) {
  return event == T::kEvent ? dynamic_cast<T*>(data) : nullptr;
}

}  // namespace dax::playback
