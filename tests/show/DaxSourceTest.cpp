/*
 * Tests TDaxSource, which reads a show document into show options, a slide timeline, slide
 * transitions, end actions, program launches and a pool of effects to pick from. The document is
 * an ini file with [Main], [Times], [SlideN] and effect sections. The fixture helpers Source, Show
 * and Doc build sources from text. A slide entry names an effect object directly, or goes through
 * "default" or "defowntime" to the pool. Building works on the source's own copy of the document
 * and adds keys there. Queries afterwards must leave that copy exactly as built.
 */
#include "show/DaxSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

#include "ShowFixtures.h"
#include "foundation/Assert.h"
#include "foundation/Random.h"
#include "show/CustomTransition.h"
#include "show/EffectDescriptors.h"
#include "show/SlideOrder.h"

namespace dax::show {
namespace {

using test::Doc;
using test::Flags;
using test::Show;
using test::Source;

// A program name ending in .scr, in any case, turns on screen-saver mode. That mode writes
// opt_repeat=repeat, turns on cursor hiding and full screen, and turns off opt_fcp, whatever the
// document said.
TEST(DaxSource, ScreenSaverProgramForcesItsOptions) {
  const std::string text = "[Main]\nopt_repeat=close\nopt_fcp=1\n[Times]\n";
  for (const char* program : {"/opt/show.scr", "C:\\Shows\\SHOW.SCR", "x.Scr"}) {
    SCOPED_TRACE(program);
    auto src = Source(text, program);
    EXPECT_TRUE(src->ScreenSaverMode());
    EXPECT_EQ(src->EndMode(), TEndMode::Repeat);
    const ini::TIniFile* doc = &src->Document();
    EXPECT_EQ(doc->ReadString("Main", "opt_repeat", ""), "repeat");
    EXPECT_EQ(doc->ReadString("Main", "opt_ssaver", ""), "1");
    EXPECT_EQ(doc->ReadString("Main", "opt_fcp", ""), "0");
    EXPECT_EQ(doc->ReadString("Main", "opt_hidecursor", ""), "1");
    EXPECT_EQ(doc->ReadString("Main", "opt_scr_full", ""), "1");
  }
  // Names that only contain "scr", or have it before another extension, keep normal mode:
  // opt_repeat=close stands and opt_ssaver is written as 0.
  for (const char* program : {"/opt/daxviewer", "show.scr.bak", "scr"}) {
    SCOPED_TRACE(program);
    auto src = Source(text, program);
    EXPECT_FALSE(src->ScreenSaverMode());
    EXPECT_EQ(src->EndMode(), TEndMode::Close);
    EXPECT_EQ(src->Document().ReadString("Main", "opt_ssaver", ""), "0");
  }
}

// The opened show's document is shared with other threads: the source adds what it adds to its
// own copy while it is built, and nothing writes to either afterwards.
TEST(DaxSource, BuildingWritesOnlyItsOwnCopyAndQueriesWriteNothing) {
  const std::string text =
      Show("opt_scr_width=800\n",
           " time=900\n object c:custom\n  checked=1\n  sectionfield=checked\n end\n"
           " object own:custom\n  checked=0\n  sectionfield=checked\n end\n"
           " object g:gates\n  stdidx=6\n  checked=1\n  direction=11000000\n end\n",
           {{3000, " ref=defowntime\n"}, {6000, " ref=c\n"}, {9000, ""}, {12000, " ref=own\n"}}) +
      "[effect_c]\n[effect_own]\n";
  auto shared = Doc(text);
  // The shared document is saved before building, so the next check proves it is byte for byte
  // unchanged. The added keys appear only in src->Document().
  const std::string before = shared->SaveToBytes();
  auto src = MakeRef<TDaxSource>(container::DefaultAccessor(), shared, "/opt/show.scr");
  EXPECT_EQ(shared->SaveToBytes(), before);
  EXPECT_EQ(src->Document().ReadString("Main", "opt_ssaver", ""), "1");
  EXPECT_NE(src->Document().FindSection("Slide3")->FindObject("TheEffect"), nullptr);

  const std::string built = src->Document().SaveToBytes();
  // Every read path is run in both random and repeatable mode, over indices that include -1 and
  // run past the slide count.
  for (bool repeatable : {false, true}) {
    src->SetRepeatableEffects(repeatable);
    for (int64_t i = -1; i <= 5; ++i) {
      src->SlideTransition(i);
      double period;
      src->SlideEndAction(i, period);
      std::string app;
      src->SlideRunApp(i, app);
      src->SlideSection(i);
    }
    for (int k = 0; k < 10; ++k) src->PickFromPool(k);
  }
  TDAXEffectManager& effects = *src->EffectManager();
  for (int32_t i = 0; i < effects.ProjectEntryCount(); ++i) {
    TEffectProp* entry = effects.ProjectEntry(i);
    entry->Duration();
    entry->VariantSlideSection(0);
    entry->VariantUsable(0);
  }
  for (int64_t i = 0; i < 4; ++i) effects.SlideDuration(i);
  // None of those reads changed the built copy.
  EXPECT_EQ(src->Document().SaveToBytes(), built);
  // A change now would race with the readers: it fails loudly instead.
  EXPECT_THROW(effects.EntryByName("g")->VariantSection(0, true), EAssertionFailed);
  EXPECT_EQ(src->Document().SaveToBytes(), built);
}

TEST(DaxSource, ShowOptionsTable) {
  struct {
    const char* main;
    TEndMode mode;
  } modes[] = {{"opt_repeat=CLOSE\n", TEndMode::Close},   {"opt_repeat=stop\n", TEndMode::Stop},
               {"opt_repeat=Repeat\n", TEndMode::Repeat}, {"opt_repeat=loop\n", TEndMode::Repeat},
               {"opt_repeat=\n", TEndMode::Repeat},       {"", TEndMode::Repeat}};
  // opt_repeat is matched without case. "loop", an empty value and a missing key all give Repeat.
  for (const auto& c : modes) {
    SCOPED_TRACE(c.main);
    EXPECT_EQ(Source(std::string("[Main]\n") + c.main)->EndMode(), c.mode);
  }
  auto src = Source(
      "[main]\nopt_scr_hidercolor=16711680\nopt_scr_unsharpamount=0.25\n"
      "opt_pausewheninactive=0\nopt_scr_width=800\n[times]\nopt_slidescount=0\n");
  EXPECT_EQ(src->HiderColor().blue, 255);
  EXPECT_EQ(src->HiderColor().red, 0);
  EXPECT_FLOAT_EQ(src->UnsharpAmount(), 0.25f);
  EXPECT_FALSE(src->PauseWhenInactive());
  EXPECT_EQ(src->DesignWidth(), 800);
  EXPECT_EQ(src->DesignHeight(), 1080);
  EXPECT_NE(src->MainSection()->FindKey("opt_scr_height"), nullptr);  // looked up by adding

  // a design size that is no size falls back to the default, in the manager as well: it is
  // written into every slide-based transition
  struct {
    const char* main;
    int32_t width, height;
  } sizes[] = {{"opt_scr_width=-3\nopt_scr_height=0\n", 1920, 1080},
               {"opt_scr_width=abc\nopt_scr_height=-1080\n", 1920, 1080},
               {"opt_scr_width=0\nopt_scr_height=600\n", 1920, 600},
               {"opt_scr_width=640\n", 640, 1080}};
  // A width or height that is not positive or cannot be read falls back to 1920 or 1080, each on
  // its own. A TDAXEffectManager built straight from the document applies the same rule.
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.main);
    auto sized = Source(std::string("[Main]\n") + c.main);
    EXPECT_EQ(sized->DesignWidth(), c.width);
    EXPECT_EQ(sized->DesignHeight(), c.height);
    EXPECT_EQ(sized->EffectManager()->FrameWidth(), c.width);
    EXPECT_EQ(sized->EffectManager()->FrameHeight(), c.height);
    auto doc = Doc(std::string("[Main]\n") + c.main);
    TDAXEffectManager direct(doc.Get(), 0, -5);
    EXPECT_EQ(direct.FrameWidth(), c.width);
    EXPECT_EQ(direct.FrameHeight(), c.height);
  }

