// How slide objects draw themselves through the drawer: placements from the object tree,
// the same visibility rules hit testing uses, and each kind's drawing call.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include <cstring>
#include <numbers>

#include "gfx/compose/DeviceDrawer.h"
#include "image/BitmapStore.h"
#include "show/DaxObjects.h"
#include "show/DaxSlide.h"
#include "show/ObjectGrading.h"
#include "show/Shadows.h"
#include "show/SlideHost.h"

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

// What an object casts its shadow from: the working bitmap (the object's image at the level it
// draws at) and where it lies. `part` is the rectangle of source coordinates at level 0 (those
// `placement` maps) that the working bitmap spans, width × height working pixels.
struct TShadowSource {
  std::string name;  // names the bitmap, its level and the part taken
  int level = 0;
  int width = 0;
  int height = 0;
  gfx::TFloatRect part;
  gfx::TPlacement placement;
  std::function<std::optional<TBitmap>()> bitmap;  // made on the shadow's thread
};

namespace {

bool IsMaskPart(const TDaxObject& object) {
  return dynamic_cast<const TDaxMaskStencil*>(&object) ||
         dynamic_cast<const TDaxMaskContent*>(&object);
}

// Mask parts draw into the drawer's mask targets, which apply the pair's opacity once: what
// they hold starts from full opacity again.
TObjectPlacement PlaceForDraw(const TDaxObject& object, const TObjectPlacement& parent,
                              const TObjectPlacement& slide, bool tilt = true) {
  TObjectPlacement p = PlaceObject(object, parent, slide, tilt);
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
  if (visible && IsFacingVisible(*this, placed.projected)) {
    DrawShadow(drawer, pass, placed);
    DrawContent(drawer, pass, placed);
  }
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

namespace {

// Where a picture lies and the level it draws at.
struct TPictureDraw {
  gfx::TPlacement placement;
  int level = 0;
};

// The part of the picture shown, in picture pixels: an animated picture's first cell; zoom
// (with the aspect factors) narrows it around the centre and "OffsX"/"OffsY" move it by
// percent of half the margin left over, positive towards the right and bottom. The whole
// picture's size on screen picks the reduction level.
std::optional<TPictureDraw> PlacePicture(const TDaxImage& object,
                                         const TImageAnimationParams& animation,
                                         const TDrawPass& pass, const TPlacedObject& placed,
                                         const TObjectPlacement& p, bool levelZero) {
  if (!object.Picture()) return std::nullopt;
  const image::TSysBitmapStore* store = object.Picture().Store();
  const double iw = store->Width(), ih = store->Height();
  if (!(iw > 0 && ih > 0 && p.width > 0 && p.height > 0)) return std::nullopt;
  double cw = iw, ch = ih;
  if (animation.enabled) {
    cw /= animation.columns;
    ch /= animation.rows;
  }
  const TDaxObjectProps& v = object.Props();
  const double kx = static_cast<double>(v.Value(kFrameS)) * v.AspectX();
  const double ky = static_cast<double>(v.Value(kFrameS)) * v.AspectY();
  if (!(kx > 0 && ky > 0)) return std::nullopt;
  const double vw = cw / kx, vh = ch / ky;
  const double cx = cw / 2 + v.Value(kFrameX) / 100.0 * (cw - vw) / 2;
  const double cy = ch / 2 + v.Value(kFrameY) / 100.0 * (ch - vh) / 2;
  if (!std::isfinite(cx + cy + vw + vh)) return std::nullopt;

  TPictureDraw out;
  gfx::TPlacement& placement = out.placement;
  placement.position = ToWorld(p.origin);
  auto axis = [](const TVec3& a, double k) { return ToWorld({a.x * k, a.y * k, a.z * k}); };
  placement.xAxis = axis(p.xAxis, p.width / vw);
  placement.yAxis = axis(p.yAxis, p.height / vh);
  placement.pivotX = static_cast<float>(cx);
  placement.pivotY = static_cast<float>(cy);
  placement.source = {static_cast<float>(cx - vw / 2), static_cast<float>(cy - vh / 2),
                      static_cast<float>(cx + vw / 2), static_cast<float>(cy + vh / 2)};
  double sw = 0, sh = 0;
  ScreenSize(placed.projected, pass.screenScale, sw, sh);
  out.level = levelZero
                  ? 0
                  : image::LevelFromSize(store->Width(), store->Height(),
                                         ScreenPixels(sw * iw / vw), ScreenPixels(sh * ih / vh));
  return out;
}

}  // namespace

void TDaxImage::DrawPicture(gfx::TDeviceDrawer& drawer, const TDrawPass& pass,
                            const TPlacedObject& placed, bool levelZero, uint32_t tint,
                            float opacity, const gfx::TGrading& grading) {
  std::optional<TPictureDraw> at =
      PlacePicture(*this, animation_, pass, placed, placed.placement, levelZero);
  if (!at) return;
  gfx::TImageDrawParams params;
  params.opacity = opacity;
  params.tint = tint;
  params.level = at->level;
  params.filter = filtering_ == TFiltering::Nearest ? 0 : 1;
  // "Default" leaves the choice to the device: linear between mip levels.
  params.mips = filtering_ == TFiltering::Default;
  params.address = 1;
  params.antialiased = antialiased_;
  params.grading = grading;
  drawer.DrawImage(image::TImage(TRef<image::TSysBitmapStore>::Share(picture_.Store())),
                   at->placement, params);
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
    if (FaceGrading().first) {
      uint8_t grey[4] = {128, 128, 128, 255};  // B, G, R, A
      uint8_t* rows[1] = {grey};
      faceGrade_.Chain()->Apply(rows, 1, 1);
      box.color1 = box.color2 = 0xFF000000u | grey[2] << 16 | grey[1] << 8 | grey[0];
    }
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
  params.grading = FaceGrading();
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

gfx::TGrading TDaxButton::FaceGrading() {
  if (!hue_ && !saturation_ && !lightness_) return {};
  if (!faceGrade_.Chain()) {
    // Through the filter's option table, so the values are clamped as a document's would be.
    TRef<TObjectFilter> hsl = FindFilterInfo("HSL")->create();
    const int32_t values[3] = {hue_, saturation_, lightness_};
    for (int i = 0; i < 3; ++i) hsl->SetParamText(i, std::to_string(values[i]));
    faceGrade_.SetChain(std::move(hsl));
  }
  const TGradeTable& table = BuildLookup(faceGrade_, ChainKind(faceGrade_.Chain().Get()));
  gfx::TGrading grading;
  grading.mode = table.volume ? 1 : 2;
  grading.first = grading.second = table.bitmap;
  return grading;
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

// Drawing a shadow. The shadow lies under its object, drawn just before it, with the object's
// transform; without the object's own tilt unless "3DShadow", so that a tilted object casts a
// flat shadow. It is the object's working bitmap (its image at the level the object draws at:
// texts their bitmap, boxes an opaque mask of their rectangle, images their picture's level)
// enlarged by the border b on every side, moved by "ShadowDistance" along "ShadowAngle"
// (degrees clockwise from +x, y down, in the object's own frame) and drawn at "ShadowOpacity"
// percent of the object's opacity, in "ShadowColor". Distances are in the unit of "ShadowSize":
// source pixels at level 0. The shadow is made in the background where the host has tasks;
// until it is there the object draws without it.
void TDaxObject::DrawShadow(gfx::TDeviceDrawer& drawer, const TDrawPass& pass,
                            const TPlacedObject& placed) {
  TDaxSlideHost* host = Host();
  if (!shadow_.enabled || !host) {
    shadowJob_.Reset();
    return;
  }
  TObjectPlacement at = placed.placement;
  if (!shadow_.threeD && parent_) {
    if (std::optional<TObjectPlacement> parent = PlaceInTree(*parent_, pass))
      at = PlaceForDraw(*this, *parent, pass.slidePlace, false);
  }
  TShadowSource source;
  if (!ShadowSource(pass, placed, at, source) || source.width <= 0 || source.height <= 0 ||
      source.level < 0 || source.level > 30) {
    shadowJob_.Reset();
    return;
  }
  // The working bitmap is already at its level: the size comes in its pixels.
  const double scale = std::ldexp(1.0, source.level);
  TShadowParams params;
  params.size = std::isnan(shadow_.size) ? kDefaultShadowSize : shadow_.size / scale;
  params.color = Argb(shadow_.color);
  params.spreadIndex = shadow_.spreadIndex;
  params.workingLevel = 0;
  const std::string name = ShadowName(params, source.name);
  if (!shadowJob_ || shadowJob_->Name() != name) {
    shadowJob_ =
        host->Shadow(name,
                     [params, bitmap = std::move(source.bitmap)](
                         const std::function<bool()>& keepGoing) -> std::optional<TBitmap> {
                       std::optional<TBitmap> working = bitmap ? bitmap() : std::nullopt;
                       if (!working || !keepGoing()) return std::nullopt;
                       return MakeShadow(*working, params, keepGoing);
                     });
  }
  if (!shadowJob_ || !shadowJob_->Done()) return;
  TRef<image::TSysBitmapStore> shadow = shadowJob_->Result();
  if (!shadow) return;
  const int b2x = shadow->Width() - source.width, b2y = shadow->Height() - source.height;
  if (b2x < 0 || b2y < 0) return;
  const double b = b2x / 2.0;
  const double opacity = placed.opacity * std::clamp(double(shadow_.opacity), 0.0, 100.0) / 100;
  if (!(opacity > 0)) return;

  // Level-0 source units per working pixel, and the offset in them.
  const gfx::TPlacement& p = source.placement;
  const double sx = source.part.Width() / source.width, sy = source.part.Height() / source.height;
  if (!(sx > 0 && sy > 0) || !std::isfinite(sx + sy)) return;
  const double angle = double(shadow_.angle) * std::numbers::pi / 180;
  const double dx = shadow_.distance * std::cos(angle), dy = shadow_.distance * std::sin(angle);
  gfx::TPlacement placement;
  placement.position = p.position;
  auto scaled = [](const gfx::TPoint3& a, double k) {
    return gfx::TPoint3{static_cast<float>(a.x * k), static_cast<float>(a.y * k),
                        static_cast<float>(a.z * k)};
  };
  placement.xAxis = scaled(p.xAxis, sx);
  placement.yAxis = scaled(p.yAxis, sy);
  // Shadow pixel u lies where source x = part.left + (u - b) × sx does, moved by the offset.
  placement.pivotX = static_cast<float>(b + (p.pivotX - source.part.left - dx) / sx);
  placement.pivotY = static_cast<float>(b2y / 2.0 + (p.pivotY - source.part.top - dy) / sy);
  placement.source = {0, 0, static_cast<float>(shadow->Width()),
                      static_cast<float>(shadow->Height())};
  if (!std::isfinite(placement.pivotX + placement.pivotY)) return;
  gfx::TImageDrawParams draw;
  draw.opacity = static_cast<float>(opacity);
  draw.level = 0;
  draw.filter = 1;
  draw.address = 1;
  drawer.DrawImage(image::TImage(std::move(shadow)), placement, draw);
}

bool TDaxObject::ShadowSource(const TDrawPass& pass, const TPlacedObject& placed,
                              const TObjectPlacement& at, TShadowSource& out) const {
  (void)pass, (void)placed, (void)at, (void)out;
  return false;
}

bool TDaxImage::ShadowSource(const TDrawPass& pass, const TPlacedObject& placed,
                             const TObjectPlacement& at, TShadowSource& out) const {
  return PictureShadowSource(pass, placed, at, false, out);
}

bool TDaxText::ShadowSource(const TDrawPass& pass, const TPlacedObject& placed,
                            const TObjectPlacement& at, TShadowSource& out) const {
  if (IsComment()) return false;
  return PictureShadowSource(pass, placed, at, !showsRasterized_, out);
}

bool TDaxImage::PictureShadowSource(const TDrawPass& pass, const TPlacedObject& placed,
                                    const TObjectPlacement& at, bool levelZero,
                                    TShadowSource& out) const {
  // The level from where the object draws; the placement from where its shadow lies.
  std::optional<TPictureDraw> drawn =
      PlacePicture(*this, animation_, pass, placed, placed.placement, levelZero);
  std::optional<TPictureDraw> flat = PlacePicture(*this, animation_, pass, placed, at, levelZero);
  if (!drawn || !flat) return false;
  image::TSysBitmapStore* store = picture_.Store();
  const int level = drawn->level;
  const image::TSize size = image::MipLevelSize(store->Width(), store->Height(), level);
  if (size.width <= 0 || size.height <= 0) return false;
  // The part shown, in whole working pixels.
  const double scaleX = double(store->Width()) / size.width;
  const double scaleY = double(store->Height()) / size.height;
  const gfx::TFloatRect& shown = flat->placement.source;
  const int left = std::clamp(static_cast<int>(std::floor(shown.left / scaleX)), 0, size.width);
  const int top = std::clamp(static_cast<int>(std::floor(shown.top / scaleY)), 0, size.height);
  const int right = std::clamp(static_cast<int>(std::ceil(shown.right / scaleX)), left, size.width);
  const int bottom =
      std::clamp(static_cast<int>(std::ceil(shown.bottom / scaleY)), top, size.height);
  out.level = level;
  out.width = right - left;
  out.height = bottom - top;
  out.part = {static_cast<float>(left * scaleX), static_cast<float>(top * scaleY),
              static_cast<float>(right * scaleX), static_cast<float>(bottom * scaleY)};
  out.placement = flat->placement;
  out.name = store->Name() + ":" + std::to_string(level) + ":" + std::to_string(left) + "," +
             std::to_string(top) + "," + std::to_string(right) + "," + std::to_string(bottom);
  const bool whole = left == 0 && top == 0 && right == size.width && bottom == size.height;
  out.bitmap = [picture = TRef<image::TSysBitmapStore>::Share(store), level, left, top,
                width = out.width, height = out.height, whole]() -> std::optional<TBitmap> {
    image::TLevelBitmap bitmap = picture->GetMipLevel(level);
    if (!bitmap || bitmap->Width() < left + width || bitmap->Height() < top + height)
      return std::nullopt;
    if (whole) return *bitmap;
    TBitmap part(width, height, bitmap->Format());
    const size_t bytes = static_cast<size_t>(BytesPerPixel(bitmap->Format()));
    for (int y = 0; y < height; ++y)
      std::memcpy(part.Scanline(y), bitmap->Scanline(top + y) + static_cast<size_t>(left) * bytes,
                  static_cast<size_t>(width) * bytes);
    return part;
  };
  return true;
}

bool TDaxBox::ShadowSource(const TDrawPass& pass, const TPlacedObject& placed,
                           const TObjectPlacement& at, TShadowSource& out) const {
  if (width_ <= 0 || height_ <= 0) return false;
  double sw = 0, sh = 0;
  ScreenSize(placed.projected, pass.screenScale, sw, sh);
  int level = image::LevelFromSize(width_, height_, ScreenPixels(sw), ScreenPixels(sh));
  image::TSize size = image::MipLevelSize(width_, height_, level);
  // A box far larger than it shows is masked at a coarser level rather than not at all.
  while (int64_t{size.width} * size.height > kMaxShadowPixels && level < 30)
    size = image::MipLevelSize(width_, height_, ++level);
  if (size.width <= 0 || size.height <= 0) return false;
  out.level = level;
  out.width = size.width;
  out.height = size.height;
  out.placement = RectPlacement(at);
  out.placement.source = {-static_cast<float>(at.width / 2), -static_cast<float>(at.height / 2),
                          static_cast<float>(at.width / 2), static_cast<float>(at.height / 2)};
  out.part = out.placement.source;
  out.name = "Box " + std::to_string(size.width) + "x" + std::to_string(size.height);
  out.bitmap = [width = size.width, height = size.height]() -> std::optional<TBitmap> {
    TBitmap mask(width, height, TPixelFormat::L8);
    for (int y = 0; y < height; ++y) std::memset(mask.Scanline(y), 255, static_cast<size_t>(width));
    return mask;
  };
  return true;
}

bool ShadowsPending(const TDaxObject& root) {
  for (int i = 0; i < root.ChildCount(); ++i) {
    const TDaxObject& child = *root.Child(i);
    if (child.InWindow() && (child.ShadowPending() || ShadowsPending(child))) return true;
  }
  return false;
}

void TDaxSlide::Draw(gfx::TDeviceDrawer& drawer) {
  DrawAt(drawer, 100);
}

void TDaxSlide::DrawAt(gfx::TDeviceDrawer& drawer, float opacity) {
  if (!(opacity > 0)) return;
  TDrawPass pass = MakePass(*this, drawer);
  drawer.SetCamera(drawer.SlideRect(), static_cast<float>(pass.slidePlace.width),
                   static_cast<float>(pass.slidePlace.height), false);
  // Every object multiplies the slide's opacity into its own.
  pass.slidePlace.opacity = std::min(opacity, 100.0f) / 100.0;
  DrawSlideBackground(drawer, background_, backgroundPicture_, pass.slidePlace, pass.screenScale,
                      std::min(opacity, 100.0f));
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
