// The slide-based transition: its factory, the time of its slide, the rendered slides on its
// placeholders, its backgrounds and its place in the slide area, seen through a drawer that
// writes down what it is asked to draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "EffectSlideFixture.h"
#include "gfx/compose/DeviceDrawer.h"
#include "gfx/compose/Effecter.h"
#include "gfx/compose/ImageTextures.h"
#include "gfx/device/Device3D.h"
#include "transitions/SlideBased.h"
#include "transitions/TransitionKinds.h"

namespace dax::transitions {
namespace {

using test::BuildFromText;
using test::MakeEffectSlide;

class TFakeTexture : public gfx::T3DTexture {
 public:
  TFakeTexture() : T3DTexture(0, 512, 512, 1) {}
  TRef<gfx::T3DSurface> Surface(int) override { return nullptr; }
};

// Writes down cameras, boxes (colour and opacity) and pictures (size, and which rendered
// slide they carry).
class TListDrawer : public gfx::TDeviceDrawer {
 public:
  TListDrawer(const gfx::TIntRect& slide, gfx::T3DTexture* previous, gfx::T3DTexture* next)
      : previous_(previous), next_(next) {
    screenRect_ = slide;
    slideRect_ = slide;
    cameraRect_ = {0, 0, 1, 1};
  }
  void SetCamera(const gfx::TIntRect& c, float w, float h, bool full) override {
    TDeviceDrawer::SetCamera(c, w, h, full);
    Add("Camera %d,%d %dx%d design %gx%g", c.left, c.top, c.Width(), c.Height(), w, h);
  }
  void DrawBox(const gfx::TPlacement&, const gfx::TBoxParams& box) override {
    Add("Box %08X %g%%", box.color1, box.opacity);
  }
  void DrawImage(const image::TImage& image, const gfx::TPlacement&,
                 const gfx::TImageDrawParams&) override {
    const TRef<gfx::T3DTexture> own = gfx::ImageOwnTexture(image);
    const char* which = !own                     ? "none"
                        : own.Get() == previous_ ? "outgoing"
                        : own.Get() == next_     ? "incoming"
                                                 : "?";
    Add("Image %dx%d %s", image.Width(), image.Height(), which);
  }
  std::vector<std::string> log;

