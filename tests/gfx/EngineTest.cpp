/*
 * Tests the engine and draw-device layer on the recording backend, with no GPU involved. Each test
 * builds a TRecordingEngine over a TStepClock, fills its adapter list, and checks what comes back:
 * GPU classes, capability lookups, adapter choice, renderer creation and T3DScreen's scene
 * handling. Renderers come from CreateRenderer(draw device, display mode) and are listed both in
 * the draw device and in its store. T3DScreen makes renderers itself on BeginScene. The log
 * written during each step is caught by TLogCatcher and searched for the engine's messages.
 */
#include <gtest/gtest.h>

#include "GfxTestSupport.h"
#include "foundation/Assert.h"
#include "gfx/device/RecordingBackend.h"
#include "gfx/device/Screen3D.h"

namespace dax::gfx {
namespace {

using test::TLogCatcher;
using test::TStepClock;

// Builds an adapter covering the given monitor rectangle. Its description includes the monitor's
// left edge, so side-by-side adapters can be told apart; a monitor at left 0 gives "adapter 0",
// which CapabilityText returns further down.
TRecordingAdapter Adapter(TIntRect monitor, uint32_t shader, int vendor) {
  TRecordingAdapter a;
  a.monitor = monitor;
  a.caps.pixelShaderVersion = shader;
  a.caps.vendor = vendor;
  a.caps.description = "adapter " + std::to_string(monitor.left);
  return a;
}

TEST(Engine, GpuClassFromShaderVersionAndVendor) {
  TStepClock clock;
  struct {
    uint32_t version;
    int vendor;
    int gpuClass;
  } cases[] = {
      {PixelShaderVersion(1, 4), kVendorNvidia, 0},
      {PixelShaderVersion(1, 4), kVendorIntel, 0},
      {PixelShaderVersion(2, 0), kVendorIntel, 1},
      {PixelShaderVersion(2, 0xFF), kVendorIntel, 1},
      {PixelShaderVersion(3, 0), kVendorIntel, 2},
      {PixelShaderVersion(2, 0), kVendorAmd, 2},
      {PixelShaderVersion(2, 0), 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.version << " vendor " << c.vendor);
    // A fresh engine for each case, so the class forced at the end of the previous case cannot
    // hide the derived value checked next.
    auto engine = MakeRef<TRecordingEngine>(clock);
    engine->Adapters() = {Adapter({0, 0, 10, 10}, c.version, c.vendor)};
    EXPECT_EQ(engine->GpuClass(0), c.gpuClass);
    for (int forced : {0, 1, 2}) {
      engine->ForceGpuClass(forced);
      EXPECT_EQ(engine->GpuClass(0), forced);
    }
  }
}

TEST(Engine, CapabilitiesByNameAndDescription) {
  TStepClock clock;
  auto engine = MakeRef<TRecordingEngine>(clock);
  TRecordingAdapter a = Adapter({0, 0, 10, 10}, PixelShaderVersion(3, 0), kVendorNvidia);
  a.caps.maxTexWidth = 4096;
  a.caps.maxTexHeight = 2048;
  a.caps.maxAnisotropy = 16;
  a.caps.raster = kRasterAnisotropy;
  engine->Adapters() = {a};
  // Capability names match whatever their case. The value set through PixelShaderVersion(3, 0)
  // comes back unchanged.
  EXPECT_EQ(engine->Capability("PixelShaderVersion", 0), 0xFFFF0300);
  EXPECT_EQ(engine->Capability("MAXTEXWIDTH", 0), 4096);
  EXPECT_EQ(engine->Capability("maxtexheight", 0), 2048);
  EXPECT_EQ(engine->Capability("maxanisotropy", 0), 16);
  EXPECT_EQ(engine->Capability("raster", 0), kRasterAnisotropy);
  EXPECT_EQ(engine->Capability("Vendor", 0), kVendorNvidia);
  // Unknown names and adapter indices past the list both read as 0. CapabilityText gives the
  // description for "vendor" and an empty string for a name that has only a number.
  EXPECT_EQ(engine->Capability("nonsense", 0), 0);
  EXPECT_EQ(engine->Capability("vendor", 5), 0);  // no such adapter
  EXPECT_EQ(engine->CapabilityText("VENDOR", 0), "adapter 0");
  EXPECT_EQ(engine->CapabilityText("raster", 0), "");
}

TEST(Engine, AdapterForRectangle) {
  TStepClock clock;
  auto engine = MakeRef<TRecordingEngine>(clock);
  // Two 100 × 100 monitors side by side, sharing the edge at x = 100.
  engine->Adapters() = {Adapter({0, 0, 100, 100}, 0, 0), Adapter({100, 0, 200, 100}, 0, 0)};
  struct {
    TIntRect rect;
    int adapter;
  } cases[] = {
      {{10, 10, 50, 50}, 0},      // inside the first
      {{60, 10, 180, 50}, 1},     // more on the second
      {{50, 10, 150, 50}, 0},     // a tie: the first
      {{300, 300, 400, 400}, 0},  // none
      {{120, 0, 120, 50}, 0},     // empty
  };
  // The adapter with the larger overlap wins. For 60..180 the overlap is 40 pixels on the first
  // and 80 on the second, so the second wins. For 50..150 the overlaps are 50 and 50, and the tie
  // goes to index 0. No overlap and an empty rectangle both fall back to 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rect.left << "," << c.rect.right);
    EXPECT_EQ(engine->AdapterForRect(c.rect), c.adapter);
  }
  TDisplayMode mode;
  // Adapter 1 reports its own monitor's width and a refresh rate of 60. Index 2 is past the two
  // adapters, so DisplayMode fails.
  EXPECT_TRUE(engine->DisplayMode(1, mode));
  EXPECT_EQ(mode.width, 100);
  EXPECT_EQ(mode.refreshRate, 60);
  EXPECT_FALSE(engine->DisplayMode(2, mode));
}

// Two renderers on one draw device share a single backend device, while a second draw device gets
// its own.
TEST(Engine, CreationStepsLogAndShareOneDevicePerDrawDevice) {
  TStepClock clock;
  TLogCatcher log;
  auto engine = MakeRef<TRecordingEngine>(clock);
  auto device = MakeRef<TDrawDevice>(1, TIntRect{10, 20, 330, 260}, false);
  TDisplayMode mode;
  ASSERT_TRUE(engine->DisplayMode(0, mode));

  auto first = engine->CreateRenderer(*device, mode);
  auto second = engine->CreateRenderer(*device, mode);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->Ready());
  // Only one device is made for the two calls above.
  EXPECT_EQ(engine->DevicesMade(), 1);
  auto* a = static_cast<TRecordingRenderer*>(first.Get());
  auto* b = static_cast<TRecordingRenderer*>(second.Get());
  EXPECT_EQ(a->Device(), b->Device());
  // Both renderers are registered in the draw device and in its store, and the window rectangle is
  // saved at creation.
  EXPECT_EQ(device->Store()->Renderers().size(), 2u);
  EXPECT_EQ(device->Renderers().size(), 2u);
  EXPECT_EQ(device->SavedRect().rect, (TIntRect{10, 20, 330, 260}));
  EXPECT_EQ(first->RefreshRate(), 60);
  EXPECT_EQ(first->MaxAnisotropy(), 4);  // the device's 16, at most 4

