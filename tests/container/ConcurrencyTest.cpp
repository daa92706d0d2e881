// Readers on several threads: entry streams of one container.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>
#include <vector>

#include "ContainerFixture.h"
#include "container/FileAccessor.h"
#include "container/MappedFileSource.h"
#include "support/TempDir.h"

namespace dax::container {
namespace {
using namespace dax::container::test;
using dax::test::TTempDir;
using dax::test::WriteFileBytes;

TEST(ConcurrencyTest, EntriesReadInParallel) {
  TTempDir dir;
  std::vector<TTestEntry> entries;
  for (int i = 0; i < 6; ++i) {
    // The method is cast from i % 3, so the six entries cycle twice through the first three method
    // values; each 150000-byte body has its own seed, so no two entries match.
    entries.push_back(
        {"e" + std::to_string(i), SampleBytes(150000, i + 1), static_cast<TPackMethod>(i % 3)});
  }
  WriteFileBytes(dir.File("s.dxshow"), WriteContainer(entries));
  auto unpack = std::make_shared<TDaxUnpack>(dir.File("s.dxshow"));
  // One unpack and one accessor are shared by every thread, which is exactly what the test
  // exercises.
  auto accessor = MakeRef<TFileAccessor>(MakeRef<TPackedFileSource>(unpack));

  constexpr int kThreads = 6;
  std::latch allHold(kThreads);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        // Thread t reads entries t, t+1 and t+2 modulo 6, e.g. thread 5 reads e5, e0, e1, so each
        // round touches all six entries at once and each entry is read by three threads.
        const TTestEntry& e = entries[static_cast<size_t>((t + round) % 6)];
        auto s = accessor->OpenStream(e.name);
        // A null stream counts as a mismatch too.
        if (!s || ReadAll(*s) != e.bytes) ++mismatches;
      }
      allHold.arrive_and_wait();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(ConcurrencyTest, AnEntryBeingOpenedDoesNotHoldUpOtherOpensOnTheSource) {
  const std::string bytes =
      WriteContainer({{"big", SampleBytes(300000, 7), TPackMethod::Deflate}, {"small", "S"}});
  // The container's own open is call 1, the slow entry's handle call 2: it waits until the
  // other open on the same source is done (or gives up after a while).
  std::atomic<int> calls{0};
  std::latch slowStarted(1);
  std::promise<void> otherDone;
  std::shared_future<void> otherDoneFuture = otherDone.get_future().share();
  std::atomic<bool> waitedInVain{false};
  auto unpack = std::make_shared<TDaxUnpack>("memory", [&]() -> std::unique_ptr<TStream> {
    if (++calls == 2) {
      slowStarted.count_down();
      if (otherDoneFuture.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
        waitedInVain = true;
    }
    return std::make_unique<TMemoryStream>(bytes);
  });
  auto accessor = MakeRef<TFileAccessor>(MakeRef<TPackedFileSource>(unpack));
  std::thread slow([&] {
    auto s = accessor->OpenStream("big");
    EXPECT_TRUE(s);
  });
  // Opening "small" only once the slow open is inside its wait means a source that serialized
  // opens would stall this call until the 5-second timeout, which sets waitedInVain.
  slowStarted.wait();
  auto s = accessor->OpenStream("small");
  // Released only after the small open has returned, so the slow open can then finish.
  otherDone.set_value();
  slow.join();
  ASSERT_TRUE(s);
  EXPECT_EQ(ReadAll(*s), "S");
  EXPECT_FALSE(waitedInVain.load());
}

}  // namespace
}  // namespace dax::container
