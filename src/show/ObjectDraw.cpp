// How slide objects draw themselves through the drawer: placements from the object tree,
// the same visibility rules hit testing uses, and each kind's drawing call.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "gfx/compose/DeviceDrawer.h"
#include "image/BitmapStore.h"
#include "show/DaxObjects.h"
#include "show/DaxSlide.h"
#include "show/ObjectGrading.h"

namespace dax::show {

// What every object of one slide drawing shares.
struct TDrawPass {
  const TDaxSlide& slide;
  TObjectPlacement slidePlace;
  double screenScale = 1;  // screen pixels per design pixel
};

// An object about to draw its content: where it is and how it looks from the eye.
struct TPlacedObject {
  TObjectPlacement placement;
  std::array<TVec3, 4> projected;  // corners on the slide plane, design pixels
  float opacity = 100;             // percent, parents' included
};

namespace {

bool IsMaskPart(const TDaxObject& object) {
  return dynamic_cast<const TDaxMaskStencil*>(&object) ||
         dynamic_cast<const TDaxMaskContent*>(&object);
}

// Mask parts draw into the drawer's mask targets, which apply the pair's opacity once: what
// they hold starts from full opacity again.
TObjectPlacement PlaceForDraw(const TDaxObject& object, const TObjectPlacement& parent,
                              const TObjectPlacement& slide) {
  TObjectPlacement p = PlaceObject(object, parent, slide);
  if (IsMaskPart(object)) p.opacity = 1;
  return p;
}

// The object's placement from the slide down through its parents.
std::optional<TObjectPlacement> PlaceInTree(const TDaxObject& object, const TDrawPass& pass) {
  if (&object == &pass.slide) return pass.slidePlace;
  if (!object.Parent()) return std::nullopt;
  std::optional<TObjectPlacement> parent = PlaceInTree(*object.Parent(), pass);
  if (!parent) return std::nullopt;
  return PlaceForDraw(object, *parent, pass.slidePlace);
}

TDrawPass MakePass(const TDaxSlide& slide, const gfx::TDeviceDrawer& drawer) {
  TDrawPass pass{slide, SlidePlacement(slide)};
  const double designWidth = pass.slidePlace.width;
  const double screenWidth = drawer.SlideRect().Width();
  if (designWidth > 0 && screenWidth > 0) pass.screenScale = screenWidth / designWidth;
  return pass;
}

float Percent(double opacity) {
  if (!std::isfinite(opacity)) return 0;
  return static_cast<float>(std::clamp(opacity * 100, 0.0, 100.0));
}

uint32_t Argb(TObjectColor c) {
  return static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 |
         static_cast<uint32_t>(c.g) << 8 | c.b;
}

// Slide space has z towards the viewer, the drawer's world z into the screen.
gfx::TPoint3 ToWorld(const TVec3& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(-v.z)};
}

// The object's rectangle as a placement measured in design pixels from its centre.
gfx::TPlacement RectPlacement(const TObjectPlacement& p) {
  gfx::TPlacement out;
  out.position = ToWorld(p.origin);
  out.xAxis = ToWorld(p.xAxis);
  out.yAxis = ToWorld(p.yAxis);
  const auto w = static_cast<float>(p.width / 2), h = static_cast<float>(p.height / 2);
  out.source = {-w, -h, w, h};
  return out;
}

// Screen pixels the projected quad spans along its two directions (the longer of the two
// opposite edges each).
void ScreenSize(const std::array<TVec3, 4>& q, double scale, double& width, double& height) {
  auto len = [](const TVec3& a, const TVec3& b) { return std::hypot(b.x - a.x, b.y - a.y); };
  width = std::max(len(q[0], q[1]), len(q[3], q[2])) * scale;
  height = std::max(len(q[0], q[3]), len(q[1], q[2])) * scale;
}

int ScreenPixels(double v) {
  if (!(v > 0)) return 0;
  return static_cast<int>(std::min(std::ceil(v), 1e9));
}

// Box types of the drawer by fill mode. The fills name only an axis or a diagonal; colour 1
// starts at the left, top, top-left or top-right, as the modes' names read.
int BoxType(TBoxFill fill) {
  switch (fill) {
    case TBoxFill::Solid:
      return 8;
    case TBoxFill::HGradient:
      return 4;  // from the left edge
    case TBoxFill::VGradient:
      return 5;  // from the top edge
    case TBoxFill::TLBR:
      return 0;  // from the top-left corner
    case TBoxFill::TRBL:
      return 1;  // from the top-right corner
  }
  return 8;
}

}  // namespace

