#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GfxTestSupport.h"
#include "gfx/compose/Drawer3D.h"
#include "gfx/compose/PreloadDrawer.h"
#include "gfx/compose/RootItem.h"
#include "gfx/device/RecordingBackend.h"

namespace dax::gfx {
namespace {

using test::TStepClock;

// An item that counts its calls and can ask for blur or sharpen, or draw a box.
class TProbeItem : public TDrawItem {
 public:
  void Draw(TDeviceDrawer& drawer) override {
    ++draws;
    if (box) {
      TPlacement p;
      p.source = {10, 10, 50, 40};
      drawer.DrawBox(p, {});
    }
  }
  void AfterDraw(TDeviceDrawer&) override { ++afterDraws; }
  float BlurOrSharpen() const override { return value; }
  int draws = 0;
  int afterDraws = 0;
  float value = 0;
  bool box = true;
};

class DrawerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = MakeRef<TRecordingEngine>(clock_);
    device_ = MakeRef<TDrawDevice>(1, TIntRect{0, 0, 200, 100}, false);
    drawer_ = MakeRef<T3DDrawer>(engine_.Get());
    drawer_->Attach(device_.Get());
  }
  TRecordingRenderer& Rec() { return static_cast<TRecordingRenderer&>(*drawer_->Renderer()); }
  int Count(const std::string& call) {
    return static_cast<int>(std::count(Rec().Calls().begin(), Rec().Calls().end(), call));
  }

  TStepClock clock_;
  TRef<TRecordingEngine> engine_;
  TRef<TDrawDevice> device_;
  TRef<T3DDrawer> drawer_;
};

TEST(DrawerBlur, PlanByRadius) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float radius;
    bool none;
    bool mixOnly;
    int passes;
    float weight;  // the final pair's, or the mix alpha
  } cases[] = {
      {28, false, false, 1, 1.0f},
      {20, false, false, 1, static_cast<float>(std::log2(10.0 / 7.0))},
      {10, false, false, 0, 2.0f / 3.0f},
      {1, false, true, 0, (0.5f - 0.00001f) / 0.99999f},
      {0, true, false, 0, 0},
      {inf, true, false, 0, 0},
      {nan, true, false, 0, 0},
      {-3, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    const auto plan = T3DDrawer::PlanBlur(c.radius, 960, 540);
    EXPECT_EQ(plan.none, c.none) << c.radius;
    if (c.none) continue;
    EXPECT_EQ(plan.mixOnly, c.mixOnly) << c.radius;
    EXPECT_EQ(plan.passes, c.passes) << c.radius;
    EXPECT_NEAR(c.mixOnly ? plan.mixAlpha : plan.finalWeight, c.weight, 1e-4) << c.radius;
  }
  // A huge radius stops where a step would pass the half-size target's widest side.
  const auto huge = T3DDrawer::PlanBlur(1e30f, 960, 540);
  EXPECT_FALSE(huge.none);
  EXPECT_LE(1 << huge.passes, 960);
  EXPECT_GE(1 << huge.passes, 480);
}

TEST_F(DrawerTest, ItemBlurRunsPassPairsAtDoublingSteps) {
  TProbeItem item;
  // No camera set: s = 1, so the value is the radius in thousandths.
  item.value = 28000;
  drawer_->DrawItem(item);
  ASSERT_EQ(item.draws, 1);
  EXPECT_EQ(item.afterDraws, 1);
  const auto& passes = drawer_->BlurPasses();
  ASSERT_EQ(passes.size(), 4u);
  const T3DDrawer::TBlurPass want[] = {{true, 1, 1}, {false, 1, 1}, {true, 2, 1}, {false, 2, 1}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(passes[i].horizontal, want[i].horizontal) << i;
    EXPECT_EQ(passes[i].step, want[i].step) << i;
    EXPECT_FLOAT_EQ(passes[i].weight, want[i].weight) << i;
  }
  // One full-size and two half-size targets, all back in their pools.
  EXPECT_EQ(drawer_->FullPool().Made(), 1);
  EXPECT_EQ(drawer_->HalfPool().Made(), 2);
  EXPECT_EQ(drawer_->FullPool().Free(), 1);
  EXPECT_EQ(drawer_->HalfPool().Free(), 2);
  // The next frame reuses them.
  drawer_->DrawItem(item);
  EXPECT_EQ(drawer_->FullPool().Made(), 1);
  EXPECT_EQ(drawer_->HalfPool().Made(), 2);
}