  // An empty document has no slides and no main section, and pausing when inactive is on. Timeline
  // queries give -1 for a slide and 0 for times.
  auto bare = Source("");
  EXPECT_EQ(bare->SlideCount(), 0);
  EXPECT_EQ(bare->MainSection(), nullptr);
  EXPECT_TRUE(bare->PauseWhenInactive());
  EXPECT_EQ(bare->ShowDuration(), 0);
  EXPECT_EQ(bare->SlideAtTime(5000), -1);
  TSlideTransition none = bare->SlideTransition(0);  // reported, not thrown
  EXPECT_FALSE(none.effect);
  EXPECT_EQ(none.duration, 0);
  EXPECT_EQ(bare->NextSlideTime(100, false), 0);
}

TEST(DaxSource, TimelineFromTheDocument) {
  const std::string effects = " time=1000\n object d:dissolve\n  stdidx=2\n  checked=1\n end\n";
  const std::vector<std::pair<int, std::string>> slides = {{5000, ""}, {9000, ""}};
  for (bool close : {false, true}) {
    SCOPED_TRACE(close);
    auto src = Source(Show(close ? "opt_repeat=close\n" : "", effects, slides));
    const TSlideInfoList& list = src->SlideList();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].start, 0);
    EXPECT_EQ(list[0].end, 5000);
    EXPECT_EQ(list[0].transitionIn, 1000);
    // Slide 0 runs 0..5000 and the project time 1000 follows it, so endWithNext is 5000+1000 =
    // 6000.
    EXPECT_EQ(list[0].endWithNext, 6000);
    EXPECT_EQ(list[1].start, 5000);
    EXPECT_EQ(list[1].end, 9000);
    // With opt_repeat=close there is no next pass, so the last slide has no following transition.
    EXPECT_EQ(list[1].nextTransition, close ? 0 : 1000);
    EXPECT_EQ(src->ShowDuration(), 9000);
    TSlideTiming w;
    // Index 2 lies in the second pass, so its timing starts at the show duration, 9000.
    EXPECT_EQ(src->SlideTiming(2, w), 1);
    EXPECT_EQ(w.start, 9000);
    // At 5000, where slide 1 starts, SlideAtTime still reports slide 0.
    EXPECT_EQ(src->SlideAtTime(5000), 0);
    EXPECT_EQ(src->TransitionDuration(2), close ? 0 : 1000);
  }
  // a transition longer than its slide is cut to the slide
  auto shortSlide =
      Source(Show("", " time=3000\n object d:dissolve\n  stdidx=2\n  checked=1\n end\n",
                  {{5000, ""}, {6000, ""}}));
  // Slide 1 lasts 6000-5000 = 1000, so its 3000 transition is cut to 1000, while slide 0 lasts
  // 5000 and keeps all 3000.
  EXPECT_EQ(shortSlide->SlideList()[1].transitionIn, 1000);
  EXPECT_EQ(shortSlide->SlideList()[0].transitionIn, 3000);
}

