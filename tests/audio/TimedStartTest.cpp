// Voices started on a device frame: silent before it, heard from it on, and a late start
// skips what was already due.
#include <gtest/gtest.h>

#include <map>

#include "SoundFixtures.h"
#include "audio/MusicPlayer.h"

namespace dax::audio::test {
namespace {

// Frame i of the sound holds i + 1 (left and right), so the first heard frame tells where
// the sound stood.
std::string Ramp(size_t frames) {
  std::vector<int16_t> s;
  for (size_t i = 0; i < frames; ++i) {
    s.push_back(static_cast<int16_t>(i + 1));
    s.push_back(static_cast<int16_t>(i + 1));
  }
  return PcmWav(s, 2, 44100);
}

TEST(TimedStart, AVoiceIsHeardFromItsFrameOrWhereItWouldStandWhenLate) {
  struct TCase {
    uint64_t rendered;  // frames mixed before the start is queued
    int64_t frame;      // the start frame
    size_t heardAt;     // first non-zero output frame after the queued start
    int16_t firstValue;
  } cases[] = {
      {0, 300, 300, 1},     // ahead: silence, then the sound's first frame exactly on time
      {1000, 1000, 0, 1},   // on time
      {1000, 900, 0, 101},  // 100 frames late: those 100 frames are skipped
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.frame);
    TVirtualAudioDevice device(256);
    TVirtualClock ticks;
    TMusicPlayerClass player(device, ticks);
    player.SetOpenCallback([](const std::string&) -> std::unique_ptr<TStream> {
      return std::make_unique<TMemoryStream>(Ramp(20000));
    });
    device.Render(c.rendered);
    auto channel = player.CreateChannel("ramp.wav");
    ASSERT_TRUE(channel);
    ASSERT_TRUE(channel->Play(0, c.frame));
    const std::vector<int16_t> out = device.Render(2000);
    size_t first = 0;
    while (first < 2000 && out[2 * first] == 0) ++first;
    EXPECT_EQ(first, c.heardAt);
    ASSERT_LT(first, 2000u);
    EXPECT_EQ(out[2 * first], c.firstValue);
    EXPECT_EQ(out[2 * first + 1], c.firstValue);
    // Then frame by frame, across the device's periods.
    EXPECT_EQ(out[2 * (first + 700)], c.firstValue + 700);
  }
}

}  // namespace
}  // namespace dax::audio::test
