#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "ImageFixtures.h"
#include "image/ImageLoader.h"
#include "image/ShowPictures.h"
#include "image/StandardLoaders.h"
#include "support/TempDir.h"

namespace dax::image {
namespace {

// A slide loader thread decodes levels while others read them: one decode per level, every
// reader gets the same cached bitmap.
TEST(StoreThreads, ConcurrentLevelRequestsShareOneDecode) {
  RegisterStandardImageLoaders();
  TImage image = OpenImage(
      std::make_unique<TMemoryStream>(test::MakeJpeg(test::RampBitmap(256, 160))), "a.jpg");
  ASSERT_TRUE(image);
  constexpr int kThreads = 4;
  std::vector<std::vector<const TBitmap*>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        for (int level = 0; level < 6; ++level)
          seen[t].push_back(image.Store()->GetMipLevel((level + t) % 6).get());
    });
  }
  for (std::thread& th : threads) th.join();
  for (int level = 0; level < 6; ++level) {
    const TBitmap* first = image.Store()->GetMipLevel(level).get();
    for (int t = 0; t < kThreads; ++t)
      for (size_t i = 0; i < seen[t].size(); ++i)
        if (static_cast<int>((i % 6 + t) % 6) == level) {
          EXPECT_EQ(seen[t][i], first);
        }
  }
}

// The engine, the slide loader and the overlay ask for one picture at once: it is decoded once
// and every caller holds the same store.
TEST(StoreThreads, APictureAskedForOnSeveralThreadsDecodesOnce) {
  RegisterStandardImageLoaders();
  dax::test::TTempDir dir;
  test::TBytes bmp = test::MakeBmp24(test::RampBitmap(40, 30));
  dax::test::WriteFileBytes(dir.File("pic.bmp"), std::string(bmp.begin(), bmp.end()));
  auto accessor =
      MakeRef<container::TFileAccessor>(MakeRef<container::TRealFileSource>(dir.Path()));
  auto pictures = MakeRef<TShowPictures>(accessor, nullptr);
  std::atomic<int> decodes{0};
  // Asked once per decode; declining lets the file be decoded.
  TRef<TCallbackHandle> counter = pictures->AddImageProvider(
      [&decodes](const std::string&) -> TRef<TSysBitmapStore> {
        ++decodes;
        return nullptr;
      },
      nullptr);
  constexpr int kThreads = 6;
  std::latch allHold(kThreads);
  std::vector<TSysBitmapStore*> stores(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      TDaxImage image = pictures->OpenImage(t % 2 ? "PIC.BMP" : "pic.bmp");
      stores[static_cast<size_t>(t)] = image.Store();
      allHold.arrive_and_wait();  // the cached entry lives while any image holds it
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(decodes.load(), 1);
  for (TSysBitmapStore* store : stores) {
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store, stores[0]);
  }
}

}  // namespace
}  // namespace dax::image
