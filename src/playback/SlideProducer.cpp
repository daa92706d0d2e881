#include "playback/SlideProducer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/Assert.h"
#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "image/ImageCache.h"
#include "show/CustomTransition.h"
#include "show/DaxObjects.h"

namespace dax::playback {
namespace {

// Geometry rounds to the nearest integer, ties to even.
int Round(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(RoundHalfEven(std::clamp(v, -1e9, 1e9)));
}

// Steps the cursor walks before it jumps: frames move it by one at most, a seek by many.
constexpr int kMaxCursorSteps = 64;

// Background keys a lead-in slide takes over from the first slide.
constexpr const char* kBackgroundKeys[] = {"bstyle",  "bcolor",  "bfn",        "bsize",
                                           "bcolor1", "bcolor2", "bcolorstyle"};

// A picture of nothing but its size: stands for a rendered slide, which is attached to it as
// its own texture while the transition draws. Its pixels are made only if it is ever drawn
// without one.
class TBlankBitmapStore : public image::TSysBitmapStore {
 public:
  using TSysBitmapStore::TSysBitmapStore;

 protected:
  std::unique_ptr<TBitmap> ProduceLevel(int level) override {
    const image::TSize size = LevelSize(level);
    return std::make_unique<TBitmap>(size.width, size.height);
  }
};

}  // namespace

bool IsPlaceholderPicture(const image::TImage& picture) {
  return dynamic_cast<const TBlankBitmapStore*>(picture.Store()) != nullptr;
}

TSlideProducer::TSlideProducer(TRef<show::TDaxSource> source, TRef<show::TDaxSlideHost> host)
    : source_(std::move(source)), host_(std::move(host)) {
  DAX_ASSERT(source_, "Assertion failure");
  if (!host_) host_ = MakeRef<show::TDaxSlideHost>(source_->AccessorRef(), nullptr);
  host_->SetDesignSize(source_->DesignWidth(), source_->DesignHeight());
  fixedSize_ = source_->Options().fixedSize;
  // The project size is the design size: a show without one plays at the default design size
  // (always at least 1 x 1) rather than failing the loader.
  projectWidth_ = source_->DesignWidth();
  projectHeight_ = source_->DesignHeight();
}

void TSlideProducer::SetGeometry(int screenWidth, int screenHeight, bool cover, double hscale,
                                 double vscale) {
  screenWidth_ = screenWidth;
  screenHeight_ = screenHeight;
  cover_ = cover;
  hscale_ = hscale > 0 ? hscale : 100;
  vscale_ = vscale > 0 ? vscale : 100;
  ComputeArea();
}

void TSlideProducer::SetProjectSize(int width, int height) {
  projectWidth_ = width;
  projectHeight_ = height;
  ComputeArea();
}

void TSlideProducer::ComputeArea() {
  const show::TShowOptions& options = source_->Options();
  const double sw = screenWidth_, sh = screenHeight_;
  double aspect;
  if (options.minorVersion >= 13) {
    DAX_ASSERT(projectHeight_ > 0, "ZeroSize of Presentation!");
    aspect = static_cast<double>(projectWidth_) / projectHeight_;
  } else {
    aspect = sh > 0 ? sw / sh : 1.333333333;
    aspect = options.ratio.value_or(aspect);
  }
  int width, height;
  if (fixedSize_ && projectWidth_ > 0 && projectHeight_ > 0) {
    // The project's own size, never enlarged.
    if (sh > 0 && sw / sh > static_cast<double>(projectWidth_) / projectHeight_) {
      height = std::min(projectHeight_, screenHeight_);
      width = Round(static_cast<double>(height) * projectWidth_ / projectHeight_);
    } else {
      width = std::min(projectWidth_, screenWidth_);
      height = Round(static_cast<double>(width) * projectHeight_ / projectWidth_);
    }
    slideWidth_ = width;
    slideHeight_ = height;
    return;
  }
  const int sW = Round(sw / hscale_ * 100), sH = Round(sh / vscale_ * 100);
  height = sH;
  width = Round(height * aspect);
  if (width > 0 && height > 0) {
    double fx = static_cast<double>(sW) / width, fy = static_cast<double>(sH) / height;
    double f = cover_ ? 1 / std::min(1 / fx, 1 / fy) : std::min(fx, fy);
    if (f != 1) {
      width = Round(width * f);
      height = Round(height * f);
    }
  }
  width = Round(width * hscale_ / 100);
  height = Round(height * vscale_ / 100);
  // Odd sides would put the slide between pixels when centred.
  if (width % 2 != 0 && width < screenWidth_) ++width;
  if (height % 2 != 0 && height < screenHeight_) ++height;
  slideWidth_ = width;
  slideHeight_ = height;
}

TSlideRect TSlideProducer::SlideRect() const {
  const double cx = screenWidth_ / 2.0, cy = screenHeight_ / 2.0;
  const int left = Round(cx - slideWidth_ / 2.0), top = Round(cy - slideHeight_ / 2.0);
  TSlideRect r{std::max(0, left), std::max(0, top), std::min(screenWidth_, left + slideWidth_),
               std::min(screenHeight_, top + slideHeight_)};
  return r.Empty() ? TSlideRect{} : r;
}

TViewpoint TSlideProducer::Viewpoint() const {
  TSlideRect r = SlideRect();
  return {(r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0, screenHeight_ / vscale_ * 100};
}

show::TSlideTiming TSlideProducer::TimingOf(int64_t n) const {
  show::TSlideTiming t;
  source_->SlideTiming(n, t);
  return t;
}

std::pair<int64_t, int64_t> TSlideProducer::FindCurrent(double time) {
  // A show that does not move through time (no slides, or all of length 0) stays on its
  // last slide; walking would never reach the time.
  const int64_t count = source_->SlideCount();
  if (count == 0 || !(source_->ShowDuration() > 0)) {
    cursor_ = count - 1;
    return {cursor_, cursor_};
  }
  const double t = static_cast<double>(RoundHalfEven(std::clamp(time, -4e15, 4e15)));
  auto endOf = [this](int64_t n) {
    return static_cast<double>(RoundHalfEven(TimingOf(n).endWithNext));
  };
  // One slide per frame at most while playing; a jump (a seek, or a time far ahead) starts
  // from the timeline's own lookup, and the walk stays bounded whatever the times say.
  for (int pass = 0; pass < 2; ++pass) {
    int steps = 0;
    // Every index below -1 is the same "before any time" record.
    while (steps < kMaxCursorSteps && cursor_ > -2 && endOf(cursor_ - 1) > t) --cursor_, ++steps;
    while (steps < kMaxCursorSteps && endOf(cursor_) < t) ++cursor_, ++steps;
    if (steps < kMaxCursorSteps) break;
    if (pass == 0) cursor_ = std::max<int64_t>(source_->SlideAtTime(t), -2);
  }
  const int64_t c = cursor_;
  show::TSlideTiming next = TimingOf(c + 1);
  bool incoming = RoundHalfEven(next.start) <= t && RoundHalfEven(next.endWithNext) >= t;
  return {c, incoming ? c + 1 : c};
}

void TSlideProducer::SetScale(show::TDaxSlide& slide) const {
  const double dw = source_->DesignWidth(), dh = source_->DesignHeight();
  slide.Props().SetValue(show::kScaleX, static_cast<float>(slideWidth_ * 100.0 / dw));
  slide.Props().SetValue(show::kScaleY, static_cast<float>(slideHeight_ * 100.0 / dh));
}

TRef<TDrawContainer> TSlideProducer::CreateContainer(int64_t n) {
  auto container = MakeRef<TDrawContainer>();
  container->index = n;
  container->times = TimingOf(n);
  Log().Write(".............................. " + std::to_string(n));
  const int64_t count = source_->SlideCount();
  const ini::TIniSection* main = source_->MainSection();
  const ini::TIniSection* times = source_->TimesSection();
  if (n >= 0) {
    DAX_ASSERT(count > 0, "No Slides in Presentation");
    container->loopOffset = static_cast<double>(n / count) * source_->ShowDuration();
    const int64_t i = n % count;
    if (const ini::TIniSection* section = source_->SlideSection(i)) {
      try {
        show::TSlideTiming own = TimingOf(i);
        auto slide = MakeRef<show::TDaxSlide>(host_);
        show::BuildSlide(*slide, main, section, false, own.transitionIn, own.nextTransition,
                         static_cast<int>(i), false, times);
        SetScale(*slide);
        show::TSlideTransition in = source_->SlideTransition(i);
        auto filter = MakeRef<show::TDaxFilter>();
        filter->effect = in.effect;
        filter->duration = in.duration;
        filter->smoothness = in.smoothness;
        if (in.effect && in.effect->type == show::kEffectCustom && in.effect->description) {
          // Without its slide the transition falls back to the crossfade; the show goes on.
          try {
            const ini::TIniSection& description = *in.effect->description;
            const int32_t background = show::ReadCustomSlideTransition(description).background;
            if (background == 2 || background == 3) {
              // The slide takes the incoming slide's background for its own; the outgoing
              // one comes from the slide drawn before it.
              auto copy = MakeRef<ini::TIniSection>(description.Name());
              copy->Assign(description);
              for (const char* key : kBackgroundKeys) {
                const ini::TIniItem* item = section->FindKey(key);
                copy->WriteString(key, item ? item->Value() : std::string());
              }
              filter->effectSlide = CreateEffectSlide(*copy);
            } else {
              filter->effectSlide = CreateEffectSlide(description);
            }
          } catch (const std::exception& e) {
            Log().Write(std::string("Effect slide load failed: ") + e.what());
          }
        }
        slide->SetFilter(filter);
        container->slide = slide;
      } catch (const std::exception& e) {
        // The container stays without a slide; nothing is drawn for it.
        Log().Write(std::string("Slide load failed: ") + e.what());
      }
    }
  } else {
    // The lead-in: the first slide's background, nothing on it.
    auto section = MakeRef<ini::TIniSection>("LeadIn");
    if (const ini::TIniSection* first = source_->SlideSection(0))
      for (const char* key : kBackgroundKeys)
        if (const ini::TIniItem* item = first->FindKey(key)) section->AddItem(key, item->Value());
    auto slide = MakeRef<show::TDaxSlide>(host_);
    slide->SetTimes(container->times.start, container->times.end, container->times.transitionIn,
                    container->times.nextTransition);
    show::BuildSlide(*slide, main, section.Get(), true, container->times.transitionIn,
                     container->times.nextTransition, -1, true, times);
    SetScale(*slide);
    slide->SetFilter(MakeRef<show::TDaxFilter>());
    container->slide = slide;
  }
  if (container->slide) container->filter = container->slide->Filter();
  return container;
}

TRef<show::TDaxDialog> TSlideProducer::CreateDialog(std::string_view name, bool* pauses) {
  const ini::TIniFile& doc = source_->Document();
  const ini::TIniSection* section = nullptr;
  if (name == "help") {
    for (int k = 1;; ++k) {
      const ini::TIniSection* s = doc.FindSection("dialog_" + std::to_string(k) + "_");
      if (!s) break;
      if (s->ReadBool("help", false)) {
        section = s;
        break;
      }
    }
  } else {
    const int count = source_->Options().customDialogCount;
    for (int k = 1; k <= count && !section; ++k)
      if (doc.ReadString("Main", "custom_dialog" + std::to_string(k), "NotFound") == name)
        section = doc.FindSection("dialog_" + std::to_string(k) + "_");
    if (!section) section = doc.FindSection("dialog_" + std::string(name));
  }
  if (!section) return nullptr;
  if (pauses) *pauses = section->ReadBool("DialogPause", true);
  auto dialog = MakeRef<show::TDaxDialog>(host_);
  show::BuildSlide(*dialog, source_->MainSection(), section, true, 0, 0, -1, false,
                   source_->TimesSection());
  SetScale(*dialog);
  dialog->Evaluate(0, true);
  return dialog;
}

TRef<show::TDaxSlideHost> TSlideProducer::EffectHost(int32_t width, int32_t height) {
  if (!effectHost_ || effectHost_->DesignWidth() != width ||
      effectHost_->DesignHeight() != height) {
    auto host =
        MakeRef<show::TDaxSlideHost>(TRef<container::TFileAccessor>::Share(&host_->Accessor()),
                                     TRef<image::TShowPictures>::Share(host_->Pictures()));
    host->SetTextProducer(TRef<show::TObjectContentProducer>::Share(host_->TextProducer()));
    host->SetButtonProducer(TRef<show::TObjectContentProducer>::Share(host_->ButtonProducer()));
    host->SetMaskProducer(TRef<show::TObjectContentProducer>::Share(host_->MaskProducer()));
    host->SetDesignSize(width, height);
    effectHost_ = host;
  }
  return effectHost_;
}

void TSlideProducer::GivePlaceholderPictures(show::TDaxObject& object) {
  if (auto* image = dynamic_cast<show::TDaxImage*>(&object)) {
    const int32_t mark = image->ReplaceIndex();
    if (mark == 1 || mark == 2) {
      // The rendered slides hold the slide rectangle at their origin.
      TSlideRect r = SlideRect();
      int width = r.right - r.left, height = r.bottom - r.top;
      if (r.Empty()) {
        width = source_->DesignWidth();
        height = source_->DesignHeight();
      }
      if (width > 0 && height > 0) {
        if (placeholderOwner_ == 0) placeholderOwner_ = image::NewImageCacheOwner();
        const std::string name = "SlideEffectBuffer " + std::to_string(++placeholders_);
        image->SetPicture(image::OpenCachedImage(placeholderOwner_, name, [&] {
          return image::TDecodedPicture{
              MakeRef<TBlankBitmapStore>(name, width, height, TPixelFormat::A8R8G8B8), false};
        }));
      }
    }
  }
  for (int i = 0; i < object.ChildCount(); ++i) GivePlaceholderPictures(*object.Child(i));
}

TRef<show::TDaxSlide> TSlideProducer::CreateEffectSlide(const ini::TIniSection& section) {
  const show::TCustomSlideTransition t = show::ReadCustomSlideTransition(section);
  auto slide = MakeRef<show::TDaxSlide>(EffectHost(t.designWidth, t.designHeight));
  slide->SetTimes(0, t.length, 0, 0);
  show::BuildSlide(*slide, source_->MainSection(), &section, true, 0, 0, -1, false,
                   source_->TimesSection());
  // Scaled as a show slide is, by the size it takes in the slide area.
  const show::TCustomSlideArea area = show::FitCustomSlide(t, slideWidth_, slideHeight_);
  slide->Props().SetValue(show::kScaleX, static_cast<float>(area.width * 100.0 / t.designWidth));
  slide->Props().SetValue(show::kScaleY, static_cast<float>(area.height * 100.0 / t.designHeight));
  GivePlaceholderPictures(*slide);
  return slide;
}

}  // namespace dax::playback