TEST(DaxSource, DecreasingSyncPositionsFailTheOpen) {
  auto doc = Doc("[Times]\nopt_slidescount=3\nopt_synchpos1=5000\nopt_synchpos2=4000\n");
  std::string error;
  // Position 2 comes before position 1, so TryCreate returns null and fills in an "Incorrect time"
  // message.
  TRef<TDaxSource> src = TDaxSource::TryCreate(container::DefaultAccessor(), doc, "p", error);
  EXPECT_FALSE(src);
  EXPECT_NE(error.find("Incorrect time"), std::string::npos);
  EXPECT_THROW(Source("[Times]\nopt_slidescount=2\nopt_synchpos1=10\nopt_synchpos2=x\n"),
               EAssertionFailed);  // a malformed position reads as 0
}

TEST(DaxSource, SlideTransitionsByKind) {
  const std::string effects =
      " time=1200\n"
      " object hh:hourhand\n  stdidx=4\n  action=01\n  direction=000100000\n"
      "  smoothline=0.05\n  offset=12.5\n end\n"
      " object off:dissolve\n  stdidx=2\n  checked=0\n end\n"
      " object push1:push\n  stdidx=9\n  direction=0100\n end\n"
      " object nogates:gates\n  stdidx=6\n  direction=00000000\n end\n"
      " object curl:curling\n  stdidx=11\n  action=11\n  direction=10000001\n"
      "  color=10,300,-4\n  usevolume=1\n end\n"
      " object fl:flip\n  stdidx=12\n  direction=001011\n  nonlinear_speed=1\n end\n"
      " object sw:swap\n  stdidx=13\n  direction=1111\n  angle=bad\n end\n"
      " object mo:mosaic\n  stdidx=8\n  cols=4\n  rows=3\n  appearence=2\n end\n";
  auto src = Source(Show("", effects,
                         {{5000, " ref=quick\n"},
                          {10000, " ref=off\n time=700\n"},
                          {15000, " ref=hh\n time=800\n"},
                          {20000, " ref=push1\n time=900\n"},
                          {25000, " ref=nogates\n time=900\n"},
                          {30000, " ref=curl\n time=900\n"},
                          {35000, " ref=fl\n time=900\n"},
                          {40000, " ref=sw\n time=1100\n"},
                          {45000, " ref=mo\n time=abc\n"}}));
  // A slide whose ref names no effect object ("quick") has no effect and no duration.
  TSlideTransition t = src->SlideTransition(0);  // quick
  EXPECT_FALSE(t.effect);
  EXPECT_EQ(t.duration, 0);
  EXPECT_FALSE(src->SlideTransition(1).effect);  // unchecked dissolve

  t = src->SlideTransition(2);
  ASSERT_TRUE(t.effect);
  EXPECT_EQ(t.effect->type, kEffectHourhand);
  EXPECT_EQ(t.duration, 800);
  EXPECT_FLOAT_EQ(t.smoothness, 0.05f);  // the entry's "smoothline" as written, for the renderer
  EXPECT_DOUBLE_EQ(t.effect->Smoothness(), 0.001);  // 0.05 is stored as 0.001
  EXPECT_EQ(Flags(*t.effect), "01000100000");
  EXPECT_EQ(t.effect->variantCount, 1);
  EXPECT_FLOAT_EQ(t.effect->Float("offset"), 12.5f);

  t = src->SlideTransition(3);
  ASSERT_TRUE(t.effect);
  EXPECT_EQ(t.effect->type, kEffectPush);
  EXPECT_EQ(Flags(*t.effect), "1000");  // character 1 is the first direction

  EXPECT_FALSE(src->SlideTransition(4).effect);  // gates without a direction

  t = src->SlideTransition(5);
  ASSERT_TRUE(t.effect);
  EXPECT_EQ(t.effect->type, kEffectCurling);
  EXPECT_EQ(Flags(*t.effect), "111000000101");  // directions reversed, then usecolor, usevolume
  EXPECT_EQ(t.effect->variantCount, 4);
  EXPECT_EQ(t.effect->Int("pipe"), 1);
  EXPECT_EQ(t.effect->Color("color"), 10u | (255u << 8));  // clamped colour
  EXPECT_FLOAT_EQ(t.effect->Float("3dvolume"), 0.125f);

  t = src->SlideTransition(6);
  ASSERT_TRUE(t.effect);
  EXPECT_EQ(t.effect->type, kEffectFlip);
  EXPECT_EQ(Flags(*t.effect), "001001");  // positions 1,0,2,3; spin_center off
  EXPECT_EQ(t.effect->variantCount, 1);

  t = src->SlideTransition(7);
  ASSERT_TRUE(t.effect);
  EXPECT_EQ(t.effect->type, kEffectSwap);
  EXPECT_EQ(t.duration, 1100);
  // The swap entry gives no depth or distance, and its angle "bad" cannot be read, so the three
  // values shown are what the source uses in their place.
  EXPECT_FLOAT_EQ(t.effect->Float("depth"), 4);
  EXPECT_FLOAT_EQ(t.effect->Float("distance"), 1);
  EXPECT_FLOAT_EQ(t.effect->Float("angle"), 60);

  EXPECT_FALSE(src->SlideTransition(8).effect);            // malformed time: no usable duration
  EXPECT_EQ(src->SlideTransition(8 + 9 * 5).duration, 0);  // indices wrap around the slides
}

