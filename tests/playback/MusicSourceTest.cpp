/*
 * Builds TDaxMusicSource from show text and checks the main soundtrack, each slide's comment and
 * clip sounds, the repeat rules and what a faulty slide costs. Every sound is a composite
 * description that Dump parses back with TCompositeParams into one line of length, items, start in
 * file and volume envelopes, compared with an expected string. MainDump and SlideDump also check
 * that the recorded length matches the description's own. TPlayList's growth and its endless
 * repetition come last.
 */
#include "playback/MusicSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MusicShows.h"
#include "ShowFixtures.h"
#include "audio/Composite.h"
#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "support/TempDir.h"

namespace dax::playback {
namespace {

using test::Obj;
using test::ShowText;

// Each builder wraps key lines in an object block; Comment nests a TSoundComment inside a Music
// object, as a slide holds it.
std::string Item(const std::string& file, const std::string& keys) {
  return Obj("TMusicItem", "FileName=" + file + "\n" + keys);
}
std::string Track(const std::string& body) {
  return Obj("TMusicTrack", body);
}
std::string Music(const std::string& body) {
  return Obj("Music", body);
}
std::string Comment(const std::string& keys) {
  return Obj("Music", Obj("TSoundComment", keys));
}
std::string Video(const std::string& keys) {
  return Obj("Video", keys);
}

TRef<TDaxMusicSource> Build(const std::string& text) {
  return MakeRef<TDaxMusicSource>(show::test::Source(text));
}

std::string Num(double v) {
  // The expected strings are written in the form this gives.
  return FormatFloat(v, 3);
}

// A description read back: "length L | file @timeLine for duration [from begin] [t:v ...]".
std::string Dump(const std::string& description) {
  // A slide or playlist without a sound reads as "none".
  if (description.empty()) return "none";
  TRef<audio::TCompositeParams> params = audio::TCompositeParams::Parse(description);
  std::string out = "length " + Num(params->duration);
  for (const TRef<audio::TCompositeItem>& item : params->Items()) {
    out += " | " + item->fileName + " @" + Num(item->timeLine) + " for " + Num(item->duration);
    if (item->beginTime != 0) out += " from " + Num(item->beginTime);
    for (const TRef<audio::TVolumeParams>& envelope : item->Volumes().Items()) {
      // Guard envelopes are left out of the dump.
      if (envelope->Guard()) continue;
      out += " [";
      for (const audio::TVolumeItem& point : envelope->Points())
        out += (out.back() == '[' ? "" : " ") + Num(point.time) + ":" + Num(point.volume);
      out += "]";
    }
  }
  return out;
}

// Slide i's own sound; its length as the slide records it.
std::string SlideDump(const TDaxMusicSource& music, int64_t i) {
  // Slide indices here start at 0.
  const TSlideMusicInfo& slide = music.Slide(i);
  const std::string dump = Dump(slide.comment);
  if (!slide.comment.empty()) {
    // rfind with position 0 only matches at the start, so this tests for a prefix.
    EXPECT_EQ(dump.rfind("length " + Num(slide.commentLength), 0), 0u) << dump;
  }
  return dump;
}

std::string MainDump(const TDaxMusicSource& music) {
  const TPlayList& list = music.PlayList();
  // The main soundtrack is expected as a single playlist entry or none.
  if (list.Count() == 0) return "none";
  EXPECT_EQ(list.Count(), 1);
  const TMusicItemInfo entry = list.Entry(0);
  const std::string dump = Dump(entry.fileName);
  EXPECT_EQ(dump.rfind("length " + Num(entry.duration), 0), 0u) << dump;
  return dump;
}

// Log lines written while the sink points at a file.
class TLogCapture {
 public:
  // Writes the log into a file in a temporary directory for the capture's lifetime.
  TLogCapture() : path_(dir_.File("log.txt")) { Log().OpenFile(path_); }
  ~TLogCapture() { Log().OpenNone(); }
  std::string Text() {
    // The sink is closed before the file is read.
    Log().OpenNone();
    return dax::test::ReadFileBytes(path_);
  }

