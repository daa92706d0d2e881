/*
 * Drives a stepped TDaxMusicPlayer on a virtual clock and a virtual audio device, so the tests
 * decide exactly when the player thread, the loader and the mixer run. The fixture writes WAV
 * files holding one constant sample value, builds a player from show text, and pumps player,
 * loader, player between each 441-frame mix. Each test then checks the rendered samples, the
 * player's current time or the items it holds. Sequences and Comments keep only the player's
 * unfinished items of each kind. TearDown drops the player before the manager it was given.
 */
#include "playback/DaxMusicPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "MusicShows.h"
#include "ShowFixtures.h"
#include "SoundFixtures.h"
#include "audio/AudioDevice.h"
#include "audio/CompositeConverter.h"
#include "audio/MusicPlayer.h"
#include "support/TempDir.h"

namespace dax::playback {
namespace {

using test::Obj;
using test::ShowText;

// A stereo 44 100 Hz WAV holding `value` in every sample for `ms`.
std::string ConstantWav(int16_t value, int ms) {
  // Frames are ms * 441 / 10, i.e. 44.1 per millisecond at 44 100 Hz, times 2 for stereo: 1000 ms
  // gives 44 100 frames, or 88 200 samples.
  return audio::test::PcmWav(std::vector<int16_t>(static_cast<size_t>(ms) * 441 / 10 * 2, value), 2,
                             44100);
}

class MusicPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The manager mixes into the fixture's device on the fixture's clock; the composite name hooks
    // are installed before any player is made.
    manager_ = std::make_unique<audio::TMusicPlayerClass>(device_, clock_);
    manager_->SetSpecialNameHooks(audio::CompositeNameHooks());
  }
  void TearDown() override {
    // The player holds the raw manager pointer from Make, so it must be destroyed first or it
    // would outlive its device.
    player_.reset();
    manager_.reset();
  }

  std::string File(const std::string& name, int16_t value, int ms) {
    const std::string path = dir_.File(name);
    dax::test::WriteFileBytes(path, ConstantWav(value, ms));
    return path;
  }

  TDaxMusicPlayer& Make(const std::string& text, bool withDevice = true) {
    TMusicPlayerSetup setup;
    // Passing no device is what WithoutADeviceChannelsComeBackLoadedAndTimeRunsOnTheTicks relies
    // on: time then comes from the ticks alone.
    setup.device = withDevice ? manager_.get() : nullptr;
    setup.ticks = &clock_;
    // Stepped: no thread of its own moves the player; the tests call Step and LoaderStep
    // themselves.
    setup.stepped = true;
    // Replaces any player made earlier in the same test.
    player_ = std::make_unique<TDaxMusicPlayer>(show::test::Source(text), setup);
    return *player_;
  }

  // Player, loader, player: what the render driver does between two mixes.
  void Pump(TDaxMusicPlayer& player) {
    player.Step();
    player.LoaderStep();
    player.Step();
  }

  // Starts at `from` and mixes `ms`, stepping the player every 10 ms as its thread would.
  std::vector<int16_t> Play(TDaxMusicPlayer& player, double from, int ms) {
    // The pump after the set-time lets the loader open channels before the player is set running.
    player.SetTime(TDaxMusicPlayer::kInitialEndTime, from);
    Pump(player);
    player.SetRunning(true);
    return Run(player, ms);
  }

  std::vector<int16_t> Run(TDaxMusicPlayer& player, int ms) {
    std::vector<int16_t> out;
    // 441 frames is 10 ms at 44 100 Hz, so each loop pass is one pump and one 10 ms mix.
    const size_t step = 441;
    player.SetStartLead(10);
    // ms / 10 rounds down: 25 ms mixes 20 ms, and under 10 ms mixes nothing. The output is
    // interleaved stereo, which is why tests read out[size - 2] as the last frame's first sample.
    for (int i = 0; i < ms / 10; ++i) {
      Pump(player);
      std::vector<int16_t> part = device_.Render(step);
      out.insert(out.end(), part.begin(), part.end());
    }
    return out;
  }

  std::vector<const TPlaySequence*> Sequences(const TDaxMusicPlayer& player) {
    std::vector<const TPlaySequence*> list;
    // Finished items can still sit in Items(), so they are filtered out before counting.
    for (const auto& item : player.Items())
      if (auto* s = dynamic_cast<const TPlaySequence*>(item.get()); s && !s->Finished())
        list.push_back(s);
    return list;
  }

  std::vector<const TPlayComment*> Comments(const TDaxMusicPlayer& player) {
    std::vector<const TPlayComment*> list;
    for (const auto& item : player.Items())
      if (auto* c = dynamic_cast<const TPlayComment*>(item.get()); c && !c->Finished())
        list.push_back(c);
    return list;
  }

  dax::test::TTempDir dir_;
  TVirtualClock clock_;
  audio::TVirtualAudioDevice device_{441};
  std::unique_ptr<audio::TMusicPlayerClass> manager_;
  std::unique_ptr<TDaxMusicPlayer> player_;
};

std::string MainMusic(const std::string& file, int duration) {
  return Obj("Music", Obj("TMusicItem",
                          "FileName=" + file + "\nDuration=" + std::to_string(duration) + "\n"));
}

