/*
 * Builds and keeps the tree of slide objects that mirrors the property records of the show
 * document, and gives each object its read-back keys, its size and a text dump. CreateObject turns
 * a record's kind number into an object by asking a chain of factory links in order: the library's
 * own two links first, then any added ones. BuildChildren and AddChildrenOf walk the record tree,
 * reuse objects already bound to records of the same kind, create the rest, and let records
 * without an object class pass their children up to the nearest ancestor object. Each class's
 * LoadProperties first calls its base, then reads its own keys with defaults. Evaluate moves the
 * records to slide-relative time and tracks whether the object is inside its visibility window.
 */
#include "show/DaxObjects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <mutex>

#include "foundation/Assert.h"
#include "ini/IniValue.h"
#include "show/DaxSlide.h"
#include "show/EffectDescriptors.h"
#include "show/SlideHost.h"

namespace dax::show {
namespace {

// An enumeration key: the index of its text among `names` (any case), else the default.
template <class E>
E ReadEnum(const ini::TIniObject& doc, std::string_view key,
           std::initializer_list<const char*> names, E def) {
  const ini::TIniItem* item = doc.FindKey(key);
  if (!item) return def;
  // The position in `names` becomes the enum value, so the names must follow the enum's order:
  // "Cover" in {"None", "PlaceInto", "Cover"} gives 2.
  int i = 0;
  for (const char* name : names) {
    if (ini::SameIniName(item->Value(), name)) return static_cast<E>(i);
    ++i;
  }
  return def;
}

// A float key; values a 32-bit float cannot hold take the default.
float ReadF(const ini::TIniObject& doc, std::string_view key, float def) {
  float v = static_cast<float>(doc.ReadFloat(key, def));
  // NaN also falls back to the default, as well as infinities.
  return std::isfinite(v) ? v : def;
}

TObjectColor ParseObjectColor(std::string_view text, TObjectColor def) {
  std::optional<TColorValue> c = ParseColorText(text);
  // The parsed value's fields are reordered into TObjectColor's blue, green, red, alpha layout;
  // text that does not parse keeps the default whole.
  return c ? TObjectColor{c->b, c->g, c->r, c->a} : def;
}

// "w,h" of whole pixels; negative sides are 0.
void ReadSize(const ini::TIniObject& doc, int32_t& width, int32_t& height) {
  ini::TCommaList size(doc.ReadString("Size", ""));
  // Missing fields read as 0: "640" gives 640 x 0, and "-5,10" gives 0 x 10.
  width = std::max(0, size.AsInteger(0, 0));
  height = std::max(0, size.AsInteger(1, 0));
}

// The text as lines: "\n" separates them, "\\" is a backslash.
std::vector<std::string> TextLines(std::string_view value) {
  // Starts with one empty line, so an empty value still yields one (empty) line; the text a,
  // backslash, n, b gives {"a", "b"}.
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // Only the two escapes are recognised; a backslash before any other character, or at the very
    // end, is kept as it stands.
    if (c == '\\' && i + 1 < value.size() && (value[i + 1] == 'n' || value[i + 1] == '\\')) {
      if (value[++i] == 'n')
        lines.emplace_back();
      else
        lines.back() += '\\';
      continue;
    }
    lines.back() += c;
  }
  return lines;
}

std::string ColorText(TObjectColor c) {
  char text[16];
  // "#RRGGBB/alpha" with a decimal alpha: {b=0, g=128, r=255, a=255} gives "#FF8000/255", which
  // fits the 16-byte buffer.
  std::snprintf(text, sizeof text, "#%02X%02X%02X/%d", c.r, c.g, c.b, c.a);
  return text;
}

std::string Num(double v) {
  return ini::FormatIniFloat(v);
}

void Field(std::string& out, const char* name, const std::string& value) {
  out += ' ';
  out += name;
  out += '=';
  out += value;
}

// Kinds 1 to 3 are boxes (TDaxBox::LoadProperties marks kind 3 as a splitter), 4 and 5 images, 6
// text and 7 buttons; null lets the next link in the chain try.
TRef<TDaxObject> BaseFactory(int kind) {
  switch (kind) {
    case 1:
    case 2:
    case 3:
      return MakeRef<TDaxBox>();
    case 4:
    case 5:
      return MakeRef<TDaxImage>();
    case 6:
      return MakeRef<TDaxText>();
    case 7:
      return MakeRef<TDaxButton>();
    default:
      return nullptr;
  }
}

TRef<TDaxObject> MaskFactory(int kind) {
  switch (kind) {
    case 9:
      return MakeRef<TDaxViewPort>();
    case 10:
      return MakeRef<TDaxMaskStencil>();
    case 11:
      return MakeRef<TDaxMaskContent>();
    default:
      return nullptr;
  }
}

// The chain's starting links, and what ResetObjectFactories restores.
constexpr std::array<TObjectFactory, 2> kOwnFactories{&BaseFactory, &MaskFactory};

struct TFactoryChain {
  std::mutex lock;
  std::vector<TObjectFactory> links{kOwnFactories.begin(), kOwnFactories.end()};
};

// A function-local static, built on first use with thread-safe initialisation, so factories can be
// added before any object exists.
TFactoryChain& Factories() {
  static TFactoryChain chain;
  return chain;
}

}  // namespace

