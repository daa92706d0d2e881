/*
 * Exercises how the 3D drawer renders slide transitions on a recording backend, using a filter and
 * holder whose every answer a test sets and whose calls are recorded. Slides are TLogItem objects
 * that append to one shared log how they were drawn, so a test compares the whole log of one frame
 * with the expected sequence. SetUp attaches the drawer to a 600 × 300 device, places the 520 ×
 * 260 slide and runs one empty frame so that the renderer exists before any test. Transition(time)
 * clears the log, sets the holder's time, draws the transition inside a frame and returns that
 * frame's log. ExpectPoolsBack then checks that every pooled target went back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "GfxTestSupport.h"
#include "gfx/compose/Drawer3D.h"
#include "gfx/compose/Effecter.h"
#include "gfx/device/RecordingBackend.h"

namespace dax::gfx {
namespace {

using test::TStepClock;
using TLog = std::vector<std::string>;

// Runs a function as an item's drawing, so that a test can act inside a frame.
class TCallItem : public TDrawItem {
 public:
  explicit TCallItem(std::function<void(TDeviceDrawer&)> draw) : draw_(std::move(draw)) {}
  void Draw(TDeviceDrawer& drawer) override { draw_(drawer); }

 private:
  std::function<void(TDeviceDrawer&)> draw_;
};

// A slide that notes how it was drawn: into a target or on the screen, during the effect
// pass, with which 2D offset.
class TLogItem : public TDrawItem {
 public:
  // The drawer is kept apart from the one passed to Draw because the stack of render targets is
  // read from its screen.
  TLogItem(std::string name, TLog& log, T3DDrawer& drawer)
      : name_(std::move(name)), log_(log), drawer_(drawer) {}
  void Draw(TDeviceDrawer& drawer) override {
    // More than one render target on the stack means the slide is drawn into an offscreen target
    // above the screen; one target means straight onto the screen.
    std::string s = name_ + (drawer_.Screen().RenderTargets().size() > 1 ? ":target" : ":plain");
    if (drawer.InEffectPass()) s += ":pass";
    // The offset is rounded so that log entries compare exactly, e.g. 30,-10 in the push cases.
    if (drawer.OffsetActive()) {
      s += "@" + std::to_string(std::lround(drawer.OffsetX())) + "," +
           std::to_string(std::lround(drawer.OffsetY()));
    }
    log_.push_back(s);
  }

 private:
  std::string name_;
  TLog& log_;
  T3DDrawer& drawer_;
};

// Each property the transition code asks for is a public field a test sets; Update, Emit and
// SetSlideImages record their arguments for later checks.
class TFakeFilter : public TDrawFilter {
 public:
  explicit TFakeFilter(TLog& log) : log_(log) {}
  double Length() const override { return 1000; }
  void Update(double time) override { updated.push_back(time); }
  double Position() const override { return position; }
  double SpeedFactor() const override { return speed; }
  bool Reversed() const override { return reversed; }
  TTransitionFamily Family() const override { return family; }
  TPoint3 PushOffset() const override { return push; }
  void Emit(TTileController& tiles, T3DTexture* texture, bool next, float uMax,
            float vMax) override {
    log_.push_back(next ? "emit next" : "emit prev");
    emitted.push_back(texture);
    // Emit draws one 10 × 10 quad over the slide's texture at half alpha, its texture coordinates
    // spanning only 0..uMax and 0..vMax, the part of the texture the slide uses.
    const uint32_t c = EffectAlpha(128);
    tiles.Tile(texture, uMax, vMax)
        .Quad({0, 0, 0, 0, 0, c}, {10, 0, 0, uMax, 0, c}, {10, 10, 0, uMax, vMax, c},
              {0, 10, 0, 0, vMax, c});
  }
  TDrawItem* EffectSlide() override { return effectSlide.Get(); }
  // Both textures are kept so that a test can check they are distinct, non-null and of the
  // expected kind.
  void SetSlideImages(double time, T3DTexture* previous, T3DTexture* next) override {
    log_.push_back("images");
    imageTime = time;
    images = {previous, next};
  }
  void ReleaseImages() override { log_.push_back("release images"); }

  TTransitionFamily family = TTransitionFamily::Other;
  bool reversed = false;
  double position = 0.5;
  double speed = 1;
  TPoint3 push;
  TRef<TDrawItem> effectSlide;
  std::vector<double> updated;
  std::vector<T3DTexture*> emitted;
  std::vector<T3DTexture*> images;
  double imageTime = -1;

 private:
  TLog& log_;
};

// Every call of MakeFilter returns the same filter; made counts the calls and madeFor keeps the
// last frame rectangle, so a test can tell the filter was made once.
class TFakeHolder : public TTransitionHolder {
 public:
  explicit TFakeHolder(TRef<TFakeFilter> filter) : filter_(std::move(filter)) {}
  bool HasEffect() const override { return hasEffect; }
  TRef<TDrawFilter> MakeFilter(const TIntRect& frame, TDrawItem* previous, int gpuClass) override {
    (void)previous, (void)gpuClass;
    ++made;
    madeFor = frame;
    return filter_;
  }
  bool hasEffect = true;
  int made = 0;
  TIntRect madeFor;

 private:
  TRef<TFakeFilter> filter_;
};

// Fills the current target's first width × height pixels with colours telling x and y.
class TPatternItem : public TDrawItem {
 public:
  TPatternItem(T3DDrawer& drawer, int width, int height)
      : drawer_(drawer), width_(width), height_(height) {}
  // x is shifted into bits 12 and up and y fills the low bits, so a pixel's colour gives its
  // position: (3, 5) becomes 0xFF003005. Both stay below 4096 in every case here.
  static uint32_t At(int x, int y) {
    return 0xFF000000u | static_cast<uint32_t>(x) << 12 | static_cast<uint32_t>(y);
  }
  void Draw(TDeviceDrawer&) override {
    TBitmap b(width_, height_);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) b.SetPixel(x, y, At(x, y));
    }
    // The pixels are written straight into the top of the render-target stack, so the test knows
    // every pixel the target holds.
    drawer_.Screen().RenderTargets().back().surface->WriteBitmap(b, 0, 0);
  }

 private:
  T3DDrawer& drawer_;
  int width_;
  int height_;
};

constexpr TIntRect kScreen{0, 0, 600, 300};
// A 520 × 260 slide, 40 pixels in from the left and right and 20 from the top and bottom of the
// screen.
constexpr TIntRect kSlide{40, 20, 560, 280};

class TransitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = MakeRef<TRecordingEngine>(clock_);
    device_ = MakeRef<TDrawDevice>(1, kScreen, false);
    drawer_ = MakeRef<T3DDrawer>(engine_.Get());
    ASSERT_TRUE(drawer_->Attach(device_.Get()));
    drawer_->SetSlideRect(kSlide);
    // 520 screen pixels show 1040 design pixels: world units are half pixels.
    drawer_->SetCamera(kSlide, 1040, 520, false);
    filter_ = MakeRef<TFakeFilter>(log_);
    holder_ = MakeRef<TFakeHolder>(filter_);
    previous_ = MakeRef<TLogItem>("prev", log_, *drawer_);
    next_ = MakeRef<TLogItem>("next", log_, *drawer_);
    InFrame([](TDeviceDrawer&) {});  // the renderer is made on the first frame
    ASSERT_TRUE(drawer_->IsReady());
  }
  void TearDown() override { drawer_.Reset(); }

  // The cast relies on the renderer coming from the TRecordingEngine made in SetUp.
  TRecordingRenderer& Rec() { return static_cast<TRecordingRenderer&>(*drawer_->Renderer()); }

  // Wrapping the function in an item lets DrawItem open a frame and run it inside.
  void InFrame(std::function<void(TDeviceDrawer&)> draw) {
    TRef<TCallItem> item = MakeRef<TCallItem>(std::move(draw));
    drawer_->DrawItem(*item);
  }
  TLog Transition(double time) {
    log_.clear();
    holder_->SetTime(time);
    InFrame([&](TDeviceDrawer& d) {
      d.Transitions()->DrawTransition(previous_.Get(), next_.Get(), *holder_);
    });
    return log_;
  }
  // After a frame no target may still be out, and every target made by the slide, scratch and
  // full-size pools must be free again.
  void ExpectPoolsBack() {
    TCustomD3DEffecter& effecter = drawer_->Effecter();
    EXPECT_EQ(effecter.TargetsOut(), 0);
    EXPECT_EQ(effecter.Pool().Free(), effecter.Pool().Made());
    EXPECT_EQ(effecter.ScratchPool().Free(), effecter.ScratchPool().Made());
    EXPECT_EQ(drawer_->FullPool().Free(), drawer_->FullPool().Made());
  }

  TStepClock clock_;
  TRef<TRecordingEngine> engine_;
  TRef<TDrawDevice> device_;
  TRef<T3DDrawer> drawer_;
  TLog log_;
  TRef<TFakeFilter> filter_;
  TRef<TFakeHolder> holder_;
  TRef<TLogItem> previous_;
  TRef<TLogItem> next_;
};

// Overturn draws one slide through the effect, the previous before progress 0.5 and the next from
// 0.5, swapped when reversed; 0.3 × 2 = 0.6 picks the next. TwoSlides draws both, the later slide
// last. Push and Other draw the outgoing slide plainly, then the other through the effect.
TEST_F(TransitionTest, OrderOfTheSlidesByFamilyDirectionAndProgress) {
  using F = TTransitionFamily;
  const TLog prevFx = {"prev:target", "emit prev"};
  const TLog nextFx = {"next:target", "emit next"};
  const auto join = [](TLog a, const TLog& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct TCase {
    F family;
    bool reversed;
    double position;
    double speed;
    TLog expected;
  } cases[] = {
      {F::Overturn, false, 0.49, 1, prevFx},
      {F::Overturn, false, 0.5, 1, nextFx},
      {F::Overturn, false, 0.51, 1, nextFx},
      {F::Overturn, true, 0.49, 1, nextFx},
      {F::Overturn, true, 0.5, 1, prevFx},
      {F::Overturn, true, 0.51, 1, prevFx},
      // Progress is the position times the speed factor.
      {F::Overturn, false, 0.3, 2, nextFx},
      {F::TwoSlides, false, 0.49, 1, join(nextFx, prevFx)},
      {F::TwoSlides, false, 0.5, 1, join(prevFx, nextFx)},
      {F::TwoSlides, false, 0.51, 1, join(prevFx, nextFx)},
      {F::TwoSlides, true, 0.49, 1, join(prevFx, nextFx)},
      {F::TwoSlides, true, 0.5, 1, join(nextFx, prevFx)},
      {F::TwoSlides, true, 0.51, 1, join(nextFx, prevFx)},
      // The push offset is in screen pixels: twice that in world units here.
      {F::Push, false, 0.49, 1, join({"prev:plain@30,-10"}, nextFx)},
      {F::Push, false, 0.51, 1, join({"prev:plain@30,-10"}, nextFx)},
      {F::Push, true, 0.5, 1, join({"next:plain@30,-10"}, prevFx)},
      {F::Other, false, 0.49, 1, join({"prev:plain"}, nextFx)},
      {F::Other, false, 0.51, 1, join({"prev:plain"}, nextFx)},
      {F::Other, true, 0.5, 1, join({"next:plain"}, prevFx)},
  };
  // Set once for all cases: (15, -5) in screen pixels is logged as 30,-10, though only Push cases
  // apply it.
  filter_->push = {15, -5, 0};
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "family " << static_cast<int>(c.family) << " reversed "
                                      << c.reversed << " position " << c.position);
    filter_->family = c.family;
    filter_->reversed = c.reversed;
    filter_->position = c.position;
    filter_->speed = c.speed;
    filter_->emitted.clear();
    // Time 400 lies inside the filter's length of 1000, so every case runs the effect.
    EXPECT_EQ(Transition(400), c.expected);
    // Each slide through the effect had a slide-sized opaque target of its own.
    for (T3DTexture* texture : filter_->emitted) {
      ASSERT_NE(texture, nullptr);
      EXPECT_EQ(texture->Kind(), kTexTargetRgb);
    }
    // When both slides go through the effect, each needs its own target.
    if (filter_->emitted.size() == 2) {
      EXPECT_NE(filter_->emitted[0], filter_->emitted[1]);
    }
    EXPECT_FALSE(drawer_->OffsetActive());
    ExpectPoolsBack();
  }
  // The slide pool is sized to the slide, 520 × 260.
  EXPECT_EQ(drawer_->Effecter().Pool().Width(), kSlide.Width());
  EXPECT_EQ(drawer_->Effecter().Pool().Height(), kSlide.Height());
  // The filter is made once, for the frame's slide rectangle, and told every frame's time.
  EXPECT_EQ(holder_->made, 1);
  EXPECT_EQ(holder_->madeFor, kSlide);
  // One Update per case: the filter is told the time on every frame.
  EXPECT_EQ(filter_->updated.size(), std::size(cases));
  // The effect's triangles were drawn textured, their alpha taken from the vertices.
  ASSERT_FALSE(Rec().DrawStates().empty());
  const TDrawState& last = Rec().DrawStates().back();
  EXPECT_EQ(last.stageCount, 1);
  EXPECT_EQ(last.stages[0].alphaOp, TStageOp::SelectCurrent);
}

TEST_F(TransitionTest, OutsideTheEffectsTimeOnlyTheNextSlideIsDrawn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Any time outside the range from 0 up to the filter's length of 1000 counts as over, including
  // 1000 itself and NaN.
  for (const double time : {-1.0, 1000.0, 5000.0, nan}) {
    SCOPED_TRACE(time);
    EXPECT_EQ(Transition(time), TLog{"next:plain"});
    ExpectPoolsBack();
  }
  // 999 is still inside, so the default Other family draws the previous slide plainly and the next
  // through the effect.
  EXPECT_EQ(Transition(999), TLog({"prev:plain", "next:target", "emit next"}));
  // A holder without an effect (a cut) never makes a filter.
  auto cut = MakeRef<TFakeHolder>(filter_);
  cut->hasEffect = false;
  log_.clear();
  InFrame([&](TDeviceDrawer& d) {
    d.Transitions()->DrawTransition(previous_.Get(), next_.Get(), *cut);
  });
  EXPECT_EQ(log_, TLog{"next:plain"});
  EXPECT_EQ(cut->made, 0);
  // Outside a frame the transition makes one of its own.
  log_.clear();
  // Called outside a frame: Nesting of 0 afterwards shows the frame it opened was closed.
  drawer_->DrawTransition(previous_.Get(), next_.Get(), *holder_);
  EXPECT_EQ(log_, TLog({"prev:plain", "next:target", "emit next"}));
  EXPECT_EQ(drawer_->Nesting(), 0);
}

// Run for two frames to show that the two full-size targets from the first frame are reused.
TEST_F(TransitionTest, SlideBasedTransitionGetsBothSlidesAsImages) {
  filter_->family = TTransitionFamily::SlideBased;
  filter_->effectSlide = MakeRef<TLogItem>("effect", log_, *drawer_);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    // Both slides render into targets during the effect pass, go to the filter as images, then the
    // effect slide is drawn offset by kSlide's top-left corner, 40,20, before the images are
    // released.
    EXPECT_EQ(Transition(250), TLog({"prev:target:pass", "next:target:pass", "images",
                                     "effect:plain@40,20", "release images"}));
    EXPECT_EQ(filter_->imageTime, 250);
    ASSERT_EQ(filter_->images.size(), 2u);
    ASSERT_NE(filter_->images[0], nullptr);
    ASSERT_NE(filter_->images[1], nullptr);
    EXPECT_NE(filter_->images[0], filter_->images[1]);
    EXPECT_EQ(filter_->images[0]->Kind(), kTexTargetPremul);
    EXPECT_FALSE(drawer_->InEffectPass());
    EXPECT_FALSE(drawer_->OffsetActive());
    // Two full-size targets, made once and back in the pool after each frame.
    EXPECT_EQ(drawer_->FullPool().Made(), 2);
    ExpectPoolsBack();
  }
}

// Each case gives the visible part of the slide in the target and the first column and row past
// the extension.
TEST_F(TransitionTest, EdgesOfTheRenderedSlideAreExtended) {
  enum TMode { Effect, SlideBased, DoublingInEffectTarget };
  struct TCase {
    const char* name;
    TIntRect slide;
    TMode mode;
    TIntRect drawn;  // the visible part of the slide in the target
    int extendedRight, extendedBottom;
  } cases[] = {
      // 520 × 260 in a 1024 × 512 texture: one column and one row.
      {"effect", kSlide, Effect, {0, 0, 520, 260}, 521, 261},
      // Beyond the screen's right edge: extended from the last visible column.
      {"clipped", {100, 20, 700, 280}, Effect, {0, 0, 500, 260}, 501, 261},
      // Doubling steps: 31 more columns and rows.
      {"slide-based", {0, 0, 600, 300}, SlideBased, {0, 0, 600, 300}, 631, 331},
      // Above the screen, 500 high: the rows stop at the texture's edge (512).
      {"at the texture's edge",
       {0, -200, 600, 300},
       DoublingInEffectTarget,
       {0, 200, 600, 500},
       631,
       512},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    drawer_->SetSlideRect(c.slide);
    Rec().ClearCalls();
    TBitmap pixels;
    // Slide-based targets are cleared to zero, others to the slide background; untouched pixels
    // are checked against this value.
    const uint32_t background = c.mode == SlideBased ? 0u : TCustomD3DEffecter::kSlideBackground;
    InFrame([&](TDeviceDrawer&) {
      TCustomD3DEffecter& effecter = drawer_->Effecter();
      auto item = MakeRef<TPatternItem>(*drawer_, c.slide.Width(), c.slide.Height());
      TRenderTargetManager& pool = c.mode == SlideBased ? drawer_->FullPool() : effecter.Pool();
      TRef<TRenderTargetTexture> target;
      // RenderSlide takes a target from the slide pool itself; the other modes acquire one and
      // render with the doubling edge steps.
      if (c.mode == Effect) {
        target = effecter.RenderSlide(*item, true);
        ASSERT_TRUE(target);
      } else {
        target = pool.Acquire();
        ASSERT_TRUE(target);
        EXPECT_TRUE(effecter.RenderInto(*target, item.Get(), background, kSlideBasedEdgeSteps));
      }
      EXPECT_EQ(effecter.VisiblePart(*target), c.drawn);
      TRef<T3DSurface> held = target->Texture().Surface(0);
      ASSERT_TRUE(held);
      T3DSurface& surface = *held;
      // The pixels are copied out and the surface unlocked before the target goes back to its
      // pool.
      TBitmap* locked = surface.Lock({0, 0, surface.Width(), surface.Height()}, true);
      ASSERT_NE(locked, nullptr);
      pixels = *locked;
      surface.Unlock();
      pool.Release(std::move(target));
    });
    ASSERT_GT(pixels.Width(), c.extendedRight);
    // expected clamps each coordinate to the last visible column and row, so extended pixels
    // repeat the edge: in "effect", pixel (520, 100) must equal At(519, 100).
    const int lastX = c.drawn.right - 1, lastY = c.drawn.bottom - 1;
    const auto expected = [&](int x, int y) {
      return TPatternItem::At(std::min(x, lastX), std::min(y, lastY));
    };
    // Past the extension: what the slide drew there (off the screen), else the clear colour.
    const auto untouched = [&](int x, int y) {
      return x < c.slide.Width() && y < c.slide.Height() ? TPatternItem::At(x, y) : background;
    };
    // Starting at lastX also checks the last drawn column itself.
    for (int y = c.drawn.top; y < c.extendedBottom; ++y) {
      for (int x = lastX; x < c.extendedRight; ++x) {
        ASSERT_EQ(pixels.Pixel(x, y), expected(x, y)) << x << "," << y;
      }
      ASSERT_EQ(pixels.Pixel(c.extendedRight, y), untouched(c.extendedRight, y)) << y;
    }
    for (int x = c.drawn.left; x < c.extendedRight; ++x) {
      ASSERT_EQ(pixels.Pixel(x, c.extendedBottom - 1), expected(x, lastY)) << x;
      // In the texture-edge case the extension ends at row 512, the texture's height, so there is
      // no row beyond it to check.
      if (c.extendedBottom < pixels.Height()) {
        ASSERT_EQ(pixels.Pixel(x, c.extendedBottom), untouched(x, c.extendedBottom)) << x;
      }
    }
    // Each piece of at most 256 × 256 goes there and back through the scratch target.
    int copies = 0;
    for (const std::string& call : Rec().Calls()) copies += call == "StretchCopy";
    if (c.mode == Effect && c.drawn.right == 520) {
      // In pieces of at most 256, the 260 rows take 2 pieces and the 521 columns take 3, each
      // copied twice: 2 × 5 = 10.
      EXPECT_EQ(copies, 2 * (2 + 3));  // 260 rows, then 521 columns
    }
    // A new slide size empties the slide pool, so its one target of this size is back.
    TCustomD3DEffecter& effecter = drawer_->Effecter();
    EXPECT_EQ(effecter.Pool().Free(), c.mode == SlideBased ? 0 : 1);
    EXPECT_EQ(effecter.ScratchPool().Free(), effecter.ScratchPool().Made());
    EXPECT_EQ(drawer_->FullPool().Free(), drawer_->FullPool().Made());
  }
}

}  // namespace
}  // namespace dax::gfx
