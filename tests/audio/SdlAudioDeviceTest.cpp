// The mixer behind SDL's audio thread: the disk driver records the same bytes the virtual
// device renders, and channels stay sound when two threads drive them while SDL pulls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include "SoundFixtures.h"
#include "audio/MusicPlayer.h"
#include "platform/SdlAudioDevice.h"
#include "support/TempDir.h"

namespace dax::audio::test {
namespace {

using TFiles = std::map<std::string, std::string>;

// The callback holds files by reference, so the map must outlive the player. An unknown name opens
// nothing, and each open gets a fresh memory stream.
void ServeFiles(TMusicPlayerClass& player, const TFiles& files) {
  player.SetOpenCallback([&files](const std::string& name) -> std::unique_ptr<TStream> {
    auto it = files.find(name);
    if (it == files.end()) return nullptr;
    return std::make_unique<TMemoryStream>(it->second);
  });
}

// A second of 22 050 Hz mono with no zero sample: it fits the preloaded block, so no refill
// timing can change what is heard, and its first frame marks where it starts.
std::string NonZeroMono(uint32_t seed) {
  // Magnitudes run 100..30099 with a random sign, so no sample is zero and the recording's leading
  // zeros end exactly where the sound begins.
  std::mt19937 random(seed);
  std::vector<int16_t> samples(22050);
  for (int16_t& s : samples) s = int16_t(int(random() % 30000) + 100) * (random() % 2 ? 1 : -1);
  return PcmWav(samples, 1, 22050);
}

TEST(SdlAudioDevice, DiskDriverRecordsTheVirtualDevicesBytes) {
  dax::test::TTempDir dir;
  const std::string raw = dir.File("out.raw");
  TFiles files{{"a.wav", NonZeroMono(5)}};

  TVirtualAudioDevice virtualDevice;
  TVirtualClock virtualTicks;
  std::vector<int16_t> expected;
  {
    TMusicPlayerClass player(virtualDevice, virtualTicks);
    ServeFiles(player, files);
    auto channel = player.CreateChannel("a.wav");
    ASSERT_TRUE(channel);
    channel->SetVolume(0.5f);
    channel->Play(0);
    // One second of 22 050 Hz fills 44 100 output frames; the extra 4096 frames give the voice
    // room to drain.
    expected = virtualDevice.Render(44100 + 4096);
    ASSERT_TRUE(channel->CurrentVoice()->Drained());
    // Trims to the frames the voice actually mixed, two values per stereo frame.
    expected.resize(channel->CurrentVoice()->MixedFrames() * 2);
  }
  // A non-zero first sample is what lets the recording be aligned below.
  ASSERT_NE(expected[0], 0);

  // These variables must be set before the device opens; the disk driver then writes every buffer
  // it pulls to the raw file.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  TMonotonicClock clock;
  {
    platform::TSdlAudioDevice device(clock);
    ASSERT_TRUE(device.Ready());
    TMusicPlayerClass player(device, clock);
    ServeFiles(player, files);
    auto channel = player.CreateChannel("a.wav");
    ASSERT_TRUE(channel);
    channel->SetVolume(0.5f);
    channel->Play(0);
    // Waits at most 2000 × 5 ms = 10 s for the voice to drain.
    for (int i = 0; i < 2000 && !channel->CurrentVoice()->Drained(); ++i) clock.SleepMs(5);
    ASSERT_TRUE(channel->CurrentVoice()->Drained());
    EXPECT_EQ(channel->CurrentVoice()->Underruns(), 0u);
  }
  // Put back so later tests do not record into this file.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::vector<int16_t> recorded = AsPcm16(ReadFile(raw));
  size_t start = 0;
  while (start < recorded.size() && recorded[start] == 0) ++start;
  ASSERT_EQ(start % 2, 0u);
  ASSERT_GE(recorded.size(), start + expected.size());
  std::vector<int16_t> heard(recorded.begin() + long(start),
                             recorded.begin() + long(start + expected.size()));
  EXPECT_TRUE(heard == expected);
}

TEST(SdlAudioDevice, NoDeviceIsNotReady) {
  // An unknown driver name leaves the device not ready, and Create refuses it.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  TMonotonicClock clock;
  {
    platform::TSdlAudioDevice device(clock);
    EXPECT_FALSE(device.Ready());
    EXPECT_FALSE(TMusicPlayerClass::Create(device, clock));
  }
  // Restored for the tests that follow.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST(SdlAudioDevice, ChannelsDrivenFromTwoThreadsOnTheDummyDriver) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  TFiles files{{"a.wav", NonZeroMono(1)},
               {"b.wav", PcmWav(std::vector<int16_t>(8820, 700), 2, 44100)}};
  TMonotonicClock clock;
  platform::TSdlAudioDevice device(clock);
  ASSERT_TRUE(device.Ready());
  auto player = TMusicPlayerClass::Create(device, clock);
  ASSERT_TRUE(player);
  ServeFiles(*player, files);
  // Each thread makes 12 channels in turn, alternating the files, and applies 20 random operations
  // to each, 1 ms apart, while SDL's thread mixes.
  auto drive = [&](uint32_t seed) {
    std::mt19937 random(seed);
    for (int round = 0; round < 12; ++round) {
      auto channel = player->CreateChannel(round % 2 ? "a.wav" : "b.wav");
      ASSERT_TRUE(channel);
      channel->Play(5);
      for (int op = 0; op < 20; ++op) {
        switch (random() % 7) {
          case 0:
            channel->Seek(random() % 900);
            break;
          case 1:
            channel->Stop(int(random() % 20));
            break;
          case 2:
            channel->Play(int(random() % 20));
            break;
          case 3:
            // Volumes run 0 to 1.98; master volume below takes 0, 0.5 or 1.
            channel->SetVolume(float(random() % 100) / 50.0f);
            break;
          case 4:
            EXPECT_GE(channel->Position(), 0.0);
            break;
          case 5:
            player->SetMasterVolume(float(random() % 3) / 2.0f);
            break;
          default:
            EXPECT_GE(player->Clock(), 0);
            break;
        }
        clock.SleepMs(1);
      }
    }
  };
  std::thread first(drive, 1), second(drive, 2);
  first.join();
  second.join();
  EXPECT_GT(device.FramesConsumed(), 0u);
  // Every channel went out of scope at the end of its round, so no voice may remain in the mixer
  // and nothing in the killer.
  EXPECT_EQ(player->Mixer().VoiceCount(), 0u);
  EXPECT_EQ(player->Killer().Count(), 0u);
}

}  // namespace
}  // namespace dax::audio::test