TDaxActionInfo ParseAction(std::string_view text) {
  TDaxActionInfo info;
  auto comma = text.find(',');
  // With no comma, substr(0, npos) takes the whole text as the kind.
  std::optional<int32_t> kind = ini::ParseIniInteger(text.substr(0, comma));
  if (!kind) return {};
  // Only kinds 0 to 16 and 19 are accepted; any other number makes the text no action.
  static constexpr int kKinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 19};
  if (std::find(std::begin(kKinds), std::end(kKinds), *kind) == std::end(kKinds)) return {};
  if (comma != std::string_view::npos) {
    std::string_view rest = text.substr(comma + 1);
    auto second = rest.find(',');
    std::optional<int32_t> number = ini::ParseIniInteger(rest.substr(0, second));
    // A second field that is not a number drops the whole action: "3,12,Next slide" gives kind 3,
    // number 12 and text "Next slide", while "3,x" gives a default TDaxActionInfo.
    if (!number) return {};
    info.number = *number;
    if (second != std::string_view::npos) info.text = std::string(rest.substr(second + 1));
  }
  // The kind is set last, so every early return above yields a default-constructed value with
  // nothing partly filled.
  info.kind = static_cast<TActionKind>(*kind);
  return info;
}

void AddObjectFactory(TObjectFactory factory) {
  std::lock_guard lock(Factories().lock);
  // Appended after all existing links, so the new link only sees kinds that every earlier link
  // returns null for.
  Factories().links.push_back(factory);
}

void ResetObjectFactories() {
  std::lock_guard lock(Factories().lock);
  Factories().links.assign(kOwnFactories.begin(), kOwnFactories.end());
}

TRef<TDaxObject> CreateObject(int kind) {
  // The links are copied under the lock and called without it, so a factory may itself call
  // AddObjectFactory without blocking on the non-recursive mutex.
  std::vector<TObjectFactory> links;
  {
    std::lock_guard lock(Factories().lock);
    links = Factories().links;
  }
  for (TObjectFactory link : links)
    if (TRef<TDaxObject> object = link(kind)) return object;
  return nullptr;
}

TDaxObject::~TDaxObject() {
  // Children kept alive elsewhere lose their pointer to this object, but only if it still points
  // here; a child already moved under another parent keeps that parent.
  for (auto& child : children_)
    if (child->parent_ == this) child->parent_ = nullptr;
  if (props_) props_->UnbindObject(this);
}

void TDaxObject::Attach(TDaxObject* parent, TRef<TDaxObjectProps> props) {
  // The record must not be null; it learns its object before the object stores it.
  props->BindObject(this);
  props_ = std::move(props);
  parent_ = parent;
}

double TDaxObject::OriginTime(TTimeOrigin origin) const {
  TDaxSlide* slide = Slide();
  return slide ? slide->OriginTime(origin) : 0;
}

TDaxSlideHost* TDaxObject::Host() const {
  TDaxSlide* slide = Slide();
  return slide ? slide->Host() : nullptr;
}

TDaxSlide* TDaxObject::Slide() const {
  // Walks up the parents; a root that does not override this gives null, so Host and OriginTime
  // then give null and 0.
  return parent_ ? parent_->Slide() : nullptr;
}