void TDaxObject::Draw(gfx::TDeviceDrawer& drawer) {
  const TDaxSlide* slide = Slide();
  if (!slide) return;
  const TDrawPass pass = MakePass(*slide, drawer);
  if (std::optional<TObjectPlacement> placement = PlaceInTree(*this, pass))
    DrawPlaced(drawer, pass, *placement);
}

void TDaxObject::AfterDraw(gfx::TDeviceDrawer& drawer) {
  SetChanged(false);
  for (auto& child : children_) child->AfterDraw(drawer);
}

float TDaxObject::BlurOrSharpen() const {
  if (!props_) return 0;
  const float v = props_->Value(kBlur);
  return std::isfinite(v) ? v : 0;
}

void TDaxObject::DrawPlaced(gfx::TDeviceDrawer& drawer, const TDrawPass& pass,
                            const TObjectPlacement& placement) {
  if (!InWindow()) return;
  // The same test hit testing makes: an object with a corner at or behind the eye, or one
  // its hide mode hides, shows nothing of its own; its children decide for themselves.
  TPlacedObject placed{placement, {}, Percent(placement.opacity)};
  const std::array<TVec3, 4> corners = Corners(placement);
  bool visible = placed.opacity > 0;
  for (size_t i = 0; i < 4 && visible; ++i) {
    std::optional<TVec3> p = Project(pass.slide, corners[i]);
    if (p)
      placed.projected[i] = *p;
    else
      visible = false;
  }
  if (visible && IsFacingVisible(*this, placed.projected)) DrawContent(drawer, pass, placed);
  if (!childInvis_) DrawChildren(drawer, pass, placement);
}

void TDaxObject::DrawChildren(gfx::TDeviceDrawer& drawer, const TDrawPass& pass,
                              const TObjectPlacement& placement) {
  // A stencil masks the first content after it among the same children; a half without its
  // partner shows nothing, as the pair is drawn only together.
  TDaxObject* stencil = nullptr;
  for (auto& ref : children_) {
    TDaxObject& child = *ref;
    if (!child.InWindow()) continue;
    // A button draws its caption itself.
    if (auto* button = dynamic_cast<TDaxButton*>(this); button && button->Caption() == &child)
      continue;
    if (dynamic_cast<TDaxMaskStencil*>(&child)) {
      stencil = &child;
      continue;
    }
    if (dynamic_cast<TDaxMaskContent*>(&child)) {
      if (stencil) {
        const TObjectPlacement content = PlaceObject(child, placement, pass.slidePlace);
        drawer.DrawMasked(*stencil, child, Percent(content.opacity), nullptr);
      }
      stencil = nullptr;
      continue;
    }
    // The drawer wraps blurred and sharpened items in its passes.
    if (child.BlurOrSharpen() != 0)
      drawer.DrawItem(child);
    else
      child.DrawPlaced(drawer, pass, PlaceForDraw(child, placement, pass.slidePlace));
  }
}

void TDaxObject::DrawContent(gfx::TDeviceDrawer& drawer, const TDrawPass& pass,
                             const TPlacedObject& placed) {
  (void)drawer, (void)pass, (void)placed;
}

void TDaxImage::DrawContent(gfx::TDeviceDrawer& drawer, const TDrawPass& pass,
                            const TPlacedObject& placed) {
  if (!picture_) return;
  if (!grading_) grading_ = std::make_shared<TObjectGrading>();
  DrawPicture(drawer, pass, placed, false, 0xFFFFFF, placed.opacity, grading_->At(Props()));
  if (border_.border && border_.borderWidth > 0)
    drawer.DrawFrame(RectPlacement(placed.placement), border_.borderWidth,
                     Argb(border_.borderColor), placed.opacity);
}

