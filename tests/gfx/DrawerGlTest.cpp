// The drawer on the machine's OpenGL: pixels read back from frames drawn through it.
#include <gtest/gtest.h>

#include <functional>

#include "DrawerGlFixture.h"
#include "gfx/compose/RootItem.h"

namespace dax::gfx {
namespace {

constexpr int kW = 160;
constexpr int kH = 120;

using test::TCallItem;

TPlacement Rect(float l, float t, float r, float b) {
  TPlacement p;
  p.source = {l, t, r, b};
  return p;
}

TBoxParams Solid(uint32_t argb) {
  TBoxParams box;
  box.color1 = box.color2 = argb;
  return box;
}

class DrawerGlTest : public test::TDrawerGlFixture {
 protected:
  DrawerGlTest() : TDrawerGlFixture(kW, kH) {}

  // `draw` as an item of its own (blurred or sharpened by `value`) on a dark grey frame.
  TBitmap Frame(const std::function<void(TDeviceDrawer&)>& draw, float value = 0) {
    return TDrawerGlFixture::Frame([&](TDeviceDrawer& d) {
      d.Clear(0xFF202020);
      auto inner = MakeRef<TCallItem>(draw, value);
      d.DrawItem(*inner);
    });
  }
  static uint32_t Pixel(const TBitmap& b, int x, int y) { return 0xFF000000u | b.Pixel(x, y); }
  static void ExpectNear(uint32_t got, uint32_t want, int tolerance, const char* what) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int g = static_cast<int>(got >> shift & 0xFF);
      const int w = static_cast<int>(want >> shift & 0xFF);
      EXPECT_NEAR(g, w, tolerance) << what << std::hex << " got " << got << " want " << want;
    }
  }
};

TEST_F(DrawerGlTest, BoxesGradientsOpacityAndFrame) {
  const TBitmap f = Frame([](TDeviceDrawer& d) {
    d.DrawBox(Rect(0, 0, 40, 40), Solid(0xFFFF0000));
    TBoxParams half = Solid(0xFF0000FF);
    half.opacity = 50;
    d.DrawBox(Rect(40, 0, 80, 40), half);
    TBoxParams edge;
    edge.type = 4;  // left edge colour 1, right edge colour 2
    edge.color1 = 0xFF000000;
    edge.color2 = 0xFFFFFFFF;
    d.DrawBox(Rect(0, 60, 160, 80), edge);
    d.DrawFrame(Rect(100, 10, 150, 50), 4, 0xFF00FF00, 100);
  });
  ExpectNear(Pixel(f, 20, 20), 0xFFFF0000, 2, "solid");
  // Half of blue over dark grey.
  ExpectNear(Pixel(f, 60, 20), 0xFF10108F, 3, "50 %");
  ExpectNear(Pixel(f, 80, 70), 0xFF808080, 4, "gradient middle");
  ExpectNear(Pixel(f, 101, 30), 0xFF00FF00, 2, "frame band");
  ExpectNear(Pixel(f, 125, 30), 0xFF202020, 2, "inside the frame");
}

TEST_F(DrawerGlTest, BlurSpreadsAnEdgeAndKeepsTheCentre) {
  // Radius 20 in thousandths; no camera, so one unit is one pixel.
  const TBitmap f =
      Frame([](TDeviceDrawer& d) { d.DrawBox(Rect(40, 30, 120, 90), Solid(0xFFFFFFFF)); }, 20000);
  ExpectNear(Pixel(f, 80, 60), 0xFFFFFFFF, 6, "centre");
  const uint32_t edge = Pixel(f, 40, 60) & 0xFF;
  EXPECT_GT(edge, 0x60u);
  EXPECT_LT(edge, 0xC0u);
  const uint32_t outside = Pixel(f, 34, 60) & 0xFF;
  EXPECT_GT(outside, 0x22u);  // the blur reaches beyond the box
  ExpectNear(Pixel(f, 5, 5), 0xFF202020, 2, "far away");
}

TEST_F(DrawerGlTest, MaskBrightnessBecomesContentOpacity) {
  TCallItem content([](TDeviceDrawer& d) { d.DrawBox(Rect(0, 0, 160, 120), Solid(0xFFFF0000)); });
  TCallItem mask([](TDeviceDrawer& d) {
    d.DrawBox(Rect(0, 0, 80, 120), Solid(0xFFFFFFFF));
    d.DrawBox(Rect(80, 0, 120, 120), Solid(0xFF808080));
    d.DrawBox(Rect(120, 0, 140, 120), Solid(0xFF0000FF));  // a coloured mask tints
  });
  const TBitmap f = Frame([&](TDeviceDrawer& d) { d.DrawMasked(mask, content, 100, nullptr); });
  ExpectNear(Pixel(f, 40, 60), 0xFFFF0000, 3, "white mask");
  ExpectNear(Pixel(f, 150, 60), 0xFF202020, 3, "no mask");
  // Grey counts as white at half its brightness: half the content over the background.
  ExpectNear(Pixel(f, 100, 60), 0xFF8F1010, 4, "grey mask");
  // Blue keeps blue's share of red (none) at full opacity.
  ExpectNear(Pixel(f, 130, 60), 0xFF000000, 3, "blue mask");
}

TEST_F(DrawerGlTest, HiderBordersAroundTheSlide) {
  TCallItem slide([](TDeviceDrawer& d) { d.DrawBox(Rect(0, 0, 160, 120), Solid(0xFF3060C0)); });
  struct TOne : TDrawContainer {
    int64_t Index() const override { return 0; }
    double Start() const override { return 0; }
    double EndWithNext() const override { return 1; }
    double LoopOffset() const override { return 0; }
    TTransitionHolder* Transition() const override { return nullptr; }
    TDrawItem* SlideItem() const override { return item; }
    void SetSlideTime(const TFrameTime&) override {}
    TDrawItem* item;
  } one;
  one.item = &slide;
  TRootItem root;
  root.SetHiderColor(0x00FF00);
  ASSERT_TRUE(root.Prepare({&one}, nullptr, TFrameTime{}));
  drawer_->SetSlideRect({20, 10, 140, 110});
  drawer_->SetCamera({20, 10, 140, 110}, 160, 120, false);
  drawer_->DrawItem(root);
  TBitmap f;
  ASSERT_TRUE(drawer_->ReadFrame(f));
  ExpectNear(Pixel(f, 80, 60), 0xFF3060C0, 2, "slide");
  ExpectNear(Pixel(f, 5, 60), 0xFF00FF00, 0, "left band");
  ExpectNear(Pixel(f, 80, 115), 0xFF00FF00, 0, "bottom band");
  ExpectNear(Pixel(f, 159, 0), 0xFF00FF00, 0, "corner");
}

}  // namespace
}  // namespace dax::gfx