TEST(DaxSource, RandomPicksAlternateVariantsAndRepeatablePicksRepeat) {
  const std::string effects =
      " time=1000\n"
      " object g:gates\n  stdidx=6\n  key=checked\n  checked=1\n  direction=00100100\n end\n";
  auto src = Source(Show("", effects, {{5000, " ref=default\n"}, {9000, " ref=default\n"}}));
  ASSERT_EQ(src->PoolCount(), 1u);
  EXPECT_EQ(src->DefaultTransitionDuration(), 1000);
  // Seeding the shared random source makes the picks below reproducible.
  Random().Seed(11);
  std::vector<std::string> seen;
  for (int k = 0; k < 8; ++k) {
    TSlideTransition t = src->SlideTransition(k);
    ASSERT_TRUE(t.effect);
    EXPECT_EQ(t.duration, 1000);
    seen.push_back(Flags(*t.effect));
  }
  for (size_t k = 0; k < seen.size(); ++k) {
    SCOPED_TRACE(k);
    // The gates entry enables two directions, and successive picks alternate between them,
    // starting with the later one.
    EXPECT_EQ(seen[k], k % 2 == 0 ? "00000100" : "00100000");
  }

  const std::string many =
      " time=1000\n"
      " object g:gates\n  stdidx=6\n  checked=1\n  direction=11110000\n end\n"
      " object h:hourhand\n  stdidx=4\n  checked=1\n  action=11\n  direction=111\n end\n"
      " object s:shapes\n  stdidx=5\n  checked=1\n  action=01\n  direction=111\n end\n"
      " object m:mosaic\n  stdidx=8\n  checked=1\n end\n";
  std::vector<std::pair<int, std::string>> slides;
  for (int i = 0; i < 12; ++i) slides.push_back({1000 * (i + 1), ""});
  auto a = Source(Show("", many, slides));
  // In repeatable mode, asking twice for the same slide gives the same kind, flags and seed.
  a->SetRepeatableEffects(true);
  EXPECT_EQ(a->PoolCount(), 4u);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    TSlideTransition first = a->SlideTransition(i);
    TSlideTransition again = a->SlideTransition(i);
    ASSERT_TRUE(first.effect && again.effect);
    EXPECT_EQ(first.effect->type, again.effect->type);
    EXPECT_EQ(Flags(*first.effect), Flags(*again.effect));
    EXPECT_EQ(first.effect->Int("seed"), again.effect->Int("seed"));
  }
}

