/*
 * These tests run daxpack info on a show packed from kProject and on project files written per
 * test. The --json output is compared with FormatShowJson(DescribeShow(...)) computed in process
 * and is searched for chosen fragments. Output must be byte-identical across runs, including the
 * random pool order, which follows kShowInfoRandomSeed. Other checks cover transition parameters,
 * the soundtrack object at the end of the JSON, and exit codes: 1 for show errors and 2 for a
 * missing argument.
 */
#include <gtest/gtest.h>

#include <string>

#include "ShowFixtures.h"
#include "container/ShowPacker.h"
#include "foundation/Random.h"
#include "show/ShowInfo.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace dax::show {
namespace {

// Three slides with sync positions 4000, 7000 and 7000, so slide 3 starts and ends at 7000. Main
// holds a gates effect of 800 ms. Slide 3 refers to it with time=300, which makes slide 2's
// endWithNext 7000 + 300 = 7300. Slide 2 refers to "quick", which no object names, and its
// expected transition is null.
constexpr char kProject[] =
    "[Main]\r\nDaxVersion=5.6\r\nopt_scr_width=1280\r\nopt_scr_height=720\r\n"
    "opt_repeat=stop\r\nobject TheEffect:AnEffect\r\n  time=800\r\n"
    "  object g:gates\r\n    stdidx=6\r\n    key=checked\r\n    checked=1\r\n"
    "    direction=11000000\r\n  end\r\nend\r\n"
    "[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=4000\r\nopt_synchpos2=7000\r\n"
    "opt_synchpos3=7000\r\n"
    "[Slide1]\r\nslideid=first \"one\"\r\nPers_EndAction=pause\r\n"
    "[Slide2]\r\nPers_RunApp=1\r\nRunAppFN=notes.txt\r\n"
    "object TheEffect:AnEffect\r\n  ref=quick\r\nend\r\n"
    "[Slide3]\r\nobject TheEffect:AnEffect\r\n  ref=g\r\n  time=300\r\nend\r\n";

using dax::test::RunCommand;

// A show without a "Music" object: enabled, nothing to play.
constexpr char kNoMusic[] =
    R"("music": {"enabled": true, "repeat": false, "syncMode": false, "length": 0, )"
    R"("items": [], "slides": []})";

// Each test gets project_ written from kProject and packed into small.dxshow. WritePackedShow
// returns an empty string on success.
class InfoCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = dir_.File("Project.dax");
    dax::test::WriteFileBytes(project_, kProject);
    std::string error;
    auto input = container::CollectPackInput(project_, error);
    ASSERT_TRUE(input) << error;
    show_ = dir_.File("small.dxshow");
    ASSERT_EQ(container::WritePackedShow(*input, {}, show_), "");
  }
  dax::test::TTempDir dir_;
  std::string project_, show_;
};

TEST_F(InfoCommand, JsonOfAPackedShowIsTheTimelineAndStable) {
  int rc = -1;
  const std::string json = RunCommand(std::string(DAXPACK_PATH) + " info --json " + show_, rc);
  EXPECT_EQ(rc, 0);
  // The source is built from the project text with show_ as its path. The command's JSON must
  // equal the in-process formatting followed by the empty music object.
  auto src = test::Source(kProject, show_);
  EXPECT_EQ(json, FormatShowJson(DescribeShow(*src), kNoMusic));
  const char* expected[] = {
      R"({"version": "5.6", "designWidth": 1280, "designHeight": 720, "endMode": "stop", )"
      R"("slideCount": 3, "duration": 7000, "screenSaver": false, )",
      R"({"index": 1, "slideId": "first \"one\"", "start": 0, "end": 4000, )"
      R"("transitionIn": 800, "endWithNext": 4000, "transition": {"kind": "gates", "type": 4, )"
      R"("duration": 800, )",
      R"("endAction": "pause", "runApp": ""})",
      R"({"index": 2, "slideId": "", "start": 4000, "end": 7000, "transitionIn": 0, )"
      R"("endWithNext": 7300, "transition": null, "endAction": "none", "runApp": "notes.txt"})",
      R"({"index": 3, "slideId": "", "start": 7000, "end": 7000, "transitionIn": 0, )"
      R"("endWithNext": 7000, "transition": {"kind": "gates", "type": 4, "duration": 300, )",
  };
  for (const char* part : expected) EXPECT_NE(json.find(part), std::string::npos) << part;
  // repeatable effects: the same text on every run
  EXPECT_EQ(RunCommand(std::string(DAXPACK_PATH) + " info --json " + show_, rc), json);

  // The unpacked project must yield exactly the same JSON as the packed show.
  const std::string fromProject =
      RunCommand(std::string(DAXPACK_PATH) + " info --json " + project_, rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(fromProject, json);
  const std::string text = RunCommand(std::string(DAXPACK_PATH) + " info " + show_, rc);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(text.find("End mode:       stop"), std::string::npos);
}

