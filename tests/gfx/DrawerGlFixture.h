// A drawer on a headless GL frame (EGL surfaceless, llvmpipe without a GPU) that captures, so
// frames can be read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "GfxTestSupport.h"
#include "gfx/compose/Drawer3D.h"
#include "gfx/device/GlBackend.h"
#include "image/PngLoader.h"
#include "platform/EglContext.h"

namespace dax::gfx::test {

// An item that draws through a function.
class TCallItem : public TDrawItem {
 public:
  explicit TCallItem(std::function<void(TDeviceDrawer&)> draw, float value = 0)
      : draw_(std::move(draw)), value_(value) {}
  void Draw(TDeviceDrawer& drawer) override { draw_(drawer); }
  float BlurOrSharpen() const override { return value_; }

 private:
  std::function<void(TDeviceDrawer&)> draw_;
  float value_;
};

class TDrawerGlFixture : public ::testing::Test {
 protected:
  TDrawerGlFixture(int width, int height) : host_(width, height), width_(width), height_(height) {}

  void SetUp() override {
    std::string error;
    if (!host_.Open(&error)) {
      // Under CI the GL tests must run; elsewhere a machine without EGL skips them.
      if (std::getenv("CI")) FAIL() << error;
      GTEST_SKIP() << error;
    }
    engine_ = MakeRef<TGlEngine>(clock_, host_);
    device_ = MakeRef<TDrawDevice>(0, TIntRect{0, 0, width_, height_}, false);
    drawer_ = MakeRef<T3DDrawer>(engine_.Get());
    ASSERT_TRUE(drawer_->Attach(device_.Get()));
    drawer_->SetCapturing(true);
  }
  void TearDown() override {
    drawer_.Reset();
    device_.Reset();
    engine_.Reset();
  }

  // Draws `draw` as one item in its own frame and reads the frame back; with
  // DAX_TEST_PNG_DIR set it is also written there as NAME.png (the test's name by default).
  TBitmap Frame(const std::function<void(TDeviceDrawer&)>& draw, float value = 0,
                std::string name = "") {
    auto item = MakeRef<TCallItem>(draw, value);
    drawer_->DrawItem(*item);
    TBitmap frame;
    EXPECT_TRUE(drawer_->ReadFrame(frame));
    if (const char* dir = std::getenv("DAX_TEST_PNG_DIR")) {
      if (name.empty()) name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      image::WritePng(frame, std::string(dir) + "/" + name + ".png");
    }
    return frame;
  }

  // Each colour channel of pixel (x, y) within `tolerance` of `want` (ARGB; alpha not read).
  static void ExpectNear(const TBitmap& frame, int x, int y, uint32_t want, int tolerance) {
    const uint32_t got = frame.Pixel(x, y);
    for (int shift : {16, 8, 0}) {
      EXPECT_NEAR(static_cast<int>(got >> shift & 0xFF), static_cast<int>(want >> shift & 0xFF),
                  tolerance)
          << "pixel " << x << "," << y << std::hex << " got " << got << " want " << want;
    }
  }

  TStepClock clock_;
  platform::TEglHost host_;
  int width_;
  int height_;
  TRef<TGlEngine> engine_;
  TRef<TDrawDevice> device_;
  TRef<T3DDrawer> drawer_;
};

}  // namespace dax::gfx::test
