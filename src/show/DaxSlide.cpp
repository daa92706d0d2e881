/*
 * Builds a slide from its document sections and places, projects and hit-tests its objects in
 * slide space. Build copies or shares the "Main", slide and "Times" sections, works out the
 * slide's start and end from the "opt_synchpos" keys, reads the background, opens its picture
 * through the host, and then builds the properties, children and contents in that order.
 * PlaceObject maps each object's rectangle into the frame of its parent or of the slide by
 * rotation, scale and pivot. Corners and Project turn a placement into a perspective quad on
 * screen, which IsFacingVisible and HitTest then check.
 */
#include "show/DaxSlide.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "foundation/Assert.h"
#include "foundation/Numbers.h"
#include "ini/IniValue.h"
#include "show/DaxEffect.h"
#include "show/ObjectContent.h"

namespace dax::show {
namespace {

// Non-finite input gives 0, and clamping to the int32 range before rounding keeps the cast from
// overflowing; halves are rounded by RoundHalfEven.
int32_t RoundMsToInt(double ms) {
  if (!std::isfinite(ms)) return 0;
  double clamped = std::clamp(ms, double{std::numeric_limits<int32_t>::min()},
                              double{std::numeric_limits<int32_t>::max()});
  return static_cast<int32_t>(RoundHalfEven(clamped));
}

// A decimal COLORREF: red in the low byte.
TObjectColor ColorRefColor(int32_t ref) {
  // Going through uint32_t keeps the shifts from sign-extending a negative value; each uint8_t
  // cast keeps one byte, and alpha is always opaque.
  auto v = static_cast<uint32_t>(ref);
  return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v),
          255};
}

// A null section becomes a fresh empty one, so readers never check for null; copy false shares the
// caller's section, copy true gives a copy with the same name, contents and built tables.
TRef<const ini::TIniSection> Keep(const ini::TIniSection* section, bool copy) {
  if (!section) return MakeRef<ini::TIniSection>();
  if (!copy) return TRef<const ini::TIniSection>::Share(section);
  auto own = MakeRef<ini::TIniSection>(section->Name());
  own->Assign(*section);
  own->BuildTables();
  return own;
}

// Returns the first object whose type matches "Root" under SameIniName, or nullptr if none does.
const ini::TIniObject* FindRoot(const ini::TIniSection& section) {
  for (int i = 0; i < section.ObjectCount(); ++i)
    if (ini::SameIniName(section.Object(i)->Type(), "Root")) return section.Object(i);
  return nullptr;
}

TVec3 Add(TVec3 a, TVec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
TVec3 Mul(TVec3 a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}

// Rotation of the object's axes: the tilts about x, then y, then the clockwise angle about z
// (y points down, so a positive angle turns clockwise on screen).
struct TMat3 {
  double m[3][3];
  TVec3 operator*(TVec3 v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
  }
  TMat3 operator*(const TMat3& o) const {
    // Zero-initialised, so each entry builds up the row-by-column sum from 0.
    TMat3 r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) r.m[i][j] += m[i][k] * o.m[k][j];
    return r;
  }
};

TMat3 Rotation(double angle, double angleX, double angleY) {
  // Angles come in degrees. The product rz·ry·rx applies the x tilt first, then y, then z; with
  // angle 90, rz turns (1,0,0) into (0,1,0), so the x axis points down on the y-down screen.
  auto rad = [](double deg) { return deg * std::numbers::pi / 180; };
  double cz = std::cos(rad(angle)), sz = std::sin(rad(angle));
  double cx = std::cos(rad(angleX)), sx = std::sin(rad(angleX));
  double cy = std::cos(rad(angleY)), sy = std::sin(rad(angleY));
  TMat3 rz{{{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}}};
  TMat3 rx{{{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}}};
  TMat3 ry{{{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}}};
  return rz * ry * rx;
}

