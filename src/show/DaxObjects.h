// The slide object tree: slides and the objects in them, built from the show document with
// their property records, evaluated at show times.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/FrameTime.h"
#include "foundation/RefObject.h"
#include "gfx/compose/DeviceDrawer.h"
#include "gfx/compose/DrawItem.h"
#include "image/ImageCache.h"
#include "ini/IniList.h"
#include "show/ActionInfo.h"
#include "show/ObjectFilters.h"
#include "show/ObjectProps.h"
#include "show/ShadowTasks.h"

namespace dax::show {

class TDaxSlide;
class TDaxSlideHost;
class TObjectGrading;
struct TObjectPlacement;
struct TDrawPass;
struct TPlacedObject;
struct TShadowSource;

// Colours as objects keep them: blue, green, red and alpha bytes.
struct TObjectColor {
  uint8_t b = 0, g = 0, r = 0, a = 255;
  friend bool operator==(const TObjectColor&, const TObjectColor&) = default;
};

enum class TFitMode : uint8_t { None = 0, PlaceInto = 1, Cover = 2 };
enum class TPosMode : uint8_t { Absolute = 0, Percent = 1 };

// The parses "kind", "kind,number" and "kind,number,text" (decimal numbers; the text is the
// rest of the line, commas included). The show format never spelled the form out; any other
// text, or an unknown kind, is no action.
TDaxActionInfo ParseAction(std::string_view text);

// The drawable item of a slide object.
class TDaxParams : public gfx::TDrawItem {
 protected:
  ~TDaxParams() override = default;
};

class TDaxObject : public TDaxParams {
 public:
  struct TShadow {
    bool enabled = false;
    float size = 16;
    TObjectColor color;
    float opacity = 59;
    float distance = 1.5f;
    float angle = 45;
    int32_t spreadIndex = 0;
    bool threeD = false;
  };

  // Origin times are the slide's: objects ask their slide.
  virtual double OriginTime(TTimeOrigin origin) const;
  // Rebuilds the children from the property record's children, reusing bound objects.
  virtual void BuildChildren();
  // Sets the defaults of the class, then reads the document object's keys.
  virtual void LoadProperties();
  virtual void LoadAndBuild();
  // Brings the animated values to the frame's show time; true when inside the visibility
  // window.
  virtual bool Evaluate(const TFrameTime& frame, bool recursive);
  // A frame of its own at show time `time` (building, inspecting, tests).
  bool Evaluate(double time, bool recursive) { return Evaluate(TFrameTime{time}, recursive); }
  virtual TDaxSlideHost* Host() const;
  virtual TDaxSlide* Slide() const;

  // Draws the object and its children where the tree places them, when the object is inside
  // its window (as last evaluated); nothing for an object outside a slide.
  void Draw(gfx::TDeviceDrawer& drawer) override;
  // Clears the changed flags of the object and its children: the change has been shown.
  void AfterDraw(gfx::TDeviceDrawer& drawer) override;
  // The evaluated "Blur": positive blurs the object with its children, negative sharpens.
  float BlurOrSharpen() const override;

  TDaxObject* Parent() const { return parent_; }
  TDaxObjectProps& Props() const { return *props_; }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  TDaxObject* Child(int i) const { return children_[static_cast<size_t>(i)].Get(); }
  const std::string& Name() const { return name_; }

  TFitMode FitMode() const { return fitMode_; }
  TPosMode PosMode() const { return posMode_; }
  TPosMode CenterMode() const { return centerMode_; }
  bool TranspForClick() const { return transpForClick_; }
  bool TreeNode() const { return props_->TreeNode(); }
  const TShadow& Shadow() const { return shadow_; }
  // The shadow last asked for is still being made.
  bool ShadowPending() const { return shadowJob_ && !shadowJob_->Done(); }
  bool HideFacing() const { return hideFacing_; }
  bool HideTurned() const { return hideTurned_; }
  bool ChildInvis() const { return childInvis_; }
  const std::string& Action() const { return action_; }
  bool InWindow() const { return inWindow_; }
  // Where the pointer is: texts take their hover and click colours from it.
  static constexpr uint8_t kPointerNone = 0, kPointerHover = 1, kPointerPressed = 2;
  uint8_t PointerState() const { return pointerState_; }
  void SetPointerState(uint8_t state) { pointerState_ = state; }
  // The visibility window in show time.
  double VisibleFrom() const;
  double VisibleUntil() const;

