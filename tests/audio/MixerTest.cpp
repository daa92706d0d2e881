// Channels, voices and the mixer on the virtual device: what reaches the output, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "SoundFixtures.h"
#include "audio/MusicPlayer.h"

namespace dax::audio::test {
namespace {

// Tests drive TMusicPlayerClass against a virtual audio device and a virtual clock, rendering
// stereo 16-bit frames and comparing the samples with what each sound, volume and fade should
// give. The fixture serves sounds from an in-memory name-to-bytes map through the player's open
// callback and counts every open. Constant builds a stereo WAV of one repeated frame, and Render
// returns interleaved samples, so frame k's left and right sit at indices 2k and 2k+1. Voice
// lifetime is checked by stepping the player while the clock advances, and special names by hooks
// that supply their own converter.
std::string Constant(int16_t left, int16_t right, size_t frames, int rate = 44100) {
  std::vector<int16_t> s;
  for (size_t i = 0; i < frames; ++i) {
    s.push_back(left);
    s.push_back(right);
  }
  return PcmWav(s, 2, rate);
}

class MixerTest : public ::testing::Test {
 protected:
  MixerTest() : player(device, ticks) {
    // Unknown names return a null stream, which is how the missing-file tests get no channel;
    // every call counts as an open, found or not.
    player.SetOpenCallback([this](const std::string& name) -> std::unique_ptr<TStream> {
      ++opens;
      auto it = files.find(name);
      if (it == files.end()) return nullptr;
      return std::make_unique<TMemoryStream>(it->second);
    });
  }

  std::vector<int16_t> Render(size_t frames) { return device.Render(frames); }