// Even-odd test of a point against a quad's outline.
bool InsideQuad(const std::array<TVec3, 4>& q, double x, double y) {
  bool inside = false;
  // j trails i, which visits the edges (3,0), (0,1), (1,2), (2,3) and closes the outline.
  for (size_t i = 0, j = 3; i < 4; j = i++) {
    // The half-open test counts a vertex lying exactly on the line y only once, and it only lets
    // through edges with different y ends, so the division below never divides by zero.
    if ((q[i].y > y) != (q[j].y > y)) {
      // The x at which the edge crosses the line y; each crossing to the right of the point
      // toggles the state. For example, edge (0,0)–(10,10) at y=5 crosses at x=5.
      double cross = (q[j].x - q[i].x) * (y - q[i].y) / (q[j].y - q[i].y) + q[i].x;
      if (x < cross) inside = !inside;
    }
  }
  return inside;
}

// Recursive and topmost first: the children are tried in reverse order before the object itself. A
// TranspForClick object is never a hit itself, but its children still can be, and the slide itself
// is never returned.
std::optional<TSlideHit> HitObject(const TDaxSlide& slide, const TDaxObject& object,
                                   const TObjectPlacement& placement,
                                   const TObjectPlacement& slidePlace, double x, double y,
                                   int facingSign) {
  if (!object.ChildInvis()) {
    // Later children are drawn over earlier ones, and all of them over their parent.
    for (int i = object.ChildCount() - 1; i >= 0; --i) {
      const TDaxObject& child = *object.Child(i);
      if (!child.InWindow()) continue;
      TObjectPlacement cp = PlaceObject(child, placement, slidePlace);
      // The first hit found is the topmost one, so it returns at once.
      if (auto hit = HitObject(slide, child, cp, slidePlace, x, y, facingSign)) return hit;
    }
  }
  if (&object == &slide || object.TranspForClick()) return std::nullopt;
  std::array<TVec3, 4> projected;
  std::array<TVec3, 4> corners = Corners(placement);
  for (size_t i = 0; i < 4; ++i) {
    std::optional<TVec3> p = Project(slide, corners[i]);
    // A corner at or behind the eye makes the whole object unhittable.
    if (!p) return std::nullopt;
    projected[i] = *p;
  }
  if (!IsFacingVisible(object, projected, facingSign) || !InsideQuad(projected, x, y))
    return std::nullopt;
  // The tree is reached through const references, but the hit hands back a mutable object pointer.
  return TSlideHit{const_cast<TDaxObject*>(&object), object.ClassName(),
                   ParseAction(object.Action())};
}

}  // namespace

TDaxSlide::TDaxSlide(TRef<TDaxSlideHost> host) : host_(std::move(host)) {}

TDaxSlide::~TDaxSlide() {
  // Shared resources the objects held may now be unheld.
  children_.clear();
  if (host_) host_->Sweep();
}

// For example, start 1000, end 5000, transIn 500 and nextTrans 800 give 1000, 1500, 5000 and 5800
// for the four origins; any other enum value fails the assertion.
double TDaxSlide::OriginTime(TTimeOrigin origin) const {
  switch (origin) {
    case TTimeOrigin::SlideBegin:
      return start_;
    case TTimeOrigin::PrevEffectEnd:
      return start_ + transIn_;
    case TTimeOrigin::NextEffectBegin:
      return end_;
    case TTimeOrigin::SlideEnd:
      return end_ + nextTrans_;
  }
  AssertFailed("Invalid time origin", __FILE__, __LINE__);
}

void TDaxSlide::Size(double& width, double& height) const {
  // Without a host the size is 0×0; Project then falls back to an eye distance of 1.
  width = host_ ? host_->DesignWidth() : 0;
  height = host_ ? host_->DesignHeight() : 0;
}