// Stopped at 5000: neither a mixed second nor a clock advance moves the time, and an end time of
// 3000 below the time base caps it.
TEST_F(MusicPlayerTest, TimeWhileStoppedIsTheTimeBaseBelowTheEndTime) {
  TDaxMusicPlayer& player = Make(ShowText("", "", {10000}));
  player.SetTime(-1, 5000);
  device_.Render(44100);
  clock_.Advance(1000);
  player.Step();
  EXPECT_DOUBLE_EQ(player.CurrentTime(), 5000);
  player.SetEndTime(3000);
  EXPECT_DOUBLE_EQ(player.CurrentTime(), 3000);
}

TEST_F(MusicPlayerTest, RunningTimeFollowsTheDeviceFramesWithoutJumps) {
  TDaxMusicPlayer& player = Make(ShowText("", "", {10000}));
  // Starting at 1000 and mixing 500 ms gives 1500; the 44 100 frames mixed while stopped add
  // nothing; one 441-frame mix after resuming adds exactly 10 ms.
  Play(player, 1000, 500);
  EXPECT_NEAR(player.CurrentTime(), 1500, 1e-6);
  player.SetRunning(false);
  player.Step();
  device_.Render(44100);
  EXPECT_NEAR(player.CurrentTime(), 1500, 1e-6);
  player.SetRunning(true);
  player.Step();
  device_.Render(441);
  EXPECT_NEAR(player.CurrentTime(), 1510, 1e-6);
}

TEST_F(MusicPlayerTest, SyncModeMakesOneSequencePerPassOfTheShow) {
  const std::string tone = File("a.wav", 1000, 70000);
  TDaxMusicPlayer& player =
      Make(ShowText(MainMusic(tone, 70000), "opt_syncmode=1\nopt_repeat=repeat\n", {60000}));
  ASSERT_TRUE(player.Source().SyncMode());
  // The horizon reaches 60 000 once music time passes 55 000: repetition 1 is made then.
  Play(player, 54000, 1100);
  auto sequences = Sequences(player);
  ASSERT_EQ(sequences.size(), 2u);
  EXPECT_DOUBLE_EQ(sequences[1]->StartTime(), 60000);
  EXPECT_DOUBLE_EQ(sequences[1]->Offset(), 0);

  // A set-time past the first pass: repetition 1 from 61 000, 1000 into the music.
  player.SetTime(-1, 61000);
  Pump(player);
  sequences = Sequences(player);
  ASSERT_EQ(sequences.size(), 1u);
  EXPECT_DOUBLE_EQ(sequences[0]->StartTime(), 61000);
  // The offset is 61 000 - 60 000: how far the set time lies into the second pass.
  EXPECT_DOUBLE_EQ(sequences[0]->Offset(), 1000);
}

TEST_F(MusicPlayerTest, FreeRunningMusicIgnoresPauseAndSetTime) {
  const std::string tone = File("a.wav", 1000, 20000);
  // Without opt_syncmode the main music runs free.
  TDaxMusicPlayer& player = Make(ShowText(MainMusic(tone, 20000), "", {60000}));
  Play(player, 0, 300);
  auto sequences = Sequences(player);
  ASSERT_EQ(sequences.size(), 1u);
  const TPlaySequence* main = sequences[0];
  EXPECT_TRUE(main->FreeRunning());
  ASSERT_TRUE(main->Started());
  player.SetRunning(false);
  player.SetTime(-1, 30000);
  std::vector<int16_t> out = Run(player, 200);
  ASSERT_EQ(Sequences(player).size(), 1u);
  // The very same object: neither the pause nor the set-time replaced the sequence.
  EXPECT_EQ(Sequences(player)[0], main);
  // Still heard while the show stands.
  EXPECT_EQ(out[out.size() - 2], 1000);
}

TEST_F(MusicPlayerTest, PauseStopsSyncedChannelsAndResumeGoesOnWhereTheyStopped) {
  const std::string tone = File("a.wav", 1000, 20000);
  // Sync mode: the main music now follows the show's pause and running.
  TDaxMusicPlayer& player = Make(ShowText(MainMusic(tone, 20000), "opt_syncmode=1\n", {60000}));
  std::vector<int16_t> out = Play(player, 0, 500);
  EXPECT_EQ(out[out.size() - 2], 1000);
  player.SetRunning(false);
  out = Run(player, 100);
  EXPECT_EQ(out[out.size() - 2], 0);
  const TPlaySequence* main = Sequences(player).at(0);
  EXPECT_FALSE(main->Started());
  player.SetRunning(true);
  out = Run(player, 100);
  EXPECT_EQ(out[out.size() - 2], 1000);
  ASSERT_EQ(main->Channels().size(), 1u);
  // 500 ms played before the pause plus 100 after it is about 600 ms into the file; 15 ms of slack
  // covers the steps around the pause.
  EXPECT_NEAR(main->Channels()[0]->output->Position(), 600, 15);
}