  TVirtualAudioDevice device;
  TVirtualClock ticks;
  TMusicPlayerClass player;
  std::map<std::string, std::string> files;
  int opens = 0;
};

TEST_F(MixerTest, MixFormatSoundWithoutFadeComesOutByteForByte) {
  std::mt19937 random(3);
  std::vector<int16_t> samples(44100 * 5 * 2);
  for (int16_t& s : samples) s = int16_t(random());
  files["a.wav"] = PcmWav(samples, 2, 44100);
  auto channel = player.CreateChannel("a.wav");
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->Length(), 5000);
  // Play(0) has no fade, so the gain stays at 1 and the mixed samples must equal the file's
  // samples exactly.
  EXPECT_TRUE(channel->Play(0));
  // The extra 3000 frames past the 220 500 the file holds check that the mix is silent once the
  // voice runs out.
  std::vector<int16_t> out = Render(44100 * 5 + 3000);
  std::vector<int16_t> head(out.begin(), out.begin() + long(samples.size()));
  EXPECT_TRUE(head == samples);
  for (size_t i = samples.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  TMusicChannel* voice = channel->CurrentVoice();
  EXPECT_TRUE(voice->Drained());
  EXPECT_EQ(voice->Underruns(), 0u);
  EXPECT_EQ(voice->FramesConsumed(), 44100u * 5);
  EXPECT_DOUBLE_EQ(channel->Position(), 5000);
}

TEST_F(MixerTest, SumsInThirtyTwoBitsThenClips) {
  struct Case {
    int16_t a, b, expected;
  } cases[] = {
      {1000, 2000, 3000}, {20000, 15000, 32767}, {-20000, -15000, -32768}, {32767, -32768, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " + " + std::to_string(c.b));
    files["a.wav"] = Constant(c.a, c.a, 4410);
    // b is silent on the right, so the right output must equal a alone.
    files["b.wav"] = Constant(c.b, 0, 4410);
    auto a = player.CreateChannel("a.wav");
    auto b = player.CreateChannel("b.wav");
    a->Play(0);
    b->Play(0);
    std::vector<int16_t> out = Render(4410);
    EXPECT_EQ(out[0], c.expected);
    EXPECT_EQ(out[1], c.a);
    // Index 2 × 4409 is the left sample of the last of the 4410 frames, so the sum must hold up to
    // the end of both sounds.
    EXPECT_EQ(out[2 * 4409], c.expected);
  }
}

TEST_F(MixerTest, LevelsFollowChannelAndMasterVolume) {
  files["a.wav"] = Constant(10000, -10000, 44100);
  // The expected left level is 10000 × channel × master: a channel gain of 2 under master 0.5
  // gives the full 10000, and a NaN on either side gives 0.
  struct Case {
    float channel, master;
    int16_t expected;
  } cases[] = {{1, 1, 10000},
               {0.5f, 1, 5000},
               {0.5f, 0.5f, 2500},
               {2, 0.5f, 10000},
               {0, 1, 0},
               {std::numeric_limits<float>::quiet_NaN(), 1, 0},
               {1, std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channel) + " × " + std::to_string(c.master));
    // The master is reset to 1 before the channel is made and set to the case's value afterwards,
    // so each case checks that a master change reaches an existing channel.
    player.SetMasterVolume(1);
    auto channel = player.CreateChannel("a.wav");
    player.SetMasterVolume(c.master);
    channel->SetVolume(c.channel);
    channel->Play(0);
    std::vector<int16_t> out = Render(100);
    // Indices 198 and 199 are frame 99, whose right sample is the negated left.
    EXPECT_EQ(out[198], c.expected);
    EXPECT_EQ(out[199], -c.expected);
  }
  // A master volume other than 1 reaches channels made after it is set.
  player.SetMasterVolume(0.25f);
  auto late = player.CreateChannel("a.wav");
  late->Play(0);
  EXPECT_EQ(Render(10)[18], 2500);
}

TEST_F(MixerTest, FadesCountFramesFromTheGainTheyStartAt) {
  files["a.wav"] = Constant(10000, 10000, 44100);
  auto channel = player.CreateChannel("a.wav");
  channel->Play(10);  // 441 frames up to full gain
  std::vector<int16_t> in = Render(1000);
  for (int k : {0, 1, 220, 439, 440, 441, 999}) {
    SCOPED_TRACE(k);
    // Frame k of the fade-in mixes at gain (k + 1) / 441, so frame 440 is the first at full gain;
    // frame 220 gives 221 / 441 × 10000 ≈ 5011.
    double gain = k < 441 ? (k + 1) / 441.0 : 1.0;
    EXPECT_EQ(in[2 * k], int16_t(std::nearbyint(gain * 10000)));
  }
  channel->Stop(10);  // from gain 1 to 0 over 441 frames, from the next frame mixed
  std::vector<int16_t> out = Render(1000);
  for (int k : {0, 1, 439, 440, 441, 999}) {
    SCOPED_TRACE(k);
    // The fade-out mirrors the fade-in at 1 − (k + 1) / 441, so frame 440 is already silent.
    double gain = k < 441 ? 1.0 - (k + 1) / 441.0 : 0.0;
    EXPECT_EQ(out[2 * k], int16_t(std::nearbyint(gain * 10000)));
  }
  EXPECT_TRUE(channel->CurrentVoice()->Drained());
  // Once the fade-out ends, the voice counts as drained and the channel no longer plays.
  EXPECT_FALSE(channel->Playing());
  // A stop in the middle of a fade-in fades from where the gain stands.
  auto second = player.CreateChannel("a.wav");
  second->Play(1000);  // 44 100 frames
  Render(4410);        // gain 0.1
  second->Stop(10);
  std::vector<int16_t> fading = Render(100);
  // The fade-out falls by 1/441 per frame from 0.1, so frame 0 is (0.1 − 1/441) × 10000 ≈ 977; by
  // frame 44 the gain would be 0.1 − 45/441 < 0, which comes out as 0.
  EXPECT_EQ(fading[0], int16_t(std::nearbyint((0.1 - 1 / 441.0) * 10000)));
  EXPECT_EQ(fading[2 * 44], 0);
}

TEST_F(MixerTest, EightBitFadesAroundTheMiddle) {
  TWaveFormat f = Pcm16Format(1, 44100);
  f.bitsPerSample = 8;
  f.blockAlign = 1;
  f.avgBytesPerSec = 44100;
  // The data is 4410 bytes of one unsigned 8-bit sample, 228, which is 100 above the 128 midpoint.
  files["u8.wav"] = Riff(FmtChunk(f) + Chunk("data", std::string(4410, char(228))));
  auto channel = player.CreateChannel("u8.wav");
  ASSERT_TRUE(channel);
  // The voice reports the decoder's 8-bit format, not a converted one.
  EXPECT_EQ(channel->CurrentVoice()->Format().bitsPerSample, 8);
  channel->Play(10);
  std::vector<int16_t> out = Render(2);
  // Frame 0 at gain 1/441: 128 + round(100 / 441) = 128, so silence; the resampler repeats the
  // first frame.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2], 0);
  // By now the 441-frame fade-in has ended, so the next frame is at full gain.
  Render(1000);
  std::vector<int16_t> full = Render(1);
  // The 100 above the midpoint scales by 256 to 25 600, and the mono sample fills both output
  // sides.
  EXPECT_EQ(full[0], (228 - 128) * 256);
  EXPECT_EQ(full[1], (228 - 128) * 256);
}

TEST_F(MixerTest, VoiceFormatsFollowTheDecoderAndResampleIntoTheMix) {
  TWaveFormat u8 = Pcm16Format(1, 22050);
  u8.bitsPerSample = 8;
  u8.blockAlign = 1;
  u8.avgBytesPerSec = 22050;
  // One second of 22 050 Hz mono 8-bit audio comes to 44 100 frames in the 44 100 Hz mix.
  files["u8.wav"] = Riff(FmtChunk(u8) + Chunk("data", std::string(22050, char(200))));
  std::vector<float> tone = MultiTone(4800, 2, 48000);
  // 0.1 s of 48 kHz stereo float comes to 4410 frames in the mix.
  files["f.wav"] = FloatWav(tone, 2, 48000);
  // The float file's voice reports 16 bits while the 8-bit file keeps 8; frames is the sound's
  // length after resampling to 44 100 Hz.
  struct Case {
    const char* name;
    uint32_t rate;
    uint16_t channels, bits;
    size_t frames;  // in the mix
  } cases[] = {{"u8.wav", 22050, 1, 8, 44100}, {"f.wav", 48000, 2, 16, 4410}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto channel = player.CreateChannel(c.name);
    ASSERT_TRUE(channel);
    const TWaveFormat& voice = channel->CurrentVoice()->Format();
    EXPECT_EQ(voice.samplesPerSec, c.rate);
    EXPECT_EQ(voice.channels, c.channels);
    EXPECT_EQ(voice.bitsPerSample, c.bits);
    channel->Play(0);
    std::vector<int16_t> out = Render(c.frames + 100);
    // The last resampled frame must still be audible and everything after it silent, so resampling
    // neither cuts nor pads the end.
    EXPECT_NE(out[2 * (c.frames - 1)], 0);
    for (size_t i = 2 * c.frames; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
    EXPECT_TRUE(channel->CurrentVoice()->Drained());
  }
}

TEST_F(MixerTest, AnEmptyRingPlaysSilenceWithoutAdvancingTheVoice) {
  std::vector<int16_t> samples(44100 * 3 * 2);
  // Frame i holds i % 30000 + 1 on both sides and is never 0, so a zero in the output can only be
  // mixer silence.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i / 2 % 30000 + 1);
  files["a.wav"] = PcmWav(samples, 2, 44100);
  auto channel = player.CreateChannel("a.wav");
  channel->Play(0);
  // Mixing without refills: the ring holds the 1.5 s preloaded.
  std::vector<int16_t> out(2 * 44100 * 2);
  // Calling Mix directly asks for 88 200 frames without any refill, so the voice can play only
  // what was preloaded: 1.5 s, or 66 150 frames.
  player.Mixer().Mix(out.data(), 44100 * 2, 0);
  TMusicChannel* voice = channel->CurrentVoice();
  // The rest of the request is an underrun: silence, with the voice's frame count and position
  // held at 66 150 frames and 1500 ms.
  EXPECT_EQ(voice->FramesConsumed(), 66150u);
  uint64_t underruns = voice->Underruns();
  EXPECT_GT(underruns, 0u);
  EXPECT_EQ(out[2 * 66149], samples[2 * 66149]);
  EXPECT_EQ(out[2 * 66150], 0);
  EXPECT_EQ(out.back(), 0);
  EXPECT_DOUBLE_EQ(channel->Position(), 1500);
  // After a refill the voice goes on where it stopped.
  std::vector<int16_t> next = Render(10);
  // The next frame mixed is frame 66 150, picked up where the underrun left off, and the underrun
  // count does not grow.
  EXPECT_EQ(next[0], samples[2 * 66150]);
  EXPECT_EQ(voice->Underruns(), underruns);
}

TEST_F(MixerTest, PositionsSeeksAndCrossFades) {
  files["a.wav"] = Constant(8000, 8000, 44100 * 4);
  // The channel is created 1000 ms into the sound, before any play.
  auto channel = player.CreateChannel("a.wav", 1000);
  ASSERT_TRUE(channel);
  EXPECT_DOUBLE_EQ(channel->Position(), 1000);
  channel->Play(0);
  // 4410 frames is 100 ms, so the position moves to 1100.
  Render(4410);
  EXPECT_DOUBLE_EQ(channel->Position(), 1100);
  // Seek while playing: the old voice fades out over 10 ms while the new one fades in.
  channel->Seek(3000);
  // The seek keeps the old voice for its fade-out and adds a new voice at 3000 ms.
  EXPECT_EQ(channel->VoiceCount(), 2u);
  EXPECT_DOUBLE_EQ(channel->Position(), 3000);
  std::vector<int16_t> out = Render(441);
  for (int k : {0, 100, 440}) {
    // As one gain falls by (k + 1)/441 the other rises by the same amount, so the two 8000 copies
    // sum to about 8000 throughout; the tolerance of 1 allows for rounding.
    double sum = 8000 * (1.0 - (k + 1) / 441.0) + 8000 * ((k + 1) / 441.0);
    EXPECT_NEAR(out[2 * k], sum, 1) << k;
  }
  EXPECT_DOUBLE_EQ(channel->Position(), 3010);
  // Stop saves the position; a later play starts a new voice there.
  channel->Stop(10);
  Render(441);
  EXPECT_DOUBLE_EQ(channel->Position(), 3020);  // the fading voice is still the current one
  // The new voice starts at 3010, the position saved when Stop was called, not the 3020 the fading
  // voice reached; one frame later the position is 3010 + 1000/44100 ≈ 3010.023 ms.
  EXPECT_TRUE(channel->Play(0));
  // A second Play while the channel is already playing returns false.
  EXPECT_FALSE(channel->Play(0));
  // Play(0) has no fade, so the first frame is already at 8000.
  EXPECT_EQ(Render(1)[0], 8000);
  EXPECT_NEAR(channel->Position(), 3010 + 1000.0 / 44100, 1e-9);
}

TEST_F(MixerTest, KillerFreesADrainedVoiceOnePeriodAndTwentyMsLater) {
  // 441 frames is 10 ms of sound, so the 1024-frame render drains it.
  files["a.wav"] = Constant(5, 5, 441);
  auto channel = player.CreateChannel("a.wav");
  int ends = 0;
  channel->SetEndNotification([&] { ++ends; });
  channel->Play(0);
  Render(1024);
  ASSERT_TRUE(channel->CurrentVoice()->Drained());
  player.Step();  // the killer sees it drained now
  // One 1024-frame device period is ceil(23.2) = 24 ms, plus 20 ms.
  const int64_t delay = int64_t(std::ceil(1024 * 1000.0 / 44100)) + 20;  // 44 ms
  // The delay counts from the Step that saw the voice drained; one millisecond short of it, both
  // the channel and the mixer still hold the voice.
  ticks.Advance(delay - 1);
  player.Step();
  EXPECT_EQ(channel->VoiceCount(), 1u);
  EXPECT_EQ(player.Mixer().VoiceCount(), 1u);
  ticks.Advance(1);
  player.Step();
  EXPECT_EQ(channel->VoiceCount(), 0u);
  EXPECT_EQ(player.Mixer().VoiceCount(), 0u);
  EXPECT_EQ(player.Killer().Count(), 0u);
  EXPECT_DOUBLE_EQ(channel->Position(), 10);  // saved from the freed voice
  // Playing to the end gives exactly one end notification.
  EXPECT_EQ(ends, 1);
  // A voice stopped before the end is freed the same way, without an end notification.
  files["long.wav"] = Constant(5, 5, 44100);
  auto stopped = player.CreateChannel("long.wav");
  stopped->SetEndNotification([&] { ++ends; });
  stopped->Play(0);
  Render(1024);
  // Stopped 1024 frames into a one-second sound, the voice drains through its 10 ms fade instead
  // of by reaching the end.
  stopped->Stop(10);
  Render(1024);
  player.Step();
  ticks.Advance(delay);
  player.Step();
  EXPECT_EQ(stopped->VoiceCount(), 0u);
  // ends is still 1, so the stopped voice was freed without a notification.
  EXPECT_EQ(ends, 1);
  // The first channel, whose voice was freed, can play again with a fresh voice.
  EXPECT_TRUE(channel->Play(0));
  EXPECT_EQ(channel->VoiceCount(), 1u);
}

TEST_F(MixerTest, ClockIsTheFrameTimePastThirtyTwoBits) {
  EXPECT_EQ(player.Clock(), 0);
  Render(44100);
  // The clock is the device's consumed frames in milliseconds: 44 100 frames is 1000 ms.
  EXPECT_EQ(player.Clock(), 1000);
  // Skipping 2^32 frames pushes the frame count past 32 bits; the expected value uses 64-bit
  // arithmetic and truncating division, (4 294 967 296 + 44 100) × 1000 / 44 100 = 97 392 548 ms.
  device.SkipFrames(uint64_t(1) << 32);
  EXPECT_EQ(player.Clock(), int64_t(((uint64_t(1) << 32) + 44100) * 1000 / 44100));
  Render(441);
  EXPECT_EQ(player.Clock(), int64_t(((uint64_t(1) << 32) + 44541) * 1000 / 44100));
}

TEST_F(MixerTest, UnknownOrMissingSoundsMakeNoChannel) {
  files["junk.wav"] = "not a sound at all";
  // There is no entry in files, so the open callback returns a null stream.
  EXPECT_FALSE(player.CreateChannel("missing.wav"));
  // The bytes exist but are not recognised as a sound.
  EXPECT_FALSE(player.CreateChannel("junk.wav"));
  // A RIFF with an absurd rate is refused instead of sizing a ring by it.
  TWaveFormat f = Pcm16Format(2, 44100);
  f.samplesPerSec = 4000000000u;
  f.avgBytesPerSec = 4000000000u;
  files["huge.wav"] = Riff(FmtChunk(f) + Chunk("data", std::string(400, '\0')));
  EXPECT_FALSE(player.CreateChannel("huge.wav"));
}

TEST_F(MixerTest, AnyFormatFieldsEitherPlayOrAreRefused) {
  // Every combination of odd format fields: a channel is refused or plays a bounded voice.
  int played = 0;
  // 2 tags × 6 rates × 7 channel counts × 6 bit depths make 504 files, each with 997 bytes of
  // data.
  for (uint16_t tag : {kFormatPcm, kFormatFloat}) {
    for (uint32_t rate : {1u, 7u, 11025u, 384000u, 384001u, 0xFFFFFFFFu}) {
      for (uint16_t channels : {0, 1, 2, 3, 6, 7, 255}) {
        for (uint16_t bits : {0, 8, 12, 16, 24, 32}) {
          SCOPED_TRACE(std::to_string(tag) + " " + std::to_string(rate) + " Hz " +
                       std::to_string(channels) + " ch " + std::to_string(bits) + " bit");
          TWaveFormat f;
          f.formatTag = tag;
          f.channels = channels;
          f.samplesPerSec = rate;
          f.bitsPerSample = bits;
          // Both derived fields follow the odd values as given: blockAlign is truncated to 16 bits
          // and avgBytesPerSec to 32, so a rate of 0xFFFFFFFF gives a wrapped byte rate.
          f.blockAlign = uint16_t(channels * bits / 8);
          f.avgBytesPerSec = uint32_t(uint64_t(rate) * f.blockAlign);
          std::string data(997, '\x55');
          files["odd.wav"] = Riff(FmtChunk(f) + Chunk("data", data));
          auto channel = player.CreateChannel("odd.wav", 3);
          // A refused format is acceptable; only channels that are made must meet the limits
          // below.
          if (!channel) continue;
          const TWaveFormat& voice = channel->CurrentVoice()->Format();
          EXPECT_LE(voice.samplesPerSec, 384000u);
          // Any voice that is made runs at no more than 384 kHz with 1, 2 or 6 channels, whatever
          // the file declared.
          EXPECT_TRUE(voice.channels == 1 || voice.channels == 2 || voice.channels == 6);
          // Play with a 1 ms fade and render past the end of the data, so each accepted voice goes
          // through the mixer.
          channel->Play(1);
          Render(3000);
          ++played;
        }
      }
    }
  }
  EXPECT_GT(played, 20);  // a good share of the combinations reach the mixer
}

// A converter that reads no stream: each Convert appends one 16-bit stereo frame (n, −n), counting
// n up from the value Seek set, and stops after 100 frames.
class FakeSpecial : public TWavConverter {
 public:
  FakeSpecial() : TWavConverter(empty_) {}
  bool Open(const TMediaInfo& info) override {
    info_ = info;
    // The output format is fixed at 16-bit stereo 44 100 Hz whatever the info holds.
    output_.format = Pcm16Format(2, 44100);
    return true;
  }
  // The seek position in milliseconds becomes the first sample value, so the output shows where
  // the channel started.
  void Seek(double ms) override { next_ = int16_t(ms); }
  // ReadRaw and Convert both report false once 100 frames exist, which is how the voice reaches
  // its end.
  bool ReadRaw() override { return produced_ < 100; }
  bool Convert() override {
    if (produced_ >= 100) return false;
    output_.Ensure(4);
    int16_t frame[2] = {next_, int16_t(-next_)};
    output_.Append(reinterpret_cast<uint8_t*>(frame), 4);
    ++next_;
    ++produced_;
    return true;
  }

 private:
  TMemoryStream empty_;
  int16_t next_ = 0;
  int produced_ = 0;
};

TEST_F(MixerTest, SpecialNamesComeFirstAndOpenNoStream) {
  TSpecialNameHooks hooks;
  // Only the name *mix is claimed; returning false leaves every other name to the open callback.
  hooks.info = [](const std::string& name, TMediaInfo& info) {
    if (name != "*mix") return false;
    info.type = TSoundType::Composite;
    info.format = Pcm16Format(2, 44100);
    info.durationMs = 7;
    return true;
  };
  hooks.converter = [](const std::string&, const TMediaInfo&, const TSoundOpenFn&,
                       const TSoundCloseFn&) { return std::make_unique<FakeSpecial>(); };
  player.SetSpecialNameHooks(hooks);
  // The 50 ms start reaches FakeSpecial::Seek, so the first frame carries 50 and −50.
  auto channel = player.CreateChannel("*mix", 50);
  ASSERT_TRUE(channel);
  // Neither hook opened a stream through the callback.
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(channel->Length(), 7);
  channel->Play(0);
  std::vector<int16_t> out = Render(101);
  EXPECT_EQ(out[0], 50);
  EXPECT_EQ(out[1], -50);
  // Frame 99 is 50 + 99 = 149, and frame 100 is silent because the converter made only 100 frames.
  EXPECT_EQ(out[2 * 99], 149);
  EXPECT_EQ(out[2 * 100], 0);
  // Names the hook does not know still go to the open callback.
  EXPECT_FALSE(player.CreateChannel("other.wav"));
  EXPECT_EQ(opens, 1);
}

// A device that is never ready; the rest of its interface returns fixed values.
class DeadDevice : public IAudioDevice {
 public:
  bool Ready() const override { return false; }
  void Start(IMixSource*) override {}
  void Stop() override {}
  uint64_t FramesConsumed() const override { return 0; }
  double LastCallbackMs() const override { return -1; }
  uint32_t PeriodFrames() const override { return 1024; }
  bool Threaded() const override { return true; }
};

TEST(MusicPlayer, NoDeviceNoPlayerAndNoChannels) {
  DeadDevice dead;
  TVirtualClock ticks;
  // Create refuses a device that is not ready.
  EXPECT_FALSE(TMusicPlayerClass::Create(dead, ticks));
  // Built directly on the dead device, the player exists but makes no channels.
  TMusicPlayerClass player(dead, ticks);
  EXPECT_FALSE(player.CreateChannel("a.wav"));
  SetMusicPlayerFactory([&] { return TMusicPlayerClass::Create(dead, ticks); });
  EXPECT_FALSE(CreateMusicPlayer());
  // With a null factory, CreateMusicPlayer returns nothing too.
  SetMusicPlayerFactory(nullptr);
  EXPECT_FALSE(CreateMusicPlayer());
}

}  // namespace
}  // namespace dax::audio::test
