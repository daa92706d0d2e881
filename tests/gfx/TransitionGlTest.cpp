// Transitions on the machine's OpenGL: frames read back while a crossfade runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "DrawerGlFixture.h"
#include "gfx/compose/Effecter.h"

namespace dax::gfx {
namespace {

constexpr int kW = 160;
constexpr int kH = 120;
constexpr TIntRect kSlide{20, 10, 140, 110};
constexpr uint32_t kBackground = 0xFF202020;

// A slide: one box of a colour over the whole design area (the slide's pixels).
class TColorSlide : public TDrawItem {
 public:
  explicit TColorSlide(uint32_t argb) : argb_(argb) {}
  void Draw(TDeviceDrawer& drawer) override {
    TPlacement p;
    p.source = {0, 0, static_cast<float>(kSlide.Width()), static_cast<float>(kSlide.Height())};
    TBoxParams box;
    box.color1 = box.color2 = argb_;
    drawer.DrawBox(p, box);
  }

 private:
  uint32_t argb_;
};

using test::TCallItem;

class TransitionGlTest : public test::TDrawerGlFixture {
 protected:
  TransitionGlTest() : TDrawerGlFixture(kW, kH) {}
  void SetUp() override {
    TDrawerGlFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    drawer_->SetSlideRect(kSlide);
    drawer_->SetCamera(kSlide, static_cast<float>(kSlide.Width()),
                       static_cast<float>(kSlide.Height()), false);
    red_ = MakeRef<TColorSlide>(0xFFFF0000);
    blue_ = MakeRef<TColorSlide>(0xFF0000FF);
  }

  // `draw` on the grey background, written as NAME.png when pictures are asked for.
  TBitmap Frame(const std::function<void(TDeviceDrawer&)>& draw, const std::string& name) {
    return TDrawerGlFixture::Frame(
        [&](TDeviceDrawer& d) {
          d.Clear(kBackground);
          draw(d);
        },
        0, name);
  }

  static uint32_t Pixel(const TBitmap& b, int x, int y) { return 0xFF000000u | b.Pixel(x, y); }
  static void ExpectNear(uint32_t got, uint32_t want, int tolerance, const std::string& what) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int g = static_cast<int>(got >> shift & 0xFF);
      const int w = static_cast<int>(want >> shift & 0xFF);
      EXPECT_NEAR(g, w, tolerance) << what << std::hex << " got " << got << " want " << want;
    }
  }

  TRef<TColorSlide> red_;
  TRef<TColorSlide> blue_;
};

TEST_F(TransitionGlTest, CrossfadeMixesTheSlidesByTime) {
  TRef<TCrossfadeHolder> holder = MakeRef<TCrossfadeHolder>(1000);
  struct TCase {
    double time;
    uint32_t inside;
  } cases[] = {
      {0, 0xFFFF0000},
      {500, 0xFF7F0080},  // half of each
      {250, 0xFFBF0040},
      {1000, 0xFF0000FF},  // over: the next slide alone
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.time);
    holder->SetTime(c.time);
    const TBitmap f = Frame(
        [&](TDeviceDrawer& d) {
          d.Transitions()->DrawTransition(red_.Get(), blue_.Get(), *holder);
        },
        "crossfade_" + std::to_string(static_cast<int>(c.time)));
    // The slide's corners and middle: the rendered slide covers it to its last pixel.
    for (const auto& [x, y] : {std::pair{20, 10}, {139, 10}, {80, 60}, {20, 109}, {139, 109}}) {
      ExpectNear(Pixel(f, x, y), c.inside, 3, "at " + std::to_string(x) + "," + std::to_string(y));
    }
    for (const auto& [x, y] : {std::pair{19, 60}, {140, 60}, {80, 9}, {80, 110}}) {
      ExpectNear(Pixel(f, x, y), kBackground, 0,
                 "outside at " + std::to_string(x) + "," + std::to_string(y));
    }
    TCustomD3DEffecter& effecter = drawer_->Effecter();
    EXPECT_EQ(effecter.Pool().Free(), effecter.Pool().Made());
  }
}