TEST(DaxSource, MosaicSeeds) {
  const std::string effects = " time=1000\n object m:mosaic\n  stdidx=8\n  cols=5\n end\n";
  auto src =
      Source(Show("", effects, {{4000, " ref=m\n time=1000\n"}, {8000, " ref=m\n time=1000\n"}}));
  Random().Seed(5);
  TSlideTransition a = src->SlideTransition(1), b = src->SlideTransition(1);
  ASSERT_TRUE(a.effect && b.effect);
  EXPECT_EQ(a.effect->Int("cols"), 5);
  // Two random picks for the same slide get different seeds, each in 0..2^24-1.
  EXPECT_NE(a.effect->Int("seed"), b.effect->Int("seed"));
  EXPECT_GE(a.effect->Int("seed"), 0);
  EXPECT_LT(a.effect->Int("seed"), 1 << 24);
  src->SetRepeatableEffects(true);
  // Repeatable mode fixes the mosaic seed at 1 on every call.
  EXPECT_EQ(src->SlideTransition(1).effect->Int("seed"), 1);
  EXPECT_EQ(src->SlideTransition(1).effect->Int("seed"), 1);
}

// "default" and "defowntime" take the smoothness of the pool entry they pick (0.5), not the
// slide's 0.9. "defowntime" uses the slide's own time (300), while "default" uses the project's
// 1000. Only a direct reference to h keeps the slide's smoothness.
TEST(DaxSource, DefaultKindsTakeTheSmoothnessOfThePick) {
  const std::string effects =
      " time=1000\n"
      " object h:hourhand\n  stdidx=4\n  checked=1\n  action=10\n  direction=1\n"
      "  smoothline=0.5\n end\n";
  struct {
    const char* slide;
    double duration;
    float smoothness;
  } cases[] = {
      {" ref=default\n time=300\n smoothline=0.9\n", 1000, 0.5f},
      {" ref=defowntime\n time=300\n smoothline=0.9\n", 300, 0.5f},
      {" ref=defowntime\n", 1000, 0.5f},                    // the project's time, written into it
      {"", 1000, 0.5f},                                     // no entry: a reference to "default"
      {" ref=h\n time=300\n smoothline=0.9\n", 300, 0.9f},  // a kind of its own keeps its value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slide);
    auto src = Source(Show("", effects, {{4000, c.slide}}));
    ASSERT_EQ(src->PoolCount(), 1u);
    TSlideTransition t = src->SlideTransition(0);
    ASSERT_TRUE(t.effect);
    EXPECT_EQ(t.effect->type, kEffectHourhand);
    EXPECT_EQ(t.duration, c.duration);
    EXPECT_FLOAT_EQ(t.smoothness, c.smoothness);
  }
}

TEST(DaxSource, PoolOrderIsTheBiasedShuffle) {
  // Eight built-in entries, pooled in project order.
  const std::string effects =
      " time=1000\n"
      " object a:dissolve\n  stdidx=2\n  checked=1\n end\n"
      " object b:gates\n  stdidx=6\n  checked=1\n  direction=1\n end\n"
      " object c:page\n  stdidx=7\n  checked=1\n  direction=1\n end\n"
      " object d:mosaic\n  stdidx=8\n  checked=1\n end\n"
      " object e:push\n  stdidx=9\n  checked=1\n  direction=1\n end\n"
      " object f:slide\n  stdidx=10\n  checked=1\n  direction=1\n end\n"
      " object g:flip\n  stdidx=12\n  checked=1\n  direction=1\n end\n"
      " object h:swap\n  stdidx=13\n  checked=1\n  direction=1\n end\n";
  constexpr int32_t n = 8;
  constexpr uint64_t kSeed = 20;
  // The partner of entry i is drawn from 0...n-1-i, not offset by i.
  Random().Seed(kSeed);
  std::vector<int32_t> expected(n), unbiased(n);
  std::iota(expected.begin(), expected.end(), 0);
  std::iota(unbiased.begin(), unbiased.end(), 0);
  // Replays the draws the pool is expected to make. The same r goes to both rules, so the two
  // orders differ only in the slot that is swapped with i.
  for (int32_t i = 0; i + 1 < n; ++i) {
    const int32_t r = Random().Uniform(n - i);
    std::swap(expected[static_cast<size_t>(i)], expected[static_cast<size_t>(r)]);
    std::swap(unbiased[static_cast<size_t>(i)], unbiased[static_cast<size_t>(i + r)]);
  }
  ASSERT_NE(expected, unbiased);  // the seed tells the two rules apart

  // Reseeding before building makes the source draw the same numbers as the replay above.
  Random().Seed(kSeed);
  auto src = Source(Show("", effects, {{4000, ""}}));
  ASSERT_EQ(src->PoolCount(), static_cast<size_t>(n));
  EXPECT_EQ(src->PoolOrder(), expected);
  src->SetRepeatableEffects(true);
  for (int32_t k = 0; k < n; ++k) {
    SCOPED_TRACE(k);
    TRef<TDaxEffect> picked = src->PickFromPool(k);
    ASSERT_TRUE(picked);
    // Entries are named a..h in project order, so pick k must name the entry whose index is
    // expected[k].
    EXPECT_EQ(picked->name, std::string(1, static_cast<char>('a' + expected[k])));
  }
}

