// The layer the engine draws over the slides: the show's logo, the navigation panel with its
// fades, and a stack of dialog pages (help, custom dialogs). It is hit first by the pointer
// and may hold playback while a pausing dialog is open.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "gfx/compose/DeviceDrawer.h"
#include "image/ImageCache.h"
#include "playback/InputMapping.h"
#include "playback/NavPanel.h"
#include "playback/OverlaySlot.h"
#include "show/DaxSlide.h"
#include "show/ShowOptions.h"

namespace dax::playback {

// The number of halvings (mip levels) that bring a width × height picture near a target
// height: halved (rounding up) while both sides are at least twice the target's, never past
// 1 × 1.
int LogoLevel(int width, int height, double targetHeight);

// How much wider than the design's the slide area's pixels are: (area width / area height) ×
// design height / design width; 1 where a divisor is not positive. Measured against the design
// rather than the frame, so that a logo over a letterboxed area keeps its shape: the frame's
// pixels are square, and an area of the design's shape in a frame of another is not stretched.
double PixelAspect(int areaWidth, int areaHeight, int designWidth, int designHeight);

// The logo position numbers of the show (0 left, 1 top, 2 right, 3 bottom, 5 left-top,
// 6 right-top, 7 right-bottom, 8 left-bottom) as position indexes; others: centre.
int LogoPositionIndex(int32_t position);

// The length of a dialog fade.
constexpr int64_t kDialogFadeMs = 200;

// An image of the overlay with its place in the window.
struct TOverlayImage {
  image::TImage picture;
  image::TDaxImage cached;  // holds a cached picture (the logo) open
  gfx::TIntRect rect;
  float opacity = 100;  // percent
  int level = 0;        // the picture's mip level drawn
};

class TThirdSlide : public gfx::TDrawItem, public IOverlay {
 public:
  // What the overlay is built from besides the engine's context.
  struct TSetup {
    double dpiScale = 1;  // the display's vertical DPI / 96
    // The bar for a skin document; MakeNavBar when empty (tests give their own bars).
    std::function<TRef<TCustomNavBar>(const ini::TIniFile& skin)> makeBar;
  };

  TThirdSlide(const TOverlayContext& context, const show::TShowOptions& options, TSetup setup);

  // IOverlay
  void Destroy() override { Release(); }
  void SetTime(const TFrameTime& frame) override;
  std::optional<TOverlayHit> HitTest(const TOverlayPointer& pointer) override;
  bool HoldsPlayback() const override;
  bool ModalShown() const override { return !dialogs_.empty(); }
  void CloseModal() override { CloseDialog(-1); }
  void ShowDialog(std::string_view name) override;
  void ClosePanels() override { CloseNavigationDialogs(); }
  void SetPrinting(bool printing) override { SetHidePanel(printing); }
  gfx::TDrawItem* Item() override { return this; }

  // TDrawItem
  void Draw(gfx::TDeviceDrawer& drawer) override;
  void AfterDraw(gfx::TDeviceDrawer& drawer) override;

  // Pushes `dialog`, or, when one of its name is open, starts closing that one instead.
  void ShowDialog(TRef<show::TDaxDialog> dialog);
  // Fades out the dialog at `index` (-1: the top one) unless a fade-out runs.
  void CloseDialog(int index);
  // Removes the dialog at `index` at once.
  void RemoveDialog(int index);
  // Before the user navigates: of the pausing dialogs all but the top-most go at once, the
  // top-most fades out.
  void CloseNavigationDialogs();

  // 0: no panel or it is idle, 1: the panel is active, 2: the pointer is over it.
  int NavigationState() const;
  // While printing the bar is not drawn.
  void SetHidePanel(bool hide) {
    if (hide != hidePanel_) Redraw();
    hidePanel_ = hide;
  }

  const std::vector<TRef<show::TDaxDialog>>& Dialogs() const { return dialogs_; }
  TNavPanel& Panel() { return panel_; }
  const std::vector<TOverlayImage>& Images() const { return images_; }
  int LogoIndex() const { return logoIndex_; }
  int BarIndex() const { return barIndex_; }
  // The panel's opacity in percent (auto-hide).
  double PanelOpacity() const { return navOpacity_; }
  bool PanelHidden() const { return navHidden_; }
  bool RedrawNeeded() const { return redraw_; }

 protected:
  ~TThirdSlide() override;

 private:
  void BuildLogo(const show::TShowOptions& options);
  void BuildPanel(const TOverlayContext& context, const show::TShowOptions& options,
                  const TSetup& setup);
  void Redraw();
  void TakePanelChange();
  // Ends a running dialog fade where it was heading.
  void FinishTransition();
  void StepDialogFade(int64_t now);
  void StepAutoHide(int64_t now);
  bool Idle(int64_t now) const;

  IClock& clock_;
  TRef<image::TShowPictures> pictures_;
  TRef<container::TFileAccessor> accessor_;
  std::function<TRef<show::TDaxDialog>(std::string_view)> makeDialog_;
  gfx::TIntRect slideRect_;
  int frameWidth_ = 0, frameHeight_ = 0;
  int windowWidth_ = 0, windowHeight_ = 0;
  double aspect_ = 1;
  double designWidth_ = 0, designHeight_ = 0;

  std::vector<TOverlayImage> images_;
  int logoIndex_ = -1;
  int barIndex_ = -1;

  std::vector<TRef<show::TDaxDialog>> dialogs_;
  int transitionIndex_ = -1;  // the dialog fading in or out
  bool closing_ = false;
  bool newTransition_ = false;
  int64_t transitionStart_ = 0, transitionEnd_ = 0;

  TNavPanel panel_;
  TRef<TMouseMoveDetector> detector_;
  bool moved_ = false;        // a move since the start: before it the pointer is idle
  int64_t lastActivity_ = 0;  // the last move, or the last frame the pointer rested on the panel
  bool hideNav_ = false;      // opt_hidenavbar
  bool navHidden_ = false;
  int64_t fadeOutMs_ = 1000, fadeInMs_ = 500;
  double navOpacity_ = 100;
  bool fading_ = false;
  int64_t fadeStart_ = 0, fadeEnd_ = 0;
  bool panelInWindow_ = true;

  bool redraw_ = true;
  bool hidePanel_ = false;
  std::vector<image::TImage> released_;
};

// The overlay maker the program sets on the engine: a TThirdSlide over the opened show.
TOverlayMaker ThirdSlideMaker(double dpiScale);

}  // namespace dax::playback
