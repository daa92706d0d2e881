/*
 * Forwards each call to the overlay when one is set, and does nothing otherwise. Set, SetTime,
 * HitTest, CloseModal and ShowDialog refresh the atomic busy flag from ModalShown afterwards, so
 * Busy can report it to other threads.
 */
#include "playback/OverlaySlot.h"

namespace dax::playback {

void TOverlaySlot::Set(TOverlayPtr overlay) {
  overlay_ = std::move(overlay);
  UpdateBusy();
}

void TOverlaySlot::SetTime(const TFrameTime& frame) {
  if (!overlay_) return;
  overlay_->SetTime(frame);
  UpdateBusy();
}

std::optional<TOverlayHit> TOverlaySlot::HitTest(const TOverlayPointer& pointer) {
  if (!overlay_) return std::nullopt;
  std::optional<TOverlayHit> hit = overlay_->HitTest(pointer);
  UpdateBusy();
  return hit;
}

void TOverlaySlot::CloseModal() {
  if (!overlay_) return;
  overlay_->CloseModal();
  UpdateBusy();
}

void TOverlaySlot::ShowDialog(std::string_view name) {
  if (!overlay_) return;
  overlay_->ShowDialog(name);
  UpdateBusy();
}

void TOverlaySlot::ClosePanels() {
  if (overlay_) overlay_->ClosePanels();
}

}  // namespace dax::playback