// One custom definition with choices x choices variants, each naming the section "one" or a
// section of its own, and props user properties.
std::string CustomVariantsShow(int choices, int props, bool ownSections) {
  // With key=a,b, each option holds choices characters, all '1'. Each pair (i, j) of single set
  // positions gets a slide_<a>_<b> key naming its section; with choices 2, i = 0 and j = 1 give
  // slide_10_01.
  const std::string all(static_cast<size_t>(choices), '1');
  std::string effects = " time=1000\n object c:custom\n  key=a,b\n  a=" + all + "\n  b=" + all +
                        "\n  sectionfield=a,b\n  userprops=" + std::to_string(props) + "\n";
  for (int k = 1; k <= props; ++k) {
    const std::string n = std::to_string(k);
    effects += "  prop" + n + "=id:p" + n + "\n  p" + n + "=" + n + "\n";
  }
  // In shared mode there is one section "one" with a Root object holding x=1. In own-sections mode
  // each variant has an empty section named i_j.
  std::string sections = ownSections ? "" : "[effect_one]\nobject Container:Root\n x=1\nend\n";
  for (int i = 0; i < choices; ++i) {
    for (int j = 0; j < choices; ++j) {
      std::string a(static_cast<size_t>(choices), '0'), b = a;
      a[static_cast<size_t>(i)] = b[static_cast<size_t>(j)] = '1';
      const std::string section = ownSections ? std::to_string(i) + "_" + std::to_string(j) : "one";
      effects += "  slide_" + a + "_" + b + "=" + section + "\n";
      if (ownSections) sections += "[effect_" + section + "]\n";
    }
  }
  return Show("", effects + " end\n", {{4000, ""}}) + sections;
}

// The 16x16 = 256 variants all name effect_one and share one completed copy. That copy carries
// both the original x and the user property p4096.
TEST(DaxSource, VariantsNamingOneSectionShareOneCompletedCopy) {
  auto src = Source(CustomVariantsShow(16, 4096, false));
  const int sections = src->Document().SectionCount();
  ASSERT_EQ(src->PoolCount(), 256u);
  std::set<const ini::TIniSection*> copies;
  for (size_t i = 0; i < src->PoolCount(); ++i) copies.insert(src->PoolItem(i).description.Get());
  ASSERT_EQ(copies.size(), 1u);
  const ini::TIniSection* copy = *copies.begin();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), "effect_one");
  const ini::TIniObject* root = copy->FindObject("Container", "Root");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->ReadString("x", ""), "1");
  EXPECT_EQ(root->ReadString("p4096", ""), "4096");
  // Completion adds no section to the document, and its effect_one gains no CoverMode key.
  EXPECT_EQ(src->Document().SectionCount(), sections);
  EXPECT_EQ(src->Document().FindSection("effect_one")->FindKey("CoverMode"), nullptr);
}