void TDaxObject::BuildChildren() {
  // Moved out so the old children can be compared with the rebuilt list; clear() makes the
  // moved-from vector surely empty.
  std::vector<TRef<TDaxObject>> old = std::move(children_);
  children_.clear();
  AddChildrenOf(*props_);
  // Old children that were not rebuilt and still point here are detached, so none keeps a parent
  // pointer to an object that no longer lists it.
  for (auto& o : old)
    if (o->parent_ == this && std::find(children_.begin(), children_.end(), o) == children_.end())
      o->parent_ = nullptr;
}

// The bound object is reused only when the kind it was made for equals the record's kind;
// otherwise the record is unbound and gets a new object below.
void TDaxObject::AddChildrenOf(TDaxObjectProps& record) {
  for (const TRef<TDaxObjectProps>& c : record.Children()) {
    TRef<TDaxObject> object;
    if (TDaxObject* bound = c->BoundObject()) {
      // A record whose kind changed needs an object of the new class.
      if (bound->kind_ == c->Kind())
        object = TRef<TDaxObject>::Share(bound);
      else
        c->UnbindObject(bound);
    }
    bool fresh = !object;
    // Kind 0 never gets an object; its record only groups children.
    if (fresh && c->Kind() != 0) object = CreateObject(c->Kind());
    if (!object) {
      // No object of this kind: its children attach to the nearest ancestor object.
      AddChildrenOf(*c);
      continue;
    }
    // Only new objects are bound; a reused object is already bound to this record.
    if (fresh) {
      object->Attach(this, c);
      object->kind_ = c->Kind();
    }
    // Set again for reused objects, since the record may now sit under a different parent.
    object->parent_ = this;
    // Pushed before LoadAndBuild, because TDaxText::LoadProperties checks whether it is already
    // its button parent's first child.
    children_.push_back(object);
    object->LoadAndBuild();
  }
}

void TDaxObject::LoadAndBuild() {
  LoadProperties();
  BuildChildren();
}

TObjectColor TDaxObject::Convert(TObjectColor c) const {
  TDaxSlideHost* host = Host();
  if (!host || !host->ColorManaged()) return c;
  // Packed as 0xAARRGGBB for the host; the result's low three bytes are unpacked back as blue,
  // green and red, while the original alpha is kept.
  uint32_t argb = static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 |
                  static_cast<uint32_t>(c.g) << 8 | c.b;
  argb = host->ConvertColor(argb);
  return {static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8),
          static_cast<uint8_t>(argb >> 16), c.a};
}

TObjectColor TDaxObject::ReadColor(std::string_view key, TObjectColor def) const {
  const ini::TIniItem* item = Doc().FindKey(key);
  return Convert(item ? ParseObjectColor(item->Value(), def) : def);
}

// Every key passes its default, so a reload of a record with a key removed returns that field to
// the class default.
void TDaxObject::LoadProperties() {
  const ini::TIniObject& doc = Doc();
  name_ = props_->Name();
  fitMode_ = ReadEnum(doc, "FitMode", {"None", "PlaceInto", "Cover"}, TFitMode::PlaceInto);
  posMode_ = ReadEnum(doc, "PosMode", {"Absolute", "Percent"}, TPosMode::Percent);
  centerMode_ = ReadEnum(doc, "CenterMode", {"Absolute", "Percent"}, TPosMode::Percent);
  transpForClick_ = doc.ReadBool("TranspForClick", false);
  shadow_.enabled = doc.ReadBool("ShadowEnable", false);
  shadow_.size = ReadF(doc, "ShadowSize", 16);
  shadow_.color = ReadColor("ShadowColor", {0, 0, 0, 255});
  shadow_.opacity = ReadF(doc, "ShadowOpacity", 59);
  shadow_.distance = ReadF(doc, "ShadowDistance", 1.5f);
  shadow_.angle = ReadF(doc, "ShadowAngle", 45);
  shadow_.spreadIndex = doc.ReadInteger("ShadowSpreadIndex", 0);
  shadow_.threeD = doc.ReadBool("3DShadow", false);
  // HideMode 1 hides when facing, 2 when turned, 3 both; any other value neither.
  int32_t hide = doc.ReadInteger("HideMode", 0);
  hideFacing_ = hide == 1 || hide == 3;
  hideTurned_ = hide == 2 || hide == 3;
  childInvis_ = doc.ReadBool("ChildInvis", false);
  action_ = doc.ReadString("Action", "");
}