void TDaxImage::DrawPicture(gfx::TDeviceDrawer& drawer, const TDrawPass& pass,
                            const TPlacedObject& placed, bool levelZero, uint32_t tint,
                            float opacity, const gfx::TGrading& grading) {
  if (!picture_) return;
  image::TSysBitmapStore* store = picture_.Store();
  const double iw = store->Width(), ih = store->Height();
  const TObjectPlacement& p = placed.placement;
  if (!(iw > 0 && ih > 0 && p.width > 0 && p.height > 0)) return;

  // The part of the picture shown, in picture pixels: an animated picture's first cell; zoom
  // (with the aspect factors) narrows it around the centre and "OffsX"/"OffsY" move it by
  // percent of half the margin left over, positive towards the right and bottom.
  double cw = iw, ch = ih;
  if (animation_.enabled) {
    cw /= animation_.columns;
    ch /= animation_.rows;
  }
  const TDaxObjectProps& v = Props();
  const double kx = static_cast<double>(v.Value(kFrameS)) * v.AspectX();
  const double ky = static_cast<double>(v.Value(kFrameS)) * v.AspectY();
  if (!(kx > 0 && ky > 0)) return;
  const double vw = cw / kx, vh = ch / ky;
  const double cx = cw / 2 + v.Value(kFrameX) / 100.0 * (cw - vw) / 2;
  const double cy = ch / 2 + v.Value(kFrameY) / 100.0 * (ch - vh) / 2;
  if (!std::isfinite(cx + cy + vw + vh)) return;

  gfx::TPlacement placement;
  placement.position = ToWorld(p.origin);
  auto axis = [](const TVec3& a, double k) { return ToWorld({a.x * k, a.y * k, a.z * k}); };
  placement.xAxis = axis(p.xAxis, p.width / vw);
  placement.yAxis = axis(p.yAxis, p.height / vh);
  placement.pivotX = static_cast<float>(cx);
  placement.pivotY = static_cast<float>(cy);
  placement.source = {static_cast<float>(cx - vw / 2), static_cast<float>(cy - vh / 2),
                      static_cast<float>(cx + vw / 2), static_cast<float>(cy + vh / 2)};

  gfx::TImageDrawParams params;
  params.opacity = opacity;
  params.tint = tint;
  // The whole picture's size on screen picks the reduction level.
  double sw = 0, sh = 0;
  ScreenSize(placed.projected, pass.screenScale, sw, sh);
  params.level = levelZero
                     ? 0
                     : image::LevelFromSize(store->Width(), store->Height(),
                                            ScreenPixels(sw * iw / vw), ScreenPixels(sh * ih / vh));
  params.filter = filtering_ == TFiltering::Nearest ? 0 : 1;
  // "Default" leaves the choice to the device: linear between mip levels.
  params.mips = filtering_ == TFiltering::Default;
  params.address = 1;
  params.antialiased = antialiased_;
  params.grading = grading;
  drawer.DrawImage(image::TImage(TRef<image::TSysBitmapStore>::Share(store)), placement, params);
}

void TDaxText::DrawContent(gfx::TDeviceDrawer& drawer, const TDrawPass& pass,
                           const TPlacedObject& placed) {
  if (isComment_ || !Picture()) return;
  // The show's pre-rendered picture carries its colours: drawn as any picture.
  if (showsRasterized_) {
    DrawPicture(drawer, pass, placed, false, 0xFFFFFF, placed.opacity);
    return;
  }
  // The bitmap is white, made at level 0 only; the colour's alpha multiplies the opacity.
  const TObjectColor c = StateColor();
  const uint32_t tint = static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
  DrawPicture(drawer, pass, placed, true, tint, placed.opacity * c.a / 255.0f);
}

