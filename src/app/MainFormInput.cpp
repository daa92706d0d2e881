// The main window: actions, and keys, buttons and the wheel that lead to them.
#include "app/MainForm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/Strings.h"

namespace dax::app {

namespace {
bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}
}  // namespace

// Returns false when a modal dialog is up, there is no viewer, or the action cannot apply (no
// show, an unknown slide name, an unhandled kind); a launch returns the launcher's result, and the
// other handled kinds return true.
bool TMainForm::ExecuteAction(const TDaxActionInfo& action) {
  if (modal_ > 0 || !viewer_) return false;
  // Actions nest on purpose (closing runs the exit program); only the viewer's callback is
  // refused while one runs.
  struct TDepth {
    int& depth;
    explicit TDepth(int& d) : depth(d) { ++depth; }
    ~TDepth() { --depth; }
  } depth(actionsExecuting_);
  switch (action.kind) {
    case TActionKind::Exit:
      exitRequestedByAction_ = true;
      Close();
      return true;
    case TActionKind::PrevSlide:
      if (!show_) return false;
      Seek(show_->PrevSlideTime(viewer_->CurrentTime()));
      return true;
    case TActionKind::NextSlide:
      // A stop that waits for a key is released first, and no seek follows in that case.
      if (viewer_->WaitingForKey()) {
        viewer_->ClearWaitForKey();
        return true;
      }
      if (!show_) return false;
      Seek(show_->NextSlideTime(viewer_->CurrentTime(), viewer_->Paused()));
      return true;
    case TActionKind::Pause:
      if (viewer_->WaitingForKey())
        viewer_->ClearWaitForKey();
      else
        viewer_->SetPaused(!viewer_->Paused());
      return true;
    case TActionKind::Print:
      viewer_->Print();
      return true;
    case TActionKind::GoToSlide: {
      if (!show_) return false;
      // A number of -1 means a lookup by name, which yields a negative index when no slide
      // matches; otherwise the 1-based number becomes a 0-based index, worked in 64 bits so that
      // subtracting 1 cannot overflow: 3 gives slide 2, and 0 or less gives slide 0.
      int slide = action.number == -1
                      ? show_->FindSlideByName(action.text)
                      : static_cast<int>(std::max<int64_t>(int64_t{action.number} - 1, 0));
      if (slide < 0) return false;
      Seek(show_->SlideStartTime(slide));
      return true;
    }
    case TActionKind::OpenLink: {
      std::string url = action.text;
      if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://"))
        url = "http://" + url;
      return LaunchLink(url);
    }
    case TActionKind::SendMail: {
      std::string url = action.text;
      if (!StartsWithNoCase(url, "mailto:")) url = "mailto:" + url;
      return LaunchLink(url);
    }
    case TActionKind::RunApplication:
      return LaunchCommandList(action.text);
    case TActionKind::RunApplicationAndExit:
      // The window is asked to close before the command list runs, and the launch result is what
      // the action returns.
      Close();
      return LaunchCommandList(action.text);
    case TActionKind::OpenShow:
    case TActionKind::OpenShowAndReturn:
      return OpenOtherShow(action);
    case TActionKind::Stop:
      viewer_->SetPaused(true);
      Seek(0);
      return true;
    case TActionKind::ExitWithCode1:
      exitCode_ = 1;
      exitRequestedByAction_ = true;
      Close();
      return true;
    case TActionKind::GoToTime:
      Seek(action.number);
      return true;
    default:
      return false;
  }
}

void TMainForm::Seek(double timeMs) {
  viewer_->Seek(timeMs);
}