void TDaxSlide::ReadBackground() {
  // Reset first, so a rebuild never keeps keys from an earlier background.
  background_ = {};
  // The slide's own keys, unless its "bstyle" is 0: then "Main"'s under the "opt_" prefix.
  const ini::TIniSection* keys = section_.Get();
  std::string prefix;
  if (section_->ReadInteger("bstyle", 0) == 0) {
    keys = main_.Get();
    prefix = "opt_";
  }
  auto key = [&](const char* name) { return prefix + name; };
  // Styles other than 1–3, including 0, leave the solid default; case 1 only sets the colour,
  // since Solid is already the style.
  switch (keys->ReadInteger(key("bstyle"), 0)) {
    case 1:
      background_.color1 = Convert(ColorRefColor(keys->ReadInteger(key("bcolor"), 0)));
      break;
    case 2:
      background_.imageFile = keys->ReadString(key("bfn"), "");
      // An empty file name leaves the style Solid even when bstyle is 2.
      if (!background_.imageFile.empty()) background_.style = TBackgroundStyle::Image;
      background_.imageSize = static_cast<float>(keys->ReadFloat(key("bsize"), 100));
      // A non-finite size falls back to 100 percent.
      if (!std::isfinite(background_.imageSize)) background_.imageSize = 100;
      break;
    case 3: {
      int32_t direction = keys->ReadInteger(key("bcolorstyle"), 0);
      // Any direction other than 1 or 2 leaves the solid default background.
      if (direction != 1 && direction != 2) break;
      background_.style = TBackgroundStyle::Gradient;
      background_.gradientDirection = direction;
      background_.color1 = Convert(ColorRefColor(keys->ReadInteger(key("bcolor1"), 0)));
      background_.color2 = Convert(ColorRefColor(keys->ReadInteger(key("bcolor2"), 0)));
      break;
    }
    default:
      break;
  }
}

void TDaxSlide::DumpFields(std::string& out) const {
  // Appends to out without clearing it; colours are written as #RRGGBB, and the gradient's second
  // colour and the image fields are added only for those styles.
  out += " index=" + std::to_string(slideIndex_) + " time=" + ini::FormatIniFloat(start_) + ".." +
         ini::FormatIniFloat(end_) + " trans=" + ini::FormatIniFloat(transIn_) + "," +
         ini::FormatIniFloat(nextTrans_);
  const TSlideBackground& b = background_;
  char color[32];
  std::snprintf(color, sizeof color, "#%02X%02X%02X", b.color1.r, b.color1.g, b.color1.b);
  out += " background=" + std::to_string(int(b.style)) + "," + color;
  if (b.style == TBackgroundStyle::Gradient) {
    std::snprintf(color, sizeof color, "#%02X%02X%02X", b.color2.r, b.color2.g, b.color2.b);
    out += std::string(",") + color + "," + std::to_string(b.gradientDirection);
  }
  if (b.style == TBackgroundStyle::Image)
    out += "," + b.imageFile + "," + ini::FormatIniFloat(b.imageSize);
}