double TDaxObject::VisibleFrom() const {
  // Slide begin plus DeltaTime1: begin 1000 ms with DeltaTime1 500 gives 1500 ms; VisibleUntil
  // likewise subtracts DeltaTime2 from the slide end.
  return OriginTime(TTimeOrigin::SlideBegin) + props_->DeltaTime1();
}

double TDaxObject::VisibleUntil() const {
  return OriginTime(TTimeOrigin::SlideEnd) - props_->DeltaTime2();
}

bool TDaxObject::Evaluate(const TFrameTime& frame, bool recursive) {
  const double time = frame.showMs;
  TDaxSlide* slide = Slide();
  // The records take slide-relative time: show time 12000 ms with a slide starting at 10000 ms
  // evaluates them at 2000 ms; without a slide the show time is used.
  props_->EvaluateAt(time - (slide ? slide->Start() : 0), false);
  // Both ends are inclusive, within 0.00001 ms, to absorb rounding in the sums.
  bool inside = time - VisibleFrom() > -0.00001 && time - VisibleUntil() < 0.00001;
  // The changed flag is raised only when the object crosses a window boundary, not on every frame.
  if (inside != inWindow_) {
    inWindow_ = inside;
    SetChanged(true);
  }
  // Children are evaluated even when this object is outside its window.
  if (recursive)
    for (auto& child : children_) child->Evaluate(frame, true);
  return inside;
}

void TDaxObject::Size(double& width, double& height) const {
  // Objects with no content of their own have a 0 x 0 rectangle.
  width = height = 0;
}

void TDaxObject::DumpFields(std::string& out) const {
  // Apart from the kind, each field is written only when it differs from the class default, so
  // dumps stay short.
  Field(out, "kind", std::to_string(props_->Kind()));
  if (fitMode_ != TFitMode::PlaceInto) Field(out, "fit", std::to_string(int(fitMode_)));
  if (posMode_ != TPosMode::Percent) Field(out, "pos", "abs");
  if (centerMode_ != TPosMode::Percent) Field(out, "center", "abs");
  if (transpForClick_) Field(out, "transp", "1");
  if (!TreeNode()) Field(out, "treenode", "0");
  if (shadow_.enabled)
    Field(out, "shadow",
          Num(shadow_.size) + "," + ColorText(shadow_.color) + "," + Num(shadow_.opacity) + "," +
              Num(shadow_.distance) + "," + Num(shadow_.angle) + "," +
              std::to_string(shadow_.spreadIndex) + (shadow_.threeD ? ",3d" : ""));
  if (hideFacing_) Field(out, "hidefacing", "1");
  if (hideTurned_) Field(out, "hideturned", "1");
  if (childInvis_) Field(out, "childinvis", "1");
  if (!action_.empty()) Field(out, "action", action_);
  // The window is shown only when a delta moves it away from the slide's own bounds.
  if (props_->DeltaTime1() != 0 || props_->DeltaTime2() != 0)
    Field(out, "window", Num(VisibleFrom()) + ".." + Num(VisibleUntil()));
}