void TDaxButton::DrawContent(gfx::TDeviceDrawer& drawer, const TDrawPass& pass,
                             const TPlacedObject& placed) {
  const TObjectPlacement& p = placed.placement;
  if (!(p.width > 0 && p.height > 0)) return;
  const float btnOpacity =
      placed.opacity * std::clamp(std::isfinite(btnOpacity_) ? btnOpacity_ : 0.0f, 0.0f, 100.0f) /
      100;
  DrawTheme(drawer, pass, placed, btnOpacity);

  TDaxText* caption = Caption();
  if (!caption || !caption->InWindow() || caption->IsComment() || !caption->Picture()) return;
  // The caption at its bitmap's size scaled as the button is, centred; its own opacity (with
  // the button's, through its placement) times "TxtOpacity".
  double naturalW = 0, naturalH = 0;
  NaturalSize(naturalW, naturalH);
  if (!(naturalW > 0 && naturalH > 0)) return;
  const image::TSysBitmapStore* text = caption->Picture().Store();
  const double k = std::min(p.width / naturalW, p.height / naturalH);
  TPlacedObject captionPlaced = placed;
  TObjectPlacement& cp = captionPlaced.placement;
  cp.width = text->Width() * k;
  cp.height = text->Height() * k;
  const TObjectPlacement own = PlaceObject(*caption, p, pass.slidePlace);
  const float txtOpacity =
      std::clamp(std::isfinite(txtOpacity_) ? txtOpacity_ : 0.0f, 0.0f, 100.0f);
  captionPlaced.opacity = Percent(own.opacity) * txtOpacity / 100;
  if (!(cp.width > 0 && cp.height > 0) || captionPlaced.opacity <= 0) return;
  const std::array<TVec3, 4> corners = Corners(cp);
  for (size_t i = 0; i < 4; ++i) {
    std::optional<TVec3> projected = Project(pass.slide, corners[i]);
    if (!projected) return;
    captionPlaced.projected[i] = *projected;
  }
  caption->DrawCaption(drawer, pass, captionPlaced);
}

void TDaxButton::DrawTheme(gfx::TDeviceDrawer& drawer, const TDrawPass& pass,
                           const TPlacedObject& placed, float opacity) {
  const TObjectPlacement& p = placed.placement;
  if (opacity <= 0) return;
  const image::TSysBitmapStore* theme = Picture() ? Picture().Store() : nullptr;
  const double tw = theme ? theme->Width() : 0, th = theme ? theme->Height() : 0;
  if (!(tw > 0 && th > 0)) {
    // No theme: a plain mid-grey button.
    gfx::TBoxParams box;
    box.color1 = box.color2 = 0xFF808080;
    box.opacity = opacity;
    drawer.DrawBox(RectPlacement(p), box);
    return;
  }
  // Three slices: square caps (as wide as the theme is high, at most half of it) drawn as wide
  // as the button is high (at most half its width), the middle stretched between them.
  const double capSource = std::min(th, tw / 2);
  const double cap = std::min(p.height * capSource / th, p.width / 2);
  struct TSlice {
    double sourceLeft, sourceRight, left, right;  // the right two from the button's left edge
  };
  const TSlice slices[3] = {{0, capSource, 0, cap},
                            {capSource, tw - capSource, cap, p.width - cap},
                            {tw - capSource, tw, p.width - cap, p.width}};
  gfx::TImageDrawParams params;
  params.opacity = opacity;
  double sw = 0, sh = 0;
  ScreenSize(placed.projected, pass.screenScale, sw, sh);
  params.level =
      image::LevelFromSize(theme->Width(), theme->Height(), ScreenPixels(sw), ScreenPixels(sh));
  params.mips = true;
  const image::TImage picture(TRef<image::TSysBitmapStore>::Share(Picture().Store()));
  for (const TSlice& s : slices) {
    const double sourceWidth = s.sourceRight - s.sourceLeft, width = s.right - s.left;
    if (!(sourceWidth > 0 && width > 0)) continue;
    // The slice's centre in the button, measured from the button's centre.
    const double cx = (s.left + s.right) / 2 - p.width / 2;
    const TVec3 centre{p.origin.x + cx * p.xAxis.x, p.origin.y + cx * p.xAxis.y,
                       p.origin.z + cx * p.xAxis.z};
    gfx::TPlacement placement;
    placement.position = ToWorld(centre);
    const double kx = width / sourceWidth, ky = p.height / th;
    placement.xAxis = ToWorld({p.xAxis.x * kx, p.xAxis.y * kx, p.xAxis.z * kx});
    placement.yAxis = ToWorld({p.yAxis.x * ky, p.yAxis.y * ky, p.yAxis.z * ky});
    placement.pivotX = static_cast<float>((s.sourceLeft + s.sourceRight) / 2);
    placement.pivotY = static_cast<float>(th / 2);
    placement.source = {static_cast<float>(s.sourceLeft), 0, static_cast<float>(s.sourceRight),
                        static_cast<float>(th)};
    drawer.DrawImage(picture, placement, params);
  }
}