 private:
  template <typename... A>
  void Add(const char* format, A... args) {
    char line[160];
    std::snprintf(line, sizeof line, format, args...);
    log.emplace_back(line);
  }
  gfx::T3DTexture* previous_;
  gfx::T3DTexture* next_;
};

// Design 400 x 300; a box fading out over the slide's 2000 ms; the outgoing slide's picture
// on the left, the incoming one's on the right.
std::string EffectText(const std::string& keys) {
  return "[Eff]\nopt_scr_width=400\nopt_scr_height=300\nCustomEffTime=2000\nbstyle=1\n"
         "bcolor=65280\n" +  // green
         keys +
         "object Container:Root\n"
         "  object Fade:Box\n    GUID={f}\n    Size=10,10\n    Color1=#FFFFFF\n"
         "    object K0:KeyPoint\n    end\n"
         "    object K1:KeyPoint\n      Time=2000\n      Opacity=0\n    end\n  end\n"
         "  object Out:Image\n    GUID={o}\n    ReplaceWithEffectBuffer=1\n"
         "    object K:KeyPoint\n      Position=-25,0\n      ScaleX=40\n      ScaleY=40\n    end\n"
         "  end\n"
         "  object In:Image\n    GUID={i}\n    ReplaceWithEffectBuffer=2\n"
         "    object K:KeyPoint\n      Position=25,0\n      ScaleX=40\n      ScaleY=40\n    end\n"
         "  end\n"
         "end\n";
}

struct TMade {
  TRef<show::TDaxFilter> holder;
  TRef<show::TDaxSlide> outgoing;
  TRef<gfx::TDrawFilter> filter;
};

// The filter the kind table makes for an effect slide of `keys` after a red slide, the
// transition lasting 1000 ms in a slide rectangle of 400 x 300.
TMade Make(const std::string& keys, bool withSlide = true) {
  TMade m;
  const std::string text = EffectText(keys);
  auto doc = MakeRef<ini::TIniFile>();
  doc->LoadFromText(text);
  auto effect = MakeRef<show::TDaxEffect>(show::kEffectCustom);
  effect->description = TRef<ini::TIniSection>::Share(doc->FindSection("Eff"));
  m.holder = MakeRef<show::TDaxFilter>();
  m.holder->effect = effect;
  m.holder->duration = 1000;
  if (withSlide) m.holder->effectSlide = MakeEffectSlide(text, 400, 300);
  m.outgoing =
      MakeRef<show::TDaxSlide>(MakeRef<show::TDaxSlideHost>(container::DefaultAccessor(), nullptr));
  BuildFromText(*m.outgoing, "[Out]\nbstyle=1\nbcolor=255\n", "Out");  // red
  m.filter = MakeTransitionFilter(*m.holder, {0, 0, 400, 300}, m.outgoing.Get(), 0);
  return m;
}

TEST(SlideBased, FactoryNeedsTheEffectSlide) {
  const TMade without = Make("", false);
  ASSERT_TRUE(without.filter);
  EXPECT_TRUE(dynamic_cast<gfx::TCrossfadeFilter*>(without.filter.Get()));
  const TMade with = Make("");
  auto* real = dynamic_cast<TRealSlideFilter*>(with.filter.Get());
  ASSERT_TRUE(real);
  EXPECT_EQ(real->Family(), gfx::TTransitionFamily::SlideBased);
  EXPECT_EQ(real->EffectSlide() != nullptr, true);
  EXPECT_EQ(real->Placeholders(1).size(), 1u);
  EXPECT_EQ(real->Placeholders(2).size(), 1u);
}

// The slide runs its whole length while the transition runs: 1000 ms of transition show
// 2000 ms of slide; the rendered slides sit on their placeholders only between
// SetSlideImages and ReleaseImages.
TEST(SlideBased, SlideTimeAndPlaceholders) {
  const TMade m = Make("");
  auto& real = static_cast<TRealSlideFilter&>(*m.filter);
  TFakeTexture before, after;
  const struct {
    double time, slideTime;
    const char* fade;
  } cases[] = {{0, 0, "Box FFFFFFFF 100%"},
               {250, 500, "Box FFFFFFFF 75%"},
               {500, 1000, "Box FFFFFFFF 50%"},
               {1000, 2000, nullptr},  // faded out: not drawn
               {5000, 2000, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    real.Update(c.time);
    EXPECT_DOUBLE_EQ(real.SlideTime(), c.slideTime);
    real.SetSlideImages(c.time, &before, &after);
    TListDrawer drawer({0, 0, 400, 300}, &before, &after);
    real.EffectSlide()->Draw(drawer);
    std::vector<std::string> want{"Camera 0,0 400x300 design 400x300", "Box FF00FF00 100%"};
    if (c.fade) want.emplace_back(c.fade);
    want.insert(want.end(), {"Image 400x300 outgoing", "Image 400x300 incoming",
                             "Camera 0,0 1x1 design 0x0"});  // the drawer's camera again
    EXPECT_EQ(drawer.log, want);
    real.ReleaseImages();
    for (int mark : {1, 2})
      for (const image::TImage& picture : real.Placeholders(mark))
        EXPECT_FALSE(gfx::ImageOwnTexture(picture));
  }
}

TEST(SlideBased, Backgrounds) {
  const struct {
    const char* keys;
    std::vector<std::string> boxes;
  } cases[] = {
      {"", {"Box FF00FF00 100%"}},                 // its own
      {"TransparentBg=1\n", {}},                   // none: the black behind shows
      {"CustomEffBg=1\n", {"Box FFFF0000 100%"}},  // the outgoing slide's
      {"CustomEffBg=2\n", {"Box FF00FF00 100%"}},  // the incoming one's, as its own
      {"CustomEffBg=3\n", {"Box FFFF0000 100%", "Box FF00FF00 25%"}},  // both, by p
      {"CustomEffBg=3\nTransparentBg=1\n", {"Box FFFF0000 100%", "Box FF00FF00 25%"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const TMade m = Make(c.keys);
    auto& real = static_cast<TRealSlideFilter&>(*m.filter);
    TFakeTexture before, after;
    real.Update(250);
    real.SetSlideImages(250, &before, &after);
    TListDrawer drawer({0, 0, 400, 300}, &before, &after);
    real.EffectSlide()->Draw(drawer);
    real.ReleaseImages();
    std::vector<std::string> boxes;
    // Up to the fading box, which comes first among the objects.
    for (size_t i = 1; i < drawer.log.size() && drawer.log[i] != "Box FFFFFFFF 75%"; ++i)
      boxes.push_back(drawer.log[i]);
    EXPECT_EQ(boxes, c.boxes);
  }
}

// The slide's design size covers or fits the slide rectangle, centred; sizes <= 0 in the
// section stand for 1920 x 1080.
TEST(SlideBased, CoverOrFitTheSlideArea) {
  const struct {
    const char* keys;
    gfx::TIntRect slide;
    const char* camera;
  } cases[] = {
      {"", {0, 0, 400, 300}, "Camera 0,0 400x300 design 400x300"},
      {"", {10, 20, 810, 320}, "Camera 10,-130 800x600 design 400x300"},
      {"CoverMode=0\n", {10, 20, 810, 320}, "Camera 210,20 400x300 design 400x300"},
      {"CoverMode=0\n", {0, 0, 400, 600}, "Camera 0,150 400x300 design 400x300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.camera);
    const TMade m = Make(c.keys);
    TFakeTexture before, after;
    m.filter->Update(0);
    m.filter->SetSlideImages(0, &before, &after);
    TListDrawer drawer(c.slide, &before, &after);
    m.filter->EffectSlide()->Draw(drawer);
    m.filter->ReleaseImages();
    ASSERT_FALSE(drawer.log.empty());
    EXPECT_EQ(drawer.log.front(), c.camera);
  }

  const struct {
    const char* keys;
    bool cover;
    double width, height;
  } sizes[] = {
      {"", true, 533.33333333333337, 300},
      {"CoverMode=0\n", false, 400, 225},
      {"opt_scr_width=0\nopt_scr_height=1080\n", true, 533.33333333333337, 300},
      {"opt_scr_width=-5\nopt_scr_height=-5\nCoverMode=0\n", false, 400, 225},
      {"opt_scr_width=300\nopt_scr_height=300\nCoverMode=0\n", false, 300, 300},
  };
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.keys);
    auto doc = MakeRef<ini::TIniFile>();
    doc->LoadFromText(std::string("[Eff]\n") + s.keys);
    const show::TCustomSlideTransition t =
        show::ReadCustomSlideTransition(*doc->FindSection("Eff"));
    EXPECT_EQ(t.coverMode, s.cover);
    const show::TCustomSlideArea area = show::FitCustomSlide(t, 400, 300);
    EXPECT_NEAR(area.width, s.width, 1e-9);
    EXPECT_NEAR(area.height, s.height, 1e-9);
  }
  show::TCustomSlideTransition t;
  EXPECT_EQ(show::FitCustomSlide(t, 0, 300).width, 0);
  EXPECT_EQ(show::FitCustomSlide(t, 400, std::nan("")).width, 0);
}

}  // namespace
}  // namespace dax::transitions
