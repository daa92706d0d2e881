// A slide: the root of an object tree with its time frame and background, built from a slide
// section of the show document; hit-testing of its objects.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "ini/IniList.h"
#include "show/DaxEffect.h"
#include "show/DaxObjects.h"
#include "show/SlideHost.h"

namespace dax::show {

enum class TBackgroundStyle : uint8_t { Solid = 0, Image = 1, Gradient = 2 };

struct TSlideBackground {
  TBackgroundStyle style = TBackgroundStyle::Solid;
  int32_t gradientDirection = 0;  // "bcolorstyle" 1 or 2 for gradients
  TObjectColor color1;
  TObjectColor color2;
  std::string imageFile;
  float imageSize = 100;  // percent of the slide area
};

class TDaxSlide : public TDaxObject {
 public:
  explicit TDaxSlide(TRef<TDaxSlideHost> host);

  double OriginTime(TTimeOrigin origin) const override;
  TDaxSlideHost* Host() const override { return host_.Get(); }
  TDaxSlide* Slide() const override { return const_cast<TDaxSlide*>(this); }
  void Size(double& width, double& height) const override;
  void DumpFields(std::string& out) const override;
  // Sets the camera to the slide area showing the design size, then draws the background
  // and the objects in document order.
  void Draw(gfx::TDeviceDrawer& drawer) override;
  // The objects alone, on the camera the caller set; `screenScale`: screen pixels per design
  // pixel, for the pictures' levels.
  void DrawObjects(gfx::TDeviceDrawer& drawer, double screenScale);
  // As Draw, everything at `opacity` percent of its own (a fading dialog page).
  void DrawAt(gfx::TDeviceDrawer& drawer, float opacity);

  int SlideIndex() const { return slideIndex_; }
  double Start() const { return start_; }
  double End() const { return end_; }
  double TransitionIn() const { return transIn_; }
  double NextTransition() const { return nextTrans_; }
  const TSlideBackground& Background() const { return background_; }
  // The background picture, opened when the slide is built; empty unless the background is one.
  const image::TDaxImage& BackgroundPicture() const { return backgroundPicture_; }
  const std::string& SectionName() const { return sectionName_; }
  // The sections the slide reads: its own copies when it was asked to keep them.
  const ini::TIniSection* MainSection() const { return main_.Get(); }
  const ini::TIniSection* SlideSection() const { return section_.Get(); }
  const ini::TIniSection* TimesSection() const { return times_.Get(); }
  // Times set by the one who builds a slide without a place in the show (lead-ins, effects).
  void SetTimes(double start, double end, double transitionIn, double nextTransition) {
    start_ = start;
    end_ = end;
    transIn_ = transitionIn;
    nextTrans_ = nextTransition;
  }
  const TRef<TDaxFilter>& Filter() const { return filter_; }
  void SetFilter(TRef<TDaxFilter> filter) { filter_ = std::move(filter); }

 protected:
  ~TDaxSlide() override;

 private:
  friend void BuildSlide(TDaxSlide&, const ini::TIniSection*, const ini::TIniSection*, bool, double,
                         double, int, bool, const ini::TIniSection*);
  void ReadBackground();
  void Build(const ini::TIniSection* main, const ini::TIniSection* section, bool noTimes,
             double transitionIn, double nextTransition, int slideIndex, bool keepCopies,
             const ini::TIniSection* times);

  TRef<TDaxSlideHost> host_;
  int slideIndex_ = -1;
  double start_ = 0;
  double end_ = 0;
  double transIn_ = 0;
  double nextTrans_ = 0;
  TSlideBackground background_;
  image::TDaxImage backgroundPicture_;
  std::string backgroundName_;  // the file backgroundPicture_ was opened for
  std::string sectionName_;
  TRef<const ini::TIniSection> main_;
  TRef<const ini::TIniSection> section_;
  TRef<const ini::TIniSection> times_;
  TRef<const ini::TIniObject> root_;
  TRef<TDaxFilter> filter_;
};

// A slide used as a dialog page over the show (help, custom dialogs).
class TDaxDialog : public TDaxSlide {
 public:
  using TDaxSlide::TDaxSlide;