  // Design-pixel size of the object's rectangle (before its animated scale).
  virtual void Size(double& width, double& height) const;
  // Appends "key=value" fields for tree dumps.
  virtual void DumpFields(std::string& out) const;

 protected:
  TDaxObject() = default;
  ~TDaxObject() override;
  // Binds the record (once) and places the object under `parent`.
  void Attach(TDaxObject* parent, TRef<TDaxObjectProps> props);
  const ini::TIniObject& Doc() const { return *props_->Object(); }
  // A colour key as the show shows it (converted when colour management is on).
  TObjectColor ReadColor(std::string_view key, TObjectColor def) const;
  TObjectColor Convert(TObjectColor c) const;
  void SetShadowEnabled(bool enabled) { shadow_.enabled = enabled; }
  void SetTranspForClick(bool transparent) { transpForClick_ = transparent; }

  // The object (when facing-visible) and then its children, at `placement`.
  void DrawPlaced(gfx::TDeviceDrawer& drawer, const TDrawPass& pass,
                  const TObjectPlacement& placement);
  void DrawChildren(gfx::TDeviceDrawer& drawer, const TDrawPass& pass,
                    const TObjectPlacement& placement);
  // The object's own picture; nothing for objects that only hold children.
  virtual void DrawContent(gfx::TDeviceDrawer& drawer, const TDrawPass& pass,
                           const TPlacedObject& placed);
  // What the shadow is cast from when the object draws as `placed`, laid out at `at` (its
  // placement, flat unless "3DShadow"); false: the object casts none.
  virtual bool ShadowSource(const TDrawPass& pass, const TPlacedObject& placed,
                            const TObjectPlacement& at, TShadowSource& out) const;
  // The shadow under the object (see the source for the rules), asked for when missing.
  void DrawShadow(gfx::TDeviceDrawer& drawer, const TDrawPass& pass, const TPlacedObject& placed);

 private:
  friend class TDaxSlide;
  friend TRef<TDaxObject> CreateObject(int kind);
  void AddChildrenOf(TDaxObjectProps& record);

  TDaxObject* parent_ = nullptr;
  TRef<TDaxObjectProps> props_;
  std::vector<TRef<TDaxObject>> children_;
  std::string name_;
  TFitMode fitMode_ = TFitMode::PlaceInto;
  TPosMode posMode_ = TPosMode::Percent;
  TPosMode centerMode_ = TPosMode::Percent;
  bool transpForClick_ = false;
  TShadow shadow_;
  TRef<TShadowJob> shadowJob_;
  bool hideFacing_ = false;
  bool hideTurned_ = false;
  bool childInvis_ = false;
  std::string action_;
  bool inWindow_ = false;
  uint8_t pointerState_ = kPointerNone;
  int kind_ = 0;  // the kind the object was made for
};

struct TBorderParams {
  bool border = false;
  bool crop = false;
  bool aspect = false;
  float borderWidth = 1.5f;
  TObjectColor borderColor{255, 255, 255, 255};
  float cropRect[4] = {0, 0, 0, 0};
  float aspectValue = 0;
};

struct TImageAnimationParams {
  bool enabled = false;
  int32_t columns = 1;
  int32_t rows = 1;
  int32_t repCount = 0;
  float offset = 0;
  int32_t count = 0;
  std::string interval;
};

enum class TFiltering : uint8_t { Nearest = 0, Bilinear = 1, Default = 2 };

class TDaxImage : public TDaxObject {
 public:
  void LoadProperties() override;
  void Size(double& width, double& height) const override;
  void DumpFields(std::string& out) const override;

  const std::string& ImageName() const { return imageName_; }
  bool Antialiased() const { return antialiased_; }
  TFiltering Filtering() const { return filtering_; }
  float MipLodBias() const { return mipLodBias_; }
  int32_t ReplaceIndex() const { return replaceIndex_; }
  const TBorderParams& Border() const { return border_; }
  const TImageAnimationParams& Animation() const { return animation_; }
  std::optional<int32_t> ImageIndex() const { return imageIndex_; }
  bool RestoreAlpha() const { return restoreAlpha_; }
  // The decoded picture; empty until loaded (or for objects that make their own).
  const image::TDaxImage& Picture() const { return picture_; }
  // A picture handed in by whoever builds the slide instead of one named in the document (the
  // placeholders of a slide-based transition); kept while the name stays the same.
  void SetPicture(image::TDaxImage picture);

