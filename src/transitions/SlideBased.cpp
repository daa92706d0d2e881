#include "transitions/SlideBased.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gfx/compose/DeviceDrawer.h"
#include "gfx/compose/ImageTextures.h"
#include "show/DaxObjects.h"
#include "transitions/Families.h"

namespace dax::transitions {
namespace {

TSlideBackdrop BackdropOf(const show::TDaxSlide& slide) {
  return {slide.Background(), slide.BackgroundPicture()};
}

void CollectPlaceholders(show::TDaxObject& object, std::vector<image::TImage>& pictures,
                         std::vector<int>& marks) {
  if (const auto* image = dynamic_cast<const show::TDaxImage*>(&object)) {
    const int mark = image->ReplaceIndex();
    if ((mark == 1 || mark == 2) && image->Picture()) {
      pictures.emplace_back(image->Picture().StoreRef());
      marks.push_back(mark);
    }
  }
  for (int i = 0; i < object.ChildCount(); ++i)
    CollectPlaceholders(*object.Child(i), pictures, marks);
}

}  // namespace

// Draws the transition's slide: its design size covering or fitting the slide area, centred,
// over the background the options choose, then its objects as the slide would draw them.
class TRealSlideFilter::TItem : public gfx::TDrawItem {
 public:
  TItem(TRealSlideFilter& owner, const show::TCustomSlideTransition& options,
        std::optional<TSlideBackdrop> outgoing)
      : owner_(owner), options_(options), outgoing_(std::move(outgoing)) {}

  void Draw(gfx::TDeviceDrawer& drawer) override {
    show::TDaxSlide& slide = *owner_.slide_;
    const gfx::TIntRect area = drawer.SlideRect();
    const show::TCustomSlideArea size = show::FitCustomSlide(options_, area.Width(), area.Height());
    const int w = static_cast<int>(std::lround(std::min(size.width, 1e8)));
    const int h = static_cast<int>(std::lround(std::min(size.height, 1e8)));
    if (w <= 0 || h <= 0) return;
    const int left = area.left + static_cast<int>(std::lround((area.Width() - w) / 2.0));
    const int top = area.top + static_cast<int>(std::lround((area.Height() - h) / 2.0));
    // Covering, the camera reaches beyond the slide area: the transition shows the middle of
    // its slide, as a show slide is cropped in cover mode.
    const show::TObjectPlacement place = show::SlidePlacement(slide);
    const gfx::TIntRect wasCamera = drawer.CameraRect();
    const float wasWidth = drawer.DesignWidth(), wasHeight = drawer.DesignHeight();
    // The drawer offsets the slide to the slide rectangle's origin; this camera already
    // places it there, in design units, where that offset would move it once more.
    const float wasX = drawer.OffsetX(), wasY = drawer.OffsetY();
    drawer.SetOffset(0, 0);
    drawer.SetCamera({left, top, left + w, top + h}, static_cast<float>(place.width),
                     static_cast<float>(place.height), false);
    const double scale = place.width > 0 ? w / place.width : 1;
    const auto backdrop = [&](const TSlideBackdrop& b, float opacity) {
      show::DrawSlideBackground(drawer, b.look, b.picture, place, scale, opacity);
    };

    // "CustomEffBg": 0 the slide's own background, unless "TransparentBg" leaves it out (the
    // black behind the transition shows); 1 the outgoing slide's; 2 the incoming one's (the
    // producer gave the slide the incoming slide's background keys); 3 the outgoing one
    // with the incoming one over it at alpha p. "TransparentBg" concerns only the slide's
    // own background.
    const TSlideBackdrop own = BackdropOf(slide);
    const float p = static_cast<float>(std::clamp(owner_.Position(), 0.0, 1.0));
    switch (options_.background) {
      case 1:
        if (outgoing_) backdrop(*outgoing_, 100);
        break;
      case 2:
        backdrop(own, 100);
        break;
      case 3:
        if (outgoing_) backdrop(*outgoing_, 100);
        if (p > 0) backdrop(own, p * 100);
        break;
      default:
        if (!options_.transparentBackground) backdrop(own, 100);
        break;
    }
    slide.DrawObjects(drawer, scale);
    drawer.SetCamera(wasCamera, wasWidth, wasHeight, false);
    drawer.SetOffset(wasX, wasY);
  }

 private:
  TRealSlideFilter& owner_;
  show::TCustomSlideTransition options_;
  std::optional<TSlideBackdrop> outgoing_;
};

TRealSlideFilter::TRealSlideFilter(const TFilterFrame& frame, TRef<show::TDaxSlide> slide,
                                   const show::TCustomSlideTransition& options,
                                   std::optional<TSlideBackdrop> outgoing)
    : TTransitionFilter(frame, gfx::TTransitionFamily::SlideBased, false),
      slide_(std::move(slide)) {
  std::vector<image::TImage> pictures;
  std::vector<int> marks;
  CollectPlaceholders(*slide_, pictures, marks);
  for (size_t i = 0; i < pictures.size(); ++i) placeholders_.push_back({pictures[i], marks[i]});
  item_ = MakeRef<TItem>(*this, options, std::move(outgoing));
}

TRealSlideFilter::~TRealSlideFilter() {
  ReleaseImages();
}

gfx::TDrawItem* TRealSlideFilter::EffectSlide() {
  return item_.Get();
}

double TRealSlideFilter::SlideTime() const {
  return show::CustomSlideTime(slide_->Start(), slide_->End(), Position());
}

void TRealSlideFilter::SetSlideImages(double time, gfx::T3DTexture* previous,
                                      gfx::T3DTexture* next) {
  (void)time;  // the drawer updated the filter with it: the progress says where the slide is
  slide_->Evaluate(TFrameTime(SlideTime()), true);
  for (const TPlaceholder& p : placeholders_)
    gfx::SetImageOwnTexture(p.picture, TRef<gfx::T3DTexture>::Share(p.mark == 1 ? previous : next));
}

void TRealSlideFilter::ReleaseImages() {
  for (const TPlaceholder& p : placeholders_) gfx::SetImageOwnTexture(p.picture, nullptr);
}

std::vector<image::TImage> TRealSlideFilter::Placeholders(int mark) const {
  std::vector<image::TImage> out;
  for (const TPlaceholder& p : placeholders_)
    if (p.mark == mark) out.push_back(p.picture);
  return out;
}

// Without its slide (the producer made none, or it failed to load) the crossfade stands in.
TRef<gfx::TDrawFilter> MakeSlideBased(const TKindArgs& args) {
  const TRef<show::TDaxSlide>& slide = args.holder.effectSlide;
  if (!slide) return nullptr;
  const show::TCustomSlideTransition options =
      args.effect.description ? show::ReadCustomSlideTransition(*args.effect.description)
                              : show::TCustomSlideTransition{};
  std::optional<TSlideBackdrop> outgoing;
  if (const auto* previous = dynamic_cast<const show::TDaxSlide*>(args.previous))
    outgoing = BackdropOf(*previous);
  return MakeRef<TRealSlideFilter>(args.frame, slide, options, std::move(outgoing));
}

}  // namespace dax::transitions