 private:
  dax::test::TTempDir dir_;
  std::string path_;
};

TEST(MusicSource, MainSoundtrackLayout) {
  struct Case {
    const char* name;
    std::string music;
    // These are the starts implied by the ends 4000, 8000, 12000 and 60000 passed below.
    std::vector<std::string> slides;  // slide 1 at 0, 2 at 4000, 3 at 8000, 4 at 12000
    std::string expected;
  };
  // Traced cases: linked b on slide 3 (8000) less its 500 ms cross-fade starts at 7500, cutting a
  // there and giving 7500 + 5000 = 12 500. Cross-faded b starts at 5000 - 1000 = 4000. Linked b on
  // slide 2 starts at 4000 - 1000 = 3000 and a gets no fade-out. Paused b starts at 1000 + 2000.
  // Volume=50 shows as 500 in the envelope points. Linked c on slide 2 cuts a at 4000 and leaves
  // b, due at 20 000, unheard.
  const Case cases[] = {
      {"two tracks sound together",
       Music(Track(Item("a.mp3", "Duration=60000\n")) + Track(Item("b.mp3", "Duration=90000\n"))),
       {},
       "length 90000 | a.mp3 @0 for 60000 | b.mp3 @0 for 90000"},
      {"a linked item starts at its slide less its cross-fade and cuts the item before",
       Music(Item("a.mp3", "Duration=20000\n") +
             Item("b.mp3", "GUID={B}\nCrossMode=0\nCross=500\nDuration=5000\n")),
       {"", "", "LinkedAudio={B}\n"},
       "length 12500 | a.mp3 @0 for 7500 | b.mp3 @7500 for 5000"},
      {"cross-fades: the first item stays at 0, the second overlaps it",
       Music(Item("a.mp3", "Duration=5000\nCross=1000\n") +
             Item("b.mp3", "Duration=5000\nCross=1000\n")),
       {},
       "length 9000 | a.mp3 @0 for 5000 [0:0 1000:1000 4000:1000 5000:0]"
       " | b.mp3 @4000 for 5000 [0:0 1000:1000]"},
      {"no cross-fade out into a linked item",
       Music(Item("a.mp3", "Duration=5000\n") + Item("b.mp3",
                                                     "GUID={B}\nCross=1000\n"
                                                     "Duration=1000\n")),
       {"", "LinkedAudio={B}\n"},
       "length 4000 | a.mp3 @0 for 3000 | b.mp3 @3000 for 1000"},
      {"volume 0 takes its time silently",
       Music(Item("a.mp3", "Duration=3000\nVolume=0\n") + Item("b.mp3", "Duration=2000\n")),
       {},
       "length 5000 | b.mp3 @3000 for 2000"},
      {"fades and volumes",
       Music(Item("a.mp3", "Duration=4000\nFadeIn=500\nFadeOut=1000\nVolume=50\n") +
             Track(Item("b.mp3", "Duration=4000\nVolume=80\nStartTime=1500\n"))),
       {},
       "length 4000 | a.mp3 @0 for 4000 [0:0 500:500 3000:500 4000:0]"
       " | b.mp3 @0 for 4000 from 1500 [0:800 4000:800]"},
      {"a pause before an item",
       Music(Item("a.mp3", "Duration=1000\n") +
             Item("b.mp3", "CrossMode=1\nPause=2000\nDuration=1000\n")),
       {},
       "length 4000 | a.mp3 @0 for 1000 | b.mp3 @3000 for 1000"},
      {"a muted track is skipped; random order stays off",
       Music(Track("IsRandom=1\n" + Item("a.mp3", "Duration=1000\n") +
                   Item("b.mp3", "Duration=2000\n")) +
             Obj("TMusicTrack", "IsMute=1\n" + Item("c.mp3", "Duration=99000\n"))),
       {},
       "length 3000 | a.mp3 @0 for 1000 | b.mp3 @1000 for 2000"},
      {"volume points relative to the start in the file, cut at the length",
       Music(Item("a.mp3", "Duration=1000\nStartTime=500\nVolumeParams=22050:65536,110250:0\n")),
       {},
       "length 1000 | a.mp3 @0 for 1000 from 500 [0:1000 1000:500]"},
      {"an unclosed GUID ends the links",
       Music(Item("b.mp3", "GUID={B}\nDuration=1000\n") +
             Item("c.mp3", "GUID={C\nDuration=1000\n")),
       {"", "", "LinkedAudio={B}{C\n"},
       "length 10000 | b.mp3 @8000 for 1000 | c.mp3 @9000 for 1000"},
      {"an item squeezed out by the next linked one is not heard",
       Music(Item("a.mp3", "Duration=20000\n") + Item("b.mp3", "Duration=3000\n") +
             Item("c.mp3", "GUID={C}\nDuration=1000\n")),
       {"", "LinkedAudio={C}\n"},
       "length 5000 | a.mp3 @0 for 4000 | c.mp3 @4000 for 1000"},
      {"no items", Music(Track("")), {}, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case uses the same four slides.
    auto music = Build(ShowText(c.music, "", {4000, 8000, 12000, 60000}, c.slides));
    EXPECT_TRUE(music->Enabled());
    EXPECT_EQ(MainDump(*music), c.expected);
  }
}

TEST(MusicSource, RepeatIsSwitchedOffWhenSyncedMusicWouldRestartAtTheEnd) {
  struct Case {
    bool sync;
    int length;
    bool isRepeat;
    bool repeat;
  };
  for (const Case& c : {
           // 59 800 + 200 is exactly 60 000, not more, so that case keeps its repeat.
           Case{true, 59900, true, false},  // 59 900 + 200 > 60 000
           Case{true, 59800, true, true},
           Case{false, 59900, true, true},
           Case{true, 30000, false, false},
       }) {
    SCOPED_TRACE(testing::Message() << c.sync << " " << c.length << " " << c.isRepeat);
    const std::string music = Music(Obj("TMusicOptions", c.isRepeat ? "IsRepeat=1\n" : "") +
                                    Item("a.mp3", "Duration=" + std::to_string(c.length) + "\n"));
    auto source = Build(ShowText(music, c.sync ? "opt_syncmode=1\n" : "", {30000, 60000}));
    EXPECT_EQ(source->SyncMode(), c.sync);
    EXPECT_EQ(source->Repeat(), c.repeat);
    EXPECT_EQ(source->PlayList().Repeat(), c.repeat);
    // The playlist's end time is the item's length whether or not it repeats; the show lasts until
    // the last slide ends.
    EXPECT_EQ(source->PlayList().EndTime(), c.length);
    EXPECT_EQ(source->ShowDuration(), 60000);
  }
}

TEST(MusicSource, DisabledMusicHasNothingAtAll) {
  const std::string text =
      ShowText("object m:Music\nmusic_disable=1\n" + Item("a.mp3", "Duration=1000\n") + "end\n", "",
               {4000, 8000}, {Comment("FileName=c.mp3\nDuration=1000\n")});
  auto music = Build(text);
  EXPECT_FALSE(music->Enabled());
  EXPECT_EQ(music->PlayList().Count(), 0);
  EXPECT_EQ(music->SlideCount(), 0);
}

TEST(MusicSource, SlidesCarryTheirTimingAndNumber) {
  // opt_repeat=stop makes the show not repeat and the comments limited.
  auto music = Build(ShowText("", "opt_repeat=stop\n", {4000, 8000, 9000}));
  EXPECT_TRUE(music->Enabled());  // no "Music" object: enabled, without main music
  EXPECT_EQ(music->PlayList().Count(), 0);
  EXPECT_FALSE(music->ShowRepeats());
  EXPECT_TRUE(music->LimitComments());
  ASSERT_EQ(music->SlideCount(), 3);
  // The expected numbers: the first two slides are 1 and 2, the last reads 0.
  const int numbers[] = {1, 2, 0};
  for (int64_t i = 0; i < 3; ++i) {
    EXPECT_EQ(music->Slide(i).number, numbers[i]);
    EXPECT_EQ(music->Slide(i).comment, "");
  }
  EXPECT_EQ(music->Slide(1).timing.start, 4000);
  EXPECT_EQ(music->Slide(1).timing.end, 8000);
}

// Without opt_fullyplaysound one.mp3 is cut at 4000, the end of slide 1; with it, one.mp3 runs
// through slide 2 to 8000, where slide 3's comment begins.
TEST(MusicSource, CommentsEndWithTheirSlideOrRunOn) {
  // Slides of 4000 ms each. Slide 2's comment names no file ("error"), so it does not end the
  // run of slide 1's comment; slide 3's does.
  const std::vector<std::string> slides = {
      Comment("FileName=one.mp3\nDuration=20000\n"),
      Comment("FileName=ERROR\nDuration=1000\n"),
      Comment("FileName=three.mp3\nDuration=1000\nFadeIn=300\n"),
      Comment("FileName=four.mp3\nPause=2000\nDuration=5000\nStartTime=700\n"),
  };
  struct Case {
    const char* main;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"",
       {"length 4000 | one.mp3 @0 for 4000", "none",
        "length 1000 | three.mp3 @0 for 1000 [0:0 300:1000]",
        // heard from 2000 ms to the end of the slide at 4000 ms
        "length 4000 | four.mp3 @2000 for 4000 from 700"}},
      {"opt_fullyplaysound=1\n",
       {"length 8000 | one.mp3 @0 for 8000", "none",
        "length 1000 | three.mp3 @0 for 1000 [0:0 300:1000]",
        "length 4000 | four.mp3 @2000 for 4000 from 700"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.main);
    auto music = Build(ShowText("", c.main, {4000, 8000, 12000, 16000}, slides));
    ASSERT_EQ(music->SlideCount(), 4);
    for (int64_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(SlideDump(*music, i), c.expected[static_cast<size_t>(i)]);
    }
  }
}

// Clips are declared once under [Tracks] and placed on slides by ClipGUID.
TEST(MusicSource, ClipSounds) {
  const std::string tracks =
      "[Tracks]\n" +
      Obj("VideoClip", "ClipGUID={S}\nFileName=shared.mp4\nDuration=9000\nStartVideoTime=500\n") +
      Obj("VideoClip",
          "ClipGUID={D}\nFileName=disk.mp4\nLoadFromDisk=1\nDuration=2000\n"
          "StartDAXTime=100\n") +
      Obj("VideoClip", "ClipGUID={M}\nFileName=muted.mp4\nMute=1\nDuration=2000\n") +
      Obj("VideoClip", "ClipGUID={F}\nFileName=fast.mp4\nFPSMultiplier=2\nDuration=2000\n");
  // Slide 1 also holds, without a sound: a clip inside a key point, an animation, a clip at
  // twice the speed and a muted one.
  const std::vector<std::string> slides = {
      Obj("Root", Obj("Frame", Video("ClipGUID={S}\n")) + Video("ClipGUID={S}\n") +
                      Video("FileName=own.mp4\nStartDAXTime=1000\nDuration=10000\n") +
                      Obj("KeyPoint", Video("FileName=key.mp4\nDuration=1000\n")) +
                      Video("FileName=anim.GIF\nDuration=1000\n") +
                      Video("FileName=quick.mp4\nFPSMultiplier=2\nDuration=1000\n") +
                      Video("FileName=quiet.mp4\nMute=1\nDuration=1000\n")),
      // the shared clip runs on from slide 1: it sounds there only
      Video("ClipGUID={S}\n") + Video("ClipGUID={D}\n") + Video("ClipGUID={M}\n") +
          Video("ClipGUID={F}\n"),
      Video("ClipGUID={D}\n") + Video("FileName=last.mp4\nDuration=99000\n"),
  };
  // On slide 1 the shared clip sounds once and runs past the slide; own.mp4 starts at 1000. On
  // slide 2, disk.mp4 sounds with a LoadFromDisk: prefix from 100, giving 100 + 2000 = 2100, and
  // the muted and double-speed clips are silent.
  auto music = Build(ShowText("", "", {4000, 8000, 12000}, slides, tracks));
  ASSERT_EQ(music->SlideCount(), 3);
  // own.mp4 is cut where slide 1 ends; last.mp4 where slide 3 ends, the show not repeating.
  EXPECT_EQ(SlideDump(*music, 0),
            "length 9000 | shared.mp4 @0 for 9000 from 500 | own.mp4 @1000 for 3000");
  EXPECT_EQ(SlideDump(*music, 1), "length 2100 | LoadFromDisk:disk.mp4 @100 for 2000");
  EXPECT_EQ(SlideDump(*music, 2), "length 4000 | last.mp4 @0 for 4000");
}

// Each slide carries a 1500 ms transition, so a clip on slide 1 runs 4000 + 1500 = 5500, into
// slide 2's transition; the last slide gets those 1500 ms only if the show goes back to slide 1.
TEST(MusicSource, ClipOnTheLastSlideRunsIntoTheFirstTransitionOnlyWhenTheShowRepeats) {
  const std::string effects =
      "object TheEffect:AnEffect\n time=0\n object g:gates\n  stdidx=6\n  key=checked\n"
      "  checked=1\n  direction=11000000\n end\nend\n";
  const std::string transition = "object TheEffect:AnEffect\n ref=g\n time=1500\nend\n";
  const std::vector<std::string> slides = {
      transition + Video("FileName=first.mp4\nDuration=99000\n"),
      transition + Video("FileName=last.mp4\nDuration=99000\n")};
  struct Case {
    const char* repeat;
    bool repeats;
    const char* last;
  };
  for (const Case& c : {Case{"opt_repeat=repeat\n", true, "length 5500 | last.mp4 @0 for 5500"},
                        Case{"opt_repeat=stop\n", false, "length 4000 | last.mp4 @0 for 4000"},
                        // the end mode defaults to repeat; the music reads what is written
                        Case{"", false, "length 4000 | last.mp4 @0 for 4000"}}) {
    SCOPED_TRACE(c.repeat);
    auto music = Build(ShowText("", c.repeat + effects, {4000, 8000}, slides));
    EXPECT_EQ(music->ShowRepeats(), c.repeats);
    EXPECT_EQ(SlideDump(*music, 0), "length 5500 | first.mp4 @0 for 5500");
    EXPECT_EQ(SlideDump(*music, 1), c.last);
  }
}

// Each fault is logged and costs only slide 2 its sound: the main music and the sounds of slides 1
// and 3 stay as they are.
TEST(MusicSource, AFaultySlideLosesOnlyItsOwnSound) {
  struct Case {
    const char* name;
    std::string text;
    const char* log;
  };
  const std::string main = Music(Item("a.mp3", "Duration=1000\n"));
  const std::string good = Comment("FileName=good.mp3\nDuration=1000\n");
  const Case cases[] = {
      {"a missing slide section",
       main +
           "[Times]\nopt_slidescount=3\nopt_synchpos1=4000\nopt_synchpos2=8000\n"
           "opt_synchpos3=12000\n[Slide1]\n" +
           good + "[Slide3]\n" + good,
       "Slide not Found"},
      {"a comment of negative length",
       ShowText(main, "", {4000, 8000, 12000},
                {good, Comment("FileName=bad.mp3\nDuration=-5000\n"), good}),
       "Incorrect music time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLogCapture log;
    auto music = Build(c.text);
    EXPECT_NE(log.Text().find(c.log), std::string::npos);
    EXPECT_EQ(MainDump(*music), "length 1000 | a.mp3 @0 for 1000");
    ASSERT_EQ(music->SlideCount(), 3);
    EXPECT_EQ(SlideDump(*music, 0), "length 1000 | good.mp3 @0 for 1000");
    EXPECT_EQ(music->Slide(1).comment, "");
    // Slide 2 keeps its timing even without a sound.
    EXPECT_EQ(music->Slide(1).timing.end, 8000);
    EXPECT_EQ(SlideDump(*music, 2), "length 1000 | good.mp3 @0 for 1000");
  }
}

// An entry asked of an empty list comes back with no file and start 0. Capacity goes 1, then 8,
// then doubles; each 1000 ms item starts where the one before ends, so entry 16 starts at 16 000.
TEST(PlayList, GrowsOneEightThenDoublingAndRepeatsEndlessly) {
  TPlayList list;
  EXPECT_EQ(list.Entry(3).fileName, "");
  EXPECT_EQ(list.Entry(3).start, 0);
  std::vector<int64_t> capacities;
  for (int k = 0; k < 17; ++k) {
    list.Add("m" + std::to_string(k), 1000);
    capacities.push_back(list.Capacity());
  }
  EXPECT_EQ(capacities,
            (std::vector<int64_t>{1, 8, 8, 8, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32}));
  EXPECT_EQ(list.Entry(16).start, 16000);
  EXPECT_EQ(list.EndTime(), 17000);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);

  // One round lasts 40 000 + 60 000 = 100 000. Entry 5 is round 2 (the third), index 1: 2 * 100
  // 000 + 40 000 = 240 000.
  list.Add("a", 40000);
  list.Add("b", 60000);
  const TMusicItemInfo entry = list.Entry(5);  // entry 1 of the third round
  EXPECT_EQ(entry.fileName, "b");
  EXPECT_EQ(entry.start, 40000 + 200000);
  EXPECT_EQ(entry.duration, 60000);
  EXPECT_EQ(list.Entry(4).start, 200000);
}

}  // namespace
}  // namespace dax::playback