void TDaxSlide::Build(const ini::TIniSection* main, const ini::TIniSection* section, bool noTimes,
                      double transitionIn, double nextTransition, int slideIndex, bool keepCopies,
                      const ini::TIniSection* times) {
  // The sections are kept before anything else, because ReadBackground and the key reads below go
  // through main_, section_ and times_.
  main_ = Keep(main, keepCopies);
  section_ = Keep(section, keepCopies);
  times_ = Keep(times, keepCopies);
  slideIndex_ = slideIndex;
  transIn_ = transitionIn;
  nextTrans_ = nextTransition;
  // With noTimes, start_ and end_ stay as SetTimes left them.
  if (!noTimes) {
    const int a = slideIndex;
    const int n = times_->ReadInteger("opt_slidescount", 0);
    auto sync = [&](int k, double def) {
      return times_->ReadFloat("opt_synchpos" + std::to_string(k), def);
    };
    // Slide a runs from synchpos a to synchpos a+1. For n=3: a=0 gives 0..synchpos1, a=3 gives
    // synchpos3..synchpos3 (zero length), and a=-1 gives 0..0.
    start_ = a > 0 && a <= n ? sync(a, 0) : 0;
    end_ = a >= 0 && a < n ? sync(a + 1, start_) : start_;
  }

  TPropsTiming actual;
  // The length and the next transition are rounded separately: start 1000, end 5000.4 and next 800
  // give 4000 + 800 = 4800.
  actual.full = RoundMsToInt(end_ - start_) + RoundMsToInt(nextTransition);
  actual.transIn = RoundMsToInt(transitionIn);
  actual.transNext = RoundMsToInt(nextTransition);

  // Slides designed for one length and shown for another stretch their keyframes.
  const ini::TIniSection& keys = *section_;
  int32_t mode = keys.ReadInteger("ScaleMode", 0);
  ini::TCommaList designed(keys.ReadString("ScaleTimes", ""));
  // Missing list entries read as 0.
  int64_t t0 = designed.AsInteger(0, 0), t1 = designed.AsInteger(1, 0),
          t2 = designed.AsInteger(2, 0);
  double g = 0, f = 0;
  // g is the designed length and f the actual one. Mode 1 compares t0+t2 with the full time, mode
  // 2 compares t0 with full minus the next transition; any other mode, or missing ScaleTimes,
  // leaves g 0 and so nothing is scaled.
  if (mode == 1) {
    g = static_cast<double>(t0 + t2);
    f = actual.full;
  } else if (mode == 2) {
    g = static_cast<double>(t0);
    f = static_cast<double>(actual.full) - actual.transNext;
  }

  ReadBackground();
  // Opened here, on the loader's side: drawing only uses it.
  const std::string& file = background_.imageFile;
  // The picture is dropped unless the background is an image and a host with a picture store
  // exists.
  if (background_.style != TBackgroundStyle::Image || !host_ || !host_->Pictures()) {
    backgroundPicture_ = {};
    backgroundName_.clear();
  } else if (!backgroundPicture_ || backgroundName_ != file) {
    backgroundPicture_ = host_->Pictures()->OpenImage(file);
    backgroundName_ = file;
  }
  sectionName_ = keys.Name();

  const ini::TIniObject* root = FindRoot(keys);
  if (!root) {
    // Kept in memory: the document is shared with other readers and never written.
    if (!root_ || root_->Owner()) root_ = MakeRef<ini::TIniObject>("Container", "Root");
    root = root_.Get();
  } else {
    // The document's own Root is shared, not copied.
    root_ = TRef<const ini::TIniObject>::Share(root);
  }
  // Properties are created on the first build only; rebuilds refill the same record.
  if (!props_) Attach(nullptr, MakeRef<TDaxObjectProps>());
  if (g != 0) {
    // t values are int64, so they are clamped into int32 before they become timing values.
    auto clamp32 = [](int64_t v) {
      return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
    };
    props_->BuildProps(*root, {clamp32(t0 + t2), clamp32(t1), clamp32(t2)});
    // Example for mode 1: t0=4000, t2=1000 and actual.full=7500 give a factor of 7500/5000 = 1.5.
    props_->ScaleTimes(actual, f / g);
  } else {
    props_->BuildProps(*root, actual);
  }
  LoadProperties();
  // Set after LoadProperties, so whatever loading left in name_ is replaced by the section name.
  name_ = sectionName_;
  BuildChildren();
  // Texts need the whole tree: their macros may name an image that comes after them.
  ProduceObjectContent(*this);
}

void BuildSlide(TDaxSlide& slide, const ini::TIniSection* main, const ini::TIniSection* section,
                bool noTimes, double transitionIn, double nextTransition, int slideIndex,
                bool keepCopies, const ini::TIniSection* times) {
  // A free friend that forwards to the private Build.
  slide.Build(main, section, noTimes, transitionIn, nextTransition, slideIndex, keepCopies, times);
}

TObjectPlacement SlidePlacement(const TDaxSlide& slide) {
  TObjectPlacement p;
  slide.Size(p.width, p.height);
  // The origin is at the design centre with unit axes: a 1280×720 design gives (640, 360, 0).
  p.origin = {p.width / 2, p.height / 2, 0};
  return p;
}

