#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ShowFixtures.h"
#include "container/FileAccessor.h"
#include "gfx/compose/DeviceDrawer.h"
#include "gfx/device/Camera3D.h"
#include "image/PngLoader.h"
#include "image/ShowPictures.h"
#include "image/StandardLoaders.h"
#include "show/DaxSlide.h"
#include "show/ObjectContent.h"
#include "support/TempDir.h"

namespace dax::show {
namespace {

using test::Doc;

// Records every drawing call with its arguments; nested items draw as the base class lets
// them, masks draw both halves between markers.
class TFakeDrawer : public gfx::TDeviceDrawer {
 public:
  struct TCall {
    std::string line;
    const gfx::TDrawItem* item = nullptr;
    gfx::TPlacement placement;
    gfx::TImageDrawParams image;
    gfx::TBoxParams box;
    const image::TSysBitmapStore* store = nullptr;
  };
  std::vector<TCall> calls;

  TFakeDrawer() { screenRect_ = {0, 0, 1000, 700}; }

  void Clear(uint32_t) override { Add("Clear"); }
  void FillRect(const gfx::TIntRect&, uint32_t) override { Add("FillRect"); }
  void DrawItem(gfx::TDrawItem& item) override {
    Add("Item " + Num(item.BlurOrSharpen())).item = &item;
    gfx::TDeviceDrawer::DrawItem(item);
  }
  void DrawImage(const image::TImage& image, const gfx::TPlacement& placement,
                 const gfx::TImageDrawParams& params) override {
    char tint[16] = "";
    if (params.tint != 0xFFFFFF) std::snprintf(tint, sizeof tint, " tint %06X", params.tint);
    TCall& c = Add("Image " + image.Name() + " " + Num(params.opacity) + "% level " +
                   std::to_string(params.level) + " filter " + std::to_string(params.filter) +
                   (params.mips ? " mips" : "") + (params.antialiased ? " aa" : "") + tint);
    c.placement = placement;
    c.image = params;
    c.store = image.Store();
  }
  void DrawBox(const gfx::TPlacement& placement, const gfx::TBoxParams& box) override {
    char colors[40];
    std::snprintf(colors, sizeof colors, "%08X %08X", box.color1, box.color2);
    TCall& c = Add("Box " + std::to_string(box.type) + " " + colors + " " + Num(box.opacity) +
                   "% edges " + std::to_string(box.edges) + " " + Size(placement));
    c.placement = placement;
    c.box = box;
  }
  void DrawFrame(const gfx::TPlacement& placement, float width, uint32_t argb,
                 float opacity) override {
    char color[12];
    std::snprintf(color, sizeof color, "%08X", argb);
    Add("Frame " + Num(width) + " " + color + " " + Num(opacity) + "% " + Size(placement))
        .placement = placement;
  }
  void DrawColorQuad(const gfx::TPoint3&, const gfx::TPoint3&, uint32_t) override {
    Add("ColorQuad");
  }
  void DrawMasked(gfx::TDrawItem& mask, gfx::TDrawItem& content, float opacity,
                  const image::TImage* pattern) override {
    Add("Masked " + Num(opacity) + (pattern ? " pattern" : ""));
    Add("[mask]");
    mask.Draw(*this);
    Add("[content]");
    content.Draw(*this);
    Add("[end]");
  }
  void BeginSharpen() override { Add("BeginSharpen"); }
  void EndSharpen(float) override { Add("EndSharpen"); }
  void SetCamera(const gfx::TIntRect& camera, float designWidth, float designHeight,
                 bool fullViewport) override {
    gfx::TDeviceDrawer::SetCamera(camera, designWidth, designHeight, fullViewport);
    Add("Camera " + std::to_string(camera.left) + "," + std::to_string(camera.top) + " " +
        std::to_string(camera.Width()) + "x" + std::to_string(camera.Height()) + " " +
        Num(designWidth) + "x" + Num(designHeight) + (fullViewport ? " full" : ""));
  }

  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const TCall& c : calls) out.push_back(c.line);
    return out;
  }
  const TCall* Find(const std::string& prefix) const {
    for (const TCall& c : calls)
      if (c.line.rfind(prefix, 0) == 0) return &c;
    return nullptr;
  }

 private:
  static std::string Num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
  }
  static std::string Size(const gfx::TPlacement& p) {
    return Num(p.source.Width()) + "x" + Num(p.source.Height());
  }
  TCall& Add(std::string line) {
    calls.emplace_back().line = std::move(line);
    return calls.back();
  }
};