TEST_F(TransitionGlTest, EdgeExtensionRepeatsTheLastColumnAndRow) {
  // Left half red, right half blue: the last column is blue, the last row half and half.
  TRef<TCallItem> slide = MakeRef<TCallItem>([](TDeviceDrawer& d) {
    TPlacement p;
    p.source = {0, 0, 60, 100};
    TBoxParams box;
    box.color1 = box.color2 = 0xFFFF0000;
    d.DrawBox(p, box);
    p.source = {60, 0, 120, 100};
    box.color1 = box.color2 = 0xFF0000FF;
    d.DrawBox(p, box);
  });
  TBitmap pixels;
  Frame(
      [&](TDeviceDrawer&) {
        TCustomD3DEffecter& effecter = drawer_->Effecter();
        TRef<TRenderTargetTexture> target = effecter.RenderSlide(*slide, true);
        ASSERT_TRUE(target);
        TRef<T3DSurface> held = target->Texture().Surface(0);
        ASSERT_TRUE(held);
        T3DSurface& surface = *held;
        TBitmap* locked = surface.Lock({0, 0, surface.Width(), surface.Height()}, true);
        ASSERT_NE(locked, nullptr);
        pixels = *locked;
        surface.Unlock();
        effecter.Release(std::move(target));
      },
      "extension");
  ASSERT_EQ(pixels.Width(), 128);
  ASSERT_EQ(pixels.Height(), 128);
  for (int y = 0; y <= 100; ++y) {
    ExpectNear(Pixel(pixels, 120, y), 0xFF0000FF, 0, "column " + std::to_string(y));
    ExpectNear(Pixel(pixels, 121, y), 0xFF808080, 0, "grey " + std::to_string(y));
  }
  for (int x = 0; x <= 120; ++x) {
    ExpectNear(Pixel(pixels, x, 100), x < 60 ? 0xFFFF0000 : 0xFF0000FF, 0,
               "row " + std::to_string(x));
    ExpectNear(Pixel(pixels, x, 101), 0xFF808080, 0, "grey " + std::to_string(x));
  }
}

// A slide of one colour that may report every change of its picture.
class TRecolorSlide : public TDrawItem {
 public:
  TRecolorSlide(uint32_t argb, bool reports) : argb_(argb), reports_(reports) {}
  void Draw(TDeviceDrawer& drawer) override {
    ++draws;
    TPlacement p;
    p.source = {0, 0, static_cast<float>(kSlide.Width()), static_cast<float>(kSlide.Height())};
    TBoxParams box;
    box.color1 = box.color2 = argb_;
    drawer.DrawBox(p, box);
  }
  bool ReportsAllChanges() const override { return reports_; }
  void Recolor(uint32_t argb) {
    argb_ = argb;
    SetChanged(true);
  }
  int draws = 0;

 private:
  uint32_t argb_;
  bool reports_;
};

TEST_F(TransitionGlTest, ASlideThatDoesNotChangeIsDrawnFromItsEarlierRendering) {
  TRef<TCrossfadeHolder> holder = MakeRef<TCrossfadeHolder>(1000);
  TRef<TRecolorSlide> still = MakeRef<TRecolorSlide>(0xFF0000FF, true);
  TRef<TRecolorSlide> moving = MakeRef<TRecolorSlide>(0xFF0000FF, false);
  TCustomD3DEffecter& effecter = drawer_->Effecter();
  const auto frame = [&](TRecolorSlide& next, double time) {
    holder->SetTime(time);
    return Frame(
        [&](TDeviceDrawer& d) { d.Transitions()->DrawTransition(red_.Get(), &next, *holder); },
        "kept_" + std::to_string(static_cast<int>(time)));
  };
  // The same picture either way; the still slide is rendered once for three frames.
  const double times[] = {250, 500, 750};
  std::vector<TBitmap> kept;
  for (const double time : times) {
    kept.push_back(frame(*still, time));
    EXPECT_EQ(effecter.Pool().Free(), effecter.Pool().Made());
  }
  for (size_t i = 0; i < std::size(times); ++i) {
    SCOPED_TRACE(times[i]);
    EXPECT_TRUE(frame(*moving, times[i]).Bytes() == kept[i].Bytes());
  }
  frame(*moving, 250);
  EXPECT_EQ(still->draws, 1);
  EXPECT_EQ(moving->draws, 4);
  // A change is rendered at once, and kept again from then on.
  still->Recolor(0xFF00FF00);
  ExpectNear(Pixel(frame(*still, 500), 80, 60), 0xFF7F8000, 3, "green half way");
  EXPECT_EQ(still->draws, 2);
  still->SetChanged(false);
  ExpectNear(Pixel(frame(*still, 750), 80, 60), 0xFF40BF00, 3, "green three quarters");
  EXPECT_EQ(still->draws, 2);
  // The end of the transition (the slide drawn plainly) forgets it; so does a new slide
  // rectangle.
  frame(*still, 1000);
  EXPECT_EQ(still->draws, 3);
  frame(*still, 500);
  EXPECT_EQ(still->draws, 4);
  drawer_->SetSlideRect({10, 10, 130, 110});
  frame(*still, 500);
  EXPECT_EQ(still->draws, 5);
  EXPECT_EQ(effecter.SlidesReused(), 2 + 1);
}

}  // namespace
}  // namespace dax::gfx