// Slides end at 10 000, 14 000 and 30 000, so slide 2 runs 10 000 to 14 000 with an 8000 ms
// comment that opt_fullyplaysound lets run on to 18 000.
TEST_F(MusicPlayerTest, CommentsStartWhereTheSlideStoodAtASetTime) {
  const std::string tone = File("c.wav", 800, 8000);
  const std::string comment =
      Obj("Music", Obj("TSoundComment", "FileName=" + tone + "\nDuration=8000\n"));
  struct TCase {
    double setTime;
    bool expectComment;
  } cases[] = {{12000, true}, {17995, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.setTime);
    TDaxMusicPlayer& player =
        Make(ShowText("", "opt_fullyplaysound=1\n", {10000, 14000, 30000}, {"", comment, ""}));
    player.SetTime(-1, c.setTime);
    Pump(player);
    auto comments = Comments(player);
    if (!c.expectComment) {
      // Less than 10 ms left: finished without playing.
      player.SetRunning(true);
      Run(player, 20);
      EXPECT_TRUE(Comments(player).empty());
      continue;
    }
    ASSERT_EQ(comments.size(), 1u);
    // startOffset 12 000 - 10 000 = 2000 into the file; endTime stays 10 000 + 8000.
    EXPECT_EQ(comments[0]->Channel().startOffset, 2000);
    EXPECT_DOUBLE_EQ(comments[0]->Channel().startTime, 12000);
    EXPECT_DOUBLE_EQ(comments[0]->Channel().endTime, 18000);
    player.SetRunning(true);
    std::vector<int16_t> out = Run(player, 100);
    EXPECT_EQ(out[out.size() - 2], 800);
  }
}

// Slide 2, holding the comment, begins at 2000 ms, which is frame 88 200 at 44 100 Hz.
TEST_F(MusicPlayerTest, AChannelStartsOnTheFrameOfItsTime) {
  const std::string tone = File("c.wav", 1000, 3000);
  const std::string comment =
      Obj("Music", Obj("TSoundComment", "FileName=" + tone + "\nDuration=3000\n"));
  TDaxMusicPlayer& player = Make(ShowText("", "", {2000, 6000}, {"", comment}));
  std::vector<int16_t> out = Play(player, 0, 2100);
  size_t first = 0;
  while (first < out.size() / 2 && out[2 * first] == 0) ++first;
  // Its first frame is silent under the 10 ms fade-ins; the next one sounds.
  EXPECT_GE(first, 88200u);
  EXPECT_LE(first, 88202u);
  // Full level 10 ms on.
  EXPECT_EQ(out[2 * (88200 + 441 + 2)], 1000);
}

// The file holds 1000 ms but the channel asks to run until 9000.
TEST_F(MusicPlayerTest, AFileShorterThanItsTimeEndsItsChannelEarlier) {
  const std::string tone = File("short.wav", 1000, 1000);
  TDaxMusicPlayer& player = Make(ShowText("", "", {10000}));
  auto channel = MakeRef<TDaxChannel>(tone, 12345);
  channel->startOffset = 200;
  channel->startTime = 5200;
  channel->endTime = 9000;
  player.Loader().Post(1, channel);
  player.LoaderStep();
  ASSERT_TRUE(channel->output);
  // Starting 200 ms into a 1000 ms file leaves 800 ms, so 5200 + 800 gives 6000.
  EXPECT_DOUBLE_EQ(channel->endTime, 6000);
}

// With no device to load into, one pump is enough for the player to report ready.
TEST_F(MusicPlayerTest, WithoutADeviceChannelsComeBackLoadedAndTimeRunsOnTheTicks) {
  const std::string tone = File("a.wav", 1000, 5000);
  TDaxMusicPlayer& player =
      Make(ShowText(MainMusic(tone, 5000), "opt_syncmode=1\n", {10000}), false);
  player.SetTime(-1, 0);
  Pump(player);
  EXPECT_TRUE(player.Ready());
  player.SetRunning(true);
  player.Step();
  clock_.Advance(250);
  // 250 ms on the clock is 250 ms of show time, and the volume reads 0 with nothing to mix.
  EXPECT_DOUBLE_EQ(player.CurrentTime(), 250);
  EXPECT_FLOAT_EQ(player.Volume(), 0.0f);
}

TEST_F(MusicPlayerTest, APlayerMadeAnewWhileTheOldOnePlaysIsHeard) {
  const std::string tone = File("a.wav", 1000, 20000);
  const std::string text = ShowText(MainMusic(tone, 20000), "opt_syncmode=1\n", {60000});
  TDaxMusicPlayer& old = Make(text);
  Play(old, 0, 200);
  TMusicPlayerSetup setup;
  setup.device = manager_.get();
  setup.ticks = &clock_;
  setup.stepped = true;
  // Made on the same manager while the old player is still running.
  auto fresh = std::make_unique<TDaxMusicPlayer>(show::test::Source(text), setup);
  // The old player goes before the fresh one plays, so only the fresh one can be heard.
  player_.reset();
  std::vector<int16_t> out = Play(*fresh, 1000, 200);
  EXPECT_EQ(out[out.size() - 2], 1000);
  fresh.reset();
}

}  // namespace
}  // namespace dax::playback
