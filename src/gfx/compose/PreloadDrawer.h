// A drawer that draws nothing: walked through a slide as a frame would draw it, it uploads the
// pictures the frame would show at the levels it would show them, through the real drawer.
// That is how a slide is made ready before the drawing thread first shows it. Transitions
// are not its to play: the root walks both slides through it instead.
#pragma once

#include "gfx/compose/DeviceDrawer.h"

namespace dax::gfx {

class TPreloadDrawer : public TDeviceDrawer {
 public:
  // `target` does the uploads; `slideRect` is the slide area on the screen.
  TPreloadDrawer(TDeviceDrawer& target, const TIntRect& slideRect);

  // Pictures handed over and how many of them could not be uploaded.
  int Pictures() const { return pictures_; }
  int Failed() const { return failed_; }

  bool PreloadImage(const image::TImage& image, const TImageDrawParams& params) override;
  int DeviceState() const override { return target_.DeviceState(); }
  void DrawItem(TDrawItem& item) override { item.Draw(*this); }
  void DrawImage(const image::TImage& image, const TPlacement&,
                 const TImageDrawParams& params) override {
    PreloadImage(image, params);
  }
  void DrawMasked(TDrawItem& mask, TDrawItem& content, float, const image::TImage*) override;

 private:
  TDeviceDrawer& target_;
  int pictures_ = 0;
  int failed_ = 0;
};

}  // namespace dax::gfx