void TDaxBox::DrawContent(gfx::TDeviceDrawer& drawer, const TDrawPass& pass,
                          const TPlacedObject& placed) {
  (void)pass;
  gfx::TBoxParams box;
  box.type = BoxType(fill_);
  box.color1 = Argb(color1_);
  box.color2 = Argb(color2_);
  box.opacity = placed.opacity;
  if (antialiased_) box.edges = gfx::kEdgeLeft | gfx::kEdgeTop | gfx::kEdgeRight | gfx::kEdgeBottom;
  drawer.DrawBox(RectPlacement(placed.placement), box);
}

void TDaxSlide::Draw(gfx::TDeviceDrawer& drawer) {
  const TDrawPass pass = MakePass(*this, drawer);
  drawer.SetCamera(drawer.SlideRect(), static_cast<float>(pass.slidePlace.width),
                   static_cast<float>(pass.slidePlace.height), false);
  DrawSlideBackground(drawer, background_, backgroundPicture_, pass.slidePlace, pass.screenScale);
  if (!ChildInvis()) DrawChildren(drawer, pass, pass.slidePlace);
}

void TDaxSlide::DrawObjects(gfx::TDeviceDrawer& drawer, double screenScale) {
  const TDrawPass pass{*this, SlidePlacement(*this), screenScale};
  if (!ChildInvis()) DrawChildren(drawer, pass, pass.slidePlace);
}

void DrawSlideBackground(gfx::TDeviceDrawer& drawer, const TSlideBackground& look,
                         const image::TDaxImage& picture, const TObjectPlacement& slide,
                         double screenScale, float opacity) {
  gfx::TBoxParams box;
  box.color1 = Argb(look.color1);
  box.color2 = Argb(look.color2);
  box.opacity = opacity;
  // "bcolorstyle" 1 runs left to right, 2 top to bottom.
  if (look.style == TBackgroundStyle::Gradient) box.type = look.gradientDirection == 2 ? 5 : 4;
  drawer.DrawBox(RectPlacement(slide), box);
  if (look.style != TBackgroundStyle::Image || !picture) return;

  // The picture fits into the slide keeping its shape, at its size in percent, centred.
  image::TSysBitmapStore* store = picture.Store();
  const double iw = store->Width(), ih = store->Height();
  if (!(iw > 0 && ih > 0 && slide.width > 0 && slide.height > 0)) return;
  const double s = std::min(slide.width / iw, slide.height / ih) * look.imageSize / 100;
  if (!(s > 0) || !std::isfinite(s)) return;
  gfx::TPlacement placement;
  placement.position = ToWorld(slide.origin);
  placement.xAxis = {static_cast<float>(s), 0, 0};
  placement.yAxis = {0, static_cast<float>(s), 0};
  placement.pivotX = static_cast<float>(iw / 2);
  placement.pivotY = static_cast<float>(ih / 2);
  placement.source = {0, 0, static_cast<float>(iw), static_cast<float>(ih)};
  gfx::TImageDrawParams params;
  params.opacity = opacity;
  params.level =
      image::LevelFromSize(store->Width(), store->Height(), ScreenPixels(iw * s * screenScale),
                           ScreenPixels(ih * s * screenScale));
  params.mips = true;
  drawer.DrawImage(image::TImage(TRef<image::TSysBitmapStore>::Share(store)), placement, params);
}

}  // namespace dax::show
