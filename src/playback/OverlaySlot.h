// The layer over the slides (logo, dialogs, the navigation panel) as the engine sees it, and
// the engine's slot for it. The slot is empty until the overlay is built; then it is asked
// first for pointer events, may hold playback while a modal dialog is shown, and is drawn
// after the slides.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/FrameTime.h"
#include "gfx/compose/DrawItem.h"
#include "show/ActionInfo.h"
#include "show/DaxSource.h"

namespace dax::playback {

// What lies under the pointer in the overlay.
struct TOverlayHit {
  std::string element;          // the hovered element's name ("NavPanel" over the navigation panel)
  show::TDaxActionInfo action;  // kind None: the pointer is over the overlay, nothing to do
};

class IOverlay {
 public:
  virtual ~IOverlay() = default;
  // The frame's time, once a step before hit tests and drawing.
  virtual void SetTime(const TFrameTime& frame) { (void)frame; }
  // The overlay's share of a pointer event; none when the pointer is not over it. A re-test
  // (click false) never acts.
  virtual std::optional<TOverlayHit> HitTest(int x, int y, bool click) {
    (void)x, (void)y, (void)click;
    return std::nullopt;
  }
  // A dialog that pauses the show is shown.
  virtual bool HoldsPlayback() const { return false; }
  // A modal element is shown (the main window leaves Esc and F1 to it then).
  virtual bool ModalShown() const { return false; }
  virtual void CloseModal() {}
  // The document's dialog of that name ("help" for the help dialog).
  virtual void ShowDialog(std::string_view name) { (void)name; }
  // Closes open panels before a slide change.
  virtual void ClosePanels() {}
  // What is drawn over the slides; null: nothing (the borders around the slide area are drawn
  // instead). A ref-counted item: the root item keeps a reference to what it last drew.
  virtual gfx::TDrawItem* Item() { return nullptr; }
};

// What the engine hands the overlay's maker when it opens a show.
struct TOverlayContext {
  show::TDaxSource& source;
  int frameWidth = 0, frameHeight = 0;
  std::function<void(float volume)> setVolume;
  std::function<void(double timeMs)> goToTime;
  std::function<bool()> paused;
};
using TOverlayMaker = std::function<std::unique_ptr<IOverlay>(const TOverlayContext& context)>;

// Null-safe forwarding to the overlay; every call on the engine's thread but Busy.
class TOverlaySlot {
 public:
  void Set(std::unique_ptr<IOverlay> overlay);
  void Reset() { Set(nullptr); }
  bool Present() const { return overlay_ != nullptr; }

  void SetTime(const TFrameTime& frame);
  std::optional<TOverlayHit> HitTest(int x, int y, bool click);
  bool HoldsPlayback() const { return overlay_ && overlay_->HoldsPlayback(); }
  bool ModalShown() const { return overlay_ && overlay_->ModalShown(); }
  void CloseModal();
  void ShowDialog(std::string_view name);
  void ClosePanels();
  gfx::TDrawItem* Item() const { return overlay_ ? overlay_->Item() : nullptr; }

  // Any thread: whether a modal element was shown when the engine last looked.
  bool Busy() const { return busy_.load(); }

 private:
  void UpdateBusy() { busy_.store(ModalShown()); }

  std::unique_ptr<IOverlay> overlay_;
  std::atomic<bool> busy_{false};
};

}  // namespace dax::playback
