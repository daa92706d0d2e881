// Transitions on the machine's OpenGL (llvmpipe without a GPU): two patterned slides through
// a filter at a time, read back and compared with golden frames in goldens/.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../gfx/DrawerGlFixture.h"
#include "foundation/Stream.h"
#include "image/ImageLoader.h"
#include "image/PngLoader.h"
#include "image/StandardLoaders.h"
#include "support/TempDir.h"

namespace dax::transitions::test {

inline constexpr int kGlWidth = 256;
inline constexpr int kGlHeight = 144;

// A slide of cells in colours that tell where a pixel came from: the outgoing slide in warm
// colours, the incoming one in cold ones.
class TPatternSlide : public gfx::TDrawItem {
 public:
  TPatternSlide(bool cold, int width, int height) : cold_(cold), width_(width), height_(height) {}
  void Draw(gfx::TDeviceDrawer& drawer) override {
    constexpr int kCell = 32;
    for (int y = 0; y < height_; y += kCell) {
      for (int x = 0; x < width_; x += kCell) {
        const int i = x / kCell, j = y / kCell;
        const uint32_t shade = static_cast<uint32_t>(80 + (i * 23 + j * 41) % 160);
        const uint32_t argb =
            cold_ ? 0xFF000000u | shade << 8 | 0xFFu
                  : 0xFF000000u | 0xFFu << 16 | shade << 8 | ((i + j) % 2 ? 0x40u : 0u);
        gfx::TPlacement p;
        p.source = {static_cast<float>(x), static_cast<float>(y),
                    static_cast<float>(std::min(x + kCell, width_)),
                    static_cast<float>(std::min(y + kCell, height_))};
        gfx::TBoxParams box;
        box.color1 = box.color2 = argb;
        drawer.DrawBox(p, box);
      }
    }
  }

 private:
  bool cold_;
  int width_;
  int height_;
};

// Hands the drawer one filter, made by the test.
class TGivenHolder : public gfx::TTransitionHolder {
 public:
  explicit TGivenHolder(TRef<gfx::TDrawFilter> filter) : filter_(std::move(filter)) {}
  bool HasEffect() const override { return true; }
  TRef<gfx::TDrawFilter> MakeFilter(const gfx::TIntRect&, gfx::TDrawItem*, int) override {
    return filter_;
  }

 private:
  TRef<gfx::TDrawFilter> filter_;
};

class TransitionGlFixture : public gfx::test::TDrawerGlFixture {
 protected:
  TransitionGlFixture() : TDrawerGlFixture(kGlWidth, kGlHeight) {}
  void SetUp() override {
    TDrawerGlFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    drawer_->SetSlideRect(Slide());
    drawer_->SetCamera(Slide(), kGlWidth, kGlHeight, false);
    previous_ = MakeRef<TPatternSlide>(false, kGlWidth, kGlHeight);
    next_ = MakeRef<TPatternSlide>(true, kGlWidth, kGlHeight);
  }
  static gfx::TIntRect Slide() { return {0, 0, kGlWidth, kGlHeight}; }

  // The frame of the two slides through `filter` at `time` (ms).
  TBitmap Transition(TRef<gfx::TDrawFilter> filter, double time, const std::string& name) {
    auto holder = MakeRef<TGivenHolder>(std::move(filter));
    holder->SetTime(time);
    return Frame(
        [&](gfx::TDeviceDrawer& d) {
          d.Clear(0xFF202020);
          d.Transitions()->DrawTransition(previous_.Get(), next_.Get(), *holder);
        },
        0, name);
  }

  // Compares with goldens/NAME.png; DAX_UPDATE_GOLDENS=1 writes the frame as the golden (look
  // at it first). A few levels anywhere, as drivers round blends slightly differently.
  static void ExpectGolden(const TBitmap& frame, const std::string& name) {
    const std::string golden = std::string(DAX_TRANSITION_GOLDENS) + "/" + name + ".png";
    if (std::getenv("DAX_UPDATE_GOLDENS")) image::WritePng(frame, golden);
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
    image::RegisterStandardImageLoaders();
    image::TImage picture = image::OpenImage(
        std::make_unique<TMemoryStream>(dax::test::ReadFileBytes(golden)), "golden.png");
    ASSERT_TRUE(picture) << golden;
    const TBitmap want = *picture.Store()->GetMipLevel(0, TPixelFormat::A8R8G8B8);
    ASSERT_EQ(want.Width(), frame.Width());
    ASSERT_EQ(want.Height(), frame.Height());
    int worst = 0, off = 0;
    for (int y = 0; y < frame.Height(); ++y) {
      for (int x = 0; x < frame.Width(); ++x) {
        int d = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          d = std::max(d, std::abs(static_cast<int>(frame.Pixel(x, y) >> shift & 0xFF) -
                                   static_cast<int>(want.Pixel(x, y) >> shift & 0xFF)));
        }
        worst = std::max(worst, d);
        off += d > 4;
      }
    }
    // Edges of triangles may land a pixel apart between driver versions.
    EXPECT_LE(off, frame.Width() * frame.Height() / 500) << name << ": worst " << worst;
  }

  TRef<TPatternSlide> previous_;
  TRef<TPatternSlide> next_;
};

}  // namespace dax::transitions::test