  auto other = MakeRef<TDrawDevice>(2, TIntRect{0, 0, 64, 64}, false);
  auto third = engine->CreateRenderer(*other, mode);
  ASSERT_TRUE(third);
  EXPECT_EQ(engine->DevicesMade(), 2);
  EXPECT_NE(static_cast<TRecordingRenderer*>(third.Get())->Device(), a->Device());

  // Releasing a renderer removes it from both lists.
  second.Reset();
  EXPECT_EQ(device->Renderers().size(), 1u);
  EXPECT_EQ(device->Store()->Renderers().size(), 1u);

  EXPECT_TRUE(log.Has("T3DEngine9.InternalCreateRenderer: init windowed device: "));
  // The creation line is logged on each CreateRenderer call, three times here, although only two
  // devices were made.
  EXPECT_EQ(log.Count("T3DEngine9.InternalCreateRenderer: create device res= 0"), 3u);
  // A windowed creation never repositions the window.
  EXPECT_FALSE(log.Has("Setwndposlocal "));
}

// Covers full-screen creation without and with exclusive mode allowed, then a failed creation and
// an assertion.
TEST(Engine, FullScreenExclusiveOrPlacedAndFailures) {
  TStepClock clock;
  auto engine = MakeRef<TRecordingEngine>(clock);
  TDisplayMode mode;
  ASSERT_TRUE(engine->DisplayMode(0, mode));
  {
    TLogCatcher log;
    auto device = MakeRef<TDrawDevice>(1, TIntRect{0, 0, 100, 100}, true);
    auto r = engine->CreateRenderer(*device, mode);
    ASSERT_TRUE(r);
    // Without exclusive permission, a full-screen draw device is placed over the whole monitor
    // instead. Its placement and saved rectangle both become the monitor's rectangle.
    EXPECT_FALSE(r->Exclusive());
    EXPECT_EQ(device->Placement(), mode.monitor);
    EXPECT_EQ(device->SavedRect().rect, mode.monitor);
    EXPECT_TRUE(log.Has("Setwndposlocal "));
  }
  {
    TLogCatcher log;
    engine->SetExclusiveAllowed(true);
    auto device = MakeRef<TDrawDevice>(1, TIntRect{0, 0, 100, 100}, true);
    auto r = engine->CreateRenderer(*device, mode);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->Exclusive());
    EXPECT_TRUE(log.Has("T3DEngine9.InternalCreateRenderer - exclusive"));
    // After a loss in exclusive mode the next device is windowed.
    device->SavedRect().avoidExclusive = true;
    EXPECT_FALSE(engine->CreateRenderer(*device, mode)->Exclusive());
  }
  {
    TLogCatcher log;
    auto device = MakeRef<TDrawDevice>(1, TIntRect{0, 0, 100, 100}, false);
    // The failure is returned as a null renderer and nothing is registered. The code is logged
    // twice: in the creation line and as a Dx Error.
    engine->FailNextCreate(kDxFailed);
    EXPECT_FALSE(engine->CreateRenderer(*device, mode));
    EXPECT_TRUE(device->Renderers().empty());
    EXPECT_TRUE(log.Has("T3DEngine9.InternalCreateRenderer: create device res= 3"));
    EXPECT_TRUE(log.Has("Dx Error = 3"));
  }
  // A vertical-sync setting of 7 makes the next creation fail an assertion, which surfaces as
  // EAssertionFailed.
  engine->SetVerticalSync(7);
  auto device = MakeRef<TDrawDevice>(1, TIntRect{0, 0, 100, 100}, false);
  EXPECT_THROW(engine->CreateRenderer(*device, mode), EAssertionFailed);
}