// Stands in for the text library: a text's bitmap is 10 pixels per character of its first
// line by 20, named after its lines; a button's theme "t.png" is 90 x 30.
class TFakeTextProducer : public TObjectContentProducer {
 public:
  TRef<image::TSysBitmapStore> Produce(const TDaxObject& object) override {
    const auto& text = dynamic_cast<const TDaxText&>(object);
    std::string name = "Text:";
    for (const std::string& line : text.Lines()) name += " " + line;
    const int width = 10 * static_cast<int>(text.Lines().front().size());
    return MakeRef<image::TWrapperBitmapStore>(name, TBitmap(width, 20));
  }
};
class TFakeButtonProducer : public TObjectContentProducer {
 public:
  TRef<image::TSysBitmapStore> Produce(const TDaxObject& object) override {
    if (dynamic_cast<const TDaxButton&>(object).Theme() != "t.png") return nullptr;
    return MakeRef<image::TWrapperBitmapStore>("Button: t.png", TBitmap(90, 30));
  }
};

// Design 400 x 300 shown on an 800 x 600 slide area: two screen pixels per design pixel.
struct TFixture {
  TRef<ini::TIniFile> document;
  TRef<image::TShowPictures> pictures;
  TRef<image::TCallbackHandle> provider;
  TRef<TDaxSlide> slide;
  TFakeDrawer* drawer = nullptr;
  TRef<TFakeDrawer> drawerRef = MakeRef<TFakeDrawer>();

  explicit TFixture(const std::string& text, double time = 1000) {
    image::RegisterStandardImageLoaders();  // the pictures here come from the provider
    pictures = MakeRef<image::TShowPictures>(container::DefaultAccessor(), nullptr);
    provider = pictures->AddImageProvider(
        [](const std::string& name) -> TRef<image::TSysBitmapStore> {
          if (name == "p.png") return MakeRef<image::TWrapperBitmapStore>(name, TBitmap(1600, 800));
          if (name == "bg.png") return MakeRef<image::TWrapperBitmapStore>(name, TBitmap(200, 50));
          return nullptr;
        },
        this);
    auto host = MakeRef<TDaxSlideHost>(container::DefaultAccessor(), pictures);
    host->SetDesignSize(400, 300);
    host->SetTextProducer(MakeRef<TFakeTextProducer>());
    host->SetButtonProducer(MakeRef<TFakeButtonProducer>());
    auto doc = Doc("[Times]\nopt_slidescount=1\nopt_synchpos1=5000\n" + text);
    document = doc;
    slide = MakeRef<TDaxSlide>(host);
    BuildSlide(*slide, doc->FindSection("Main"), doc->FindSection("Slide1"), false, 0, 0, 0, false,
               doc->FindSection("Times"));
    slide->Evaluate(time, true);
    drawer = drawerRef.Get();
    drawer->SetSlideRect({100, 50, 900, 650});
  }

  std::vector<std::string> Draw() {
    drawer->calls.clear();
    drawer->DrawItem(*slide);
    return drawer->Lines();
  }
  TDaxObject* Find(const std::string& name) const { return FindIn(*slide, name); }
  static TDaxObject* FindIn(TDaxObject& o, const std::string& name) {
    if (o.Name() == name) return &o;
    for (int i = 0; i < o.ChildCount(); ++i)
      if (TDaxObject* f = FindIn(*o.Child(i), name)) return f;
    return nullptr;
  }
};

