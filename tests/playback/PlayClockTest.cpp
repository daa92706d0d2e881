#include "playback/PlayClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ShowFixtures.h"
#include "foundation/Clock.h"

namespace dax::playback {
namespace {

// Silent music on a virtual clock that counts what the play clock asks of it.
class TCountingMusic : public TSilentMusic {
 public:
  struct TCalls {
    int made = 0, moved = 0, stopped = 0;
    float volume = -1;
    bool ready = true;
  };
  TCountingMusic(IClock& clock, TCalls& calls) : TSilentMusic(clock), calls_(calls) {
    ++calls_.made;
  }
  void Stop() override { ++calls_.stopped; }
  void SetPosition(double ms, double limit) override {
    ++calls_.moved;
    TSilentMusic::SetPosition(ms, limit);
  }
  void SetVolume(float volume) override {
    calls_.volume = volume;
    TSilentMusic::SetVolume(volume);
  }
  bool Ready() override { return calls_.ready; }

 private:
  TCalls& calls_;
};

class PlayClockTest : public ::testing::Test {
 protected:
  TPlayClock MakeClock() {
    return TPlayClock(
        [this](show::TDaxSource&) { return std::make_unique<TCountingMusic>(ticks_, calls_); },
        false);
  }
  TVirtualClock ticks_;
  TCountingMusic::TCalls calls_;
  TRef<show::TDaxSource> source_ = show::test::Source("");
};

TEST_F(PlayClockTest, ShowTimeRunsOnWithoutJumpsAndStopsAtTheLimit) {
  TPlayClock clock = MakeClock();
  clock.EnsureMusic(*source_);
  clock.Freeze(500);
  EXPECT_EQ(clock.CurrentTime(), 500);
  ticks_.Advance(300);
  EXPECT_EQ(clock.CurrentTime(), 500);  // stopped: frozen
  // The music stands elsewhere: show time still goes on from where it stood.
  clock.MoveMusic(9000, 3.4e38);
  clock.Start(500, 3.4e38);
  ticks_.Advance(200);
  EXPECT_EQ(clock.CurrentTime(), 700);
  clock.Stop(clock.CurrentTime(), nullptr);
  ticks_.Advance(1000);
  EXPECT_EQ(clock.CurrentTime(), 700);
  clock.Start(700, 10000);  // the music's limit moves with the start
  ticks_.Advance(100);
  EXPECT_EQ(clock.CurrentTime(), 800);
  ticks_.Advance(5000);
  EXPECT_EQ(clock.CurrentTime(), 700 + (10000 - 9200));  // the music stopped at its limit
  EXPECT_EQ(calls_.made, 1);
}

TEST_F(PlayClockTest, MusicIsMadeOnceRemadeAtTheNextStopAndMovedOnlyWhenStopped) {
  TPlayClock clock = MakeClock();
  clock.SetVolume(std::nanf(""));
  clock.EnsureMusic(*source_);
  clock.EnsureMusic(*source_);
  EXPECT_EQ(calls_.made, 1);
  EXPECT_EQ(calls_.volume, 0);  // not a number: silent

  EXPECT_TRUE(clock.MusicReady(1200, 3000));
  EXPECT_EQ(calls_.moved, 1);
  EXPECT_TRUE(clock.MusicReady(1200, 3000));
  EXPECT_EQ(calls_.moved, 1);  // already there
  calls_.ready = false;
  EXPECT_FALSE(clock.MusicReady(1200, 3000));

  calls_.ready = true;
  clock.Start(1200, 3000);
  ticks_.Advance(50);
  clock.MusicReady(0, 3000);
  EXPECT_EQ(calls_.moved, 1);  // running: never moved under the show

  clock.SetVolume(0.5f);
  clock.ApplyVolume();
  EXPECT_EQ(calls_.volume, 0.5f);
  clock.RecreateMusicAtNextStop();
  EXPECT_EQ(calls_.made, 1);
  clock.Stop(clock.CurrentTime(), source_.Get());
  EXPECT_EQ(calls_.made, 2);
  EXPECT_EQ(calls_.stopped, 1);
  EXPECT_EQ(calls_.volume, 0.5f);  // the new music plays at the volume asked for
  EXPECT_EQ(clock.CurrentTime(), 1250);
  clock.DropMusic();
  EXPECT_EQ(calls_.stopped, 2);
  EXPECT_FALSE(clock.MusicReady(0, 0));
}

TEST(FrameInterpolator, SmoothsAfterTheRingFills) {
  TFrameInterpolator f;
  // Frames every 16 ms, the clock stepping in 10 ms units underneath.
  auto raw = [](int k) { return (k * 16) / 10 * 10.0; };
  int k = 0;
  for (; k < TFrameInterpolator::kSkip + TFrameInterpolator::kRing; ++k)
    EXPECT_EQ(f.Next(raw(k)), raw(k));
  double prev = f.Next(raw(k++));
  EXPECT_NE(prev, raw(k - 1));
  for (; k < 200; ++k) {
    double out = f.Next(raw(k));
    EXPECT_NEAR(out - prev, 16, 4) << k;  // steady, where the raw steps are 10 or 20
    EXPECT_NEAR(out, raw(k), 20);
    prev = out;
  }
  f.SetReset(true);
  EXPECT_EQ(f.Next(5000), 5000);
  EXPECT_EQ(f.Next(5016), 5016);
  f.SetReset(false);
  EXPECT_EQ(f.Next(5032), 5032);  // one more raw frame
  EXPECT_NE(f.Next(5040), 5040);
}

}  // namespace
}  // namespace dax::playback