TEST_F(InfoCommand, PoolOrderIsTheSameOnEveryRun) {
  // Three pooled kinds under slides that all take a random pick: the pool's order decides
  // which slide gets which kind.
  const std::string project = dir_.File("Pool.dax");
  // Six slides with no effect of their own all draw from Main's three checked effects.
  const std::string text =
      "[Main]\nobject TheEffect:AnEffect\n time=500\n"
      " object d:dissolve\n  stdidx=2\n  checked=1\n end\n"
      " object g:gates\n  stdidx=6\n  checked=1\n  direction=11\n end\n"
      " object p:push\n  stdidx=9\n  checked=1\n  direction=1111\n end\nend\n"
      "[Times]\nopt_slidescount=6\nopt_synchpos1=1000\nopt_synchpos2=2000\n"
      "opt_synchpos3=3000\nopt_synchpos4=4000\nopt_synchpos5=5000\nopt_synchpos6=6000\n"
      "[Slide1]\n[Slide2]\n[Slide3]\n[Slide4]\n[Slide5]\n[Slide6]\n";
  dax::test::WriteFileBytes(project, text);
  int rc = -1;
  const std::string command = std::string(DAXPACK_PATH) + " info --json " + project;
  const std::string json = RunCommand(command, rc);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(json.find("\"poolSize\": 3"), std::string::npos);
  for (const char* kind : {"\"dissolve\"", "\"gates\"", "\"push\""})
    EXPECT_NE(json.find(kind), std::string::npos) << kind;
  // A second run must print identical JSON.
  EXPECT_EQ(RunCommand(command, rc), json);
  // what the command seeds the random service with is what decides the order
  Random().Seed(kShowInfoRandomSeed);
  auto src = test::Source(text, project);
  EXPECT_EQ(json, FormatShowJson(DescribeShow(*src), kNoMusic));
}

TEST_F(InfoCommand, JsonNamesEachTransitionsParameters) {
  const std::string project = dir_.File("Params.dax");
  // Slide 1's time=1200 replaces Main's 800. In the mosaic, rows=x does not parse and appears as 1
  // in the expected parameters.
  const std::string text =
      "[Main]\nobject TheEffect:AnEffect\n time=800\n"
      " object c:curling\n  stdidx=11\n  action=01\n  direction=00000011\n  usecolor=1\n"
      "  color=#102030\n  radius=0.25\n end\n"
      " object m:mosaic\n  stdidx=8\n  cols=6\n  rows=x\n end\nend\n"
      "[Times]\nopt_slidescount=2\nopt_synchpos1=4000\nopt_synchpos2=8000\n"
      "[Slide1]\nobject TheEffect:AnEffect\n ref=c\n time=1200\nend\n"
      "[Slide2]\nobject TheEffect:AnEffect\n ref=m\n time=500\nend\n";
  dax::test::WriteFileBytes(project, text);
  int rc = -1;
  const std::string json = RunCommand(std::string(DAXPACK_PATH) + " info --json " + project, rc);
  EXPECT_EQ(rc, 0);
  const char* expected[] = {
      // "flags" keeps the table order of the flag lists and booleans
      R"("flags": "011100000010", "smoothness": 0, "params": {"action": "01", )"
      R"("direction": "11000000", "usecolor": true, "usevolume": false, "pipe": 1, )"
      R"("color": "#102030", "radius": 0.25, "3dvolume": 0.125}})",
      // the seed of slide 2 with repeatable effects: its index
      R"("params": {"checked": true, "cols": 6, "rows": 1, "appearence": 0, "seed": 1}})",
  };
  for (const char* part : expected) EXPECT_NE(json.find(part), std::string::npos) << part;
  const std::string plain = RunCommand(std::string(DAXPACK_PATH) + " info " + project, rc);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(plain.find("  1. 0 - 4000 ms, curling 1200 ms (in 1200 ms)\n"), std::string::npos);
  // The plain listing gives each slide's times and transition but leaves out the parameters.
  EXPECT_EQ(plain.find("params"), std::string::npos);
}