const char* kSlide =
    "[Slide1]\nbstyle=1\nbcolor=255\n"
    "object Container:Root\n"
    // 1600 x 800 placed into 400 x 300: 400 x 200, here at half scale and half opacity.
    "  object Pic:Image\n    GUID={p}\n    ImageName=p.png\n    Filtering=Nearest\n"
    "    EnableBorder=1\n    BorderWidth=3\n    BorderColor=#00FF00\n"
    "    object K:KeyPoint\n      Opacity=50\n      ScaleX=50\n      ScaleY=50\n    end\n"
    "  end\n"
    "  object Turn:Image\n    GUID={r}\n    ImageName=p.png\n    Antialiased=0\n"
    "    object K:KeyPoint\n      Position=10,-5\n      ZPos=40\n      Angle=30\n"
    "      AngleX=20\n      CenterPos=10,20\n    end\n  end\n"
    "  object B:Box\n    GUID={b}\n    Size=100,60\n    FillMode=VGradient\n"
    "    Color1=#FF0000\n    Color2=#0000FF\n    Alpha2=128\n    Antialiased=1\n"
    "    object K:KeyPoint\n      Opacity=80\n    end\n"
    "    object Inner:Box\n      GUID={i}\n      Size=10,10\n      Color1=#FFFFFF\n    end\n"
    "  end\n"
    "  object Late:Box\n    GUID={l}\n    Size=11,11\n    DeltaTime1=3000\n  end\n"
    "  object Away:Box\n    GUID={a}\n    Size=12,12\n    HideMode=2\n"
    "    object K:KeyPoint\n      AngleY=180\n    end\n"
    "    object Kid:Box\n      GUID={k}\n      Size=13,13\n    end\n  end\n"
    "  object Flip:Box\n    GUID={f}\n    Size=14,14\n"
    "    object K:KeyPoint\n      AngleY=180\n    end\n  end\n"
    "  object Cap:Text\n    GUID={t}\n    Text=Hello\n    TextColor=#FF8000\n  end\n"
    "end\n";

TEST(ObjectDraw, SlideDrawsVisibleObjectsInOrder) {
  TFixture f(kSlide);
  EXPECT_EQ(f.Draw(),
            (std::vector<std::string>{
                "Item 0",  // the slide itself, through the test's DrawItem
                "Camera 100,50 800x600 400x300",
                "Box 8 FFFF0000 FF000000 100% edges 0 400x300",  // bcolor 255: red
                "Image p.png 50% level 1 filter 0 aa",
                "Frame 3 FF00FF00 50% 400x200",
                "Image p.png 100% level 0 filter 1 mips",
                "Box 5 FFFF0000 800000FF 80% edges 15 100x60",
                "Box 8 FFFFFFFF FF000000 80% edges 0 10x10",  // a tree node: parent's opacity
                // Late is outside its window; Away is turned away and hides, its
                // child does not; Flip is turned but has no hide mode.
                "Box 8 FF000000 FF000000 100% edges 0 13x13",
                "Box 8 FF000000 FF000000 100% edges 0 14x14",
                // Texts cast a shadow unless told not to: under the text, its own bitmap.
                "Image Shadow: 16:FF000000:0:0:Text: Hello:0:0,0,50,20 59% level 0 filter 1",
                // The text's white bitmap at level 0, tinted by its colour.
                "Image Text: Hello 100% level 0 filter 1 mips tint FF8000",
            }));

  // Later, Late's window has begun: it draws between B's subtree and Away's child.
  f.slide->Evaluate(3500, true);
  std::vector<std::string> later = f.Draw();
  ASSERT_EQ(later.size(), 13u);
  EXPECT_EQ(later[8], "Box 8 FF000000 FF000000 100% edges 0 11x11");

  // Changed flags set by evaluation are cleared once the frame is drawn.
  EXPECT_FALSE(f.Find("Late")->Changed());
}

