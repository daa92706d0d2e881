// The composite description as a model: byte positions, writing and reading (several pieces
// merged), "VolumeParams" strings, and envelopes built, set exactly and stepped.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/Composite.h"

namespace dax::audio::test {
namespace {

const std::string kMarker(kCompositeMarker);

std::vector<std::pair<double, double>> PointsOf(const TVolumeParams& envelope) {
  std::vector<std::pair<double, double>> points;
  for (const TVolumeItem& p : envelope.Points()) points.emplace_back(p.time, p.volume);
  return points;
}

TEST(Composite, BytePositionsAreWholeFramesIn64Bits) {
  struct Case {
    double ms;
    int64_t bytes;
  } cases[] = {
      {0, 0},
      {2, 352},    // 88.2 frames
      {10, 1764},  // 441 frames
      {1000, 176400},
      {0.5, 88},               // 22.05 frames
      {12175, 2147668},        // ms × 176 400 is past 2^31 here
      {600000, 105840000},     // ten minutes
      {13000000, 2293200000},  // past 2^31 bytes
      {-2, -356},              // rounded down
      {NAN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(CompositeBytes(c.ms), c.bytes);
  }
  EXPECT_GT(CompositeBytes(1e300), 0);
  EXPECT_LT(CompositeBytes(-1e300), 0);
}

TEST(Composite, MarkerAtTheFirstCharacterMakesADescription) {
  EXPECT_FALSE(IsCompositeDescription(""));
  EXPECT_FALSE(IsCompositeDescription("music.mp3"));
  EXPECT_FALSE(IsCompositeDescription(" " + kMarker));
  EXPECT_FALSE(IsCompositeDescription(kMarker.substr(0, 35)));
  EXPECT_TRUE(IsCompositeDescription(kMarker));
  EXPECT_TRUE(IsCompositeDescription(kMarker + "[Main]\r\nDuration=1\r\n"));
}

TEST(Composite, WritesAndReadsItemsEnvelopesAndTheMixWithoutGuards) {
  TCompositeParams params;
  params.duration = 12500.5;
  TCompositeItem& a = params.Add("LoadFromDisk:/music/a b.mp3", 0);
  a.beginTime = 1500;
  a.duration = 9000;
  TVolumeParams& fade = a.Volumes().Add();
  fade.AddPoint(0, 0);
  fade.AddPoint(2000.25, 800);
  TCompositeItem& b = params.Add("Ünïcode.wav", 7000);
  b.Volumes().Add().AddPoint(-50, 300);
  params.MainVolumes().Add().AddPoint(100, 900);
  // Playing adds guard envelopes; they are never written.
  a.Volumes().Build(9000);
  ASSERT_EQ(a.Volumes().Count(), 2u);

  std::string text = params.Serialize();
  ASSERT_TRUE(IsCompositeDescription(text));
  EXPECT_EQ(text.back(), '\n');  // another description can follow directly
  auto read = TCompositeParams::Parse(text);
  EXPECT_TRUE(read->Valid());
  EXPECT_DOUBLE_EQ(read->duration, 12500.5);
  ASSERT_EQ(read->Items().size(), 2u);
  const TCompositeItem& ra = *read->Items()[0];
  EXPECT_EQ(ra.fileName, "LoadFromDisk:/music/a b.mp3");
  EXPECT_EQ(ra.timeLine, 0);
  EXPECT_EQ(ra.beginTime, 1500);
  EXPECT_EQ(ra.duration, 9000);
  ASSERT_EQ(ra.Volumes().Count(), 1u);
  EXPECT_EQ(PointsOf(*ra.Volumes().Items()[0]),
            (std::vector<std::pair<double, double>>{{0, 0}, {2000.25, 800}}));
  const TCompositeItem& rb = *read->Items()[1];
  EXPECT_EQ(rb.fileName, "Ünïcode.wav");
  EXPECT_EQ(rb.timeLine, 7000);
  EXPECT_EQ(PointsOf(*rb.Volumes().Items()[0]),
            (std::vector<std::pair<double, double>>{{-50, 300}}));
  ASSERT_EQ(read->MainVolumes().Count(), 1u);
  EXPECT_EQ(PointsOf(*read->MainVolumes().Items()[0]),
            (std::vector<std::pair<double, double>>{{100, 900}}));
  EXPECT_EQ(read->Serialize(), text);
}

TEST(Composite, AnItemRemovedForVolumeZeroLeavesADescriptionOfSilence) {
  TCompositeParams params;
  params.duration = 8000;
  TCompositeItem& muted = params.Add("quiet.mp3", 0);
  params.Remove(muted);
  EXPECT_TRUE(params.Items().empty());
  EXPECT_FALSE(params.Valid());
  auto read = TCompositeParams::Parse(params.Serialize());
  EXPECT_DOUBLE_EQ(read->duration, 8000);
  EXPECT_TRUE(read->Items().empty());
  EXPECT_FALSE(read->Valid());
}

std::string Piece(double duration, const std::vector<std::pair<std::string, double>>& items,
                  double mixVolume = -1) {
  TCompositeParams params;
  params.duration = duration;
  for (const auto& [name, timeLine] : items) params.Add(name, timeLine);
  if (mixVolume >= 0) params.MainVolumes().Add().AddPoint(0, mixVolume);
  return params.Serialize();
}

TEST(Composite, PiecesFollowOneAnotherShiftedByTheDurationsBefore) {
  std::string text = Piece(10000, {{"a.wav", 0}, {"b.wav", 4000}}, 500) +
                     Piece(10000, {{"c.wav", 2500}}) + Piece(5000, {{"d.wav", 0}}, 250);
  auto read = TCompositeParams::Parse(text);
  EXPECT_DOUBLE_EQ(read->duration, 25000);
  std::vector<std::pair<std::string, double>> items;
  for (const auto& item : read->Items()) items.emplace_back(item->fileName, item->timeLine);
  EXPECT_EQ(items, (std::vector<std::pair<std::string, double>>{
                       {"a.wav", 0}, {"b.wav", 4000}, {"c.wav", 12500}, {"d.wav", 20000}}));
  // Mix envelopes are not shifted; the last piece that has them wins.
  ASSERT_EQ(read->MainVolumes().Count(), 1u);
  EXPECT_EQ(PointsOf(*read->MainVolumes().Items()[0]),
            (std::vector<std::pair<double, double>>{{0, 250}}));
  // Renumbered consecutively when written again.
  auto again = TCompositeParams::Parse(read->Serialize());
  EXPECT_EQ(again->Items().size(), 4u);
  EXPECT_DOUBLE_EQ(again->duration, 25000);

  // Two pieces of 10 000 ms: 20 000 ms, the second's items 10 000 ms later.
  auto two = TCompositeParams::Parse(Piece(10000, {{"x.wav", 300}}) + Piece(10000, {{"y.wav", 0}}));
  EXPECT_DOUBLE_EQ(two->duration, 20000);
  EXPECT_EQ(two->Items()[1]->timeLine, 10000);
}

TEST(Composite, ReadingStopsAtGapsAndBadCountsAndTextWithoutTheMarkerIsNothing) {
  std::string text = kMarker +
                     "[Main]\r\nDuration=3000\r\n"
                     "[0]\r\nFileName=a.wav\r\nFadeCount=2\r\n"
                     "[Vol_0_0_0]\r\n0=0\r\n1=100\r\n"
                     "[Vol_0_0_1]\r\n0=10\r\n1=200\r\n"
                     "[Vol_0_0_2]\r\n0=20\r\n1=-1\r\n"  // a negative volume ends the list
                     "[Vol_0_0_3]\r\n0=30\r\n1=400\r\n"
                     "[Vol_0_1_1]\r\n0=5\r\n1=100\r\n"  // no point 0: no envelope
                     "[Vol_0_2_0]\r\n0=5\r\n1=100\r\n"  // beyond FadeCount
                     "[1]\r\nFileName=b.wav\r\nFadeCount=1000001\r\n"
                     "[Vol_1_0_0]\r\n0=0\r\n1=100\r\n"
                     "[2]\r\nFileName=c.wav\r\nFadeCount=1\r\n"
                     "[Vol_2_0_0]\r\n0=7\r\n"  // no volume
                     "[4]\r\nFileName=after-a-gap.wav\r\n";
  auto read = TCompositeParams::Parse(text);
  ASSERT_EQ(read->Items().size(), 3u);
  const auto& a = read->Items()[0]->Volumes();
  ASSERT_EQ(a.Count(), 1u);
  EXPECT_EQ(PointsOf(*a.Items()[0]), (std::vector<std::pair<double, double>>{{0, 100}, {10, 200}}));
  EXPECT_EQ(read->Items()[1]->Volumes().Count(), 0u);
  EXPECT_EQ(read->Items()[2]->Volumes().Count(), 0u);

  for (std::string bad : {std::string(""), std::string("[Main]\r\nDuration=5\r\n"),
                          "x" + kMarker + "[Main]\r\nDuration=5\r\n[0]\r\nFileName=a.wav\r\n"}) {
    auto none = TCompositeParams::Parse(bad);
    EXPECT_EQ(none->duration, 0);
    EXPECT_TRUE(none->Items().empty());
  }
  // A piece with a byte order mark reads as well.
  auto bom = TCompositeParams::Parse(kMarker +
                                     "\xEF\xBB\xBF[Main]\r\nDuration=5\r\n[0]\r\n"
                                     "FileName=a.wav\r\n");
  EXPECT_TRUE(bom->Valid());
}

TEST(Composite, AMarkerInsideAValueDoesNotStartAPiece) {
  TCompositeParams params;
  params.duration = 4000;
  params.Add(kMarker + "[Main]", 0);
  params.Add("b.wav", 100);
  auto read = TCompositeParams::Parse(params.Serialize());
  EXPECT_DOUBLE_EQ(read->duration, 4000);
  ASSERT_EQ(read->Items().size(), 2u);
  EXPECT_TRUE(IsCompositeDescription(read->Items()[0]->fileName));
  EXPECT_EQ(read->Items()[1]->fileName, "b.wav");
}

TEST(Composite, VolumeParamsBecomeItemRelativePerMillePointsCutAtTheDuration) {
  struct Case {
    const char* text;
    double startTime, duration;
    std::vector<std::pair<double, double>> points;  // empty: no envelope
  } cases[] = {
      // Interpolated at the cut: half way from 1000 to 0.
      {"0:65536,88200:0", 0, 1000, {{0, 1000}, {1000, 500}}},
      // Later pairs after the cut are ignored.
      {"0:65536,88200:0,99999:65536", 0, 1000, {{0, 1000}, {1000, 500}}},
      // Rounded ms and per mille; a pair without ":" and blanks are harmless.
      {" 441 : 32768 ,junk, 882:16384", 0, 5000, {{10, 500}, {20, 250}}},
      // Times rise strictly.
      {"441:65536,441:0,0:65536", 0, 5000, {{10, 1000}, {11, 0}, {12, 1000}}},
      // Made relative to the start; negative times stay.
      {"0:65536,44100:65536", 500, 2000, {{-500, 1000}, {500, 1000}}},
      // The first pair at or past the duration: the cut point takes its volume.
      {"441000:32768", 0, 1000, {{1000, 500}}},
      // Duration 0 (the media length): nothing is cut.
      {"0:0,4410000:65536", 0, 0, {{0, 0}, {100000, 1000}}},
      {"", 0, 1000, {}},
      {"a:b,1;2", 0, 1000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TCompositeItem item("a.wav", 0);
    item.duration = c.duration;
    AddVolumeParams(item, c.text, c.startTime);
    if (c.points.empty()) {
      EXPECT_EQ(item.Volumes().Count(), 0u);
      continue;
    }
    ASSERT_EQ(item.Volumes().Count(), 1u);
    EXPECT_EQ(PointsOf(*item.Volumes().Items()[0]), c.points);
  }
}

// Exact levels against a straight line between points, and stepping against exact levels.
TEST(Composite, EnvelopesSetExactlyAndStepByTheirSlope) {
  TVolumeParams envelope;
  envelope.AddPoint(1000, 1000);
  envelope.AddPoint(0, 0);
  envelope.AddPoint(1000, 500);  // the same time as a point before it: this one counts
  envelope.AddPoint(3000, 500);
  envelope.Build(4000);  // adds (4000, 500): the last point as given
  const auto& segments = envelope.Segments();
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[0].position, 0);
  EXPECT_TRUE(segments[0].flat);
  EXPECT_EQ(segments[1].position, 176400);
  EXPECT_DOUBLE_EQ(segments[1].slope, 0.5 / 44100);
  EXPECT_FALSE(segments[1].flat);
  EXPECT_TRUE(segments[2].flat);
  EXPECT_TRUE(segments[3].last);

  auto exact = [](int64_t p) {  // the line through the points, in frames
    double f = double(p) / 4;
    if (f < 44100) return 0.5 * f / 44100;
    return f < 176400 ? 0.5 : 0.0;
  };
  for (int64_t p : {int64_t(0), int64_t(4), int64_t(88200), int64_t(176396), int64_t(176400),
                    int64_t(400000), int64_t(705596), int64_t(705600), int64_t(800000)}) {
    SCOPED_TRACE(p);
    envelope.SetExact(p);
    EXPECT_NEAR(envelope.Level(), exact(p), 1e-12);
  }
  // 5 000 steps from an exact start across the bend at 1 s, then to the end.
  envelope.SetExact(160000);
  for (int64_t p = 160000; p < 180000; p += 4) {
    ASSERT_TRUE(envelope.Step(p));
    ASSERT_NEAR(envelope.Level(), exact(p + 4), 1e-9) << p;
  }
  envelope.SetExact(705596);
  EXPECT_TRUE(envelope.Step(705596));
  EXPECT_FALSE(envelope.Step(705600));
  EXPECT_EQ(envelope.Level(), 0);

  // Fill does per frame what SetExact and Step do: through a ramp, a bend and the end.
  for (int64_t p0 : {int64_t(0), int64_t(170000), int64_t(700000)}) {
    SCOPED_TRACE(p0);
    std::vector<double> gains(2500, 2.0);
    size_t finished = envelope.Fill(p0, gains.size(), gains.data());
    TVolumeParams reference;
    for (const TVolumeItem& p : envelope.Points()) reference.AddPoint(p.time, p.volume);
    reference.Build(4000);
    reference.SetExact(p0);
    size_t expectedFinish = gains.size();
    for (size_t j = 0; j < gains.size(); ++j) {
      bool on = reference.Step(p0 + 4 * int64_t(j));
      if (!on && expectedFinish == gains.size()) expectedFinish = j;
      double level = reference.AtUnity() ? 1.0 : reference.Level();
      ASSERT_DOUBLE_EQ(gains[j], 2.0 * level) << j;
    }
    EXPECT_EQ(finished, expectedFinish);
  }
}

TEST(Composite, LevelsNearOneCountAsUnity) {
  struct Case {
    double volume;
    bool unity;
  } cases[] = {{990, false}, {991, true}, {995, true}, {1009, true}, {1010, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    TVolumeParamsList list;
    list.Add().AddPoint(0, c.volume);
    list.Add().AddPoint(0, 500);
    list.Build(1000);
    list.SetExact(4);
    EXPECT_EQ(list.Items()[0]->AtUnity(), c.unity);
    EXPECT_DOUBLE_EQ(list.Gain(), c.unity ? 0.5 : 0.5 * c.volume / 1000);
  }
  // No points: unity up to the playing length.
  TVolumeParams empty;
  empty.Build(1000);
  empty.SetExact(0);
  EXPECT_TRUE(empty.AtUnity());
}

TEST(Composite, TheGuardFadesTenMillisecondsAtBothEndsAndIsAddedOnce) {
  TVolumeParamsList list(true);
  list.Add().AddPoint(0, 1000);
  list.Build(1000);
  list.Build(1000);
  ASSERT_EQ(list.Count(), 2u);
  const TVolumeParams& guard = *list.Items()[1];
  EXPECT_TRUE(guard.Guard());
  EXPECT_EQ(PointsOf(guard),
            (std::vector<std::pair<double, double>>{{0, 0}, {10, 1000}, {990, 1000}, {1000, 0}}));
  EXPECT_EQ(list.WrittenCount(), 1u);
  // Shorter than two fades: they meet in the middle.
  list.Build(8);
  EXPECT_EQ(PointsOf(*list.Items()[1]),
            (std::vector<std::pair<double, double>>{{0, 0}, {4, 1000}, {4, 1000}, {8, 0}}));
  struct Probe {
    int64_t p;
    double gain;
  } probes[] = {{0, 0}, {882, 0.5}, {1764, 1}, {88200, 1}, {176400 - 882, 0.5}, {176400, 0}};
  list.Build(1000);
  for (const Probe& probe : probes) {
    SCOPED_TRACE(probe.p);
    list.SetExact(probe.p);
    EXPECT_NEAR(list.Gain(), probe.gain, 1e-12);
  }
  // The mix list has no guard.
  TVolumeParamsList mix(false);
  mix.Build(1000);
  EXPECT_EQ(mix.Count(), 0u);
}

}  // namespace
}  // namespace dax::audio::test
