// The composite mixing source: items opened ahead and at seeks, mixed with their envelopes and
// the mix's in 10 000-byte chunks, byte positions past 32 bits, items that fail or must not
// open, and a description played by a channel like a file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "SoundFixtures.h"
#include "audio/CompositeConverter.h"
#include "audio/MusicPlayer.h"
#include "foundation/Log.h"
#include "support/TempDir.h"

namespace dax::audio::test {
namespace {

constexpr size_t kChunk = TCompositeConverter::kChunkBytes;
constexpr size_t kFrames = TCompositeConverter::kChunkFrames;

using TSampleFn = std::function<int16_t(int64_t frame)>;

// A 44.1 kHz stereo 16-bit WAV whose samples are computed as they are read, so that sources of
// hours cost no memory. Both channels carry the same value.
class TGeneratedWav : public TStream {
 public:
  TGeneratedWav(int64_t frames, TSampleFn sample) : frames_(frames), sample_(std::move(sample)) {
    uint32_t data = uint32_t(std::min<int64_t>(frames * 4, UINT32_MAX - 64));
    std::string fmt = FmtChunk(Pcm16Format(2, 44100));
    header_ =
        "RIFF" + Le32(uint32_t(4 + fmt.size() + 8 + data)) + "WAVE" + fmt + "data" + Le32(data);
  }
  size_t Read(void* buffer, size_t count) override {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t n = 0;
    int64_t headerSize = int64_t(header_.size());
    for (; n < count && position_ < Size(); ++n, ++position_) {
      if (position_ < headerSize) {
        out[n] = uint8_t(header_[size_t(position_)]);
        continue;
      }
      int64_t at = position_ - headerSize;
      if (at / 4 != frame_) {
        frame_ = at / 4;
        value_ = uint16_t(sample_(frame_));
      }
      out[n] = uint8_t(at % 2 == 0 ? value_ & 0xFF : value_ >> 8);
    }
    return n;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    int64_t base = origin == TSeekOrigin::Begin     ? 0
                   : origin == TSeekOrigin::Current ? position_
                                                    : Size();
    position_ = std::clamp<int64_t>(base + offset, 0, Size());
    return position_;
  }
  int64_t Size() override { return int64_t(header_.size()) + frames_ * 4; }

 private:
  int64_t frames_;
  TSampleFn sample_;
  std::string header_;
  int64_t position_ = 0;
  int64_t frame_ = -1;
  uint16_t value_ = 0;
};

TSampleFn Constant(int16_t v) {
  return [v](int64_t) { return v; };
}
// Frame index, wrapping below full scale: tells which source frame was mixed where.
int16_t RampValue(int64_t frame) {
  return int16_t(frame % 30000);
}

// Serves generated files by name and counts what is opened and closed.
struct TFiles {
  std::map<std::string, std::pair<int64_t, TSampleFn>> files;
  std::vector<std::string> opened;
  int closed = 0;