TEST(ObjectDraw, PlacementCornersAreTheTreesCorners) {
  TFixture f(kSlide);
  f.Draw();
  const TObjectPlacement slidePlace = SlidePlacement(*f.slide);
  // The drawer's camera for the slide area: eye over the design centre, design height away.
  gfx::TScreenCamera camera;
  gfx::TCameraValues values;
  values.baseWidth = 400;
  values.baseHeight = 300;
  camera.Set({0, 0, 800, 600}, {200, 150, 300}, values);

  struct Case {
    const char* object;
    const char* call;
    std::array<TVec3, 4> expected;  // empty: from Corners() only
  };
  const Case cases[] = {
      {"Pic", "Image p.png 50%", {{{100, 100, 0}, {300, 100, 0}, {300, 200, 0}, {100, 200, 0}}}},
      {"Turn", "Image p.png 100%", {}},
      {"B", "Box 5", {{{150, 120, 0}, {250, 120, 0}, {250, 180, 0}, {150, 180, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    const TFakeDrawer::TCall* call = f.drawer->Find(c.call);
    ASSERT_NE(call, nullptr);
    const TObjectPlacement place = PlaceObject(*f.Find(c.object), slidePlace, slidePlace);
    const std::array<TVec3, 4> corners = Corners(place);
    const gfx::TFloatRect& r = call->placement.source;
    const float xs[4] = {r.left, r.right, r.right, r.left};
    const float ys[4] = {r.top, r.top, r.bottom, r.bottom};
    for (size_t i = 0; i < 4; ++i) {
      const gfx::TPoint3 w = gfx::PlacementPoint(call->placement, xs[i], ys[i]);
      EXPECT_NEAR(w.x, corners[i].x, 1e-3) << i;
      EXPECT_NEAR(w.y, corners[i].y, 1e-3) << i;
      EXPECT_NEAR(w.z, -corners[i].z, 1e-3) << i;  // z into the screen
      if (c.expected[2].x != 0) {
        EXPECT_NEAR(corners[i].x, c.expected[i].x, 1e-3);
        EXPECT_NEAR(corners[i].y, c.expected[i].y, 1e-3);
      }
      // The drawer's projection lands where hit testing projects, scaled to the screen.
      const std::optional<TVec3> hit = Project(*f.slide, corners[i]);
      gfx::TPoint3 screen;
      ASSERT_TRUE(hit && camera.Project(w, screen));
      EXPECT_NEAR(screen.x, hit->x * 2, 0.05) << i;
      EXPECT_NEAR(screen.y, hit->y * 2, 0.05) << i;
    }
  }
  // The turned image really is tilted: its corners leave the slide plane.
  const TObjectPlacement turn = PlaceObject(*f.Find("Turn"), slidePlace, slidePlace);
  EXPECT_GT(std::abs(Corners(turn)[0].z - Corners(turn)[2].z), 1);
}

TEST(ObjectDraw, ZoomPanAndAspectPickThePartShown) {
  // Zoom 200 shows half the picture each way; "OffsX" 100 moves it to the right edge.
  TFixture f(
      "[Slide1]\nobject Container:Root\n"
      "  object Z:Image\n    GUID={z}\n    ImageName=p.png\n"
      "    object K:KeyPoint\n      Zoom=200\n      OffsX=100\n      OffsY=-100\n    end\n"
      "  end\n"
      "  object A:Image\n    GUID={a}\n    ImageName=p.png\n    EnableAspect=1\n"
      "    Aspect=1\n  end\n"
      "end\n");
  f.Draw();
  struct Case {
    const char* object;
    gfx::TFloatRect source;
    double width, height;  // of the object's rectangle
  };
  const Case cases[] = {
      {"Z", {800, 0, 1600, 400}, 400, 200},
      // A square out of a 2:1 picture: its middle, in a square rectangle.
      {"A", {400, 0, 1200, 800}, 300, 300},
  };
  const TObjectPlacement slidePlace = SlidePlacement(*f.slide);
  size_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    const TFakeDrawer::TCall* call = nullptr;
    size_t seen = 0;
    for (const auto& each : f.drawer->calls)
      if (each.line.rfind("Image", 0) == 0 && seen++ == index) call = &each;
    ++index;
    ASSERT_NE(call, nullptr);
    const gfx::TFloatRect& r = call->placement.source;
    EXPECT_NEAR(r.left, c.source.left, 1e-3);
    EXPECT_NEAR(r.top, c.source.top, 1e-3);
    EXPECT_NEAR(r.right, c.source.right, 1e-3);
    EXPECT_NEAR(r.bottom, c.source.bottom, 1e-3);
    const TObjectPlacement place = PlaceObject(*f.Find(c.object), slidePlace, slidePlace);
    EXPECT_NEAR(place.width, c.width, 1e-6);
    EXPECT_NEAR(place.height, c.height, 1e-6);
    const gfx::TPoint3 br = gfx::PlacementPoint(call->placement, r.right, r.bottom);
    EXPECT_NEAR(br.x, Corners(place)[2].x, 1e-3);
    EXPECT_NEAR(br.y, Corners(place)[2].y, 1e-3);
  }
}

TEST(ObjectDraw, MasksBlurAndSharpen) {
  TFixture f(
      "[Slide1]\nbstyle=3\nbcolorstyle=2\nbcolor1=0\nbcolor2=16777215\n"
      "object Container:Root\n"
      "  object G:Box\n    GUID={g}\n    Size=200,100\n"
      "    object K:KeyPoint\n      Opacity=50\n    end\n"
      "    object M:MaskStencil\n      GUID={m}\n"
      "      object S:Box\n        GUID={s}\n        Size=50,50\n        Color1=#FFFFFF\n"
      "      end\n    end\n"
      "    object C:MaskContent\n      GUID={c}\n"
      "      object I:Box\n        GUID={i}\n        Size=80,80\n        Color1=#FF0000\n"
      "      end\n    end\n"
      "    object Lone:MaskStencil\n      GUID={n}\n"
      "      object X:Box\n        GUID={x}\n        Size=5,5\n      end\n    end\n"
      "  end\n"
      "  object Soft:Box\n    GUID={o}\n    Size=20,20\n"
      "    object K:KeyPoint\n      Blur=40\n    end\n"
      "    object Sub:Box\n      GUID={u}\n      Size=2,2\n    end\n  end\n"
      "  object Sharp:Box\n    GUID={h}\n    Size=30,30\n"
      "    object K:KeyPoint\n      Blur=-25\n    end\n  end\n"
      "end\n");
  std::vector<std::string> lines = f.Draw();
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Item 0",  // the slide itself, through the test's DrawItem
                       "Camera 100,50 800x600 400x300",
                       "Box 5 FF000000 FFFFFFFF 100% edges 0 400x300",  // top to bottom
                       "Box 8 FF000000 FF000000 50% edges 0 200x100",
                       // One pair, at the group's opacity, applied once by the drawer.
                       "Masked 50",
                       "[mask]",
                       "Box 8 FFFFFFFF FF000000 100% edges 0 50x50",
                       "[content]",
                       "Box 8 FFFF0000 FF000000 100% edges 0 80x80",
                       "[end]",
                       // The lone stencil shows nothing.
                       "Item 40",
                       "Box 8 FF000000 FF000000 100% edges 0 20x20",
                       "Box 8 FF000000 FF000000 100% edges 0 2x2",
                       "Item -25",
                       "Box 8 FF000000 FF000000 100% edges 0 30x30",
                   }));
  EXPECT_EQ(f.Find("Soft")->BlurOrSharpen(), 40);
  EXPECT_EQ(f.Find("Sharp")->BlurOrSharpen(), -25);
  EXPECT_EQ(f.drawer->Find("Item 40")->item, f.Find("Soft"));
}

