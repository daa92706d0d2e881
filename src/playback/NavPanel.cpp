/*
 * Builds a navigation bar from a skin, places its image in an area of the window and turns its
 * presses into show actions. Build resets the panel, wires the bar's callbacks to the engine and
 * to the panel's own flags, then loads, sizes and lays out the bar. Pointer and SetTime feed the
 * bar and then call TakeImage, which replaces the picture when the bar flagged a change. Pointer
 * scales window pixels to image pixels and reads the fired button back from fired_.
 */
#include "playback/NavPanel.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/Numbers.h"
#include "foundation/Strings.h"

namespace dax::playback {
namespace {

// PositionIndex returns the position in this list, so the order fixes every position index that
// AnchorOf switches on.
constexpr std::array<std::string_view, 9> kPositionNames = {
    "Left-Top", "Top",         "Right-Top", "Right", "Right-Bottom",
    "Bottom",   "Left-Bottom", "Left",      "Center"};

// Geometry rounds half to even; what is not a number lands at 0.
int Round(double v) {
  // NaN and infinities give 0; the clamp keeps the cast to int in range.
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(RoundHalfEven(std::clamp(v, -1e9, 1e9)));
}

}  // namespace

int PositionIndex(std::string_view name) {
  for (size_t i = 0; i < kPositionNames.size(); ++i)
    if (SameText(name, kPositionNames[i])) return static_cast<int>(i);
  return kCenterPosition;
}

TAnchor AnchorOf(int index, double offset) {
  // b pulls the -100 edge inward and c the 100 edge: with offset 10, b is -90 and c is 90, so
  // Left-Top anchors at (-90, -90) with the bar's own top-left (-100, -100) on it.
  const double b = offset - 100, c = 100 - offset;
  switch (index) {
    case 0:
      return {b, b, -100, -100};
    case 1:
      return {0, b, 0, -100};
    case 2:
      return {c, b, 100, -100};
    case 3:
      return {c, 0, 100, 0};
    case 4:
      return {c, c, 100, 100};
    case 5:
      return {0, c, 0, 100};
    case 6:
      return {b, c, -100, 100};
    case 7:
      return {b, 0, -100, 0};
    // Center, and any index out of range, puts the bar's centre on the area's centre.
    default:
      return {0, 0, 0, 0};
  }
}

gfx::TIntRect PlaceIn(const gfx::TIntRect& area, const TAnchor& anchor, int width, int height) {
  // Example: area left 0, width 1000, anchor.x -90, alignX -100, width 200: Round(0.1 * 1000 / 2)
  // = 50, minus Round(200 * 0 / 200) = 0, so x is 50.
  const int x = area.left + Round((anchor.x / 100 + 1) * area.Width() / 2) -
                Round(width * (anchor.alignX + 100) / 200);
  const int y = area.top + Round((anchor.y / 100 + 1) * area.Height() / 2) -
                Round(height * (anchor.alignY + 100) / 200);
  return {x, y, x + width, y + height};
}

show::TDaxActionInfo NavNameAction(std::string_view name) {
  const int kind = NavButtonAction(name);
  // Names that NavButtonAction maps to kind 0 give an empty action.
  if (kind == 0) return {};
  // "home" goes to the first slide.
  return {static_cast<show::TActionKind>(kind), 0, {}};
}

TNavPanel::~TNavPanel() {
  if (bar_) bar_->SetCallbacks({});
}

bool TNavPanel::Build(TRef<TCustomNavBar> bar, const ini::TIniFile& skin, const std::string& folder,
                      const TNavPanelSetup& setup, TNavEngineCallbacks engine) {
  // The old bar's callbacks capture this panel, so they are cleared before it is dropped. The old
  // picture goes to the released list so the drawer can free its texture.
  if (bar_) bar_->SetCallbacks({});
  bar_ = nullptr;
  shownNames_.clear();
  rect_ = {};
  if (picture_) released_.push_back(std::move(picture_));
  picture_ = {};
  // A null bar leaves the panel empty and returns false, before the engine callbacks and the
  // anchor are taken.
  if (!bar) return false;

  engine_ = std::move(engine);
  videoStyle_ = skin.ReadBool("Common", "VideoStyle", false);
  videoExit_ = setup.videoExit;
  anchor_ = AnchorOf(PositionIndex(setup.position), setup.offset);
  area_ = setup.area;

  TNavBarCallbacks callbacks;
  // Each engine call below is checked first, so a callback the engine left empty does nothing.
  callbacks.imageChanged = [this] { imageChanged_ = true; };
  // Set while the bar handles a pointer event; Pointer reads it right after.
  callbacks.fired = [this](int index) { fired_ = ActionOfButton(index); };
  callbacks.paused = [this] { return engine_.paused && engine_.paused(); };
  callbacks.seek = [this](double ms) {
    if (engine_.goToTime) engine_.goToTime(ms);
  };
  callbacks.setVolume = [this](float volume) {
    if (engine_.setVolume) engine_.setVolume(volume);
  };
  callbacks.exitWanted = [this] { return videoExit_; };
  callbacks.loadTexture = setup.loadTexture;
  // Without a loader every texture loads as an empty bitmap, so the bar always has a callable.
  if (!callbacks.loadTexture) callbacks.loadTexture = [](const std::string&) { return TBitmap(); };
  bar->SetCallbacks(std::move(callbacks));
  if (!bar->Load(skin, folder)) {
    bar->SetCallbacks({});
    return false;
  }

  bar->SetWidth(area_.Width());
  // Either the height follows a percent of the area's height (viewScale 10 on a 600-pixel area
  // gives 60), or the scale follows the DPI, falling back to 1 when it is not positive or not
  // finite.
  if (setup.useViewScale)
    bar->SetHeight(Round(area_.Height() * setup.viewScale * 0.01));
  else
    bar->SetScale(setup.dpiScale > 0 && std::isfinite(setup.dpiScale) ? setup.dpiScale : 1);
  std::vector<int> indexes;
  const std::vector<std::string>& known = bar->Names();
  for (const std::string& name : setup.buttons) {
    // Names match in lower case, and a name given twice is shown twice; each index points into the
    // bar's Names().
    const std::string lower = AsciiLower(name);
    auto found = std::find(known.begin(), known.end(), lower);
    // Names the bar does not know are skipped.
    if (found == known.end()) continue;
    indexes.push_back(static_cast<int>(found - known.begin()));
    shownNames_.push_back(lower);
  }
  bar->SetButtons(std::move(indexes));
  bar->SetHue(setup.hue);
  bar->Layout();
  if (videoStyle_) {
    bar->SetDuration(setup.duration);
    bar->SetVolume(setup.volume);
  }
  bar_ = std::move(bar);
  // Forcing the flag makes TakeImage take the laid-out image whether or not the bar reported a
  // change.
  imageChanged_ = true;
  TakeImage();
  return true;
}

show::TDaxActionInfo TNavPanel::ActionOfButton(int index) const {
  // -1 and -2 are the video bar's own controls, not indexes into the shown names.
  if (index == -1) return {show::TActionKind::Pause, 0, {}};
  if (index == -2) return {show::TActionKind::Exit, 0, {}};
  if (index < 0 || static_cast<size_t>(index) >= shownNames_.size()) return {};
  return NavNameAction(shownNames_[static_cast<size_t>(index)]);
}

void TNavPanel::TakeImage() {
  if (!imageChanged_ || !bar_) return;
  imageChanged_ = false;
  const TBitmap& image = bar_->Image();
  if (picture_) released_.push_back(std::move(picture_));
  picture_ = {};
  rect_ = {};
  changed_ = true;
  bar_->ClearDirty();
  // An empty image leaves rect_ empty, so Pointer ignores events; changed_ is raised anyway so the
  // drawer drops the old picture.
  if (image.Width() <= 0 || image.Height() <= 0) return;
  picture_ = image::TImage(
      MakeRef<image::TWrapperBitmapStore>("NavBar " + std::to_string(++pictures_), TBitmap(image)));
  rect_ = PlaceIn(area_, anchor_, image.Width(), image.Height());
  if (videoStyle_) {
    // The video bar spans the area's width at the anchor's height.
    rect_.left = area_.left;
    rect_.right = area_.right;
  }
}

TNavHit TNavPanel::Pointer(int type, int button, int shift, int x, int y) {
  TNavHit hit;
  if (!bar_ || rect_.Empty()) {
    hovered_ = pressed_ = false;
    return hit;
  }
  const bool inside = x >= rect_.left && x < rect_.right && y >= rect_.top && y < rect_.bottom;
  const TBitmap& image = bar_->Image();
  // Scales to image pixels, since the rect can be wider than the image (the video bar): with a
  // 400-wide rect showing a 200-wide image, 150 pixels in gives 75.
  const int bx = static_cast<int>(
      std::floor(static_cast<double>(x - rect_.left) / rect_.Width() * image.Width()));
  const int by = static_cast<int>(
      std::floor(static_cast<double>(y - rect_.top) / rect_.Height() * image.Height()));
  const auto shiftBits = static_cast<uint32_t>(shift);
  constexpr int kLeft = 1;
  // Cleared so only a firing from this event is reported.
  fired_ = {};
  switch (type) {
    case kNavMove:
      // The bar takes y before x.
      bar_->Pointer(button, shiftBits, kNavMove, by, bx);
      hovered_ = inside;
      break;
    case kNavDown:
      // A down just outside still reaches the bar if the pointer was last over it; an up also
      // reaches it while a press is held.
      if (button == kLeft && (inside || hovered_)) {
        bar_->Pointer(button, shiftBits, kNavDown, by, bx);
        pressed_ = true;
      }
      break;
    case kNavUp:
      if (button == kLeft && (inside || hovered_ || pressed_)) {
        bar_->Pointer(button, shiftBits, kNavUp, by, bx);
        pressed_ = false;
      }
      break;
    default:
      // Double clicks come after their down: nothing more to do.
      break;
  }
  TakeImage();
  hit.over = inside;
  hit.action = fired_;
  fired_ = {};
  // Over the panel every event is the panel's, even where no button lies.
  if (inside && hit.action.kind == show::TActionKind::None)
    hit.action.kind = show::TActionKind::PanelConsumed;
  return hit;
}

void TNavPanel::SetTime(double ms) {
  if (!bar_) return;
  bar_->SetTime(ms);
  TakeImage();
}

}  // namespace dax::playback