void TDaxImage::LoadProperties() {
  TDaxObject::LoadProperties();
  const ini::TIniObject& doc = Doc();
  antialiased_ = doc.ReadBool("Antialiased", true);
  filtering_ = ReadEnum(doc, "Filtering", {"Nearest", "Bilinear", "Default"}, TFiltering::Default);
  imageName_ = doc.ReadString("ImageName", "");
  mipLodBias_ = ReadF(doc, "MipLodBias", 0);
  replaceIndex_ = doc.ReadInteger("ReplaceWithEffectBuffer", 0);
  border_.border = doc.ReadBool("EnableBorder", false);
  border_.crop = doc.ReadBool("EnableCrop", false);
  border_.aspect = doc.ReadBool("EnableAspect", false);
  border_.borderWidth = ReadF(doc, "BorderWidth", 1.5f);
  border_.borderColor = ReadColor("BorderColor", {255, 255, 255, 255});
  ini::TCommaList crop(doc.ReadString("CropRect", ""));
  // Exactly four crop values are read; missing or non-finite ones become 0.
  for (int i = 0; i < 4; ++i) {
    float v = static_cast<float>(crop.AsFloat(i, 0));
    border_.cropRect[i] = std::isfinite(v) ? v : 0;
  }
  border_.aspectValue = ReadF(doc, "Aspect", 0);
  animation_.enabled = doc.ReadBool("AnimEnable", false);
  // Frame sizes divide by these.
  animation_.columns = std::max(1, doc.ReadInteger("AnimColumns", 1));
  animation_.rows = std::max(1, doc.ReadInteger("AnimRows", 1));
  animation_.repCount = doc.ReadInteger("AnimRepCount", 0);
  animation_.count = doc.ReadInteger("AnimCount", 0);
  animation_.offset = ReadF(doc, "AnimOffset", 0);
  animation_.interval = doc.ReadString("AnimInterval", "");
  // Reset first so that a removed or non-integer "ImageIndex" leaves no earlier value behind.
  imageIndex_.reset();
  if (const ini::TIniItem* index = doc.FindKey("ImageIndex"))
    if (auto v = ini::ParseIniInteger(index->Value())) imageIndex_ = *v;
  restoreAlpha_ = doc.ReadBool("RestoreAlpha", false);
  // Last, because the aspect keys it passes to the record must already be read.
  LoadPicture();
}

void TDaxImage::LoadPicture() {
  TDaxSlideHost* host = Host();
  // The picture is reopened only when the name changes; with no host, no picture source or an
  // empty name the picture stays empty and the remembered name is cleared, so a later call
  // retries.
  if (imageName_ != pictureName_) {
    picture_ = {};
    pictureName_.clear();
    if (host && host->Pictures() && !imageName_.empty()) {
      picture_ = host->Pictures()->OpenImage(imageName_);
      pictureName_ = imageName_;
    }
  }
  // Runs on every load even when the picture is kept, since the aspect keys may have changed.
  if (picture_)
    Props().SetAspect(border_.aspect, border_.aspectValue, picture_.Store()->Width(),
                      picture_.Store()->Height());
}

void TDaxImage::SetPicture(image::TDaxImage picture) {
  picture_ = std::move(picture);
  // Recording the current name keeps the handed-in picture through later LoadPicture calls until
  // "ImageName" changes.
  pictureName_ = imageName_;
  if (picture_)
    Props().SetAspect(border_.aspect, border_.aspectValue, picture_.Store()->Width(),
                      picture_.Store()->Height());
}

namespace {

// A content size iw x ih fitted into the parent's rectangle by the fit mode.
void FitIntoParent(const TDaxObject& object, double iw, double ih, double& width, double& height) {
  double pw = 0, ph = 0;
  if (object.Parent()) object.Parent()->Size(pw, ph);
  double s = 1;
  // Scale stays 1 for "None" or when any side is 0: a 400 x 200 picture in an 800 x 600 parent
  // gives s = min(2, 3) = 2, or 800 x 400, under PlaceInto, and s = 3, or 1200 x 600, under Cover.
  if (iw > 0 && ih > 0 && pw > 0 && ph > 0) {
    if (object.FitMode() == TFitMode::PlaceInto) s = std::min(pw / iw, ph / ih);
    if (object.FitMode() == TFitMode::Cover) s = std::max(pw / iw, ph / ih);
  }
  width = iw * s;
  height = ih * s;
}

}  // namespace

void TDaxImage::Size(double& width, double& height) const {
  width = height = 0;
  if (!picture_) return;
  double iw = picture_.Store()->Width(), ih = picture_.Store()->Height();
  if (animation_.enabled) {
    // One animation frame: the sheet is divided into columns and rows, both at least 1 after
    // LoadProperties.
    iw /= animation_.columns;
    ih /= animation_.rows;
  }
  // A forced aspect shows the middle of the picture (the aspect factors' window at zoom 100):
  // the rectangle takes that shape, so that the picture is not stretched.
  const double a = border_.aspectValue;
  // With a 400 x 200 frame (ratio 2), aspect 1.5 narrows the width to 300; aspect 3 lowers the
  // height to about 133.3.
  if (border_.aspect && a > 0 && iw > 0 && ih > 0) {
    if (a < iw / ih)
      iw = a * ih;
    else
      ih = iw / a;
  }
  FitIntoParent(*this, iw, ih, width, height);
}

