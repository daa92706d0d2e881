/*
 * Tests T3DScreen against a recording renderer. Each test builds a recording engine on a step
 * clock and a 200×100 draw device, attaches the screen and begins a scene. It then reads back what
 * the renderer recorded: the projection and view transforms, call order, per-draw primitive counts
 * and texture stage counts. The tests cover Project and Unproject against the same matrices,
 * winding-based facing, how quads batch into draws, the render-target stack and device-loss
 * messengers.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "GfxTestSupport.h"
#include "gfx/device/RecordingBackend.h"
#include "gfx/device/Screen3D.h"

namespace dax::gfx {
namespace {

using test::TLogCatcher;
using test::TStepClock;

// The projection's depth column gives clip z = kQ·(z − near) over w = z, so depth runs from 0 at
// the near plane to 1 at the far plane.
constexpr float kQ = kFarPlane / (kFarPlane - kNearPlane);

class ScreenDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine must exist before the screen, and the device must be attached before BeginScene,
    // which is where the screen gets its renderer for that device.
    engine_ = MakeRef<TRecordingEngine>(clock_);
    device_ = MakeRef<TDrawDevice>(1, TIntRect{0, 0, 200, 100}, false);
    screen_ = std::make_unique<T3DScreen>(engine_.Get());
    screen_->Attach(device_.Get());
    ASSERT_TRUE(screen_->BeginScene());
  }
  // Destroys the screen while the engine and device it uses are still alive.
  void TearDown() override { screen_.reset(); }
  // The static_cast holds only because the recording engine made the renderer; call it only after
  // the BeginScene in SetUp.
  TRecordingRenderer& Rec() { return static_cast<TRecordingRenderer&>(*screen_->Renderer()); }

  // The message names the element as row,column from the flat index, so index 6 is reported as
  // "1,2".
  static void ExpectMatrix(const TMatrix& got, const TMatrix& want) {
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(got.m[static_cast<size_t>(i)], want.m[static_cast<size_t>(i)], 1e-6)
          << "element " << i / 4 << "," << i % 4;
    }
  }
  // The 16 values are given row by row, in the order ExpectMatrix reports them.
  static TMatrix Rows(std::array<float, 16> m) { return TMatrix{m}; }

  // Through view × projection and the viewport, as the device maps a point to pixels.
  TPoint3 ThroughMatrices(const TPoint3& p) {
    // Uses row-vector convention: each clip component is the point dotted with a column of vp.
    // With the first frame's matrices (translation −100, 50, 100; x scale 1, y scale 2), the point
    // (130, 45, 0) gives clip (30, 10, ·, 100) and lands on pixel (130, 45). Points on z = 0 map
    // onto their own pixel.
    const TMatrix vp = screen_->Camera().PixelToViewport() * screen_->Camera().Projection();
    float clip[4];
    for (int c = 0; c < 4; ++c) {
      clip[c] = p.x * vp.At(0, c) + p.y * vp.At(1, c) + p.z * vp.At(2, c) + vp.At(3, c);
    }
    const TIntRect& v = screen_->Viewport();
    return {v.left + (clip[0] / clip[3] + 1) / 2 * v.Width(),
            v.top + (1 - clip[1] / clip[3]) / 2 * v.Height(), clip[2] / clip[3]};
  }

  // Declared before engine_, so it is destroyed after the engine that was built from it.
  TStepClock clock_;
  TRef<TRecordingEngine> engine_;
  TRef<TDrawDevice> device_;
  std::unique_ptr<T3DScreen> screen_;
};

TEST_F(ScreenDrawTest, ProjectionAndPixelToViewportMatrices) {
  // The first frame: eye over the centre at the window's height; the pixel grid of the
  // screen plane fills the viewport one to one.
  ExpectMatrix(Rec().Transform(TTransformKind::Projection),
               Rows({1, 0, 0, 0, 0, 2, 0, 0, 0, 0, kQ, 1, 0, 0, -kNearPlane * kQ, 0}));
  // The view flips y and moves the eye (100, 50, 100) to the origin, which gives translation −100,
  // +50 (y flipped) and +100.
  ExpectMatrix(Rec().Transform(TTransformKind::View),
               Rows({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, -100, 50, 100, 1}));
  // The reciprocals of the device size are kept for later use.
  EXPECT_FLOAT_EQ(screen_->InvWidth(), 1 / 200.0f);
  EXPECT_FLOAT_EQ(screen_->InvHeight(), 1 / 100.0f);
  // kQ is only just above 1, so the near and far planes are far apart.
  EXPECT_NEAR(kQ, 1.00000001, 1e-7);

  // Offsets, ratios and a base size; the eye moved.
  screen_->SetCameraValues({10, -5, 2, 1, 400, 0});
  // The expected projection is 2·50/200 = 0.5 and 2·50/100 = 1 for the new eye height of 50. The
  // view's −90 and 35 are the eye's −80 and 40 moved by the offsets 10 and −5.
  ASSERT_TRUE(screen_->SetCamera({80, 40, 50}));
  ExpectMatrix(Rec().Transform(TTransformKind::Projection),
               Rows({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, kQ, 1, 0, 0, -kNearPlane * kQ, 0}));
  ExpectMatrix(Rec().Transform(TTransformKind::View),
               Rows({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, -90, 35, 50, 1}));

  // A new viewport recomputes the projection from its size.
  ASSERT_TRUE(screen_->SetViewport({20, 10, 120, 60}, 0, 1));
  // While the camera values are set, x stays 0.5 on the 100×50 viewport. Once they are cleared, it
  // becomes the plain 2·eye z / width.
  EXPECT_FLOAT_EQ(Rec().Transform(TTransformKind::Projection).At(0, 0), 0.5f);
  screen_->SetCameraValues({});
  EXPECT_FLOAT_EQ(Rec().Transform(TTransformKind::Projection).At(0, 0), 1.0f);  // 2·50/100
  EXPECT_FLOAT_EQ(Rec().Transform(TTransformKind::Projection).At(1, 1), 2.0f);  // 2·50/50

  // An empty viewport would divide by zero: refused, the matrices stay.
  EXPECT_FALSE(screen_->SetViewport({20, 10, 20, 60}, 0, 1));
  // The refused viewport left the projection computed for the 100×50 viewport in place.
  EXPECT_FLOAT_EQ(Rec().Transform(TTransformKind::Projection).At(0, 0), 1.0f);
}

TEST_F(ScreenDrawTest, CameraAtZeroIsRefused) {
  // The catcher must exist before the call so that it sees the refusal's log line.
  TLogCatcher log;
  const TMatrix before = Rec().Transform(TTransformKind::Projection);
  EXPECT_FALSE(screen_->SetCamera({5, 5, 0}));
  EXPECT_TRUE(log.Has("  Camera.Z = 0  "));
  EXPECT_EQ(Rec().Transform(TTransformKind::Projection), before);
  TPoint3 p;
  // Points on z = 0 still map onto their own pixels, so the first frame's camera is unchanged.
  ASSERT_TRUE(screen_->Project({30, 40, 0}, p));  // the old camera still works
  EXPECT_FLOAT_EQ(p.x, 30);
  EXPECT_FLOAT_EQ(p.y, 40);
}

TEST_F(ScreenDrawTest, ProjectAgreesWithTheMatricesAndUnprojectInvertsIt) {
  struct TCase {
    TIntRect viewport;
    TCameraPoint eye;
    TCameraValues values;
  } cases[] = {
      {{0, 0, 200, 100}, {100, 50, 100}, {}},
      {{20, 10, 120, 60}, {80, 40, 50}, {10, -5, 2, 1, 400, 0}},
      {{0, 0, 200, 100}, {-30, 300, 1000}, {0, 0, 0.5f, 3, 100, 25}},
  };
  const TPoint3 points[] = {{0, 0, 0}, {130, 45, 0}, {-20, 70, 40}, {60, -10, -30}};
  for (const TCase& c : cases) {
    // Each case has a different eye height (100, 50, 1000), so the trace tells them apart.
    SCOPED_TRACE(::testing::Message() << "eye z " << c.eye.z);
    ASSERT_TRUE(screen_->SetViewport(c.viewport, 0, 1));
    ASSERT_TRUE(screen_->SetCamera(c.eye));
    screen_->SetCameraValues(c.values);
    for (const TPoint3& p : points) {
      TPoint3 s, back;
      ASSERT_TRUE(screen_->Project(p, s));
      // The hand-built matrix path is the reference; the screen's Project must agree with it to
      // within a hundredth of a pixel.
      const TPoint3 m = ThroughMatrices(p);
      EXPECT_NEAR(s.x, m.x, 1e-2);
      EXPECT_NEAR(s.y, m.y, 1e-2);
      // Unproject takes screen x, y and a scene depth (p.z), not the projected depth, so z must
      // come back exactly.
      ASSERT_TRUE(screen_->Unproject(s.x, s.y, p.z, back));
      EXPECT_NEAR(back.x, p.x, 1e-3);
      EXPECT_NEAR(back.y, p.y, 1e-3);
      EXPECT_FLOAT_EQ(back.z, p.z);
    }
  }
  // Behind the eye nothing projects, and no depth there unprojects.
  TPoint3 s;
  // The last case's viewport, eye and values are still in effect here.
  EXPECT_FALSE(screen_->Project({0, 0, -1000}, s));
  EXPECT_FALSE(screen_->Unproject(0, 0, -1000, s));
  screen_->SetCameraValues({0, 0, 0, 1, 0, 0});
  // With these camera values, even depth 0 is refused.
  EXPECT_FALSE(screen_->Unproject(0, 0, 0, s));
}

TEST_F(ScreenDrawTest, FacingFollowsTheProjectedWinding) {
  const TPoint3 tl{10, 10, 0}, tr{90, 10, 0}, br{90, 60, 0};
  // On this y-down screen the path tl → tr → br goes right and then down, which is clockwise.
  EXPECT_TRUE(screen_->FrontFacing(tl, tr, br));   // clockwise on screen
  EXPECT_FALSE(screen_->FrontFacing(tl, br, tr));  // counter-clockwise
  // Tilted away in depth but still clockwise once projected.
  EXPECT_TRUE(screen_->FrontFacing({10, 10, 100}, {90, 10, 0}, {90, 60, -50}));
  // Degenerate (edge-on) and behind the eye: not facing.
  EXPECT_FALSE(screen_->FrontFacing(tl, {50, 10, 0}, tr));
  // The eye is at z 100, so z −500 lies behind it.
  EXPECT_FALSE(screen_->FrontFacing({10, 10, -500}, tr, br));
  // A mirrored camera turns the winding over.
  screen_->SetCameraValues({0, 0, -1, 1, 0, 0});
  // A third camera value of −1 reverses both results above.
  EXPECT_FALSE(screen_->FrontFacing(tl, tr, br));
  EXPECT_TRUE(screen_->FrontFacing(tl, br, tr));
}

TEST_F(ScreenDrawTest, QuadsAndGridsAreBatchedIntoFewDraws) {
  // Same kind and size: the two textures differ only by identity.
  auto texture = Rec().CreateTexture(kTexManagedArgb, 4, 4, 1);
  auto other = Rec().CreateTexture(kTexManagedArgb, 4, 4, 1);
  const std::array<TPoint3, 4> quad{{{0, 0, 0}, {50, 0, 0}, {50, 40, 0}, {0, 40, 0}}};
  const TUvRect uv;
  struct TStep {
    T3DTexture* texture;
    bool grid;
  };
  struct TCase {
    const char* name;
    std::vector<TStep> steps;
    std::vector<int> primitives;  // per draw
    std::vector<int> stages;      // per draw
  } cases[] = {
      {"one quad", {{texture.Get(), false}}, {2}, {1}},
      {"one grid of 15 x 15", {{texture.Get(), true}}, {450}, {1}},
      {"same texture joins", {{texture.Get(), false}, {texture.Get(), true}}, {452}, {1}},
      {"a new texture draws first", {{texture.Get(), false}, {other.Get(), false}}, {2, 2}, {1, 1}},
      {"colour only", {{nullptr, false}, {texture.Get(), false}}, {2, 2}, {0, 1}},
      // 5400 vertices split at whole triangles: 4095 + 1305.
      {"full buffer",
       {{texture.Get(), true}, {texture.Get(), true}, {texture.Get(), true}, {texture.Get(), true}},
       {1365, 435},
       {1, 1}},
  };
  // Each case runs in its own scene; EndScene flushes whatever is still batched.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(screen_->BeginScene());
    // The recorder keeps draws from earlier cases, so only those after this index are compared.
    const size_t before = Rec().DrawnPrimitives().size();
    for (const TStep& s : c.steps) {
      ASSERT_TRUE(screen_->DrawQuad(s.texture, quad, uv, 0xFFFFFFFF, 0, s.grid));
    }
    ASSERT_TRUE(screen_->EndScene(false));
    // The slice holds one triangle count per draw call issued for this case.
    const std::vector<int> drawn(Rec().DrawnPrimitives().begin() + static_cast<long>(before),
                                 Rec().DrawnPrimitives().end());
    EXPECT_EQ(drawn, c.primitives);
    std::vector<int> stages;
    // DrawStates has one entry per draw, aligned with DrawnPrimitives, so the same start index
    // applies.
    for (size_t i = before; i < Rec().DrawStates().size(); ++i) {
      stages.push_back(Rec().DrawStates()[i].stageCount);
    }
    EXPECT_EQ(stages, c.stages);
  }
}

TEST_F(ScreenDrawTest, RenderTargetStackKeepsTheBackBufferFirst) {
  ASSERT_EQ(screen_->RenderTargets().size(), 1u);
  // Entry 0 of the stack is the back buffer, taken from the 200-pixel-wide device.
  T3DSurface* back = screen_->RenderTargets()[0].surface.Get();
  EXPECT_EQ(Rec().RenderTarget(), back);
  EXPECT_EQ(back->Width(), 200);

  auto target = Rec().CreateTexture(kTexTargetPremul, 64, 32, 1);
  auto surface = target->Surface(0);
  const std::array<TPoint3, 4> quad{{{0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {0, 8, 0}}};
  // Leaves a colour-only quad batched for the back buffer.
  ASSERT_TRUE(screen_->DrawQuad(nullptr, quad, {}, 0xFFFFFFFF, 0));
  // Only calls made by the push remain after this.
  Rec().ClearCalls();
  ASSERT_TRUE(screen_->PushRenderTarget(surface.Get()));
  // What was batched for the back buffer is drawn there before the switch.
  const auto& calls = Rec().Calls();
  // Both finds run over the same calls; if Draw were missing, its end iterator would not be less.
  const auto draw = std::find(calls.begin(), calls.end(), "Draw");
  EXPECT_LT(draw, std::find(calls.begin(), calls.end(), "SetRenderTarget"));
  EXPECT_EQ(Rec().RenderTarget(), surface.Get());
  // The viewport follows the target's size. The projection's 1 = 2·32/64 puts the eye at the
  // target's height.
  EXPECT_EQ(screen_->Viewport(), (TIntRect{0, 0, 64, 32}));
  EXPECT_FLOAT_EQ(Rec().Transform(TTransformKind::Projection).At(0, 0), 1.0f);  // 2·32/64

  // Pushing the same surface again with a 16×16 viewport is allowed and adds a third entry.
  ASSERT_TRUE(screen_->PushRenderTarget(surface.Get(), {0, 0, 16, 16}));
  EXPECT_EQ(screen_->RenderTargets().size(), 3u);
  ASSERT_TRUE(screen_->PopRenderTarget());
  EXPECT_EQ(screen_->Viewport(), (TIntRect{0, 0, 64, 32}));
  ASSERT_TRUE(screen_->PopRenderTarget());
  EXPECT_EQ(Rec().RenderTarget(), back);
  EXPECT_EQ(screen_->Viewport(), (TIntRect{0, 0, 200, 100}));
  // Back on the 200×100 buffer, y scale returns to 2·100/100.
  EXPECT_FLOAT_EQ(Rec().Transform(TTransformKind::Projection).At(1, 1), 2.0f);
  EXPECT_FALSE(screen_->PopRenderTarget());  // the back buffer stays
  EXPECT_EQ(screen_->RenderTargets().size(), 1u);
  EXPECT_FALSE(screen_->PushRenderTarget(nullptr));
}

TEST_F(ScreenDrawTest, BeginSceneStepsAndTheirLogs) {
  // The first frame of a renderer sets the back buffer, the viewport and the projection;
  // later frames only reset the cull mode.
  ASSERT_TRUE(screen_->EndScene(false));
  Rec().ClearCalls();
  ASSERT_TRUE(screen_->BeginScene());
  EXPECT_EQ(Rec().Calls(),
            (std::vector<std::string>{"SetCullMode", "BeginScene", "SetRenderTarget", "Draw"}));
  ASSERT_TRUE(screen_->EndScene(false));

  TLogCatcher log;
  // A changed width makes BeginScene build a new renderer, which the "R=" log line reports.
  device_->SetBounds({0, 0, 300, 100}, 0, 0);
  ASSERT_TRUE(screen_->BeginScene());
  EXPECT_TRUE(log.Has("T3DScreen.BeginScene, R= "));
  const auto& calls = Rec().Calls();
  // Calls made while creating the new renderer may come first, so the comparison starts at the
  // cull mode.
  const auto from = std::find(calls.begin(), calls.end(), "SetCullMode");
  EXPECT_EQ(std::vector<std::string>(from, calls.end()),
            (std::vector<std::string>{"SetCullMode", "GetBackBuffer", "SetRenderTarget",
                                      "SetViewport", "SetTransform", "SetTransform", "SetTransform",
                                      "BeginScene", "SetRenderTarget", "Draw"}));
  EXPECT_EQ(screen_->RenderTargets().size(), 1u);
  // The reciprocal width follows the new 300-pixel device.
  EXPECT_FLOAT_EQ(screen_->InvWidth(), 1 / 300.0f);
  ASSERT_TRUE(screen_->EndScene(false));

  // No display mode to make a renderer for.
  engine_->Adapters().clear();
  // Another size change forces another renderer, which can no longer be made.
  device_->SetBounds({0, 0, 301, 100}, 0, 0);
  EXPECT_FALSE(screen_->BeginScene());
  EXPECT_TRUE(log.Has("Can't GetDisplayMode"));
}

TEST_F(ScreenDrawTest, DeviceKilledMessengersHearOfALoss) {
  int first = 0, second = 0, lost = 0;
  std::unique_ptr<TDeviceKilledMessenger> b;
  // The first one's owner lets the second go while being told.
  auto a = std::make_unique<TDeviceKilledMessenger>(*device_, [&] {
    ++first;
    // Resetting b from inside the first callback tests removal during notification.
    b.reset();
  });
  b = std::make_unique<TDeviceKilledMessenger>(*device_, [&] { ++second; });
  screen_->SetRenderLostCallback([&] { ++lost; });
  Rec().LoseDevice();
  // A cleared device reports failure once lost.
  EXPECT_FALSE(Rec().Clear({}, kClearTarget, 0, 0));
  // BeginScene still succeeds after the loss and runs the messengers and the screen's lost
  // callback.
  ASSERT_TRUE(screen_->BeginScene());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);  // gone before its turn
  EXPECT_EQ(lost, 1);

  // Once gone, a messenger hears nothing; the screen goes on.
  a.reset();
  Rec().LoseDevice();
  EXPECT_FALSE(Rec().Clear({}, kClearTarget, 0, 0));
  ASSERT_TRUE(screen_->BeginScene());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(lost, 2);
}

}  // namespace
}  // namespace dax::gfx
