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

#include "foundation/Clock.h"
#include "foundation/FrameTime.h"
#include "foundation/RefObject.h"
#include "gfx/compose/DrawItem.h"
#include "gfx/device/DeviceTypes.h"
#include "image/ShowPictures.h"
#include "show/ActionInfo.h"
#include "show/DaxSlide.h"
#include "show/DaxSource.h"

namespace dax::playback {

// What lies under the pointer in the overlay.
struct TOverlayHit {
  std::string element;          // the hovered element's name ("NavPanel" over the navigation panel)
  show::TDaxActionInfo action;  // kind None: the pointer is over the overlay, nothing to do
};

// One pointer event as the overlay sees it, in window pixels.
struct TOverlayPointer {
  int x = 0, y = 0;
  int type = 0;    // 0 move, 1 down, 2 up, 3 double click
  int button = 0;  // 1 the left one
  int shift = 0;
  // False for a re-test of the last position (the frame changed under a resting pointer).
  bool click = true;
};

class IOverlay {
 public:
  virtual ~IOverlay() = default;
  // How the slot lets the overlay go: an overlay shared with others (a ref-counted draw item)
  // drops its own reference instead.
  virtual void Destroy() { delete this; }
  // The frame's time, once a step before hit tests and drawing.
  virtual void SetTime(const TFrameTime& frame) { (void)frame; }
  // The overlay's share of a pointer event; none when the pointer is not over it. A re-test
  // (click false) never acts.
  virtual std::optional<TOverlayHit> HitTest(const TOverlayPointer& pointer) {
    (void)pointer;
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
  // While a picture is printed the navigation bar is left out.
  virtual void SetPrinting(bool printing) { (void)printing; }
  // What is drawn over the slides; null: nothing (the borders around the slide area are drawn
  // instead). A ref-counted item: the root item keeps a reference to what it last drew.
  virtual gfx::TDrawItem* Item() { return nullptr; }
};

struct TOverlayDeleter {
  TOverlayDeleter() = default;
  // Plain owners convert: an overlay made with make_unique is deleted as usual.
  template <class T>
  TOverlayDeleter(std::default_delete<T>) {}
  void operator()(IOverlay* overlay) const {
    if (overlay) overlay->Destroy();
  }
};
using TOverlayPtr = std::unique_ptr<IOverlay, TOverlayDeleter>;

// What the engine hands the overlay's maker when it opens a show.
struct TOverlayContext {
  show::TDaxSource& source;
  int frameWidth = 0, frameHeight = 0;
  std::function<void(float volume)> setVolume;
  std::function<void(double timeMs)> goToTime;
  std::function<bool()> paused;
  // Ticks for fades and the pointer's idle time (the engine's clock, virtual in tests).
  IClock* clock = nullptr;
  // The slides' rectangle in the frame, and the window (the same as the frame here).
  gfx::TIntRect slideRect;
  int windowWidth = 0, windowHeight = 0;
  float volume = 1;
  double showDuration = 0;
  // The show's pictures (colour-managed, placeholders for missing files); may be null.
  TRef<image::TShowPictures> pictures;
  // A dialog page of the show by name ("help" or a custom dialog), built for this frame
  // size; null when the show has none.
  std::function<TRef<show::TDaxDialog>(std::string_view name)> makeDialog;
};
using TOverlayMaker = std::function<TOverlayPtr(const TOverlayContext& context)>;

// Null-safe forwarding to the overlay; every call on the engine's thread but Busy.
class TOverlaySlot {
 public:
  void Set(TOverlayPtr overlay);
  void Reset() { Set(nullptr); }
  bool Present() const { return overlay_ != nullptr; }

  void SetTime(const TFrameTime& frame);
  std::optional<TOverlayHit> HitTest(const TOverlayPointer& pointer);
  bool HoldsPlayback() const { return overlay_ && overlay_->HoldsPlayback(); }
  bool ModalShown() const { return overlay_ && overlay_->ModalShown(); }
  void CloseModal();
  void ShowDialog(std::string_view name);
  void ClosePanels();
  void SetPrinting(bool printing) {
    if (overlay_) overlay_->SetPrinting(printing);
  }
  gfx::TDrawItem* Item() const { return overlay_ ? overlay_->Item() : nullptr; }

  // Any thread: whether a modal element was shown when the engine last looked.
  bool Busy() const { return busy_.load(); }

 private:
  void UpdateBusy() { busy_.store(ModalShown()); }

  TOverlayPtr overlay_;
  std::atomic<bool> busy_{false};
};

}  // namespace dax::playback