void TDaxImage::DumpFields(std::string& out) const {
  TDaxObject::DumpFields(out);
  if (!imageName_.empty()) Field(out, "image", imageName_);
  if (!antialiased_) Field(out, "antialiased", "0");
  if (filtering_ != TFiltering::Default) Field(out, "filtering", std::to_string(int(filtering_)));
  if (mipLodBias_ != 0) Field(out, "lodbias", Num(mipLodBias_));
  if (replaceIndex_ != 0) Field(out, "replace", std::to_string(replaceIndex_));
  if (border_.border)
    Field(out, "border", Num(border_.borderWidth) + "," + ColorText(border_.borderColor));
  if (border_.crop)
    Field(out, "crop",
          Num(border_.cropRect[0]) + "," + Num(border_.cropRect[1]) + "," +
              Num(border_.cropRect[2]) + "," + Num(border_.cropRect[3]));
  if (border_.aspect) Field(out, "aspect", Num(border_.aspectValue));
  if (animation_.enabled)
    Field(out, "anim",
          std::to_string(animation_.columns) + "x" + std::to_string(animation_.rows) + "," +
              std::to_string(animation_.repCount) + "," + Num(animation_.offset) + "," +
              std::to_string(animation_.count) + "," + animation_.interval);
  if (imageIndex_) Field(out, "index", std::to_string(*imageIndex_));
  if (restoreAlpha_) Field(out, "restorealpha", "1");
}

void TDaxText::LoadProperties() {
  TDaxImage::LoadProperties();
  const ini::TIniObject& doc = Doc();
  // Texts ignore the image's "Antialiased" key, which the base call has already read.
  antialiased_ = false;
  // Texts have a shadow unless the key turns it off, unlike the base default.
  SetShadowEnabled(doc.ReadBool("ShadowEnable", true));
  color_ = ReadColor("TextColor", {255, 255, 255, 255});
  // Defaults chain: hover falls back to the text colour and click to the hover colour, which is
  // also why DumpFields compares them in that order.
  hoverColor_ = ReadColor("TextColorHover", color_);
  clickColor_ = ReadColor("TextColorClick", hoverColor_);
  fontName_ = doc.ReadString("FontName", "Arial");
  fontStyle_ = 0;
  ini::TCommaList styles(doc.ReadString("FontStyle", ""));
  static constexpr const char* kStyles[] = {"Bold", "Italic", "Underline", "StrikeOut"};
  // Each comma field naming a style sets its bit: "Bold,Italic" gives kBold | kItalic = 3; unknown
  // names are skipped.
  for (int i = 0; i < styles.Count(); ++i)
    for (int s = 0; s < 4; ++s)
      if (styles.Field(i) == kStyles[s]) fontStyle_ |= 1u << s;
  align_ = ReadEnum(doc, "TextAlign", {"Left", "Center", "Right"}, TTextAlign::Center);
  lineSpacing_ = doc.ReadInteger("LineSpacing", 0);
  rasterize_ = doc.ReadBool("Rasterize", false);
  rasterizedGuid_ = doc.ReadString("RasterizedGUID", "");
  isComment_ = doc.ReadBool("IsComment", false);
  lines_ = TextLines(doc.ReadString("Text", ""));
  // A button's first child is its caption: one line.
  if (dynamic_cast<const TDaxButton*>(Parent()) && Parent()->ChildCount() > 0 &&
      Parent()->Child(0) == this)
    lines_.resize(1);
  // A text with no visible characters keeps one line holding a single space.
  if (std::all_of(lines_.begin(), lines_.end(), [](const std::string& l) { return l.empty(); }))
    lines_.assign(1, " ");
}