// An object is a rectangle of its size centred on its position. "Position" is measured from
// the parent's centre in percent of the parent's size ("Percent") or in design pixels
// ("Absolute"); "CenterPos", the pivot of rotation and scale, likewise from the object's own
// centre and size. Scales are percent, "Angle" turns clockwise about z, "AngleX"/"AngleY"
// tilt, "ZPos" moves towards the viewer. Tree nodes live in their parent's placement (and
// multiply its opacity); other objects in the slide's.
TObjectPlacement PlaceObject(const TDaxObject& object, const TObjectPlacement& parent,
                             const TObjectPlacement& slide, bool tilt) {
  const TDaxObjectProps& v = object.Props();
  // The base is the frame the object's offsets are measured in.
  const TObjectPlacement& base = object.TreeNode() ? parent : slide;
  TObjectPlacement p;
  object.Size(p.width, p.height);
  TVec3 pos{v.Value(kPosX), v.Value(kPosY), v.Value(kPosZ)};
  if (object.PosMode() == TPosMode::Percent) {
    // Percent offsets scale with the base: PosX 10 in a 1280-wide base is 128 px right of its
    // centre.
    pos.x *= base.width / 100;
    pos.y *= base.height / 100;
  }
  TVec3 pivot{v.Value(kCenterX), v.Value(kCenterY), 0};
  if (object.CenterMode() == TPosMode::Percent) {
    pivot.x *= p.width / 100;
    pivot.y *= p.height / 100;
  }
  // tilt false drops only the object's own tilts; the base's axes still carry any tilt of its
  // parent.
  TMat3 r = Rotation(v.Value(kAngle), tilt ? v.Value(kAngleX) : 0, tilt ? v.Value(kAngleY) : 0);
  // xl and yl are the rotated, scaled unit axes, the columns of R·S.
  TVec3 xl = r * TVec3{v.Value(kScaleX) / 100.0, 0, 0};
  TVec3 yl = r * TVec3{0, v.Value(kScaleY) / 100.0, 0};
  // q -> pos + pivot + R S (q - pivot)
  TVec3 ol = Add(Add(pos, pivot), Mul(Add(Mul(xl, pivot.x), Mul(yl, pivot.y)), -1));
  // Cross product of the base axes, the normal of the base plane.
  TVec3 bz{base.xAxis.y * base.yAxis.z - base.xAxis.z * base.yAxis.y,
           base.xAxis.z * base.yAxis.x - base.xAxis.x * base.yAxis.z,
           base.xAxis.x * base.yAxis.y - base.xAxis.y * base.yAxis.x};
  double bzLen = std::sqrt(bz.x * bz.x + bz.y * bz.y + bz.z * bz.z);
  // The normal, as long as the geometric mean of the two axes: depth scales with the plane.
  bz = bzLen > 0 ? Mul(bz, 1 / std::sqrt(bzLen)) : TVec3{0, 0, 1};
  auto toBase = [&](TVec3 l) {
    return Add(Add(Mul(base.xAxis, l.x), Mul(base.yAxis, l.y)), Mul(bz, l.z));
  };
  p.origin = Add(base.origin, toBase(ol));
  p.xAxis = toBase(xl);
  p.yAxis = toBase(yl);
  // Opacity is stored as a fraction and multiplies down the tree: base 0.5 with Opacity 80 gives
  // 0.4.
  p.opacity = base.opacity * v.Value(kOpacity) / 100;
  return p;
}

std::array<TVec3, 4> Corners(const TObjectPlacement& p) {
  auto at = [&](double x, double y) {
    return Add(p.origin, Add(Mul(p.xAxis, x), Mul(p.yAxis, y)));
  };
  // Half sizes, because the placement's origin is the rectangle's centre.
  double w = p.width / 2, h = p.height / 2;
  return {at(-w, -h), at(w, -h), at(w, h), at(-w, h)};
}

std::optional<TVec3> Project(const TDaxSlide& slide, const TVec3& p) {
  double w = 0, h = 0;
  slide.Size(w, h);
  // With the eye at h=720, a point at z=360 gets k = 720/360 = 2, so a point 100 px right of
  // centre lands 200 px right; z=0 leaves points in place.
  double d = h > 0 ? h : 1;
  if (p.z >= d) return std::nullopt;
  double k = d / (d - p.z);
  return TVec3{w / 2 + (p.x - w / 2) * k, h / 2 + (p.y - h / 2) * k, 0};
}

bool IsFacingVisible(const TDaxObject& object, const std::array<TVec3, 4>& q, int facingSign) {
  // The z part of the cross product of edges 0→1 and 0→2 gives the winding: TL(0,0), TR(10,0),
  // BR(10,10) give 100, which faces the viewer when facingSign is +1. Zero counts as facing.
  double cross = (q[1].x - q[0].x) * (q[2].y - q[0].y) - (q[1].y - q[0].y) * (q[2].x - q[0].x);
  bool facing = cross * facingSign >= 0;
  if (object.HideFacing() && facing) return false;
  if (object.HideTurned() && !facing) return false;
  return true;
}

std::optional<TSlideHit> HitTest(const TDaxSlide& slide, double x, double y, int facingSign) {
  TObjectPlacement place = SlidePlacement(slide);
  // The slide's placement serves both as the parent and as the slide frame; the slide itself is
  // never returned.
  return HitObject(slide, slide, place, place, x, y, facingSign);
}

}  // namespace dax::show