TEST(ObjectDraw, BackgroundPictureFitsTheSlide) {
  // 200 x 50 fitted into 400 x 300 is 400 x 100; at 50 percent 200 x 50 design pixels, 400 x
  // 100 on screen: level 0.
  TFixture f("[Slide1]\nbstyle=2\nbfn=bg.png\nbsize=50\nobject Container:Root\nend\n");
  EXPECT_EQ(f.Draw(), (std::vector<std::string>{
                          "Item 0",
                          "Camera 100,50 800x600 400x300",
                          "Box 8 FF000000 FF000000 100% edges 0 400x300",
                          "Image bg.png 100% level 0 filter 1 mips",
                      }));
  const gfx::TPlacement& p = f.drawer->Find("Image bg.png")->placement;
  const gfx::TPoint3 tl = gfx::PlacementPoint(p, p.source.left, p.source.top);
  const gfx::TPoint3 br = gfx::PlacementPoint(p, p.source.right, p.source.bottom);
  EXPECT_NEAR(tl.x, 100, 1e-3);
  EXPECT_NEAR(tl.y, 125, 1e-3);
  EXPECT_NEAR(br.x, 300, 1e-3);
  EXPECT_NEAR(br.y, 175, 1e-3);
}

TEST(ObjectDraw, TextsTakeTheirPointerStatesColourAndCommentsDrawNothing) {
  TFixture f(
      "[Slide1]\nobject Container:Root\n"
      "  object T:Text\n    GUID={t}\n    Text=Hi\n    FitMode=None\n    ShadowEnable=0\n"
      "    TextColor=#FF0000\n    TextColorHover=#00FF00,128\n    TextColorClick=0,0,255\n"
      "    object K:KeyPoint\n      Opacity=50\n    end\n  end\n"
      "  object C:Text\n    GUID={c}\n    Text=Note\n    IsComment=1\n  end\n"
      "end\n");
  // The colour's alpha multiplies the opacity.
  struct TCase {
    uint8_t state;
    const char* line;
  };
  const TCase cases[] = {
      {TDaxObject::kPointerNone, "Image Text: Hi 50% level 0 filter 1 mips tint FF0000"},
      {TDaxObject::kPointerHover, "Image Text: Hi 25.098% level 0 filter 1 mips tint 00FF00"},
      {TDaxObject::kPointerPressed, "Image Text: Hi 50% level 0 filter 1 mips tint 0000FF"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.state);
    f.Find("T")->SetPointerState(c.state);
    const std::vector<std::string> lines = f.Draw();
    ASSERT_EQ(lines.size(), 4u);  // the comment is not drawn
    EXPECT_EQ(lines[3], c.line);
  }
  // Unfitted, the text is its bitmap's size: 10 pixels a character by 20.
  double w = 0, h = 0;
  f.Find("T")->Size(w, h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 20);
}