// Each own section completed with 1024 properties holds about 2048 items, so pooling stops before
// kMaxPoolSectionItems is passed and fewer than all 256 are pooled.
TEST(DaxSource, CompletedCopiesOfThePoolAreBounded) {
  // 256 sections of their own, each completed with 1024 user properties (two keys each).
  constexpr int kProps = 1024;
  auto src = Source(CustomVariantsShow(16, kProps, true));
  const size_t pooled = src->PoolCount();
  EXPECT_GT(pooled, 0u);
  EXPECT_LT(pooled, 256u);
  // One copy fewer fits within the limit, and one copy more, even allowing 8 extra items per copy,
  // reaches it.
  EXPECT_LE(static_cast<int64_t>(pooled - 1) * 2 * kProps, kMaxPoolSectionItems);
  EXPECT_GE(static_cast<int64_t>(pooled + 1) * (2 * kProps + 8), kMaxPoolSectionItems);
  std::set<std::string> names;
  for (size_t i = 0; i < pooled; ++i) {
    const TDaxEffect& e = src->PoolItem(i);
    ASSERT_TRUE(e.description);
    names.insert(e.description->Name());
    EXPECT_EQ(e.description->FindObject("Container", "Root")->ReadString("p1024", ""), "1024");
  }
  // Distinct names show that each pooled item has its own completed section.
  EXPECT_EQ(names.size(), pooled);
}

// A reference without a "time" of its own reads the project time as its value("time") but has
// the duration 0, which the timeline takes: no transition, rather than a descriptor whose
// slides are never shown together.
TEST(DaxSource, TransitionsFollowTheTimeline) {
  const std::string effects =
      " time=1000\n"
      " object d:dissolve\n  stdidx=2\n  checked=1\n end\n"
      " object c:custom\n  checked=1\n  sectionfield=checked\n end\n";
  auto src = Source(
      Show("", effects,
           {{3000, " ref=d\n"}, {6000, " ref=d\n time=400\n"}, {9000, " ref=c\n"}, {12000, ""}}) +
      "[effect_c]\nobject Container:Root\nend\n");
  // "default" picks from the pool and takes the project time.
  const struct {
    int64_t slide;
    double in;
    bool effect;
  } cases[] = {{0, 0, false}, {1, 400, true}, {2, 0, false}, {3, 1000, true}};
  // Slides 0 and 2 reference an effect without a time of their own and get no transition. Slide 1
  // gives 400, and slide 3 has no entry, so it goes through "default" to the project's 1000.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slide);
    EXPECT_EQ(src->SlideList()[static_cast<size_t>(c.slide)].transitionIn, c.in);
    const TSlideTransition t = src->SlideTransition(c.slide);
    ASSERT_EQ(static_cast<bool>(t.effect), c.effect);
    EXPECT_EQ(t.duration, c.in);
  }
  EXPECT_FALSE(src->SlideTransition(4).effect);  // slide 0 again, on the next pass
}

TEST(DaxSource, PoolHoldsCheckedEntriesAndCustomSubEffects) {
  const std::string effects =
      " time=1000\n"
      " object q:dissolve\n  stdidx=2\n  key=checked\n  checked=1\n end\n"
      " object unused:gates\n  stdidx=6\n  key=checked\n  checked=0\n  direction=1\n end\n"
      " object fancy:custom\n  key=a\n  a=011\n  sectionfield=a\n"
      "  slide_010=one\n  slide_001=two\n end\n";
  std::string text = Show("", effects, {{4000, " ref=fancy\n a=001\n time=1000\n"}}) +
                     "[effect_one]\nobject Container:Root\nend\n[effect_two]\n";
  auto src = Source(text);
  // The unchecked gates entry stays out. The custom entry adds one item for each sub-effect that
  // a=011 enables, slide_010 and slide_001.
  ASSERT_EQ(src->PoolCount(), 3u);  // dissolve + two custom sub-effects
  std::vector<int32_t> order = src->PoolOrder();
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2}));
  int custom = 0;
  for (size_t i = 0; i < src->PoolCount(); ++i) {
    const TDaxEffect& e = src->PoolItem(i);
    if (e.type != kEffectCustom) continue;
    ++custom;
    ASSERT_TRUE(e.description);
    EXPECT_EQ(e.description->ReadString("CoverMode", ""), "1");
    EXPECT_EQ(e.variantCount, 1);
  }
  EXPECT_EQ(custom, 2);
  // the reference's own option value picks its first enabled sub-effect
  TSlideTransition t = src->SlideTransition(0);
  ASSERT_TRUE(t.effect);
  EXPECT_EQ(t.effect->type, kEffectCustom);
  EXPECT_EQ(t.effect->description->Name(), "effect_two");

  // what the drawing side reads from a completed description
  TCustomSlideTransition slideTransition = ReadCustomSlideTransition(*t.effect->description);
  EXPECT_EQ(slideTransition.length, 2000);
  EXPECT_TRUE(slideTransition.coverMode);
  EXPECT_FALSE(slideTransition.transparentBackground);
  EXPECT_EQ(slideTransition.background, 0);
  // At fraction 0.25 from 100 to 2100 the time is 100 + 0.25*2000 = 600; a fraction past 1 stops
  // at the end, 2100.
  EXPECT_DOUBLE_EQ(CustomSlideTime(100, 2100, 0.25), 600);
  EXPECT_DOUBLE_EQ(CustomSlideTime(100, 2100, 7), 2100);
}