  // "help" or the custom dialog's name: a second request of the same name closes it.
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // Holds playback while open and is closed when the user navigates ("DialogPause").
  bool Pausing() const { return pausing_; }
  void SetPausing(bool pausing) { pausing_ = pausing; }
  // Drawn at least once: its fade starts from the first frame that shows it.
  bool DrawnOnce() const { return drawnOnce_; }
  void SetDrawnOnce(bool drawn) { drawnOnce_ = drawn; }
  // Percent, while it fades in or out.
  float Opacity() const { return opacity_; }
  void SetOpacity(float opacity) { opacity_ = opacity; }
  // Draws the page at its opacity.
  void Draw(gfx::TDeviceDrawer& drawer) override { DrawAt(drawer, opacity_); }

 protected:
  ~TDaxDialog() override = default;

 private:
  std::string name_;
  bool pausing_ = true;
  bool drawnOnce_ = false;
  float opacity_ = 0;
};

// Fills `slide` from a slide section (or rebuilds it, reusing records and objects by GUID).
// slideIndex -1: a bare section without a place in the show. noTimes: the slide keeps the
// times it has (SetTimes) instead of reading "Times". Missing main or times sections read as
// empty. The document is never written.
void BuildSlide(TDaxSlide& slide, const ini::TIniSection* main, const ini::TIniSection* section,
                bool noTimes, double transitionIn, double nextTransition, int slideIndex,
                bool keepCopies, const ini::TIniSection* times);

// Slide space is the design size, y down, z towards the viewer. An object's placement maps a
// point (x, y) of its rectangle, measured in design pixels from the rectangle's centre, to
// origin + x × xAxis + y × yAxis.
struct TVec3 {
  double x = 0, y = 0, z = 0;
};

struct TObjectPlacement {
  TVec3 origin;
  TVec3 xAxis{1, 0, 0};
  TVec3 yAxis{0, 1, 0};
  double width = 0;
  double height = 0;
  double opacity = 1;
};

// The slide's own placement: the design rectangle, untransformed.
TObjectPlacement SlidePlacement(const TDaxSlide& slide);

// A slide background over the slide's rectangle `slide` (design pixels) at `opacity` percent:
// the colour or gradient, then the picture fitted inside, centred, at its size in percent.
// `screenScale`: screen pixels per design pixel, for the picture's level.
void DrawSlideBackground(gfx::TDeviceDrawer& drawer, const TSlideBackground& look,
                         const image::TDaxImage& picture, const TObjectPlacement& slide,
                         double screenScale, float opacity = 100);
// The object's placement from its parent's (see the comment in the source for the rules).
// tilt false: as if the object's own "AngleX" and "AngleY" were 0 (flat shadows).
TObjectPlacement PlaceObject(const TDaxObject& object, const TObjectPlacement& parent,
                             const TObjectPlacement& slide, bool tilt = true);
// Corners top-left, top-right, bottom-right, bottom-left.
std::array<TVec3, 4> Corners(const TObjectPlacement& placement);

// The viewer's eye above the slide centre at the distance of the design height; points are
// projected onto the z = 0 plane. None for points at or behind the eye.
std::optional<TVec3> Project(const TDaxSlide& slide, const TVec3& p);

// The hide-mode test on projected corners; facingSign is the draw device's (+1: a quad whose
// corners run clockwise on screen faces the viewer).
bool IsFacingVisible(const TDaxObject& object, const std::array<TVec3, 4>& projected,
                     int facingSign = 1);

struct TSlideHit {
  TDaxObject* object = nullptr;
  std::string className;
  TDaxActionInfo action;
};

// The topmost object at design point (x, y) that is inside its window (as last evaluated),
// facing-visible and not transparent for clicks.
std::optional<TSlideHit> HitTest(const TDaxSlide& slide, double x, double y, int facingSign = 1);

}  // namespace dax::show
