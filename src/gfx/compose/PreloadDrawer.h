// A drawer that draws nothing: walked through a slide as a frame would draw it, it uploads the
// pictures the frame would show at the levels it would show them, through the real drawer.
// That is how a slide is made ready before the drawing thread first shows it.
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

  bool BeginFrame() override { return true; }
  void EndFrame() override {}
  bool IsReady() const override { return true; }
  bool InEffectPass() const override { return false; }
  bool Attach(TDrawDevice*) override { return true; }
  void Close() override {}
  bool PreloadImage(const image::TImage& image, const TImageDrawParams& params) override;
  void ReleaseImage(const image::TImage&) override {}
  void SetFixedArea(int, int) override {}
  int DeviceState() const override { return target_.DeviceState(); }
  void Clear(uint32_t) override {}
  void FillRect(const TIntRect&, uint32_t) override {}
  void DrawItem(TDrawItem& item) override { item.Draw(*this); }
  void DrawTransition(TDrawItem* previous, TDrawItem* next, TTransitionHolder&) override;
  void DrawImage(const image::TImage& image, const TPlacement&,
                 const TImageDrawParams& params) override {
    PreloadImage(image, params);
  }
  void DrawBox(const TPlacement&, const TBoxParams&) override {}
  void DrawFrame(const TPlacement&, float, uint32_t, float) override {}
  TRef<TVideoFrameBuffer> CreateVideoTexture(int, int, TVideoFormat) override { return nullptr; }
  void DrawVideo(TVideoFrameBuffer&, const TPlacement&, const TVideoDrawParams&) override {}
  void DrawColorQuad(const TPoint3&, const TPoint3&, uint32_t) override {}
  void DrawMasked(TDrawItem& mask, TDrawItem& content, float, const image::TImage*) override;
  void BeginSharpen() override {}
  void EndSharpen(float) override {}
  bool ReadFrame(TBitmap&) override { return false; }
  TBitmap Screenshot() override { return {}; }
  void SetCamera(const TIntRect& camera, float designWidth, float designHeight, bool) override;

 private:
  TDeviceDrawer& target_;
  int pictures_ = 0;
  int failed_ = 0;
};

}  // namespace dax::gfx