TEST_F(InfoCommand, JsonEndsWithTheSoundtrack) {
  const std::string project = dir_.File("Music.dax");
  // A repeating song of 5000 ms with a 1000 ms fade-in, plus a spoken comment under [Slide2] with
  // Pause=500. The comment's expected timeLine is 500, and its duration and slide length are 2500.
  const std::string text =
      "object m:Music\n object o:TMusicOptions\n  IsRepeat=1\n end\n"
      " object t:TMusicTrack\n  object i:TMusicItem\n   FileName=song.mp3\n   Duration=5000\n"
      "   FadeIn=1000\n  end\n end\nend\n"
      "[Main]\nopt_syncmode=1\n"
      "[Times]\nopt_slidescount=2\nopt_synchpos1=4000\nopt_synchpos2=8000\n[Slide1]\n"
      "[Slide2]\nobject m:Music\n object c:TSoundComment\n  FileName=talk.mp3\n"
      "  Pause=500\n  Duration=2000\n end\nend\n";
  dax::test::WriteFileBytes(project, text);
  int rc = -1;
  const std::string json = RunCommand(std::string(DAXPACK_PATH) + " info --json " + project, rc);
  EXPECT_EQ(rc, 0);
  const std::string music =
      R"(, "music": {"enabled": true, "repeat": true, "syncMode": true, "length": 5000, )"
      R"("items": [{"file": "song.mp3", "timeLine": 0, "begin": 0, "duration": 5000, )"
      R"("envelopes": [[[0, 0], [1000, 1000]]]}], )"
      R"("slides": [{"index": 1, "length": 2500, "items": [{"file": "talk.mp3", )"
      R"("timeLine": 500, "begin": 0, "duration": 2500, "envelopes": []}]}]}})"
      "\n";
  // Guarding the size keeps substr from being called with a start past the end, which would throw.
  ASSERT_GT(json.size(), music.size());
  EXPECT_EQ(json.substr(json.size() - music.size()), music);
  const std::string plain = RunCommand(std::string(DAXPACK_PATH) + " info " + project, rc);
  EXPECT_EQ(rc, 0);
  // The plain listing does not mention the soundtrack files.
  EXPECT_EQ(plain.find("song.mp3"), std::string::npos);

  const std::string silent = dir_.File("Silent.dax");
  // The file keeps everything from "[Main]" on but swaps the Music object for one with
  // music_disable=1. The JSON then ends with only "enabled": false.
  dax::test::WriteFileBytes(
      silent, "object m:Music\n music_disable=1\nend\n" + text.substr(text.find("[Main]")));
  const std::string off = RunCommand(std::string(DAXPACK_PATH) + " info --json " + silent, rc);
  EXPECT_EQ(rc, 0);
  const std::string disabled = "}], \"music\": {\"enabled\": false}}\n";
  ASSERT_GT(off.size(), disabled.size());
  EXPECT_EQ(off.substr(off.size() - disabled.size()), disabled);
}

TEST_F(InfoCommand, ReportsThePlayersErrors) {
  int rc = 0;
  std::string out =
      RunCommand(std::string(DAXPACK_PATH) + " info " + dir_.File("none.dxshow") + " 2>&1", rc);
  // A missing show exits 1 with the player's own message.
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("Slideshow File not Found"), std::string::npos);

  const std::string bad = dir_.File("bad.dax");
  // The sync positions go backwards (9, then 3), which the player reports as "Incorrect time".
  dax::test::WriteFileBytes(bad, "[Times]\nopt_slidescount=2\nopt_synchpos1=9\nopt_synchpos2=3\n");
  out = RunCommand(std::string(DAXPACK_PATH) + " info --json " + bad + " 2>&1", rc);
  EXPECT_EQ(rc, 1);
  const size_t at = out.find("Incorrect time");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(out.find("Incorrect time", at + 1), std::string::npos) << out;  // said once
  // The message names the file in double quotes.
  EXPECT_NE(out.find("\"" + bad + "\""), std::string::npos);
  // A failed load writes no JSON at all.
  EXPECT_EQ(out.find('{'), std::string::npos);

  out = RunCommand(std::string(DAXPACK_PATH) + " info --json 2>&1", rc);
  // With no show named, the command is a usage error and exits 2.
  EXPECT_EQ(rc, 2);
}

}  // namespace
}  // namespace dax::show
