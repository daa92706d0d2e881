/*
 * Draws an overlay over the playing show: a logo picture, a navigation panel built from a skin
 * file, and dialog slides stacked with the newest on top. The constructor builds the logo and the
 * panel from the show options, and a failure in either is logged without stopping the other. Each
 * frame, SetTime steps the dialog fade, takes the panel's new picture and fades the panel in or
 * out as the pointer moves or rests. HitTest asks the dialogs from the top down and then the
 * panel. Draw releases the pictures the panel dropped, draws the dialogs and then the images in
 * window pixels, and AfterDraw clears the changed flag. Dialogs open and close through one
 * transition index, so a new fade first finishes the one still running.
 */
#include "playback/ThirdSlide.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "container/ShowPath.h"
#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "foundation/Stream.h"

namespace dax::playback {
namespace {

// The class name reported in a hit on the navigation panel.
constexpr char kNavPanelElement[] = "NavPanel";
// Far beyond any picture's halvings: the loop is bounded whatever the sizes.
constexpr int kMaxLogoLevel = 32;

// Non-finite values give 0, and the clamp keeps the cast inside int before rounding to the nearest
// integer.
int Round(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(RoundHalfEven(std::clamp(v, -1e9, 1e9)));
}

// Progress of a fade from start to end at `now`, in percent; a fade of no length is done.
double FadeProgress(int64_t now, int64_t start, int64_t end) {
  // Example: start 1000, end 1500 and now 1250 give 50; a `now` before the start clamps to 0.
  if (end <= start || now >= end) return 100;
  return std::clamp(static_cast<double>(now - start) * 100.0 / static_cast<double>(end - start),
                    0.0, 100.0);
}

}  // namespace

// Counts how many halvings leave both sides at least twice the target, with odd sides rounded up.
// Example: 1000x500 at target height 100 gives target width 200; 1000x500 halves to 500x250 (level
// 1), then to 250x125 (level 2), and 250 < 400 stops the loop at 2.
int LogoLevel(int width, int height, double targetHeight) {
  if (width <= 0 || height <= 0 || !(targetHeight > 0) || !std::isfinite(targetHeight)) return 0;
  const double targetWidth = targetHeight * width / height;
  int level = 0;
  while (level < kMaxLogoLevel && (width > 1 || height > 1) && width >= 2 * targetWidth &&
         height >= 2 * targetHeight) {
    width = (width + 1) / 2;
    height = (height + 1) / 2;
    ++level;
  }
  return level;
}

// Area aspect over design aspect, or 1 when a size is zero. Example: a 1920x1080 area for a
// 1024x768 design gives 1.7778 * 0.75 = 1.3333, the factor that stretches widths drawn in design
// proportions.
double PixelAspect(int areaWidth, int areaHeight, int designWidth, int designHeight) {
  if (areaHeight <= 0 || designWidth <= 0 || designHeight <= 0) return 1;
  return static_cast<double>(areaWidth) / areaHeight * designHeight / designWidth;
}

// Maps the option's position code to an anchor index; code 4 and any unknown code go to the
// centre.
int LogoPositionIndex(int32_t position) {
  switch (position) {
    case 0:
      return 7;
    case 1:
      return 1;
    case 2:
      return 3;
    case 3:
      return 5;
    case 5:
      return 0;
    case 6:
      return 2;
    case 7:
      return 4;
    case 8:
      return 6;
    default:
      return kCenterPosition;
  }
}

// Without a clock in the context, the program clock is used.
TThirdSlide::TThirdSlide(const TOverlayContext& context, const show::TShowOptions& options,
                         TSetup setup)
    : clock_(context.clock ? *context.clock : ProgramClock()),
      pictures_(context.pictures),
      accessor_(context.source.AccessorRef()),
      makeDialog_(context.makeDialog),
      slideRect_(context.slideRect),
      frameWidth_(context.frameWidth),
      frameHeight_(context.frameHeight),
      windowWidth_(context.windowWidth),
      windowHeight_(context.windowHeight) {
  // An empty slide rectangle means the whole frame, and a missing window size falls back to the
  // frame size.
  if (slideRect_.Empty()) slideRect_ = {0, 0, frameWidth_, frameHeight_};
  if (windowWidth_ <= 0 || windowHeight_ <= 0) {
    windowWidth_ = frameWidth_;
    windowHeight_ = frameHeight_;
  }
  designWidth_ = context.source.DesignWidth();
  designHeight_ = context.source.DesignHeight();
  // Computed once, so the logo keeps its shape while the slide area is stretched.
  aspect_ = PixelAspect(slideRect_.Width(), slideRect_.Height(), designWidth_, designHeight_);

  detector_ = MakeRef<TMouseMoveDetector>(clock_);
  // The option is in seconds and the detector counts milliseconds.
  detector_->SetIdleDelay(options.navHideIntervalSec * 1000);
  lastActivity_ = clock_.NowMs();
  hideNav_ = options.hideNavBar;
  // With hiding on, the panel starts hidden at opacity 0; Idle stays true until the pointer first
  // moves.
  navHidden_ = hideNav_;
  navOpacity_ = hideNav_ ? 0 : 100;
  fadeOutMs_ = options.navFadeOutMs;
  fadeInMs_ = options.navFadeInMs;
  panelInWindow_ = options.navInWindow;

  // The show plays on without what cannot be built.
  try {
    if (options.logo && !options.logoFile.empty()) BuildLogo(options);
  } catch (const std::exception& e) {
    TLogLine("Logo: ").Add(e.what());
  }
  try {
    if (options.navigationPanel) BuildPanel(context, options, setup);
  } catch (const std::exception& e) {
    TLogLine("Navigation panel: ").Add(e.what());
  }
  // Marks the overlay changed so that the first frame draws it.
  SetChanged(true);
}

TThirdSlide::~TThirdSlide() = default;

void TThirdSlide::BuildLogo(const show::TShowOptions& options) {
  // logoSize is a percent of the slide height; for example, 10 of 720 gives 72 pixels.
  const double target = options.logoSize * slideRect_.Height() / 100;
  const int drawnHeight = Round(target);
  // A logo under a pixel high is not drawn.
  if (drawnHeight < 1) return;
  image::TDaxImage picture;
  if (pictures_) picture = pictures_->OpenImage(options.logoFile);
  // A logo file that cannot be opened is drawn as a placeholder picture instead.
  TRef<image::TSysBitmapStore> store =
      picture ? picture.StoreRef()
              : image::MakePlaceholderStore("Image not found", options.logoFile);
  if (!store || store->Width() <= 0 || store->Height() <= 0) return;
  const int width = store->Width(), height = store->Height();
  // Example: a 400x200 picture drawn 72 high with aspect_ 1.3333 gives 144 * 1.3333 = 192 wide.
  const int drawnWidth = Round(static_cast<double>(width) * drawnHeight / height * aspect_);
  if (drawnWidth < 1) return;
  TOverlayImage logo;
  logo.picture = image::TImage(store);
  logo.cached = picture;
  // The level comes from the unrounded target height.
  logo.level = LogoLevel(width, height, target);
  logo.opacity = static_cast<float>(
      std::isfinite(options.logoOpacity) ? std::clamp(options.logoOpacity, 0.0, 100.0) : 100);
  logo.rect =
      PlaceIn(slideRect_, AnchorOf(LogoPositionIndex(options.logoPosition), options.logoOffset),
              drawnWidth, drawnHeight);
  logoIndex_ = static_cast<int>(images_.size());
  images_.push_back(std::move(logo));
}

void TThirdSlide::BuildPanel(const TOverlayContext& context, const show::TShowOptions& options,
                             const TSetup& setup) {
  // Without a skin file, or when the skin cannot be loaded from the show's accessor, there is no
  // panel.
  if (options.navSkin.empty()) return;
  auto skinRef = MakeRef<ini::TIniFile>();
  ini::TIniFile& skin = *skinRef;
  std::unique_ptr<TStream> stream = accessor_->OpenStream(options.navSkin);
  if (!stream || !skin.LoadFromStream(*stream)) {
    TLogLine("Navigation skin not found: ").Add(options.navSkin);
    return;
  }
  // A bar maker given in the setup replaces the default one.
  TRef<TCustomNavBar> bar = setup.makeBar ? setup.makeBar(skin) : MakeNavBar(skin);
  if (!bar) return;

  TNavPanelSetup panel;
  panel.position = options.navPosition;
  panel.offset = options.navOffset;
  panel.hue = options.navHue;
  panel.viewScale = options.navViewScale;
  panel.useViewScale = options.navUseViewScale;
  panel.dpiScale = setup.dpiScale;
  // A negative count counts as 0, and a count past the list is cut to its length; a count of 5
  // with 3 buttons takes 3.
  const auto count = static_cast<size_t>(std::max(options.navButtonCount, 0));
  panel.buttons.assign(options.navButtons.begin(),
                       options.navButtons.begin() +
                           static_cast<std::ptrdiff_t>(std::min(count, options.navButtons.size())));
  panel.videoExit = options.navVideoExit;
  panel.area = panelInWindow_ ? gfx::TIntRect{0, 0, windowWidth_, windowHeight_} : slideRect_;
  panel.duration = context.showDuration;
  panel.volume = context.volume;
  // Captures the picture source by value, loads a missing texture as a placeholder, and returns
  // its full-size level as A8R8G8B8, or an empty bitmap when that level fails.
  panel.loadTexture = [pictures = pictures_](const std::string& path) -> TBitmap {
    TRef<image::TSysBitmapStore> store;
    image::TDaxImage picture;
    if (pictures) picture = pictures->OpenImage(path);
    store = picture ? picture.StoreRef() : image::MakePlaceholderStore("Image not found", path);
    try {
      if (image::TLevelBitmap level = store->GetMipLevel(0, TPixelFormat::A8R8G8B8)) return *level;
    } catch (const std::exception& e) {
      TLogLine("Navigation texture: ").Add(e.what());
    }
    return {};
  };
  TNavEngineCallbacks engine{context.setVolume, context.goToTime, context.paused};
  // If the build fails, barIndex_ stays -1, and auto-hide, drawing and NavigationState then ignore
  // the panel.
  if (!panel_.Build(std::move(bar), skin, container::FolderOf(options.navSkin), panel,
                    std::move(engine)))
    return;
  // The slot starts without a picture; TakePanelChange below gives it the panel's first picture
  // and rectangle.
  barIndex_ = static_cast<int>(images_.size());
  images_.emplace_back();
  images_.back().opacity = static_cast<float>(navOpacity_);
  TakePanelChange();
}

void TThirdSlide::Redraw() {
  redraw_ = true;
  SetChanged(true);
}

void TThirdSlide::TakePanelChange() {
  // Pictures the panel dropped are queued for Draw to release through the drawer, even when
  // nothing else changed.
  for (image::TImage& gone : panel_.TakeReleased()) released_.push_back(std::move(gone));
  if (!panel_.TakeChange() || barIndex_ < 0) return;
  TOverlayImage& bar = images_[static_cast<size_t>(barIndex_)];
  bar.picture = panel_.Picture();
  bar.rect = panel_.Rect();
  Redraw();
}

// The dialog fade runs on the wall clock, while the panel gets the show time.
void TThirdSlide::SetTime(const TFrameTime& frame) {
  const int64_t now = clock_.NowMs();
  StepDialogFade(now);
  for (const TRef<show::TDaxDialog>& dialog : dialogs_)
    if (dialog->Changed()) Redraw();
  panel_.SetTime(frame.showMs);
  TakePanelChange();
  StepAutoHide(now);
}

void TThirdSlide::StepDialogFade(int64_t now) {
  if (transitionIndex_ < 0 || transitionIndex_ >= static_cast<int>(dialogs_.size())) return;
  show::TDaxDialog& dialog = *dialogs_[static_cast<size_t>(transitionIndex_)];
  // The fade starts with the first frame that shows the dialog.
  if (!dialog.DrawnOnce()) return;
  if (newTransition_) {
    newTransition_ = false;
    transitionStart_ = now;
    transitionEnd_ = now + kDialogFadeMs;
  }
  const double progress = FadeProgress(now, transitionStart_, transitionEnd_);
  const double opacity = closing_ ? 100 - progress : progress;
  if (std::fabs(opacity - dialog.Opacity()) > 0.001) {
    dialog.SetOpacity(static_cast<float>(opacity));
    Redraw();
  }
  // A closing dialog is removed once it is nearly transparent; an opening one ends its transition
  // at 100 percent.
  if (closing_ && opacity < 1) {
    RemoveDialog(transitionIndex_);
  } else if (progress >= 100) {
    transitionIndex_ = -1;
    closing_ = false;
  }
}

// The panel counts as idle until the pointer has moved at least once.
bool TThirdSlide::Idle(int64_t now) const {
  return !moved_ || now - lastActivity_ > detector_->IdleDelay();
}

void TThirdSlide::StepAutoHide(int64_t now) {
  if (!hideNav_ || barIndex_ < 0) return;
  // The pointer resting on the panel keeps it awake.
  if (panel_.Hovered()) lastActivity_ = now;
  const bool idle = Idle(now);
  if (idle != navHidden_) {
    // A reversed fade continues from the opacity the running one reached.
    const double done = fading_ ? FadeProgress(now, fadeStart_, fadeEnd_) : 100;
    navHidden_ = idle;
    const int64_t length = idle ? fadeOutMs_ : fadeInMs_;
    fadeEnd_ = now + Round(done * static_cast<double>(length) / 100);
    fadeStart_ = fadeEnd_ - length;
    fading_ = true;
  }
  const double d = fading_ ? FadeProgress(now, fadeStart_, fadeEnd_) : 100;
  if (d >= 100) fading_ = false;
  const double opacity = navHidden_ ? 100 - d : d;
  // Redraws only when the opacity moved by more than 0.001.
  if (std::fabs(opacity - navOpacity_) > 0.001) {
    navOpacity_ = opacity;
    images_[static_cast<size_t>(barIndex_)].opacity = static_cast<float>(opacity);
    Redraw();
  }
}

std::optional<TOverlayHit> TThirdSlide::HitTest(const TOverlayPointer& pointer) {
  std::optional<TOverlayHit> result;
  // The dialogs from the top down; the first object hit ends the search.
  if (!slideRect_.Empty() && designWidth_ > 0 && designHeight_ > 0) {
    // Window pixels to design units: with a 1024 design width in a 512-pixel slide, a pointer 100
    // pixels right of the slide's left edge hits x = 200.
    const double sx = designWidth_ / static_cast<double>(slideRect_.Width());
    const double sy = designHeight_ / static_cast<double>(slideRect_.Height());
    for (size_t i = dialogs_.size(); i-- > 0 && !result;) {
      std::optional<show::TSlideHit> hit = show::HitTest(
          *dialogs_[i], (pointer.x - slideRect_.left) * sx, (pointer.y - slideRect_.top) * sy);
      if (!hit) continue;
      result = TOverlayHit{hit->className, hit->action};
      // A hit can change the dialog's look, such as a button under the pointer.
      if (dialogs_[i]->Changed()) Redraw();
    }
  }
  if (pointer.click) {
    // Only pointer events count as activity, and only when the detector sees real movement.
    if (detector_->Moved(pointer.x, pointer.y)) {
      moved_ = true;
      lastActivity_ = clock_.NowMs();
    }
  }
  TNavHit panel;
  if (pointer.click && pointer.type >= kNavMove && pointer.type <= kNavUp) {
    panel = panel_.Pointer(pointer.type, pointer.button, pointer.shift, pointer.x, pointer.y);
    TakePanelChange();
  } else {
    // A re-test only reports what lies under the resting pointer; a double click over the
    // panel (after its down) is the panel's, and nothing more.
    const gfx::TIntRect& r = panel_.Rect();
    panel.over =
        pointer.x >= r.left && pointer.x < r.right && pointer.y >= r.top && pointer.y < r.bottom;
    if (panel.over) panel.action.kind = show::TActionKind::PanelConsumed;
  }
  // A panel hit or panel action replaces any dialog hit.
  if (panel.over || panel.action.kind != show::TActionKind::None)
    result = TOverlayHit{kNavPanelElement, panel.action};
  return result;
}

bool TThirdSlide::HoldsPlayback() const {
  return std::any_of(dialogs_.begin(), dialogs_.end(),
                     [](const TRef<show::TDaxDialog>& d) { return d->Pausing(); });
}

// Showing a dialog that is already open closes it instead, so the same call toggles it.
void TThirdSlide::ShowDialog(std::string_view name) {
  for (size_t i = 0; i < dialogs_.size(); ++i) {
    if (dialogs_[i]->Name() == name) {
      CloseDialog(static_cast<int>(i));
      return;
    }
  }
  if (!makeDialog_) return;
  if (TRef<show::TDaxDialog> dialog = makeDialog_(name)) {
    // The requested name is stored so that a later call with it finds this dialog.
    if (dialog->Name().empty()) dialog->SetName(std::string(name));
    ShowDialog(std::move(dialog));
  }
}

void TThirdSlide::FinishTransition() {
  if (transitionIndex_ < 0) return;
  const int index = transitionIndex_;
  // A closing dialog is removed at once; an opening one snaps to full opacity.
  if (closing_) {
    RemoveDialog(index);
  } else {
    dialogs_[static_cast<size_t>(index)]->SetOpacity(100);
    transitionIndex_ = -1;
  }
  Redraw();
}

void TThirdSlide::ShowDialog(TRef<show::TDaxDialog> dialog) {
  if (!dialog) return;
  for (size_t i = 0; i < dialogs_.size(); ++i) {
    if (dialogs_[i]->Name() == dialog->Name()) {
      CloseDialog(static_cast<int>(i));
      return;
    }
  }
  // One fade at a time: a running one ends where it was heading.
  FinishTransition();
  dialog->SetOpacity(0);
  dialog->SetDrawnOnce(false);
  dialogs_.push_back(std::move(dialog));
  transitionIndex_ = static_cast<int>(dialogs_.size()) - 1;
  closing_ = false;
  newTransition_ = true;
  Redraw();
}

void TThirdSlide::CloseDialog(int index) {
  if (dialogs_.empty()) return;
  // A negative index means the top dialog. While a close is running, further closes are ignored.
  if (index < 0) index = static_cast<int>(dialogs_.size()) - 1;
  if (index >= static_cast<int>(dialogs_.size())) return;
  if (closing_ && transitionIndex_ >= 0) return;
  FinishTransition();
  transitionIndex_ = index;
  closing_ = true;
  newTransition_ = true;
  Redraw();
}

void TThirdSlide::RemoveDialog(int index) {
  if (index < 0 || index >= static_cast<int>(dialogs_.size())) return;
  dialogs_.erase(dialogs_.begin() + index);
  // Keeps transitionIndex_ on the same dialog after the erase shifts the dialogs above it down.
  if (index == transitionIndex_) {
    transitionIndex_ = -1;
    closing_ = false;
  } else if (index < transitionIndex_) {
    --transitionIndex_;
  }
  Redraw();
}

// The topmost pausing dialog fades out, and every pausing dialog below it is removed at once. Each
// removal sits below `top`, so it moves `top` down by one.
void TThirdSlide::CloseNavigationDialogs() {
  int top = -1;
  for (int i = static_cast<int>(dialogs_.size()) - 1; i >= 0; --i) {
    if (!dialogs_[static_cast<size_t>(i)]->Pausing()) continue;
    if (top < 0) {
      top = i;
      continue;
    }
    RemoveDialog(i);
    --top;
  }
  if (top >= 0) CloseDialog(top);
}

// 0: no panel or hidden; 2: the pointer is on it, which wins over hidden; 1: shown.
int TThirdSlide::NavigationState() const {
  if (barIndex_ < 0 || !panel_.HasBar()) return 0;
  if (panel_.Hovered()) return 2;
  if (hideNav_ && navHidden_) return 0;
  return 1;
}

void TThirdSlide::Draw(gfx::TDeviceDrawer& drawer) {
  for (const image::TImage& gone : released_) drawer.ReleaseImage(gone);
  released_.clear();
  for (const TRef<show::TDaxDialog>& dialog : dialogs_) {
    dialog->Draw(drawer);
    // Marks the dialog drawn so that StepDialogFade starts its fade on the next frame.
    dialog->SetDrawnOnce(true);
  }
  // An empty screen rectangle skips the images, though the dialogs were still drawn.
  const gfx::TIntRect screen = drawer.ScreenRect();
  if (screen.Empty()) return;
  // Window pixels: the images are placed in them.
  drawer.SetCamera(screen, static_cast<float>(screen.Width()), static_cast<float>(screen.Height()),
                   true);
  for (size_t i = 0; i < images_.size(); ++i) {
    const TOverlayImage& item = images_[i];
    // hidePanel_ leaves the panel out whatever its opacity.
    if (static_cast<int>(i) == barIndex_ && hidePanel_) continue;
    if (!item.picture || item.rect.Empty() || !(item.opacity > 0)) continue;
    const auto width = static_cast<float>(item.picture.Width());
    const auto height = static_cast<float>(item.picture.Height());
    if (!(width > 0 && height > 0)) continue;
    gfx::TPlacement placement;
    placement.position = {static_cast<float>(item.rect.left - screen.left),
                          static_cast<float>(item.rect.top - screen.top), 0};
    // Scales picture pixels to the rectangle: a 200x100 picture in a 100x50 rectangle gets 0.5 on
    // each axis.
    placement.xAxis = {static_cast<float>(item.rect.Width()) / width, 0, 0};
    placement.yAxis = {0, static_cast<float>(item.rect.Height()) / height, 0};
    placement.source = {0, 0, width, height};
    gfx::TImageDrawParams params;
    params.opacity = std::min(item.opacity, 100.0f);
    params.level = item.level;
    // Mip levels are used only when the image asks for a reduced level.
    params.mips = item.level > 0;
    drawer.DrawImage(item.picture, placement, params);
  }
}

void TThirdSlide::AfterDraw(gfx::TDeviceDrawer& drawer) {
  for (const TRef<show::TDaxDialog>& dialog : dialogs_) dialog->AfterDraw(drawer);
  // Clears the redraw request after the frame, so only a later change causes the next redraw.
  redraw_ = false;
  SetChanged(false);
}

// The maker keeps the DPI scale and builds each overlay from its context's show options.
TOverlayMaker ThirdSlideMaker(double dpiScale) {
  return [dpiScale](const TOverlayContext& context) -> TOverlayPtr {
    TThirdSlide::TSetup setup;
    setup.dpiScale = dpiScale;
    return TOverlayPtr(new TThirdSlide(context, context.source.Options(), std::move(setup)));
  };
}

}  // namespace dax::playback