TObjectColor TDaxText::StateColor() const {
  // A button's caption follows the pointer over its button as well.
  uint8_t state = PointerState();
  // The higher state wins: pressed (2) over hover (1), whether it comes from the text or from its
  // button.
  if (auto* button = dynamic_cast<const TDaxButton*>(Parent()); button && button->Caption() == this)
    state = std::max(state, button->PointerState());
  if (state == kPointerPressed) return clickColor_;
  if (state == kPointerHover) return hoverColor_;
  return color_;
}

void TDaxText::SetRasterizedPicture(image::TDaxImage picture) {
  SetPicture(std::move(picture));
  // True only when the handed-in picture is not empty.
  showsRasterized_ = static_cast<bool>(Picture());
}

void TDaxText::SetTextPicture(image::TDaxImage picture) {
  SetPicture(std::move(picture));
  showsRasterized_ = false;
}

void TDaxText::DumpFields(std::string& out) const {
  TDaxImage::DumpFields(out);
  Field(out, "color", ColorText(color_));
  if (!(hoverColor_ == color_)) Field(out, "hover", ColorText(hoverColor_));
  if (!(clickColor_ == hoverColor_)) Field(out, "click", ColorText(clickColor_));
  Field(out, "font", fontName_);
  if (fontStyle_) Field(out, "style", std::to_string(fontStyle_));
  if (align_ != TTextAlign::Center) Field(out, "align", std::to_string(int(align_)));
  if (lineSpacing_) Field(out, "spacing", std::to_string(lineSpacing_));
  if (rasterize_) Field(out, "rasterize", rasterizedGuid_);
  if (isComment_) Field(out, "comment", "1");
  std::string text;
  // Lines are joined with "|" so that the whole text stays on one dump line.
  for (size_t i = 0; i < lines_.size(); ++i) text += (i ? "|" : "") + lines_[i];
  Field(out, "text", "\"" + text + "\"");
}

void TDaxButton::LoadProperties() {
  TDaxImage::LoadProperties();
  const ini::TIniObject& doc = Doc();
  // Buttons ignore the image's "MipLodBias" key, which the base call has already read.
  mipLodBias_ = 0;
  theme_ = doc.ReadString("Theme", "");
  btnOpacity_ = ReadF(doc, "BtnOpacity", 100);
  txtOpacity_ = ReadF(doc, "TxtOpacity", 100);
  hue_ = doc.ReadInteger("Hue", 0);
  saturation_ = doc.ReadInteger("Saturation", 0);
  lightness_ = doc.ReadInteger("Lightness", 0);
  // Dropped so that the face grading is rebuilt with the new HSL values.
  faceGrade_ = TColorGradeWrapper();
  // The default is the current value: 0 on the first load; on a reload without the key the earlier
  // width stays.
  minWidth_ = ReadF(doc, "BtnMinWidth", minWidth_);
  offsetX_ = ReadF(doc, "BtnOffsetX", 100);
}

TDaxText* TDaxButton::Caption() const {
  return ChildCount() > 0 ? dynamic_cast<TDaxText*>(Child(0)) : nullptr;
}

void TDaxButton::Size(double& width, double& height) const {
  double w = 0, h = 0;
  NaturalSize(w, h);
  FitIntoParent(*this, w, h, width, height);
}

void TDaxButton::NaturalSize(double& width, double& height) const {
  // The caption's bitmap (one line) gives the line height L. The button is 2 L high: theme
  // pictures leave their caption about half their height, and the caps, as wide as the button
  // is high, then keep the theme's square shape. Without a caption bitmap the theme's height
  // stands in for 2 L. The width is the larger of "BtnMinWidth" and the caption plus
  // "BtnOffsetX" percent of L on each side.
  double cw = 0, lineHeight = 0;
  if (const TDaxText* caption = Caption(); caption && caption->Picture()) {
    cw = caption->Picture().Store()->Width();
    lineHeight = caption->Picture().Store()->Height();
  } else if (Picture()) {
    lineHeight = Picture().Store()->Height() / 2.0;
  }
  // A negative or non-finite offset counts as 0.
  const double offset = std::isfinite(offsetX_) ? std::max(0.0, double(offsetX_)) : 0;
  const double h = 2 * lineHeight;
  // A 120 x 20 caption bitmap with offset 100 gives height 40 and width 120 + 2 x 20 = 160; a
  // "BtnMinWidth" of 200 widens it to 200.
  double w = cw + 2 * lineHeight * offset / 100;
  if (std::isfinite(minWidth_) && minWidth_ > w) w = minWidth_;
  width = w;
  height = h;
}

