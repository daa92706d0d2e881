#include <gtest/gtest.h>

#include <thread>

#include "GlFixture.h"

namespace dax::gfx {
namespace {

class GlThreadTest : public test::GlFixture {};

TEST_F(GlThreadTest, NamesFreedOffTheContextsThreadWaitForTheNextScene) {
  auto texture = R().CreateTexture(kTexTargetPremul, 2, 2, 1);
  auto list = R().CreateVertexList(4, sizeof(test::TRhwVertex), test::kRhwFvf);
  ASSERT_TRUE(texture && list);
  TGlDevice& device = *static_cast<TGlRenderer&>(R()).GlDevice();
  std::thread releaser([&] {
    texture.Reset();
    list.Reset();
  });
  releaser.join();
  EXPECT_EQ(device.PendingFrees(), 3u);  // texture, its framebuffer, the buffer
  ASSERT_TRUE(R().BeginScene());
  EXPECT_EQ(device.PendingFrees(), 0u);

  // On the context's own thread they go at once.
  auto other = R().CreateTexture(kTexManagedArgb, 2, 2, 1);
  other.Reset();
  EXPECT_EQ(device.PendingFrees(), 0u);
}

}  // namespace
}  // namespace dax::gfx
