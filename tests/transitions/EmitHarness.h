// Effects' triangles on the recording backend: a filter emits for one slide at one time, and
// the triangles the drawer would draw come back projected to screen pixels, in a coverage map.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../gfx/GfxTestSupport.h"
#include "gfx/compose/Drawer3D.h"
#include "gfx/compose/Effecter.h"
#include "gfx/device/Camera3D.h"
#include "gfx/device/RecordingBackend.h"
#include "gfx/device/Screen3D.h"
#include "support/CoverageMap.h"

namespace dax::transitions::test {

// One recorded triangle: screen vertices as emitted (before projection), textured or not.
struct TRecordedTriangle {
  gfx::TScreenVertex v[3];
  bool textured = false;
};

class TEmitHarness {
 public:
  TEmitHarness(const gfx::TIntRect& screen, const gfx::TIntRect& slide) : screen_(screen) {
    engine_ = MakeRef<gfx::TRecordingEngine>(clock_);
    device_ = MakeRef<gfx::TDrawDevice>(1, screen, false);
    drawer_ = MakeRef<gfx::T3DDrawer>(engine_.Get());
    EXPECT_TRUE(drawer_->Attach(device_.Get()));
    drawer_->SetSlideRect(slide);
    drawer_->SetCamera(slide, static_cast<float>(slide.Width()), static_cast<float>(slide.Height()),
                       false);
    InFrame([] {});  // the renderer is made on the first frame
    Rec().KeepVertices(true);
  }
  ~TEmitHarness() { drawer_.Reset(); }

  gfx::TRecordingRenderer& Rec() {
    return static_cast<gfx::TRecordingRenderer&>(*drawer_->Renderer());
  }
  gfx::T3DDrawer& Drawer() { return *drawer_; }

  // The triangles `filter` emits for the incoming (`next`) or outgoing slide at `time`,
  // with u and v of the whole slide running 0..1.
  std::vector<TRecordedTriangle> Emit(gfx::TDrawFilter& filter, double time, bool next) {
    filter.Update(time);
    std::vector<TRecordedTriangle> out;
    InFrame([&] {
      gfx::TCustomD3DEffecter& effecter = drawer_->Effecter();
      TRef<gfx::TRenderTargetTexture> target = effecter.Pool().Acquire();
      ASSERT_TRUE(target);
      Rec().ClearDraws();
      effecter.Tiles().Begin();
      filter.Emit(effecter.Tiles(), &target->Texture(), next, 1.0f, 1.0f);
      effecter.Tiles().Flush();
      const auto& states = Rec().DrawStates();
      const auto& data = Rec().DrawnVertices();
      for (size_t d = 0; d < data.size(); ++d) {
        const size_t n = data[d].size() / sizeof(gfx::TScreenVertex);
        std::vector<gfx::TScreenVertex> v(n);
        if (n) std::memcpy(v.data(), data[d].data(), n * sizeof(gfx::TScreenVertex));
        for (size_t i = 0; i + 3 <= n; i += 3) {
          TRecordedTriangle t;
          t.v[0] = v[i], t.v[1] = v[i + 1], t.v[2] = v[i + 2];
          t.textured = states[d].stageCount > 0;
          out.push_back(t);
        }
      }
      effecter.Pool().Release(std::move(target));
    });
    return out;
  }

  // A point through the pixel camera of the screen (the eye over its centre, one screen
  // height away).
  gfx::TPoint3 Project(const gfx::TScreenVertex& v) const {
    gfx::TScreenCamera camera;
    camera.Set(
        screen_,
        {screen_.Width() / 2.0f, screen_.Height() / 2.0f, static_cast<float>(screen_.Height())},
        {});
    gfx::TPoint3 out;
    camera.Project({v.x, v.y, v.z}, out);
    return out;
  }

  // The triangles as the screen would see them; untextured ones too when asked.
  dax::test::TCoverageMap Coverage(const std::vector<TRecordedTriangle>& triangles,
                                   bool withUntextured = false) const {
    dax::test::TCoverageMap map;
    for (const TRecordedTriangle& t : triangles) {
      if (!t.textured && !withUntextured) continue;
      dax::test::TCoverVertex c[3];
      for (int i = 0; i < 3; ++i) {
        const gfx::TPoint3 p = Project(t.v[i]);
        c[i] = {p.x, p.y, static_cast<double>(t.v[i].color >> 24), t.v[i].u, t.v[i].v};
      }
      map.Add(c[0], c[1], c[2]);
    }
    return map;
  }

 private:
  template <typename F>
  void InFrame(F draw) {
    struct TItem : gfx::TDrawItem {
      explicit TItem(F& f) : f(f) {}
      void Draw(gfx::TDeviceDrawer&) override { f(); }
      F& f;
    };
    TRef<TItem> item = MakeRef<TItem>(draw);
    drawer_->DrawItem(*item);
  }

  gfx::test::TStepClock clock_;
  gfx::TIntRect screen_;
  TRef<gfx::TRecordingEngine> engine_;
  TRef<gfx::TDrawDevice> device_;
  TRef<gfx::T3DDrawer> drawer_;
};

}  // namespace dax::transitions::test