TEST(DaxSource, EndActionsAndLaunchesTable) {
  struct {
    const char* slideKeys;
    bool manual;
    TSlideEndAction action;
  } cases[] = {
      {"Pers_EndAction=pause\n", false, TSlideEndAction::Pause},
      {"Pers_EndAction=Loop\n", false, TSlideEndAction::Loop},
      {"Pers_EndAction=\n", true, TSlideEndAction::Pause},
      {"Pers_EndAction=\n", false, TSlideEndAction::None},
      {"Pers_EndAction=stop\n", true, TSlideEndAction::None},
      {"", true, TSlideEndAction::None},
  };
  // An empty Pers_EndAction means Pause in a manual show and None otherwise. "stop" and a missing
  // key give None.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.slideKeys) + (c.manual ? " manual" : ""));
    std::string text = std::string("[Main]\n") + (c.manual ? "opt_manualshow=1\n" : "") +
                       "object TheEffect:AnEffect\n time=1000\n object d:dissolve\n  stdidx=2\n"
                       "  checked=1\n end\nend\n[Times]\nopt_slidescount=1\nopt_synchpos1=6000\n"
                       "[Slide1]\n" +
                       c.slideKeys;
    auto src = Source(text);
    EXPECT_EQ(src->SlideEndActionKind(0), c.action);
    double period = -1;
    EXPECT_EQ(src->SlideEndAction(0, period), c.action != TSlideEndAction::None);
    if (c.action == TSlideEndAction::Loop) {
      // The loop period is the slide's 6000 less the 1000 transition.
      EXPECT_EQ(period, 6000 - 1000);
    }
    EXPECT_EQ(src->SlideEndActionKind(-1), TSlideEndAction::None);
  }
  auto src = Source(
      "[Times]\nopt_slidescount=3\n[Slide1]\nPers_RunApp=1\nRunAppFN=tool.sh\n"
      "[Slide2]\nPers_RunApp=1\n[Slide3]\nPers_RunApp=0\nRunAppFN=x\n");
  std::string fn;
  // A file name is returned only when Pers_RunApp=1 and RunAppFN is set. Slide 2 has no name,
  // slide 3 has the switch off, and -1 matches nothing.
  EXPECT_TRUE(src->SlideRunApp(0, fn));
  EXPECT_EQ(fn, "tool.sh");
  EXPECT_TRUE(src->SlideRunApp(3, fn));  // the next pass
  EXPECT_FALSE(src->SlideRunApp(1, fn));
  EXPECT_FALSE(src->SlideRunApp(2, fn));
  EXPECT_FALSE(src->SlideRunApp(-1, fn));
}

TEST(DaxSource, SlideIdsAndSections) {
  auto src = Source(
      "[Times]\nopt_slidescount=4\n[Slide1]\nslideid=intro\nPicture=a.jpg\n"
      "[Slide2]\nPicture=C:\\Shows\\pics\\Holiday.Beach.jpg\n[Slide3]\nPicture=media\\\n");
  const TSlideInfoList& list = src->SlideList();
  // slideid wins when present; otherwise the id is the picture's file name without folder or
  // extension. A trailing backslash leaves the folder's name, and the fourth slide has no section,
  // so its id is empty.
  EXPECT_EQ(list[0].slideId, "intro");
  EXPECT_EQ(list[1].slideId, "Holiday.Beach");
  EXPECT_EQ(list[2].slideId, "media");
  EXPECT_EQ(list[3].slideId, "");
}

TEST(DaxSource, SlideIdFromThePictureTable) {
  struct {
    const char* picture;
    const char* id;
  } cases[] = {
      {"a.jpg", "a"},
      {"C:\\Shows\\pics\\Holiday.Beach.jpg", "Holiday.Beach"},
      {"media\\", "media"},
      {"pics.2024\\photo", "photo"},         // a dot in a folder is no extension
      {"pics/holiday.jpg", "pics/holiday"},  // show names separate folders with "\" only
      {"\\", ""},
      {"", ""},
  };
  // One slide per case, so slide i's id is checked against case i.
  std::string text = "[Times]\nopt_slidescount=" + std::to_string(std::size(cases)) + "\n";
  for (size_t i = 0; i < std::size(cases); ++i)
    text += "[Slide" + std::to_string(i + 1) + "]\nPicture=" + cases[i].picture + "\n";
  auto src = Source(text);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].picture);
    EXPECT_EQ(src->SlideList()[i].slideId, cases[i].id);
  }
}

}  // namespace
}  // namespace dax::show