  void Add(const std::string& name, double seconds, TSampleFn sample) {
    files[name] = {int64_t(seconds * 44100), std::move(sample)};
  }
  TSoundOpenFn Open() {
    return [this](const std::string& name) -> std::unique_ptr<TStream> {
      opened.push_back(name);
      auto it = files.find(name);
      if (it == files.end()) return nullptr;
      if (!it->second.second) return std::make_unique<TMemoryStream>(std::string("no sound here"));
      return std::make_unique<TGeneratedWav>(it->second.first, it->second.second);
    };
  }
  TSoundCloseFn Close() {
    return [this](std::unique_ptr<TStream>) { ++closed; };
  }
  int Opens(const std::string& name) const {
    return int(std::count(opened.begin(), opened.end(), name));
  }
};

struct TPlannedItem {
  std::string name;
  double timeLine, beginTime = 0, duration = 0;
  std::vector<std::pair<double, double>> points = {};  // one envelope when given
};

std::string Describe(double duration, const std::vector<TPlannedItem>& items,
                     const std::vector<std::pair<double, double>>& mix = {}) {
  TCompositeParams params;
  params.duration = duration;
  for (const TPlannedItem& planned : items) {
    TCompositeItem& item = params.Add(planned.name, planned.timeLine);
    item.beginTime = planned.beginTime;
    item.duration = planned.duration;
    if (!planned.points.empty()) {
      TVolumeParams& envelope = item.Volumes().Add();
      for (auto [t, v] : planned.points) envelope.AddPoint(t, v);
    }
  }
  if (!mix.empty()) {
    TVolumeParams& envelope = params.MainVolumes().Add();
    for (auto [t, v] : mix) envelope.AddPoint(t, v);
  }
  return params.Serialize();
}

// Left channel of the next `frames` frames.
std::vector<int16_t> Left(TCompositeConverter& converter, size_t frames) {
  converter.MakeAvailable(frames * 4);
  std::vector<int16_t> all =
      AsPcm16(std::string(reinterpret_cast<const char*>(converter.Output().Data()), frames * 4));
  converter.Output().Consume(frames * 4);
  std::vector<int16_t> left;
  for (size_t i = 0; i < all.size(); i += 2) left.push_back(all[i]);
  return left;
}

std::vector<std::string> Names(const std::vector<TCompositeItem2*>& items) {
  std::vector<std::string> names;
  for (const TCompositeItem2* item : items) names.push_back(item->fileName);
  return names;
}

class CompositeConverterTest : public ::testing::Test {
 protected:
  std::unique_ptr<TCompositeConverter> Make(const std::string& description) {
    auto converter =
        std::make_unique<TCompositeConverter>(description, files.Open(), files.Close());
    TMediaInfo info;
    EXPECT_TRUE(converter->Open(info));
    return converter;
  }
  TFiles files;
};

TEST_F(CompositeConverterTest, AnItemStartingInsideAChunkIsReadForItsRestAndMixedFromItsFrame) {
  files.Add("ramp.wav", 2, RampValue);
  auto c = Make(Describe(1000, {{"ramp.wav", 2, 0, 1000}}));
  std::vector<int16_t> out = Left(*c, 2 * kFrames);
  // TimeLine 2 ms: byte 352, frame 88; the 10 ms guard fade-in follows.
  for (size_t f = 0; f < 88; ++f) ASSERT_EQ(out[f], 0) << f;
  for (size_t f : {88, 89, 300, 528}) {
    double gain = double(f - 88 + 1) / 441;
    EXPECT_EQ(out[f], std::nearbyint(gain * RampValue(int64_t(f) - 88))) << f;
  }
  // 9 648 bytes were read in the first chunk: the second carries on with source frame 2412.
  EXPECT_EQ(out[kFrames], RampValue(kFrames - 88));
  EXPECT_EQ(out[2 * kFrames - 1], RampValue(2 * kFrames - 89));
}

TEST_F(CompositeConverterTest, SeekOpensWhatIsUnderWayOrDueWithinFiveSecondsAndStopsTheScan) {
  files.Add("early.wav", 1, Constant(100));
  files.Add("underway.wav", 10, RampValue);
  files.Add("due.wav", 5, Constant(2000));
  files.Add("later.wav", 5, Constant(3000));
  auto c = Make(Describe(20000, {{"later.wav", 9000},
                                 {"due.wav", 7000},
                                 {"early.wav", 1000, 0, 500},
                                 {"underway.wav", 2000, 500, 5000}}));
  c->Seek(3000);
  EXPECT_EQ(Names(c->Finished()), std::vector<std::string>{"early.wav"});
  EXPECT_EQ(Names(c->Playing()), std::vector<std::string>{"underway.wav"});
  EXPECT_EQ(Names(c->Opened()), std::vector<std::string>{"due.wav"});
  EXPECT_EQ(Names(c->Waiting()), std::vector<std::string>{"later.wav"});
  EXPECT_EQ(files.Opens("early.wav"), 0);
  EXPECT_EQ(files.Opens("later.wav"), 0);
  // Nothing was opened at the open before the seek.
  EXPECT_EQ(files.Opens("underway.wav"), 1);
  EXPECT_EQ(c->Position(), CompositeBytes(3000));

  // 1 000 ms into the item, which starts 500 ms into its file: source frame 66 150.
  std::vector<int16_t> out = Left(*c, 1);
  EXPECT_EQ(out[0], RampValue(66150));
  // The later item opens once 9 000 ms is within 5 000 ms of the position.
  while (c->Position() < CompositeBytes(4000)) {
    Left(*c, kFrames);
    EXPECT_TRUE(c->Waiting().size() == 1u || c->Position() >= CompositeBytes(4000));
  }
  EXPECT_TRUE(c->Waiting().empty());
  EXPECT_EQ(Names(c->Opened()), (std::vector<std::string>{"due.wav", "later.wav"}));
}

// Expected levels computed from the points, independently of the envelope code.
double Line(const std::vector<std::pair<double, double>>& points, double ms) {
  if (ms <= points.front().first) return points.front().second / 1000;
  for (size_t k = 1; k < points.size(); ++k) {
    auto [t0, v0] = points[k - 1];
    auto [t1, v1] = points[k];
    if (ms <= t1) return (v0 + (v1 - v0) * (ms - t0) / (t1 - t0)) / 1000;
  }
  return points.back().second / 1000;
}

double Effective(double level) {
  return level > 0.99 && level < 1.01 ? 1 : level;
}

TEST_F(CompositeConverterTest, SteppedMixingMatchesExactEnvelopesAtEveryChunkOverTenMinutes) {
  const double minutes10 = 600000;
  files.Add("constant.wav", 601, Constant(12000));
  std::vector<std::pair<double, double>> item = {
      {0, 200}, {150000, 1500}, {300000, 1000}, {450000, 1000}, {minutes10, 100}};
  std::vector<std::pair<double, double>> mix = {{0, 1000}, {200000, 600}, {minutes10, 1200}};
  auto c = Make(Describe(minutes10, {{"constant.wav", 0, 0, minutes10, item}}, mix));
  const int64_t chunks = CompositeBytes(minutes10) / int64_t(kChunk);
  int worst = 0;
  for (int64_t k = 0; k < chunks; ++k) {
    std::vector<int16_t> out = Left(*c, kFrames);
    // Frame j of a chunk mixes with the levels one step on from the chunk's start.
    for (size_t j : {size_t(0), kFrames / 2, kFrames - 1}) {
      int64_t frame = k * int64_t(kFrames) + int64_t(j) + 1;
      double ms = double(frame) / 44.1;
      double guard = std::min({1.0, ms / 10, (minutes10 - ms) / 10});
      double gain = Effective(guard) * Effective(Line(item, ms));
      double sample = gain >= 0.99 && gain < 1.01 ? 12000 : std::nearbyint(gain * 12000);
      double d = Effective(Line(mix, ms));
      double expected = d >= 0.99 && d < 1.01 ? sample : std::nearbyint(d * sample);
      int error = int(std::abs(out[j] - std::clamp(expected, -32768.0, 32767.0)));
      worst = std::max(worst, error);
      ASSERT_LE(error, 1) << "chunk " << k << " frame " << j << " expected " << expected;
    }
  }
  EXPECT_LE(worst, 1);
  EXPECT_FALSE(c->MakeAvailable(4));
}

TEST_F(CompositeConverterTest, PositionsPastTwoToTheThirtyOneBytesSeekAndMix) {
  files.Add("ramp.wav", 20, RampValue);
  files.Add("far.wav", 20, RampValue);
  const double farStart = 13000000;  // 3 h 36 min: byte 2 293 200 000
  auto c = Make(Describe(farStart + 20000,
                         {{"ramp.wav", 12500, 15000, 3000}, {"far.wav", farStart, 2000, 10000}}));
  struct Case {
    double seekMs;
    int64_t sourceFrame;  // what the first frame after the seek plays
  } cases[] = {
      {12600, (15000 + 100) * 441 / 10},  // past 12 s: ms × 176 400 beyond 32 bits
      {farStart + 1234, 88200 + 54419},   // 1234 ms after the start: 54 419.4 frames
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.seekMs);
    c->Seek(k.seekMs);
    EXPECT_EQ(c->Position(), CompositeBytes(k.seekMs));
    EXPECT_DOUBLE_EQ(c->CurrentTime(), k.seekMs);
    std::vector<int16_t> out = Left(*c, 2 * kFrames);
    EXPECT_EQ(out[0], RampValue(k.sourceFrame));
    EXPECT_EQ(out[2 * kFrames - 1], RampValue(k.sourceFrame + 2 * kFrames - 1));
  }
  EXPECT_GT(c->Position(), int64_t(1) << 31);
  // Played on to its end, far past 2^31 bytes, the item stops after its Duration.
  c->Seek(farStart + 9990);
  std::vector<int16_t> out = Left(*c, 2 * kFrames);
  EXPECT_NE(out[0], 0);
  EXPECT_EQ(out[441 + 1], 0);
  EXPECT_EQ(Names(c->Finished()), (std::vector<std::string>{"ramp.wav", "far.wav"}));
}

// Log lines written while the sink points at a file.
std::string CaptureLog(const std::string& path, const std::function<void()>& run) {
  Log().OpenFile(path);
  run();
  Log().OpenNone();
  return ReadFile(path);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(CompositeConverterTest, AnItemThatCannotOpenIsFinishedOnceAndTheLaterOneStillSounds) {
  dax::test::TTempDir dir;
  files.Add("a.wav", 2, Constant(1000));
  files.Add("c.wav", 2, Constant(3000));
  files.files["noise.txt"] = {0, nullptr};  // opens, but is no sound
  std::unique_ptr<TCompositeConverter> c;
  std::vector<int16_t> out;
  std::string log = CaptureLog(dir.File("log.txt"), [&] {
    c = Make(Describe(3000, {{"a.wav", 0, 0, 1000},
                             {"missing.wav", 500, 0, 2000},
                             {"noise.txt", 600, 0, 2000},
                             {"c.wav", 1000, 0, 1000}}));
    out = Left(*c, 44100 * 3);
  });
  EXPECT_EQ(out[22050], 1000);
  EXPECT_EQ(out[44100 + 22050], 3000);
  EXPECT_EQ(out[2 * 44100 + 22050], 0);
  EXPECT_EQ(files.Opens("missing.wav"), 1);
  EXPECT_EQ(files.Opens("noise.txt"), 1);
  EXPECT_EQ(Count(log, "missing.wav cannot be opened"), 1u) << log;
  EXPECT_EQ(Count(log, "noise.txt is no sound"), 1u) << log;
  // A seek does not try them again.
  c->Seek(700);
  Left(*c, 100);
  EXPECT_EQ(files.Opens("missing.wav"), 1);
  EXPECT_EQ(Names(c->Playing()), std::vector<std::string>{"a.wav"});
  // Every stream that was opened was handed back.
  c.reset();
  EXPECT_EQ(files.closed, int(files.opened.size()) - 1);  // missing.wav gave none
}

TEST_F(CompositeConverterTest, ACrossFadeBeforeTheStartCutsTheHeadAndLaterItemsStillOpen) {
  files.Add("ramp.wav", 3, RampValue);
  files.Add("next.wav", 3, Constant(500));
  auto c = Make(Describe(
      3000, {{"ramp.wav", -500, 200, 1500, {{0, 0}, {1000, 1000}}}, {"next.wav", 2000, 0, 1000}}));
  std::vector<int16_t> out = Left(*c, 44100 * 3);
  // Cut by 500 ms: it starts at 0, 700 ms into its file, its fade 500 ms on, its end at 1 s.
  int64_t f = 4410;  // 100 ms, past the guard's fade-in
  double level = (500 + 100 + 1000.0 / 44100) / 1000;
  EXPECT_NEAR(out[size_t(f)], level * RampValue(30870 + f), 1);
  EXPECT_EQ(out[44100 + 100], 0);
  EXPECT_EQ(out[2 * 44100 + 22050], 500);
}

TEST_F(CompositeConverterTest, DurationZeroPlaysTheFileAndANestedDescriptionStaysSilent) {
  files.Add("one-second.wav", 1, Constant(700));
  std::string nested = std::string(kCompositeMarker) + "[Main]";
  auto c = Make(Describe(5000, {{"one-second.wav", 0}, {nested, 0, 0, 2000}}));
  std::vector<int16_t> out = Left(*c, 44100 * 2);
  EXPECT_EQ(out[22050], 700);
  EXPECT_EQ(out[44100 + 10], 0);
  EXPECT_EQ(files.opened, std::vector<std::string>{"one-second.wav"});
  EXPECT_EQ(Names(c->Finished()), (std::vector<std::string>{nested, "one-second.wav"}));
}

TEST_F(CompositeConverterTest, GainsAddUnchangedNearUnityAndTheMixIsScaledAndClipped) {
  struct Case {
    const char* what;
    std::vector<int16_t> values;  // one constant item each, starting at 0
    double itemVolume;            // per mille, on every item
    double mixVolume;             // per mille; -1: no mix envelope
    int16_t expected;
  } cases[] = {
      {"gain 0.995 adds unchanged", {10001}, 995, -1, 10001},
      {"gain 0.5 rounds half to even", {10001}, 500, -1, 5000},
      {"gain 2", {10000}, 2000, -1, 20000},
      {"gain 0.00001 adds nothing", {30000}, 0.01, -1, 0},
      {"mix 0.5", {10001}, 1000, 500, 5000},
      {"mix 0.0005 is silence", {20000}, 1000, 0.5, 0},
      {"mix 1.005 is unchanged", {20000}, 1000, 1005, 20000},
      {"40 000 is stored as 32 767", {20000, 20000}, 1000, -1, 32767},
      {"and below", {-20000, -20000}, 1000, -1, -32768},
      {"the mix scales the 32-bit sum before clipping", {30000, 30000}, 1000, 500, 30000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<TPlannedItem> items;
    for (size_t i = 0; i < k.values.size(); ++i) {
      std::string name = "v" + std::to_string(i) + ".wav";
      files.Add(name, 1, Constant(k.values[i]));
      items.push_back({name, 0, 0, 1000, {{0, k.itemVolume}}});
    }
    std::vector<std::pair<double, double>> mix;
    if (k.mixVolume >= 0) mix = {{0, k.mixVolume}};
    auto c = Make(Describe(1000, items, mix));
    std::vector<int16_t> out = Left(*c, 3 * kFrames);
    EXPECT_EQ(out[1000], k.expected);             // stepped within the guard's ramp end
    EXPECT_EQ(out[2 * kFrames + 7], k.expected);  // a chunk of constant gain
  }
}

TEST_F(CompositeConverterTest, ADescriptionWithoutItemsIsSilenceForItsDurationExactly) {
  auto c = Make(Describe(1000, {}));
  std::string all = DecodeAll(*c);
  EXPECT_EQ(all.size(), 176400u);
  EXPECT_EQ(all.find_first_not_of('\0'), std::string::npos);
  // Not a valid description, so no channel takes it.
  TMediaInfo info;
  EXPECT_FALSE(CompositeNameHooks().info(Describe(1000, {}), info));
  EXPECT_FALSE(TCompositeConverter(Describe(0, {{"a.wav", 0}}), nullptr, nullptr).Open(info));
}

TEST_F(CompositeConverterTest, ItemsInOtherFormatsAreResampledIntoTheMix) {
  std::vector<int16_t> mono(22050, 8000);
  std::string bytes = PcmWav(mono, 1, 22050);
  auto c = std::make_unique<TCompositeConverter>(
      Describe(1000, {{"mono22.wav", 0, 0, 1000}}),
      [&](const std::string& name) -> std::unique_ptr<TStream> {
        return name == "mono22.wav" ? std::make_unique<TMemoryStream>(bytes) : nullptr;
      },
      nullptr);
  TMediaInfo info;
  ASSERT_TRUE(c->Open(info));
  std::string all = DecodeAll(*c);
  ASSERT_EQ(all.size(), 176400u);
  std::vector<int16_t> pcm = AsPcm16(all);
  EXPECT_EQ(pcm[2 * 22050], 8000);
  EXPECT_EQ(pcm[2 * 22050 + 1], 8000);
  // Opened again half way through: it starts over.
  c->Seek(500);
  c->MakeAvailable(kChunk);
  ASSERT_TRUE(c->Open(info));
  EXPECT_TRUE(DecodeAll(*c) == all);
}

TEST(CompositeChannel, AChannelMadeFromADescriptionPlaysTheMix) {
  TVirtualAudioDevice device;
  TVirtualClock ticks;
  TMusicPlayerClass player(device, ticks);
  TFiles files;
  files.Add("a.wav", 3, Constant(1000));
  files.Add("b.wav", 3, Constant(2000));
  player.SetOpenCallback(files.Open());
  player.SetCloseCallback(files.Close());
  player.SetSpecialNameHooks(CompositeNameHooks());
  std::string description =
      Describe(3000, {{"a.wav", 0, 0, 2000}, {"b.wav", 1000, 0, 2000, {{0, 500}}}});
  auto channel = player.CreateChannel(description);
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->Length(), 3000);
  EXPECT_EQ(channel->Info().type, TSoundType::Composite);
  EXPECT_TRUE(files.opened.empty());  // the description itself is never opened as a file
  EXPECT_TRUE(channel->Play(0));
  std::vector<int16_t> out = device.Render(44100 * 3 + 4410);
  EXPECT_EQ(out[2 * 22050], 1000);
  EXPECT_EQ(out[2 * (44100 + 22050)], 2000);  // 1000 + 2000 × 0.5
  EXPECT_EQ(out[2 * (2 * 44100 + 22050) + 1], 1000);
  EXPECT_EQ(out[2 * (3 * 44100 + 100)], 0);
  EXPECT_TRUE(channel->CurrentVoice()->Drained());
  // Seeking the channel starts a voice at the new place.
  channel->Seek(1500);
  channel->Play(0);
  std::vector<int16_t> later = device.Render(4410);
  EXPECT_EQ(later[2 * 4000], 2000);

  // A description that is not valid makes no channel and is not opened as a file either.
  size_t opens = files.opened.size();
  EXPECT_FALSE(player.CreateChannel(Describe(0, {{"a.wav", 0}})));
  EXPECT_EQ(files.opened.size(), opens);
  channel.reset();
}

}  // namespace
}  // namespace dax::audio::test
