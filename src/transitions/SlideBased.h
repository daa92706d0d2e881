// Kind 12: a slide of its own plays the transition. The slide producer makes the slide with
// the container; the filter sets its time, hands its placeholder pictures the rendered
// outgoing and incoming slides, and draws it over the chosen background.
#pragma once

#include <optional>
#include <vector>

#include "image/ImageCache.h"
#include "show/CustomTransition.h"
#include "show/DaxSlide.h"
#include "transitions/TransitionFilter.h"

namespace dax::transitions {

// A slide's background as the transition draws it: the look and its picture.
struct TSlideBackdrop {
  show::TSlideBackground look;
  image::TDaxImage picture;
};

class TRealSlideFilter : public TTransitionFilter {
 public:
  // outgoing: the background of the slide drawn before (none: black).
  TRealSlideFilter(const TFilterFrame& frame, TRef<show::TDaxSlide> slide,
                   const show::TCustomSlideTransition& options,
                   std::optional<TSlideBackdrop> outgoing);
  ~TRealSlideFilter() override;

  gfx::TDrawItem* EffectSlide() override;
  // Sets the slide's time from the progress and attaches the rendered slides to the
  // placeholders: mark 1 the outgoing, mark 2 the incoming one.
  void SetSlideImages(double time, gfx::T3DTexture* previous, gfx::T3DTexture* next) override;
  void ReleaseImages() override;

  // The slide's time at the current progress, ms.
  double SlideTime() const;
  // The placeholder pictures of one mark (1 or 2), in tree order.
  std::vector<image::TImage> Placeholders(int mark) const;

 private:
  class TItem;
  struct TPlaceholder {
    image::TImage picture;
    int mark;
  };
  TRef<show::TDaxSlide> slide_;
  std::vector<TPlaceholder> placeholders_;
  TRef<TItem> item_;
};

}  // namespace dax::transitions