 protected:
  void DrawContent(gfx::TDeviceDrawer& drawer, const TDrawPass& pass,
                   const TPlacedObject& placed) override;
  // Opens the picture through the host when its name changed, and sets the aspect factors.
  void LoadPicture();
  bool ShadowSource(const TDrawPass& pass, const TPlacedObject& placed, const TObjectPlacement& at,
                    TShadowSource& out) const override;
  // The picture's shadow source at the level it draws at (0 with levelZero).
  bool PictureShadowSource(const TDrawPass& pass, const TPlacedObject& placed,
                           const TObjectPlacement& at, bool levelZero, TShadowSource& out) const;
  // The picture where the object lies. levelZero: the bitmap exists at level 0 only (texts);
  // tint: RGB the picture's colour is multiplied with.
  void DrawPicture(gfx::TDeviceDrawer& drawer, const TDrawPass& pass, const TPlacedObject& placed,
                   bool levelZero, uint32_t tint, float opacity, const gfx::TGrading& grading = {});

  std::string imageName_;
  bool antialiased_ = true;
  TFiltering filtering_ = TFiltering::Default;
  float mipLodBias_ = 0;
  int32_t replaceIndex_ = 0;
  TBorderParams border_;
  TImageAnimationParams animation_;
  std::optional<int32_t> imageIndex_;
  bool restoreAlpha_ = false;
  image::TDaxImage picture_;
  std::string pictureName_;  // the name picture_ was opened for
  // The keyframes' grading tables, made when first drawn graded.
  std::shared_ptr<TObjectGrading> grading_;
};

enum class TTextAlign : uint8_t { Left = 0, Center = 1, Right = 2 };

class TDaxText : public TDaxImage {
 public:
  static constexpr uint32_t kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8;

  void LoadProperties() override;
  void DumpFields(std::string& out) const override;

  TObjectColor Color() const { return color_; }
  TObjectColor HoverColor() const { return hoverColor_; }
  TObjectColor ClickColor() const { return clickColor_; }
  const std::string& FontName() const { return fontName_; }
  uint32_t FontStyle() const { return fontStyle_; }
  TTextAlign Align() const { return align_; }
  int32_t LineSpacing() const { return lineSpacing_; }
  bool Rasterize() const { return rasterize_; }
  const std::string& RasterizedGuid() const { return rasterizedGuid_; }
  bool IsComment() const { return isComment_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  // The colour for the pointer state.
  TObjectColor StateColor() const;
  // The show's pre-rendered picture of the text ("RasterizedGUID") instead of the produced one.
  void SetRasterizedPicture(image::TDaxImage picture);
  bool ShowsRasterized() const { return showsRasterized_; }
  // The produced bitmap (or nothing), kept as the text's picture.
  void SetTextPicture(image::TDaxImage picture);
  // Drawn by its button at the place the button gives.
  void DrawCaption(gfx::TDeviceDrawer& drawer, const TDrawPass& pass, const TPlacedObject& placed) {
    DrawContent(drawer, pass, placed);
  }

 protected:
  // The text bitmap tinted by the state's colour.
  void DrawContent(gfx::TDeviceDrawer& drawer, const TDrawPass& pass,
                   const TPlacedObject& placed) override;
  // The text's bitmap (level 0), or the show's picture of it.
  bool ShadowSource(const TDrawPass& pass, const TPlacedObject& placed, const TObjectPlacement& at,
                    TShadowSource& out) const override;

 private:
  TObjectColor color_;
  TObjectColor hoverColor_;
  TObjectColor clickColor_;
  std::string fontName_;
  uint32_t fontStyle_ = 0;
  TTextAlign align_ = TTextAlign::Center;
  int32_t lineSpacing_ = 0;
  bool rasterize_ = false;
  std::string rasterizedGuid_;
  bool isComment_ = false;
  bool showsRasterized_ = false;
  std::vector<std::string> lines_;
};

class TDaxButton : public TDaxImage {
 public:
  void LoadProperties() override;
  void DumpFields(std::string& out) const override;

