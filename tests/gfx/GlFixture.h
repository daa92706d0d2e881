// A headless GL renderer for pixel tests: EGL surfaceless (llvmpipe without a GPU).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "GfxTestSupport.h"
#include "gfx/device/GlBackend.h"
#include "gfx/device/Screen3D.h"
#include "platform/EglContext.h"

namespace dax::gfx::test {

// Pre-transformed vertex: pixel position, 1/w, colour, one texture coordinate set.
struct TRhwVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
constexpr uint32_t kRhwFvf = kFvfXyzRhw | kFvfDiffuse | FvfTex(1);

class GlFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!host_.Open(&error)) {
      // Under CI the GL tests must run; elsewhere a machine without EGL skips them.
      if (std::getenv("CI")) FAIL() << error;
      GTEST_SKIP() << error;
    }
    engine_ = MakeRef<TGlEngine>(clock_, host_);
    device_ = MakeRef<TDrawDevice>(0, TIntRect{0, 0, 4, 4}, false);
    screen_ = std::make_unique<T3DScreen>(engine_.Get());
    screen_->Attach(device_.Get());
    ASSERT_TRUE(screen_->BeginScene());
  }
  void TearDown() override {
    screen_.reset();
    device_.Reset();
    engine_.Reset();
  }
  T3DRenderer& R() { return *screen_->Renderer(); }

  // A quad from (x0, y0) to (x1, y1) in pixels, texture coordinates 0..1.
  TRef<T3DVertexList> Quad(float x0, float y0, float x1, float y1, uint32_t color) {
    auto list = R().CreateVertexList(4, sizeof(TRhwVertex), kRhwFvf);
    list->SetPrimitiveType(TPrimitive::TriangleStrip);
    const TRhwVertex v[4] = {{x0, y0, 0, 1, color, 0, 0},
                             {x1, y0, 0, 1, color, 1, 0},
                             {x0, y1, 0, 1, color, 0, 1},
                             {x1, y1, 0, 1, color, 1, 1}};
    std::memcpy(list->Lock(), v, sizeof(v));
    list->Unlock();
    return list;
  }

  TStepClock clock_;
  platform::TEglHost host_{4, 4};
  TRef<TGlEngine> engine_;
  TRef<TDrawDevice> device_;
  std::unique_ptr<T3DScreen> screen_;
};

}  // namespace dax::gfx::test