// Counts the change notifications a renderer gets from its draw device.
TEST(DrawDevice, SettersTellRenderersOnlyOnChange) {
  TStepClock clock;
  auto engine = MakeRef<TRecordingEngine>(clock);
  auto device = MakeRef<TDrawDevice>(1, TIntRect{0, 0, 100, 100}, false);
  TDisplayMode mode;
  engine->DisplayMode(0, mode);
  auto r = engine->CreateRenderer(*device, mode);
  auto* rec = static_cast<TRecordingRenderer*>(r.Get());

  // These calls repeat the device's starting bounds and windowed state, so no notification is
  // sent.
  device->SetBounds({0, 0, 100, 100}, 0, 0);
  device->SetFullScreen(false);
  EXPECT_EQ(rec->DrawDeviceChanges(), 0);
  device->SetBounds({0, 0, 101, 100}, 0, 0);
  EXPECT_EQ(rec->DrawDeviceChanges(), 1);
  // Only the origin argument differs from the previous call, yet it counts as a change.
  device->SetBounds({0, 0, 101, 100}, 5, 0);  // the origin counts too
  EXPECT_EQ(rec->DrawDeviceChanges(), 2);
  device->SetFullScreen(true);
  EXPECT_EQ(rec->DrawDeviceChanges(), 3);
  device->SetBounds({50, 50, 50, 80}, 5, 0);  // minimised
  EXPECT_EQ(rec->DrawDeviceChanges(), 4);
  // The earlier rectangle had zero width and this one is inverted. Both are empty, so they compare
  // as equal and no notification is sent.
  device->SetBounds({10, 10, 0, 0}, 5, 0);  // another empty rectangle: the same
  EXPECT_EQ(rec->DrawDeviceChanges(), 4);
}