TEST(ObjectDraw, ButtonsDrawTheirThemeInThreeSlicesAndTheirCaptionOnce) {
  // The caption "Go" is 20 x 20: the button is 40 high, 20 + 2 × 50% × 20 = 40 wide unless
  // "BtnMinWidth" is larger.
  const std::string button =
      "    FitMode=None\n    BtnOpacity=80\n    TxtOpacity=50\n    BtnMinWidth=100\n"
      "    BtnOffsetX=50\n"
      "    object Cap:Text\n      GUID={c}\n      Text=Go\\nsecond line\n      FitMode=None\n"
      "      object K:KeyPoint\n        Opacity=60\n      end\n    end\n  end\nend\n";
  TFixture themed(
      "[Slide1]\nobject Container:Root\n  object B:Button\n    GUID={b}\n"
      "    Theme=t.png\n" +
      button);
  EXPECT_EQ(themed.Draw(), (std::vector<std::string>{
                               "Item 0",
                               "Camera 100,50 800x600 400x300",
                               "Box 8 FF000000 FF000000 100% edges 0 400x300",
                               "Image Button: t.png 80% level 0 filter 1 mips",
                               "Image Button: t.png 80% level 0 filter 1 mips",
                               "Image Button: t.png 80% level 0 filter 1 mips",
                               "Image Text: Go 30% level 0 filter 1 mips",
                           }));
  double w = 0, h = 0;
  themed.Find("B")->Size(w, h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 40);
  // The caps are squares of the theme (30 x 30 of 90 x 30) drawn 40 x 40 at the button's
  // ends (the button spans x 150..250, y 130..170); the middle stretches between them.
  const float expected[3][4] = {{150, 190, 0, 30}, {190, 210, 30, 60}, {210, 250, 60, 90}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const gfx::TPlacement& p = themed.drawer->calls[3 + i].placement;
    EXPECT_EQ(p.source.left, expected[i][2]);
    EXPECT_EQ(p.source.right, expected[i][3]);
    const gfx::TPoint3 tl = gfx::PlacementPoint(p, p.source.left, p.source.top);
    const gfx::TPoint3 br = gfx::PlacementPoint(p, p.source.right, p.source.bottom);
    EXPECT_NEAR(tl.x, expected[i][0], 1e-3);
    EXPECT_NEAR(br.x, expected[i][1], 1e-3);
    EXPECT_NEAR(tl.y, 130, 1e-3);
    EXPECT_NEAR(br.y, 170, 1e-3);
  }
  // The caption is centred at its own size.
  const gfx::TPlacement& cap = themed.drawer->calls[6].placement;
  const gfx::TPoint3 tl = gfx::PlacementPoint(cap, cap.source.left, cap.source.top);
  EXPECT_NEAR(tl.x, 190, 1e-3);
  EXPECT_NEAR(tl.y, 140, 1e-3);

  // Without its theme the button is a mid-grey box.
  TFixture plain(
      "[Slide1]\nobject Container:Root\n  object B:Button\n    GUID={b}\n"
      "    Theme=%styles%\\missing.png\n" +
      button);
  const std::vector<std::string> lines = plain.Draw();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "Box 8 FF808080 FF808080 80% edges 0 100x40");
  EXPECT_EQ(lines[4], "Image Text: Go 30% level 0 filter 1 mips");
}

