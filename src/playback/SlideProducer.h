// Draw containers and the producer that makes them: slides of the show at their places in
// time, dialog slides and the slides of slide-based transitions, and the slide area's
// geometry on the screen.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/RefObject.h"
#include "gfx/compose/DrawContainer.h"
#include "show/DaxSlide.h"
#include "show/DaxSource.h"
#include "show/SlideHost.h"

namespace dax::playback {

// One prepared slide with its timing; freeing the container frees its slide.
class TDrawContainer : public gfx::TDrawContainer {
 public:
  TRef<show::TDaxSlide> slide;  // none when the slide has no section or failed to load
  show::TSlideTiming times;     // shifted by the loop offset
  double loopOffset = 0;
  TRef<show::TDaxFilter> filter;  // the slide's incoming transition
  int64_t index = 0;
  // Its pictures are uploaded for the current device (set by the thread that prepared it).
  std::atomic<bool> prepared{false};

  // What the composition root reads.
  int64_t Index() const override { return index; }
  double Start() const override { return times.start; }
  double EndWithNext() const override { return times.endWithNext; }
  double LoopOffset() const override { return loopOffset; }
  gfx::TTransitionHolder* Transition() const override { return filter.Get(); }
  gfx::TDrawItem* SlideItem() const override { return slide.Get(); }
  // The slide is evaluated where it is drawn, on the engine's thread.
  void SetSlideTime(const TFrameTime& frame) override {
    if (slide) slide->Evaluate(frame, true);
  }
};

// Whether `picture` is one of the blank pictures the producer gives the placeholders of a
// slide-based transition's slide.
bool IsPlaceholderPicture(const image::TImage& picture);

struct TSlideRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  friend bool operator==(const TSlideRect&, const TSlideRect&) = default;
};

struct TViewpoint {
  double x = 0, y = 0, distance = 0;
};

class TSlideProducer {
 public:
  // host: null makes one over the source's accessor (no pictures).
  TSlideProducer(TRef<show::TDaxSource> source, TRef<show::TDaxSlideHost> host = nullptr);

  // cover: fill the screen (cropping) instead of fitting inside it. Scales in percent.
  void SetGeometry(int screenWidth, int screenHeight, bool cover, double hscale = 100,
                   double vscale = 100);
  void SetProjectSize(int width, int height);

  int SlideWidth() const { return slideWidth_; }
  int SlideHeight() const { return slideHeight_; }
  TSlideRect SlideRect() const;
  TViewpoint Viewpoint() const;

  // The slide still visible at `time` and the one coming in over it (or the same twice).
  std::pair<int64_t, int64_t> FindCurrent(double time);
  TRef<TDrawContainer> CreateContainer(int64_t n);
  // "help" or a custom dialog's name; null when the show has no such dialog. pauses: its
  // "DialogPause".
  TRef<show::TDaxDialog> CreateDialog(std::string_view name, bool* pauses = nullptr);
  // The slide a slide-based transition plays, from the effect's section: designed at the
  // section's "opt_scr_width" x "opt_scr_height", scaled to cover or fit the slide area; its
  // placeholder pictures ("ReplaceWithEffectBuffer" 1 and 2) are blank pictures of the slide
  // rectangle's size, for the rendered slides to be attached to while it plays.
  TRef<show::TDaxSlide> CreateEffectSlide(const ini::TIniSection& section);

  show::TDaxSource& Source() const { return *source_; }
  show::TDaxSlideHost& Host() const { return *host_; }

 private:
  void ComputeArea();
  // The host of effect slides designed at width x height: the show's host's accessor,
  // pictures and content producers over that design size.
  TRef<show::TDaxSlideHost> EffectHost(int32_t width, int32_t height);
  void GivePlaceholderPictures(show::TDaxObject& object);
  void SetScale(show::TDaxSlide& slide) const;
  show::TSlideTiming TimingOf(int64_t n) const;

  TRef<show::TDaxSource> source_;
  TRef<show::TDaxSlideHost> host_;
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  bool cover_ = false;
  double hscale_ = 100;
  double vscale_ = 100;
  bool fixedSize_ = false;
  int projectWidth_ = 0;
  int projectHeight_ = 0;
  int slideWidth_ = 0;
  int slideHeight_ = 0;
  int64_t cursor_ = 0;
  TRef<show::TDaxSlideHost> effectHost_;
  uint64_t placeholderOwner_ = 0;  // the image cache's owner number of the blank pictures
  uint64_t placeholders_ = 0;      // blank pictures made, for their names
};

}  // namespace dax::playback
