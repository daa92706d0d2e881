// The composition root: which slides are visible this frame, whether a transition runs
// between them, and the borders around the slide area.
#pragma once

#include <vector>

#include "gfx/compose/DeviceDrawer.h"
#include "gfx/compose/DrawContainer.h"
#include "gfx/compose/TransitionDrawing.h"

namespace dax::gfx {

class TRootItem : public TDrawItem {
 public:
  static constexpr int kMaxLayers = 3;

  // Chooses the layers from `containers` (any order; sorted by index here) and the overlay
  // for the frame at `frame`, and sets the chosen slides to that time; false when there is
  // nothing to draw.
  bool Prepare(const std::vector<TDrawContainer*>& containers, TDrawItem* overlay,
               const TFrameTime& frame);

  void Draw(TDeviceDrawer& drawer) override;
  // Every layer's after-draw (their changed flags are cleared there).
  void AfterDraw(TDeviceDrawer& drawer) override;

  // The layers as chosen: slides, then the overlay when there is one.
  const std::vector<TRef<TDrawItem>>& Layers() const { return layers_; }
  TTransitionHolder* Transition() const { return transition_.Get(); }

  void SetHiderColor(uint32_t rgb) { hider_ = rgb; }
  uint32_t HiderColor() const { return hider_; }
  void SetFillBorders(bool on) { fillBorders_ = on; }
  void SetSharpenAmount(float amount) { sharpen_ = amount; }
  float SharpenAmount() const { return sharpen_; }

 private:
  void FillBorders(TDeviceDrawer& drawer);

  std::vector<TRef<TDrawItem>> layers_;
  std::vector<TRef<TDrawItem>> previous_;
  bool hasOverlay_ = false;
  TRef<TTransitionHolder> transition_;
  double transitionTime_ = 0;
  uint32_t hider_ = 0;
  bool fillBorders_ = true;
  float sharpen_ = 0;
};

}  // namespace dax::gfx
