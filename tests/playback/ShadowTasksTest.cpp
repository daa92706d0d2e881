// Shadows made on the open show's task queue while the slides that asked for them go away.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "ShowFixtures.h"
#include "container/FileAccessor.h"
#include "gfx/compose/DeviceDrawer.h"
#include "image/ShowPictures.h"
#include "image/StandardLoaders.h"
#include "playback/ImageTasks.h"
#include "show/DaxSlide.h"

namespace dax::playback {
namespace {

// A picture whose level is made only once the test lets it: the shadow task that reads it
// is held running.
class TGatedStore : public image::TSysBitmapStore {
 public:
  TGatedStore(std::shared_future<void> gate, std::promise<void>& entered)
      : TSysBitmapStore("gated.png", 64, 32, TPixelFormat::A8R8G8B8),
        gate_(std::move(gate)),
        entered_(entered) {}

 protected:
  std::unique_ptr<TBitmap> ProduceLevel(int level) override {
    entered_.set_value();
    gate_.wait();
    auto bitmap = std::make_unique<TBitmap>(LevelSize(level).width, LevelSize(level).height);
    bitmap->Fill(0xFF000000);
    return bitmap;
  }

 private:
  std::shared_future<void> gate_;
  std::promise<void>& entered_;
};

// Draws nothing; objects ask for their shadows on the way.
class TWalk : public gfx::TDeviceDrawer {
 public:
  TWalk() { screenRect_ = {0, 0, 640, 480}; }
  void DrawItem(gfx::TDrawItem& item) override { item.Draw(*this); }
};

TEST(ShadowTasks, AFreedSlidesRunningShadowTaskEndsWithoutIt) {
  image::RegisterStandardImageLoaders();
  std::promise<void> open, entered;
  std::shared_future<void> gate = open.get_future().share();
  auto pictures = MakeRef<image::TShowPictures>(container::DefaultAccessor(), nullptr);
  TRef<image::TCallbackHandle> provider = pictures->AddImageProvider(
      [&](const std::string& name) -> TRef<image::TSysBitmapStore> {
        if (name == "gated.png") return MakeRef<TGatedStore>(gate, entered);
        return nullptr;
      },
      this);
  auto tasks = MakeRef<TShadowTaskQueue>();
  auto host = MakeRef<show::TDaxSlideHost>(container::DefaultAccessor(), pictures);
  host->SetDesignSize(640, 480);
  host->SetShadowTasks(tasks);
  auto doc = show::test::Doc(
      "[Times]\nopt_slidescount=1\nopt_synchpos1=5000\n"
      "[Slide1]\nobject Container:Root\n"
      "  object P:Image\n    GUID={p}\n    ImageName=gated.png\n    ShadowEnable=1\n  end\n"
      "end\n");
  auto slide = MakeRef<show::TDaxSlide>(host);
  show::BuildSlide(*slide, doc->FindSection("Main"), doc->FindSection("Slide1"), false, 0, 0, 0,
                   false, doc->FindSection("Times"));
  slide->Evaluate(1000, true);
  TWalk walk;
  walk.DrawItem(*slide);
  EXPECT_TRUE(show::ShadowsPending(*slide));
  entered.get_future().wait();  // the task runs, reading the picture
  EXPECT_TRUE(tasks->Queue().Busy());
  EXPECT_EQ(host->PendingShadows(), 1u);

  // The slide goes while its shadow is made: its work is cancelled and keeps only its slot.
  slide.Reset();
  EXPECT_EQ(host->PendingShadows(), 0u);
  open.set_value();
  tasks->Stop();
  EXPECT_FALSE(tasks->Queue().Busy());
  EXPECT_EQ(host->Sweep(), 0u);  // nothing made for nobody stays
}

TEST(ShadowTasks, ShadowsMadeInTheBackgroundAreSharedAndCached) {
  auto tasks = MakeRef<TShadowTaskQueue>();
  auto host = MakeRef<show::TDaxSlideHost>(container::DefaultAccessor(), nullptr);
  host->SetShadowTasks(tasks);
  // The work waits for the gate, so that the second ask finds the first still pending.
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  int runs = 0;
  auto work = [&](const std::function<bool()>&) -> std::optional<TBitmap> {
    opened.wait();
    ++runs;
    return TBitmap(4, 4);
  };
  TRef<show::TShadowJob> first = host->Shadow("Shadow: a", work);
  TRef<show::TShadowJob> second = host->Shadow("Shadow: a", work);
  EXPECT_EQ(first.Get(), second.Get());  // one job while pending
  EXPECT_EQ(host->Shadow("Text: a", work), nullptr);
  gate.set_value();
  while (!first->Done()) std::this_thread::yield();
  ASSERT_NE(first->Result(), nullptr);
  TRef<show::TShadowJob> later = host->Shadow("Shadow: a", work);
  EXPECT_TRUE(later->Done());  // from the cache
  EXPECT_EQ(later->Result().Get(), first->Result().Get());
  tasks->Stop();
  EXPECT_EQ(runs, 1);
  // Refused once stopped: done at once, without a shadow.
  TRef<show::TShadowJob> refused = host->Shadow("Shadow: b", work);
  EXPECT_TRUE(refused->Done());
  EXPECT_EQ(refused->Result(), nullptr);
}

}  // namespace
}  // namespace dax::playback