void TMainForm::KeyEvent(int keyCode, int shift, bool down) {
  if (modal_ > 0) return;
  // In startup mode Return leaves at once with exit code 1, before any overlay or mapping sees the
  // key.
  if (startupMode_ && down && keyCode == vk::kReturn) {
    ExecuteAction({TActionKind::ExitWithCode1, 0, {}});
    return;
  }
  if (viewer_->OverlayDialogShown()) {
    if (down && keyCode == vk::kEscape) viewer_->CloseOverlay();
    // While an overlay is shown, every key except F1 stops here; F1 goes on to the mapping, so
    // help stays reachable.
    if (keyCode != vk::kF1) return;
  }
  if (inputMapping_) {
    if (auto mapped =
            inputMapping_->MapKey(shift, keyCode, down ? TKeyEventKind::Down : TKeyEventKind::Up)) {
      // A mapped key is consumed even when it maps to None, and Help does nothing without an
      // engine.
      if (mapped->kind == TActionKind::Help) {
        if (viewer_->HasEngine()) viewer_->ShowHelp();
      } else if (mapped->kind != TActionKind::None) {
        ExecuteAction(*mapped);
      }
      return;
    }
    // Only unmapped key presses, and only when the show does not take keyboard control, can
    // release a wait-for-key stop.
    if (down && !inputMapping_->KeyboardControl() && viewer_->WaitingForKey()) {
      switch (keyCode) {
        case vk::kPause:
        case vk::kSpace:
        case vk::kPageDown:
        case vk::kRight:
        case vk::kBrowserForward:
        case vk::kMediaNextTrack:
        case vk::kMediaPlayPause:
          viewer_->ClearWaitForKey();
          break;
        default:
          break;
      }
    }
  }
}

void TMainForm::MouseEvent(const TMouseEvent& event) {
  // Movement reaches the monitor before the modal and start-up checks, so the cursor's hide timer
  // still sees it.
  if (event.type == TMouseEventType::Move) mouseMonitor_.PointerMoved(event.x, event.y);
  // Events within kInputDelayMs of creationTickMs_, which Start sets, are ignored.
  if (modal_ > 0 || s_.clock.NowMs() - creationTickMs_ < kInputDelayMs) return;
  UpdateCursor();
  TDaxActionInfo mapped;
  if (inputMapping_) mapped = inputMapping_->MapMouse(event);
  // With a visible cursor, or for Help, the viewer receives the event together with the mapped
  // action; with a hidden cursor the mapped action runs directly.
  if (!mouseMonitor_.Hidden() || mapped.kind == TActionKind::Help) {
    viewer_->MouseEvent(event, mapped);
  } else if (mapped.kind != TActionKind::None) {
    ExecuteAction(mapped);
  }
}

void TMainForm::MouseWheel(int delta, int shift) {
  if (!wheelEnabled_ || modal_ > 0 || !show_) return;
  // Partial notches are kept across calls; integer division truncates toward zero, so one and a
  // half notches either way gives one notch and leaves a half notch of the same sign.
  wheelRemainder_ += delta;
  int notches = wheelRemainder_ / kWheelNotch;
  wheelRemainder_ -= notches * kWheelNotch;
  if (notches == 0) return;
  // Only Ctrl alone, with other modifiers masked out, steps by slides; negative notches go
  // forward.
  if ((shift & shift::kModifiers) == shift::kCtrl) {
    // A positive delta turns the wheel away from the user.
    // Seeks take effect later: each notch goes on from the previous notch's target.
    double target = viewer_->CurrentTime();
    for (int i = 0; i < std::abs(notches); ++i) {
      target = notches < 0 ? show_->NextSlideTime(target, viewer_->Paused())
                           : show_->PrevSlideTime(target);
      Seek(target);
    }
    return;
  }
  // A positive delta seeks backwards by kWheelSeekMs per notch.
  Seek(viewer_->CurrentTime() - kWheelSeekMs * notches);
}

void TMainForm::TimerTick() {
  if (mouseMonitor_.TimerRunning()) mouseMonitor_.Tick();
}

void TMainForm::UpdateCursor() {
  THoverInfo hover = viewer_->Hover();
  platform::TCursorShape shape = platform::TCursorShape::Arrow;
  // A hidden cursor is still drawn over the NavPanel element, and a hand appears over elements
  // that react to the mouse, except those of class TDaxButton.
  if (mouseMonitor_.Hidden() && hover.element != "NavPanel") {
    shape = platform::TCursorShape::None;
  } else if (hover.reactsToMouse && hover.className != "TDaxButton") {
    shape = platform::TCursorShape::Hand;
  }
  s_.window.SetCursorShape(shape);
}

void TMainForm::LeaveHandling() {
  int x = 0, y = 0;
  // When the pointer is outside the window, the viewer gets a position at kOffWindow with no
  // action, so hover states end.
  if (!s_.window.PointerInside(x, y)) viewer_->MouseEvent({0, kOffWindow, kOffWindow}, {});
}

void TMainForm::OnViewerAction(const TDaxActionInfo& action) {
  // The viewer may call back from inside an action it carries out (a seek, a print): that
  // request is dropped, not run inside the first.
  if (actionsExecuting_ > 0) return;
  ExecuteAction(action);
}

}  // namespace dax::app