void TDaxButton::DumpFields(std::string& out) const {
  TDaxImage::DumpFields(out);
  // Theme and opacities are always written, even at their defaults.
  Field(out, "theme", theme_);
  Field(out, "opacity", Num(btnOpacity_) + "," + Num(txtOpacity_));
  if (hue_ || saturation_ || lightness_)
    Field(out, "hsl",
          std::to_string(hue_) + "," + std::to_string(saturation_) + "," +
              std::to_string(lightness_));
  if (minWidth_ != 0) Field(out, "minwidth", Num(minWidth_));
  if (offsetX_ != 100) Field(out, "offsetx", Num(offsetX_));
}

void TDaxBox::LoadProperties() {
  TDaxObject::LoadProperties();
  const ini::TIniObject& doc = Doc();
  ReadSize(doc, width_, height_);
  fill_ =
      ReadEnum(doc, "FillMode", {"Solid", "HGradient", "VGradient", "TLBRGradient", "TRBLGradient"},
               TBoxFill::Solid);
  color1_ = ReadColor("Color1", {0, 0, 0, 255});
  color2_ = ReadColor("Color2", {0, 0, 0, 255});
  // The alpha keys replace whatever alpha the colour keys gave, clamped to a byte: 300 becomes 255
  // and -4 becomes 0.
  color1_.a = static_cast<uint8_t>(std::clamp(doc.ReadInteger("Alpha1", 255), 0, 255));
  color2_.a = static_cast<uint8_t>(std::clamp(doc.ReadInteger("Alpha2", 255), 0, 255));
  antialiased_ = doc.ReadBool("Antialiased", false);
  // Kind 3, one of the three kinds made as boxes, marks a splitter.
  splitter_ = Props().Kind() == 3;
}

void TDaxBox::Size(double& width, double& height) const {
  width = width_;
  height = height_;
}

void TDaxBox::DumpFields(std::string& out) const {
  TDaxObject::DumpFields(out);
  Field(out, "size", std::to_string(width_) + "x" + std::to_string(height_));
  Field(out, "fill",
        std::to_string(int(fill_)) + "," + ColorText(color1_) + "," + ColorText(color2_));
  if (antialiased_) Field(out, "antialiased", "1");
  if (splitter_) Field(out, "splitter", "1");
}

void TDaxViewPort::LoadProperties() {
  TDaxObject::LoadProperties();
  ReadSize(Doc(), width_, height_);
}

void TDaxViewPort::Size(double& width, double& height) const {
  width = width_;
  height = height_;
}

void TDaxViewPort::DumpFields(std::string& out) const {
  TDaxObject::DumpFields(out);
  Field(out, "size", std::to_string(width_) + "x" + std::to_string(height_));
}

void TDaxMaskStencil::LoadProperties() {
  TDaxObject::LoadProperties();
  // Masks let clicks through unless the key says otherwise, overriding the base's false default.
  SetTranspForClick(Doc().ReadBool("TranspForClick", true));
}

void TDaxMaskStencil::Size(double& width, double& height) const {
  // Without a parent the mask is 0 x 0.
  width = height = 0;
  if (Parent()) Parent()->Size(width, height);
}

void TDaxMaskContent::LoadProperties() {
  TDaxObject::LoadProperties();
  SetTranspForClick(Doc().ReadBool("TranspForClick", true));
}

void TDaxMaskContent::Size(double& width, double& height) const {
  width = height = 0;
  if (Parent()) Parent()->Size(width, height);
}

namespace {
void DumpObject(const TDaxObject& object, int depth, std::string& out) {
  // Two spaces per level, then the object and its fields, then its children in order, depth first.
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += object.ClassName() + " " + object.Name();
  object.DumpFields(out);
  out += '\n';
  for (int i = 0; i < object.ChildCount(); ++i) DumpObject(*object.Child(i), depth + 1, out);
}
}  // namespace

std::string DumpTree(const TDaxObject& root) {
  std::string out;
  DumpObject(root, 0, out);
  return out;
}

}  // namespace dax::show