TEST_F(DrawerTest, SharpenNeedsClassTwoAndAnAmount) {
  // Declared before the root, which keeps a reference to it until the root goes.
  TProbeItem slide;
  slide.box = false;
  TRootItem root;
  struct TContainer : TDrawContainer {
    int64_t Index() const override { return 0; }
    double Start() const override { return 0; }
    double EndWithNext() const override { return 100; }
    double LoopOffset() const override { return 0; }
    TTransitionHolder* Transition() const override { return nullptr; }
    TDrawItem* SlideItem() const override { return item; }
    void SetSlideTime(const TFrameTime&) override {}
    TDrawItem* item = nullptr;
  };
  TContainer container;
  container.item = &slide;
  ASSERT_TRUE(root.Prepare({&container}, nullptr, TFrameTime{10}));

  drawer_->DrawItem(root);  // amount 0: no target
  EXPECT_EQ(drawer_->FullPool().Made(), 0);
  root.SetSharpenAmount(50);
  engine_->ForceGpuClass(1);
  drawer_->DrawItem(root);  // class 1: drawn unsharpened
  EXPECT_EQ(drawer_->FullPool().Made(), 0);
  engine_->ForceGpuClass(2);
  drawer_->DrawItem(root);
  EXPECT_EQ(drawer_->FullPool().Made(), 1);
  EXPECT_EQ(drawer_->FullPool().Free(), 1);
  EXPECT_EQ(slide.draws, 3);
  EXPECT_EQ(slide.afterDraws, 3);  // the root passes its after-draw on
}

TEST_F(DrawerTest, WithoutRendererEndFrameAndAfterDrawStillRun) {
  TRef<T3DDrawer> lone = MakeRef<T3DDrawer>(nullptr);
  lone->Attach(device_.Get());
  TProbeItem item;
  lone->DrawItem(item);
  EXPECT_EQ(item.draws, 0);
  EXPECT_EQ(item.afterDraws, 1);
  EXPECT_EQ(lone->Nesting(), 0);
}

TEST_F(DrawerTest, PoolsReuseTheLastReleasedAndEmptyOnResize) {
  ASSERT_TRUE(drawer_->BeginFrame());
  TRenderTargetManager& pool = drawer_->FullPool();
  EXPECT_EQ(pool.Width(), 200);
  EXPECT_EQ(drawer_->HalfPool().Width(), 100);
  auto a = pool.Acquire();
  auto b = pool.Acquire();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Texture().Width(), 256);  // power-of-two sides
  EXPECT_EQ(a->Texture().Height(), 128);
  T3DTexture* second = &b->Texture();
  pool.Release(std::move(a));
  pool.Release(std::move(b));
  EXPECT_EQ(&pool.Acquire()->Texture(), second);
  drawer_->EndFrame();
  device_->SetBounds({0, 0, 0, 0}, 0, 0);
  drawer_->BeginFrame();
  // An empty screen keeps sides of at least one pixel, and is not ready.
  EXPECT_EQ(pool.Width(), 1);
  EXPECT_EQ(pool.Free(), 0);
  EXPECT_FALSE(drawer_->IsReady());
}

// A drawer that records what the composition root asks of it; it plays transitions by
// drawing the incoming slide only.
class TFakeDrawer : public TDeviceDrawer, public TTransitionDrawing {
 public:
  void FillRect(const TIntRect& r, uint32_t argb) override {
    fills.push_back(r);
    fillColor = argb;
    if (logFills) log.push_back("fill");
  }
  void BeginSharpen() override { log.push_back("sharpen"); }
  void EndSharpen(float) override { log.push_back("unsharp"); }
  TTransitionDrawing* Transitions() override { return this; }
  void DrawTransition(TDrawItem*, TDrawItem* next, TTransitionHolder&) override {
    log.push_back("transition");
    if (next) next->Draw(*this);
  }
  void SetScreen(const TIntRect& r) { screenRect_ = r; }