  const std::string& Theme() const { return theme_; }
  float BtnOpacity() const { return btnOpacity_; }
  float TxtOpacity() const { return txtOpacity_; }
  int32_t Hue() const { return hue_; }
  int32_t Saturation() const { return saturation_; }
  int32_t Lightness() const { return lightness_; }
  float MinWidth() const { return minWidth_; }
  float OffsetX() const { return offsetX_; }
  // The first child when it is a text: drawn by the button, not on its own.
  TDaxText* Caption() const;
  // The natural size, fitted as images are.
  void Size(double& width, double& height) const override;
  // From the caption's bitmap and the theme (see the source), before fitting.
  void NaturalSize(double& width, double& height) const;

 protected:
  // The theme (its picture is what the button producer gives) in three slices, and the caption.
  void DrawContent(gfx::TDeviceDrawer& drawer, const TDrawPass& pass,
                   const TPlacedObject& placed) override;
  // Buttons cast no shadow: their face is sliced, not one picture.
  bool ShadowSource(const TDrawPass&, const TPlacedObject&, const TObjectPlacement&,
                    TShadowSource&) const override {
    return false;
  }

 private:
  void DrawTheme(gfx::TDeviceDrawer& drawer, const TDrawPass& pass, const TPlacedObject& placed,
                 float opacity);
  // "Hue", "Saturation", "Lightness" as an "HSL" grading of the face; none when all are 0.
  gfx::TGrading FaceGrading();

  std::string theme_;
  float btnOpacity_ = 100;
  float txtOpacity_ = 100;
  int32_t hue_ = 0;
  int32_t saturation_ = 0;
  int32_t lightness_ = 0;
  float minWidth_ = 0;
  float offsetX_ = 100;
  TColorGradeWrapper faceGrade_;  // made on first draw, dropped on reload
};

enum class TBoxFill : uint8_t { Solid = 0, HGradient = 1, VGradient = 2, TLBR = 3, TRBL = 4 };

class TDaxBox : public TDaxObject {
 public:
  void LoadProperties() override;
  void Size(double& width, double& height) const override;
  void DumpFields(std::string& out) const override;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  TBoxFill Fill() const { return fill_; }
  TObjectColor Color1() const { return color1_; }
  TObjectColor Color2() const { return color2_; }
  bool Antialiased() const { return antialiased_; }
  bool Splitter() const { return splitter_; }

 protected:
  void DrawContent(gfx::TDeviceDrawer& drawer, const TDrawPass& pass,
                   const TPlacedObject& placed) override;
  // An opaque mask of the box's rectangle.
  bool ShadowSource(const TDrawPass& pass, const TPlacedObject& placed, const TObjectPlacement& at,
                    TShadowSource& out) const override;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  TBoxFill fill_ = TBoxFill::Solid;
  TObjectColor color1_;
  TObjectColor color2_;
  bool antialiased_ = false;
  bool splitter_ = false;
};

class TDaxViewPort : public TDaxObject {
 public:
  void LoadProperties() override;
  void Size(double& width, double& height) const override;
  void DumpFields(std::string& out) const override;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// Masks take their parent's size and let clicks through.
class TDaxMaskStencil : public TDaxObject {
 public:
  void LoadProperties() override;
  void Size(double& width, double& height) const override;
};

class TDaxMaskContent : public TDaxObject {
 public:
  void LoadProperties() override;
  void Size(double& width, double& height) const override;
};

// Makes the object of a kind number, or null; later links handle kinds the earlier do not.
using TObjectFactory = TRef<TDaxObject> (*)(int kind);
void AddObjectFactory(TObjectFactory factory);
// Back to the show library's own kinds, as before any link was added.
void ResetObjectFactories();
TRef<TDaxObject> CreateObject(int kind);

// Whether an object of the tree inside its window (as last evaluated) waits for its shadow.
bool ShadowsPending(const TDaxObject& root);

// One line per object, indented by depth: class, name and its fields.
std::string DumpTree(const TDaxObject& root);

}  // namespace dax::show