TEST(ObjectDraw, ButtonHueSaturationLightnessRecolourTheFace) {
  const std::string button =
      "    FitMode=None\n    Hue=120\n    Lightness=25\n    BtnMinWidth=100\n"
      "    object Cap:Text\n      GUID={c}\n      Text=Go\n    end\n  end\nend\n";
  TFixture themed(
      "[Slide1]\nobject Container:Root\n  object B:Button\n    GUID={b}\n"
      "    Theme=t.png\n" +
      button);
  themed.Draw();
  ASSERT_EQ(themed.drawer->calls.size(), 7u);
  // All three slices share one volume; its red lattice point turns green (hue + 120°), lighter.
  const gfx::TGrading& g = themed.drawer->calls[3].image.grading;
  ASSERT_EQ(g.mode, 1);
  ASSERT_TRUE(g.first);
  EXPECT_EQ(g.first, g.second);
  for (size_t i = 4; i < 6; ++i) EXPECT_EQ(themed.drawer->calls[i].image.grading.first, g.first);
  const uint8_t* red = g.first->Scanline(0) + 4 * 31;  // lattice (31, 0, 0), B G R A
  EXPECT_LT(red[2], 200);
  EXPECT_EQ(red[1], 255);
  EXPECT_GT(red[0], 100);
  // The caption keeps its colour.
  EXPECT_EQ(themed.drawer->calls[6].image.grading.mode, 0);

  // Without a theme the grey box takes the same recolouring: lightness 128 + 64.
  TFixture plain(
      "[Slide1]\nobject Container:Root\n  object B:Button\n    GUID={b}\n"
      "    Theme=%styles%\\missing.png\n" +
      button);
  const std::vector<std::string> lines = plain.Draw();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], "Box 8 FFC0C0C0 FFC0C0C0 100% edges 0 100x40");
}

TEST(ObjectDraw, ARasterizedTextDrawsTheShowsPictureWhenTheShowHasIt) {
  dax::test::TTempDir dir;
  const std::string raster = dir.File("raster.png");
  ASSERT_TRUE(image::WritePng(TBitmap(30, 10), raster));
  const std::string text =
      "[Slide1]\nobject Container:Root\n  object T:Text\n    GUID={t}\n"
      "    Text=Hi\n    FitMode=None\n    TextColor=#FF0000\n    ShadowEnable=0\n"
      "    Rasterize=1\n    RasterizedGUID=";
  // Present: drawn as any picture, untinted, at its own size; absent: the produced bitmap.
  TFixture present(text + raster + "\n  end\nend\n");
  std::vector<std::string> lines = present.Draw();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "Image " + raster + " 100% level 0 filter 1 mips");
  double w = 0, h = 0;
  present.Find("T")->Size(w, h);
  EXPECT_EQ(w, 30);
  TFixture absent(text + dir.File("none.png") + "\n  end\nend\n");
  lines = absent.Draw();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "Image Text: Hi 100% level 0 filter 1 mips tint FF0000");
}