// T3DScreen keeps its renderer while the draw device is unchanged. It makes a new one after a
// change and detaches the old one.
TEST(Screen, RemakesTheRendererOnlyWhenTheDeviceChanged) {
  TStepClock clock;
  TLogCatcher log;
  auto engine = MakeRef<TRecordingEngine>(clock);
  auto device = MakeRef<TDrawDevice>(1, TIntRect{0, 0, 200, 100}, false);
  T3DScreen screen(engine.Get());
  screen.Attach(device.Get());

  ASSERT_TRUE(screen.BeginScene());
  // Kept alive so that a new renderer cannot reuse its address.
  TRef<T3DRenderer> first = TRef<T3DRenderer>::Share(screen.Renderer());
  EXPECT_TRUE(screen.EndScene(true));
  ASSERT_TRUE(screen.BeginScene());
  EXPECT_EQ(screen.Renderer(), first.Get());  // nothing changed
  screen.EndScene(false);

  device->SetBounds({0, 0, 201, 100}, 0, 0);
  ASSERT_TRUE(screen.BeginScene());
  EXPECT_NE(screen.Renderer(), first.Get());
  EXPECT_EQ(first->DrawDevice(), nullptr);  // detached
  EXPECT_TRUE(log.Has("T3DScreen.BeginScene, R= "));
  // Two creations in all: the first scene and the one after the bounds changed. The unchanged
  // second scene reused its renderer.
  EXPECT_EQ(log.Count("create device res= 0"), 2u);
  screen.EndScene(false);

  // A lost device is dropped, reported and remade.
  int lostCalls = 0;
  screen.SetRenderLostCallback([&] { ++lostCalls; });
  // Once the device is lost, drawing fails and the renderer reports Lost. The next BeginScene
  // calls the lost callback exactly once and hands out a renderer that is not lost.
  static_cast<TRecordingRenderer*>(screen.Renderer())->LoseDevice();
  EXPECT_FALSE(screen.Renderer()->Clear({}, kClearTarget, 0, 0));
  EXPECT_TRUE(screen.Renderer()->Lost());
  ASSERT_TRUE(screen.BeginScene());
  EXPECT_EQ(lostCalls, 1);
  EXPECT_FALSE(screen.Renderer()->Lost());
  EXPECT_TRUE(log.Has("T3DRenderer9: DEVICE LOST!"));
}

// With an empty window rectangle, every BeginScene fails but "empty window" is logged only once.
// Giving the window a size lets the next scene start.
TEST(Screen, EmptyRectangleHasNoRendererAndLogsOnce) {
  TStepClock clock;
  TLogCatcher log;
  auto engine = MakeRef<TRecordingEngine>(clock);
  auto device = MakeRef<TDrawDevice>(1, TIntRect{0, 0, 0, 0}, false);
  T3DScreen screen(engine.Get());
  screen.Attach(device.Get());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(screen.BeginScene());
  EXPECT_EQ(screen.Renderer(), nullptr);
  EXPECT_EQ(log.Count("empty window"), 1u);
  device->SetBounds({0, 0, 10, 10}, 0, 0);
  EXPECT_TRUE(screen.BeginScene());

  // A screen with no engine fails with "Can't init", and one with no attached draw device fails
  // with "No window to draw".
  T3DScreen noEngine(nullptr);
  noEngine.Attach(device.Get());
  EXPECT_FALSE(noEngine.BeginScene());
  EXPECT_TRUE(log.Has("Can't init"));
  T3DScreen noDevice(engine.Get());
  EXPECT_FALSE(noDevice.BeginScene());
  EXPECT_TRUE(log.Has("No window to draw"));
}

}  // namespace
}  // namespace dax::gfx
