// The music clock on a device that pulls on its own: a tick clock steered toward the frames
// consumed, checked on a virtual clock.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/MusicClock.h"

namespace dax::audio {
namespace {

// Consumes periods at its own speed relative to the tick clock.
class DriftingDevice : public IAudioDevice {
 public:
  DriftingDevice(IClock& ticks, double speed) : ticks_(ticks), speed_(speed) {}
  bool Ready() const override { return true; }
  void Start(IMixSource*) override {}
  void Stop() override {}
  uint64_t FramesConsumed() const override { return frames_; }
  double LastCallbackMs() const override { return static_cast<double>(last_); }
  uint32_t PeriodFrames() const override { return kPeriodFrames; }
  bool Threaded() const override { return true; }

  // Runs the callbacks due up to the tick clock's now.
  void CatchUp() {
    if (startMs_ < 0) startMs_ = ticks_.NowMs();
    double perMs = kMixRate / 1000.0 * speed_;
    double due = static_cast<double>(ticks_.NowMs() - startMs_) * perMs + base_;
    while (static_cast<double>(frames_ + kPeriodFrames) <= due) {
      frames_ += kPeriodFrames;
      // Stamped when the callback ran, between two of the test's steps.
      last_ = startMs_ + static_cast<int64_t>((static_cast<double>(frames_) - base_) / perMs);
    }
  }
  void Jump(uint64_t frames) { frames_ += frames, base_ += static_cast<double>(frames); }

 private:
  IClock& ticks_;
  double speed_;
  int64_t startMs_ = -1;
  double base_ = 0;
  uint64_t frames_ = 0;
  int64_t last_ = -1;
};

TEST(MusicClock, StaysWithinTwoMsOfADeviceHalfAPercentOffOverAMinute) {
  for (double speed : {1.005, 0.995}) {
    SCOPED_TRACE(speed);
    TVirtualClock ticks(1000);
    DriftingDevice device(ticks, speed);
    TMusicClock clock(device, ticks);
    clock.Start();
    clock.Update();
    EXPECT_EQ(clock.Read(), 0);  // no frames yet: waiting
    ticks.Advance(5);
    clock.Update();
    EXPECT_EQ(clock.Read(), 0);
    double startBuffer = -1;
    double worst = 0;
    for (int step = 0; step < 6000; ++step) {
      ticks.Advance(10);
      device.CatchUp();
      clock.Update();
      double buffer = clock.BufferTimeMs();
      if (startBuffer < 0 && device.FramesConsumed() > 0) startBuffer = buffer;
      if (startBuffer < 0) continue;
      worst = std::max(worst, std::abs(static_cast<double>(clock.Read()) - (buffer - startBuffer)));
    }
    EXPECT_LE(worst, 2.0);
    EXPECT_NEAR(static_cast<double>(clock.Read()), 60000 * speed,
                60);  // from the first callback on
  }
}

TEST(MusicClock, ContinuesFromItsStoredValueAndCountsPastThirtyTwoBits) {
  TVirtualClock ticks;
  DriftingDevice device(ticks, 1.0);
  TMusicClock clock(device, ticks);
  clock.Start();
  for (int i = 0; i < 100; ++i) {
    ticks.Advance(10);
    device.CatchUp();
    clock.Update();
  }
  int64_t before = clock.Read();
  EXPECT_NEAR(static_cast<double>(before), 1000, 40);
  clock.Stop();
  ticks.Advance(5000);
  EXPECT_EQ(clock.Read(), before);
  // Restarted, it reads its stored value while it waits for frames to move.
  device.CatchUp();
  clock.Start();
  clock.Update();
  EXPECT_EQ(clock.Read(), before);
  // Frames past 2^32 keep their time: the buffer time is the 64-bit count ÷ 44.1.
  device.Jump(uint64_t(1) << 32);
  ticks.Advance(10);
  device.CatchUp();
  double frameTime = static_cast<double>(device.FramesConsumed()) / 44.1;
  EXPECT_GT(frameTime, 97391000.0);
  EXPECT_GE(clock.BufferTimeMs(), frameTime);
  EXPECT_LE(clock.BufferTimeMs(), frameTime + 1024 / 44.1);
  clock.Update();
  EXPECT_EQ(clock.Read(), before);  // first movement: continues from the stored value
  for (int i = 0; i < 100; ++i) {
    ticks.Advance(10);
    device.CatchUp();
    clock.Update();
  }
  EXPECT_NEAR(static_cast<double>(clock.Read()), static_cast<double>(before) + 1000, 40);
}

}  // namespace
}  // namespace dax::audio