TEST(ObjectDraw, ShadowsDrawUnderTheirObjectsMovedAlongTheirAngle) {
  // Boxes of 100 x 60 in the middle of the 400 x 300 design, two screen pixels per design
  // pixel: level 0, so "ShadowSize" 4 is r = 5 and the border b = ceil(2.5 r) = 13.
  auto box = [](const char* name, const char* angle, const char* extra) {
    return std::string("  object ") + name + ":Box\n    GUID={" + name +
           "}\n    Size=100,60\n    ShadowEnable=1\n    ShadowSize=4\n    ShadowDistance=20\n" +
           "    ShadowAngle=" + angle + "\n    ShadowOpacity=50\n    ShadowColor=#0000FF\n" +
           extra + "    object K:KeyPoint\n      Opacity=80\n    end\n  end\n";
  };
  TFixture f("[Slide1]\nobject Container:Root\n" + box("Down", "90", "") + box("Right", "0", "") +
             box("Flat", "0", "") +
             "  object Off:Box\n    GUID={o}\n    Size=10,10\n  end\n"
             "  object Tilted:Image\n    GUID={t}\n    ImageName=p.png\n    ShadowEnable=1\n"
             "    object K:KeyPoint\n      AngleX=30\n    end\n  end\n"
             "  object Tilted3D:Image\n    GUID={u}\n    ImageName=p.png\n    ShadowEnable=1\n"
             "    3DShadow=1\n    object K:KeyPoint\n      AngleX=30\n    end\n  end\n"
             "end\n");
  const std::vector<std::string> lines = f.Draw();
  // Each shadow just before its object, at its opacity times the object's; equal shadows
  // ("Down" differs from the others only in its angle, drawn later) are one resource.
  const std::string boxShadow = "Image Shadow: 4:FF0000FF:0:0:Box 100x60 40% level 0 filter 1";
  const std::string boxLine = "Box 8 FF000000 FF000000 80% edges 0 100x60";
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[3], boxShadow);
  EXPECT_EQ(lines[4], boxLine);
  EXPECT_EQ(lines[5], boxShadow);
  EXPECT_EQ(lines[6], boxLine);
  EXPECT_EQ(lines[9], "Box 8 FF000000 FF000000 100% edges 0 10x10");  // no shadow of its own
  EXPECT_EQ(f.drawer->calls[3].image.level, 0);
  EXPECT_EQ(f.slide->Host()->ResourceCount(), 2u);  // one box shadow, one picture shadow

  // Placement: the rectangle 150..250 x 120..180 enlarged by 13, moved 20 along the angle.
  struct TCase {
    size_t call;
    float dx, dy;
  };
  for (const TCase& c : {TCase{3, 0, 20}, TCase{5, 20, 0}}) {
    SCOPED_TRACE(c.call);
    const TFakeDrawer::TCall& call = f.drawer->calls[c.call];
    const gfx::TFloatRect& r = call.placement.source;
    EXPECT_EQ(r.Width(), 126);
    EXPECT_EQ(r.Height(), 86);
    const gfx::TPoint3 tl = gfx::PlacementPoint(call.placement, r.left, r.top);
    const gfx::TPoint3 br = gfx::PlacementPoint(call.placement, r.right, r.bottom);
    EXPECT_NEAR(tl.x, 137 + c.dx, 1e-3);
    EXPECT_NEAR(tl.y, 107 + c.dy, 1e-3);
    EXPECT_NEAR(br.x, 263 + c.dx, 1e-3);
    EXPECT_NEAR(br.y, 193 + c.dy, 1e-3);
  }

  // The shadow is the box's silhouette in "ShadowColor": blue, opaque inside, clear far out.
  image::TSysBitmapStore* shadow = nullptr;
  for (const TFakeDrawer::TCall& c : f.drawer->calls)
    if (c.line == boxShadow) shadow = const_cast<image::TSysBitmapStore*>(c.store);
  ASSERT_NE(shadow, nullptr);
  image::TLevelBitmap pixels = shadow->GetMipLevel(0);
  auto at = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, pixels->Scanline(y) + static_cast<size_t>(x) * 4, 4);
    return v;
  };
  EXPECT_EQ(at(63, 43), 0xFF0000FFu);
  EXPECT_EQ(at(0, 0) >> 24, 0u);

  // A tilted picture casts a flat shadow (its axes stay in the slide plane) unless "3DShadow".
  std::vector<const TFakeDrawer::TCall*> pictureShadows;
  for (const TFakeDrawer::TCall& c : f.drawer->calls)
    if (c.line.rfind("Image Shadow: 16:FF000000:0:0:p.png:", 0) == 0) pictureShadows.push_back(&c);
  ASSERT_EQ(pictureShadows.size(), 2u);
  EXPECT_EQ(pictureShadows[0]->placement.yAxis.z, 0);
  EXPECT_NE(pictureShadows[1]->placement.yAxis.z, 0);
}

TEST(ObjectContent, MacrosReadTheSlideAndItsMainImage) {
  // The text comes before the image in the document; a box and another image follow.
  const char* kText =
      "<%SlideIndex%>/<%SlidesCount%> <%MainImg.Width%>x<%MainImg.Height%> "
      "<%mainimg.filenameext%>";
  struct TCase {
    const char* name;
    std::string slide;
    const char* expected;
  };
  const TCase cases[] = {
      {"first image in document order",
       std::string("[Slide1]\nobject Container:Root\n  object T:Text\n    GUID={t}\n    Text=") +
           kText +
           "\n  end\n  object F:Frame\n    GUID={f}\n"
           "    object P:Image\n      GUID={p}\n      ImageName=p.png\n    end\n  end\n"
           "  object Q:Image\n    GUID={q}\n    ImageName=bg.png\n  end\nend\n",
       "1/1 1600x800 p.png"},
      {"else the background picture",
       std::string("[Slide1]\nbstyle=2\nbfn=bg.png\nobject Container:Root\n  object T:Text\n"
                   "    GUID={t}\n    Text=") +
           kText + "\n  end\nend\n",
       "1/1 200x50 bg.png"},
      {"else nothing",
       std::string("[Slide1]\nobject Container:Root\n  object T:Text\n"
                   "    GUID={t}\n    Text=") +
           kText + "\n  end\nend\n",
       "1/1 0x0 "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFixture f(c.slide);
    TSlideMacros macros(*f.slide);
    const text::TTextParams params = TextParamsOf(dynamic_cast<TDaxText&>(*f.Find("T")), macros);
    EXPECT_EQ(params.lines, std::vector<std::string>{c.expected});
    // What the producer made from those lines is the text's picture.
    ASSERT_TRUE(dynamic_cast<TDaxText&>(*f.Find("T")).Picture());
  }
}

}  // namespace
}  // namespace dax::show
