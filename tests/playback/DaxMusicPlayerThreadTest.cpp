// The player's two threads against the caller's: set-time sends, running posts and the
// device mixed on the test's thread, stepped on a virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ShowFixtures.h"
#include "SoundFixtures.h"
#include "audio/AudioDevice.h"
#include "audio/CompositeConverter.h"
#include "audio/MusicPlayer.h"
#include "playback/DaxMusicPlayer.h"
#include "support/TempDir.h"

namespace dax::playback {
namespace {

std::string ConstantWav(int16_t value, int ms) {
  return audio::test::PcmWav(std::vector<int16_t>(static_cast<size_t>(ms) * 441 / 10 * 2, value), 2,
                             44100);
}

TEST(MusicPlayerThreads, SeeksPausesAndPlaysWhileTheDeviceMixes) {
  dax::test::TTempDir dir;
  const std::string tone = dir.File("a.wav");
  dax::test::WriteFileBytes(tone, ConstantWav(700, 10000));
  const std::string text = "object o:Music\nobject i:TMusicItem\nFileName=" + tone +
                           "\nDuration=10000\nend\nend\n[Main]\nopt_syncmode=1\n[Times]\n"
                           "opt_slidescount=1\nopt_synchpos1=20000\n[Slide1]\n";
  TVirtualClock clock;
  audio::TVirtualAudioDevice device(441);
  audio::TMusicPlayerClass manager(device, clock);
  manager.SetSpecialNameHooks(audio::CompositeNameHooks());
  TMusicPlayerSetup setup;
  setup.device = &manager;
  setup.ticks = &clock;
  TDaxMusicPlayer player(show::test::Source(text), setup);
  player.Start();
  clock.WaitForSleepers(2);
  // Lets both threads make a pass (player every 5 ms, loader every 10 ms).
  auto passes = [&](int n) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(5);
      clock.WaitForSleepers(2);
    }
  };
  // Sends and stops wait for threads that sleep on the clock: they run beside it moving.
  auto whileAdvancing = [&](const std::function<void()>& call) {
    std::atomic<bool> done{false};
    std::thread caller([&] {
      call();
      done.store(true);
    });
    while (!done.load()) {
      clock.Advance(5);
      std::this_thread::yield();
    }
    caller.join();
  };
  int16_t loudest = 0;
  for (double at : {0.0, 3000.0}) {
    whileAdvancing([&] { player.SetTime(TDaxMusicPlayer::kInitialEndTime, at); });
    clock.WaitForSleepers(2);
    for (int i = 0; i < 100 && !player.Ready(); ++i) passes(1);
    ASSERT_TRUE(player.Ready());
    player.SetRunning(true);
    for (int i = 0; i < 30; ++i) {
      passes(2);
      for (int16_t s : device.Render(441)) loudest = std::max(loudest, s);
    }
    player.SetRunning(false);
    passes(2);
  }
  EXPECT_EQ(loudest, 700);
  whileAdvancing([&] { player.Stop(); });
}

}  // namespace
}  // namespace dax::playback