  std::vector<TIntRect> fills;
  uint32_t fillColor = 0;
  bool logFills = false;
  std::vector<std::string> log;
};

class TNamedItem : public TDrawItem {
 public:
  TNamedItem(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  void Draw(TDeviceDrawer&) override { log_.push_back(name_); }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

class THolder : public TTransitionHolder {
 public:
  explicit THolder(bool effect) : effect_(effect) {}
  bool HasEffect() const override { return effect_; }
  TRef<TDrawFilter> MakeFilter(const TIntRect&, TDrawItem*, int) override { return nullptr; }

 private:
  bool effect_;
};

struct TFakeContainer : TDrawContainer {
  int64_t Index() const override { return index; }
  double Start() const override { return start; }
  double EndWithNext() const override { return endWithNext; }
  double LoopOffset() const override { return loopOffset; }
  TTransitionHolder* Transition() const override { return holder.Get(); }
  TDrawItem* SlideItem() const override { return item.Get(); }
  void SetSlideTime(const TFrameTime& frame) override {
    slideTime = frame.showMs;
    frameIndex = frame.index;
  }
  int64_t index = 0;
  double start = 0, endWithNext = 0, loopOffset = 0;
  double slideTime = -1;
  int64_t frameIndex = -1;
  TRef<TTransitionHolder> holder;
  TRef<TDrawItem> item;
};

TEST(RootItem, LayerSelection) {
  std::vector<std::string> log;
  // Slide A runs 0..1000 (ends with the next at 1000); B comes in at 900 with a transition.
  auto make = [&log](int64_t index, double start, double end, TRef<TTransitionHolder> h) {
    auto c = MakeRef<TFakeContainer>();
    c->index = index;
    c->start = start;
    c->endWithNext = end;
    c->loopOffset = 50;
    c->holder = std::move(h);
    c->item = MakeRef<TNamedItem>(log, index == 0 ? "A" : "B");
    return c;
  };
  struct Case {
    const char* name;
    bool effect;
    double clock;
    std::vector<std::string> drawn;
    bool transition;
  } cases[] = {
      {"before B", true, 500, {"A"}, false},
      {"effect running", true, 950, {"B"}, true},
      {"cut keeps A until its end", false, 950, {"A"}, false},
      {"A gone", false, 1001, {"B"}, false},
  };
  for (const Case& c : cases) {
    log.clear();
    auto a = make(0, 0, 1000, nullptr);
    auto b = make(1, 900, 2000, MakeRef<THolder>(c.effect));
    TRootItem root;
    // Given out of order: the root sorts by index.
    ASSERT_TRUE(root.Prepare({b.Get(), a.Get()}, nullptr, TFrameTime{c.clock, {}, 7})) << c.name;
    EXPECT_EQ(root.Transition() != nullptr, c.transition) << c.name;
    TFakeDrawer drawer;
    drawer.SetScreen({0, 0, 100, 100});
    root.Draw(drawer);
    EXPECT_EQ(log, c.drawn) << c.name;
    EXPECT_EQ(drawer.log.size(), c.transition ? 1u : 0u) << c.name;
    if (c.clock >= 900) {
      EXPECT_DOUBLE_EQ(b->Transition()->Time(), c.clock - 900) << c.name;
      EXPECT_DOUBLE_EQ(b->slideTime, c.clock - 50) << c.name;
      EXPECT_EQ(b->frameIndex, 7) << c.name;  // the frame is handed down whole
    }
  }
  TRootItem empty;
  EXPECT_FALSE(empty.Prepare({}, nullptr, TFrameTime{}));
  EXPECT_TRUE(empty.Layers().empty());
}

// Slide "A" ending at 1000 ms and slide "B" coming in over it with a transition from 900 ms.
std::pair<TRef<TFakeContainer>, TRef<TFakeContainer>> SlidesInTransition(
    std::vector<std::string>& log) {
  auto a = MakeRef<TFakeContainer>();
  a->endWithNext = 1000;
  a->item = MakeRef<TNamedItem>(log, "A");
  auto b = MakeRef<TFakeContainer>();
  b->index = 1;
  b->start = 900;
  b->endWithNext = 2000;
  b->holder = MakeRef<THolder>(true);
  b->item = MakeRef<TNamedItem>(log, "B");
  return {a, b};
}

// A drawer without transitions (the preload drawer) is walked through both slides, the
// previous one first, so that it sees every picture the effect would show.
TEST(RootItem, TransitionWithoutTheCapabilityWalksBothSlides) {
  std::vector<std::string> log;
  auto [a, b] = SlidesInTransition(log);
  TRootItem root;
  ASSERT_TRUE(root.Prepare({a.Get(), b.Get()}, nullptr, TFrameTime{950}));
  ASSERT_NE(root.Transition(), nullptr);
  TFakeDrawer target;
  TPreloadDrawer preload(target, {0, 0, 100, 100});
  ASSERT_EQ(preload.Transitions(), nullptr);
  root.Draw(preload);
  EXPECT_EQ(log, (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(target.log.empty());
}

// A transition may clear the whole screen (slide-based ones do): the bands are painted again
// after it, before the overlay.
TEST(RootItem, BandsAroundATransitionAndUnderTheOverlay) {
  std::vector<std::string> log;
  auto [a, b] = SlidesInTransition(log);
  auto overlay = MakeRef<TNamedItem>(log, "overlay");
  TRootItem root;
  ASSERT_TRUE(root.Prepare({a.Get(), b.Get()}, overlay.Get(), TFrameTime{950}));
  TFakeDrawer drawer;
  drawer.SetScreen({0, 0, 200, 100});
  drawer.SetSlideRect({20, 10, 180, 90});
  drawer.logFills = true;
  root.Draw(drawer);
  const std::vector<std::string> fills(4, "fill");
  std::vector<std::string> want = fills;
  want.push_back("transition");
  want.insert(want.end(), fills.begin(), fills.end());
  EXPECT_EQ(drawer.log, want);
  EXPECT_EQ(log, (std::vector<std::string>{"B", "overlay"}));
}

TEST(RootItem, TopSlideTimeClampedToItsEndWithNext) {
  auto c = MakeRef<TFakeContainer>();
  c->endWithNext = 3000;
  c->loopOffset = 1000;
  TRootItem root;
  ASSERT_TRUE(root.Prepare({c.Get()}, nullptr, TFrameTime{5000}));
  EXPECT_DOUBLE_EQ(c->slideTime, 2000);
}

TEST(RootItem, BordersInHiderColourOrTheOverlay) {
  std::vector<std::string> log;
  auto c = MakeRef<TFakeContainer>();
  c->item = MakeRef<TNamedItem>(log, "slide");
  TFakeDrawer drawer;
  drawer.SetScreen({0, 0, 200, 100});
  drawer.SetSlideRect({20, 10, 180, 90});
  TRootItem root;
  root.SetHiderColor(0x123456);
  ASSERT_TRUE(root.Prepare({c.Get()}, nullptr, TFrameTime{}));
  root.Draw(drawer);
  const std::vector<TIntRect> bands = {
      {-1, -1, 201, 10}, {-1, 10, 20, 90}, {180, 10, 201, 90}, {-1, 90, 201, 101}};
  EXPECT_EQ(drawer.fills, bands);
  EXPECT_EQ(drawer.fillColor, 0xFF123456u);

  // With an overlay the bands are painted too, before anything else (no frame clears the
  // back buffer); sharpen wraps the slides only.
  auto overlay = MakeRef<TNamedItem>(log, "overlay");
  drawer.fills.clear();
  drawer.log.clear();
  drawer.logFills = true;
  log.clear();
  root.SetSharpenAmount(30);
  ASSERT_TRUE(root.Prepare({c.Get()}, overlay.Get(), TFrameTime{}));
  root.Draw(drawer);
  EXPECT_EQ(drawer.fills, bands);
  EXPECT_EQ(drawer.log,
            (std::vector<std::string>{"fill", "fill", "fill", "fill", "sharpen", "unsharp"}));
  EXPECT_EQ(log, (std::vector<std::string>{"slide", "overlay"}));
}

}  // namespace
}  // namespace dax::gfx
