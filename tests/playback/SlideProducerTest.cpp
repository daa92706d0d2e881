#include "playback/SlideProducer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <string>
#include <vector>

#include "ShowFixtures.h"
#include "foundation/Assert.h"
#include "foundation/Numbers.h"
#include "playback/SlideCache.h"

namespace dax::playback {
namespace {

using show::test::Source;

// Slides of the given lengths (ms), each with one box; transIn > 0 gives every slide an
// incoming dissolve of that length.
std::string Show(const std::string& main, const std::vector<int>& lengths, int transIn = 0) {
  std::string text = "[Main]\nopt_scr_width=800\nopt_scr_height=600\n" + main;
  if (transIn > 0)
    text += "object TheEffect:AnEffect\n time=" + std::to_string(transIn) +
            "\n object d:dissolve\n  stdidx=2\n  checked=1\n end\nend\n";
  text += "[Times]\nopt_slidescount=" + std::to_string(lengths.size()) + "\n";
  int t = 0;
  for (size_t i = 0; i < lengths.size(); ++i)
    text += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(t += lengths[i]) + "\n";
  for (size_t i = 0; i < lengths.size(); ++i) {
    text +=
        "[Slide" + std::to_string(i + 1) + "]\nbstyle=1\nbcolor=" + std::to_string(i + 1) + "\n";
    text += "object Container:Root\n  object B:Box\n    GUID={b" + std::to_string(i) +
            "}\n    Size=10,10\n  end\nend\n";
  }
  return text;
}

struct GeometryCase {
  const char* name;
  std::string main;
  int screenW, screenH;
  bool cover;
  int wantW, wantH;
  TSlideRect rect;
};

TEST(SlideProducer, SlideAreaGeometry) {
  const GeometryCase cases[] = {
      {"fit 4:3 into 16:9", "", 1920, 1080, false, 1440, 1080, {240, 0, 1680, 1080}},
      {"cover 4:3 over 16:9", "", 1920, 1080, true, 1920, 1440, {0, 0, 1920, 1080}},
      {"odd width grows on a wider screen",
       "opt_scr_width=1279\nopt_scr_height=720\n",
       1280,
       720,
       false,
       1280,
       720,
       {0, 0, 1280, 720}},
      {"odd width stays on a screen as wide",
       "opt_scr_width=1279\nopt_scr_height=720\n",
       1279,
       720,
       false,
       1279,
       720,
       {0, 0, 1279, 720}},
      {"older project: the screen's ratio",
       "MinorVersion=12\n",
       1000,
       500,
       false,
       1000,
       500,
       {0, 0, 1000, 500}},
      {"older project: opt_scr_ratio",
       "MinorVersion=12\nopt_scr_ratio=1.5\n",
       1000,
       500,
       false,
       750,
       500,
       {125, 0, 875, 500}},
      {"fixed size, never enlarged",
       "opt_scr_fullfixedsize=1\n",
       1920,
       1080,
       false,
       800,
       600,
       {560, 240, 1360, 840}},
      {"fixed size, fitted (odd sides kept)",
       "opt_scr_fullfixedsize=1\n",
       640,
       400,
       false,
       533,
       400,
       {54, 0, 587, 400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A later opt_scr_width in the case's text wins over the fixture's.
    TSlideProducer producer(Source(Show(c.main, {1000})));
    producer.SetGeometry(c.screenW, c.screenH, c.cover);
    EXPECT_EQ(producer.SlideWidth(), c.wantW);
    EXPECT_EQ(producer.SlideHeight(), c.wantH);
    EXPECT_EQ(producer.SlideRect(), c.rect);
  }
  // No project size: the show's design size stands in.
  for (const char* main : {"[Main]\nopt_scr_width=800\nopt_scr_height=0\n", "[Main]\n"}) {
    TSlideProducer zero(Source(main));
    zero.SetGeometry(100, 100, false);
    EXPECT_FALSE(zero.SlideRect().Empty()) << main;
  }
}

TEST(SlideProducer, FindCurrent) {
  struct Probe {
    double t;
    int64_t first, second;
  };
  auto check = [](TSlideProducer& p, const std::vector<Probe>& probes) {
    for (const auto& q : probes) {
      SCOPED_TRACE(q.t);
      auto [first, second] = p.FindCurrent(q.t);
      EXPECT_EQ(first, q.first);
      EXPECT_EQ(second, q.second);
    }
  };
  TSlideProducer plain(Source(Show("", {1000, 1000, 1000})));
  // At a boundary the next slide (here the next pass's first) is already coming in.
  check(plain, {{0, 0, 0},
                {999, 0, 0},
                {1500, 1, 1},
                {2999.4, 2, 2},
                {2999.6, 2, 3},
                {3500, 3, 3},
                {500, 0, 0}});

  // Each slide comes in over its predecessor for 300 ms, the first over the lead-in.
  TSlideProducer faded(Source(Show("", {1000, 1000, 1000}, 300)));
  check(faded, {{0, -1, 0}, {200, -1, 0}, {301, 0, 0}, {1200, 0, 1}, {1301, 1, 1}});

  // Far jumps and shows whose times never advance end the walk too.
  check(plain, {{3e9 + 500, 3000000, 3000000}, {10, 0, 0}, {-5e9, -2, -2}, {700, 0, 0}});
}

// The cursor's walk and its jumps agree with a plain walk from the lead-in, seeks back and
// forth included; shows without time end the walk at once.
TEST(SlideProducer, FindCurrentMatchesALinearWalk) {
  auto source = Source(Show("", {700, 1300, 250, 1000}, 100));
  TSlideProducer producer(source);
  auto walk = [&](double time) {
    const double t = static_cast<double>(RoundHalfEven(time));
    show::TSlideTiming timing;
    int64_t n = -1;
    for (;; ++n) {
      source->SlideTiming(n, timing);
      if (static_cast<double>(RoundHalfEven(timing.endWithNext)) >= t) break;
    }
    return n;
  };
  std::mt19937 random(7);
  std::uniform_real_distribution<double> near(0, 4 * 3250.0), far(0, 400 * 3250.0);
  for (int i = 0; i < 400; ++i) {
    const double t = i % 5 == 0 ? far(random) : near(random);
    ASSERT_EQ(producer.FindCurrent(t).first, walk(t)) << t;
  }
  for (const auto& lengths : {std::vector<int>{0, 0}, std::vector<int>{}}) {
    TSlideProducer flat(Source(Show("", lengths)));
    const int64_t last = std::max<int64_t>(static_cast<int64_t>(lengths.size()) - 1, -1);
    EXPECT_EQ(flat.FindCurrent(1e12).first, last) << lengths.size();
    EXPECT_EQ(flat.FindCurrent(500).first, last) << lengths.size();
  }
}

TEST(SlideProducer, ContainersAndCache) {
  auto source = Source(Show("", {1000}, 200));
  TSlideProducer producer(source);
  producer.SetGeometry(1600, 1200, false);

  TRef<TDrawContainer> lead = producer.CreateContainer(-1);
  ASSERT_TRUE(lead->slide);
  EXPECT_EQ(lead->slide->ChildCount(), 0);
  EXPECT_EQ(lead->slide->Background().color1.r, 1);  // the first slide's background
  EXPECT_EQ(lead->slide->End(), 0);

  TRef<TDrawContainer> third = producer.CreateContainer(2);  // slide 0, third pass
  EXPECT_EQ(third->loopOffset, 2000);
  EXPECT_EQ(third->times.start, 2000);
  ASSERT_TRUE(third->slide);
  EXPECT_EQ(third->slide->ChildCount(), 1);
  EXPECT_FLOAT_EQ(third->slide->Props().Value(show::kScaleX), 200);  // 1600 / 800
  ASSERT_TRUE(third->filter);
  EXPECT_EQ(third->filter->duration, 200);

  // One slide, depth 3: the same slide in three passes, each its own container; the window
  // fills current first, one per step; the lead-in goes once its slide is past.
  TSlideCache cache(producer, 3);
  std::vector<std::vector<int64_t>> snapshots;
  cache.SetOnChange([&](const TSlideCache::TContainers& list, int count) {
    std::vector<int64_t> indices;
    for (int k = 0; k < count; ++k) indices.push_back(list[static_cast<size_t>(k)]->index);
    snapshots.push_back(indices);
  });
  int made = 0;
  cache.SetOnCreated([&](TDrawContainer&) { ++made; });
  while (cache.Update(0)) {
  }
  EXPECT_EQ(snapshots, (std::vector<std::vector<int64_t>>{{-1}, {-1, 0}, {-1, 0, 1}}));
  snapshots.clear();
  while (cache.Update(500)) {
  }
  EXPECT_EQ(snapshots, (std::vector<std::vector<int64_t>>{{0, 1}, {0, 1, 2}}));
  snapshots.clear();
  // A jump far ahead: everything but the last container goes, then the window refills.
  cache.Update(10500);
  EXPECT_EQ(snapshots.front(), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(snapshots[1], (std::vector<int64_t>{2}));  // the last one stays
  EXPECT_EQ(snapshots.back(), (std::vector<int64_t>{2, 10}));
  while (cache.Update(10500)) {
  }
  EXPECT_EQ(cache.Count(), 3);
  EXPECT_EQ(cache.Containers()[0]->index, 10);
  EXPECT_EQ(cache.Containers()[2]->index, 12);
  EXPECT_EQ(made, 3 + 1 + 3);
  EXPECT_THROW(TSlideCache(producer, 4), EAssertionFailed);
}

TEST(SlideProducer, DialogsAndEffectSlides) {
  const std::string dialogs =
      "opt_customdialogscount=2\ncustom_dialog1=About\ncustom_dialog2=Menu\n"
      "[dialog_1_]\nhelp=0\n[dialog_2_]\nhelp=1\nDialogPause=0\n"
      "[dialog_Other]\n[Eff]\nCustomEffTime=1500\nobject Container:Root\n  object B:Box\n"
      "    GUID={x}\n    object K0:KeyPoint\n    end\n"
      "    object K1:KeyPoint\n      Time=1500\n      Opacity=0\n    end\n"
      "  end\nend\n";
  auto source = Source(Show(dialogs, {1000}));
  TSlideProducer producer(source);
  producer.SetGeometry(800, 600, false);
  bool pauses = true;
  auto help = producer.CreateDialog("help", &pauses);
  ASSERT_TRUE(help);
  EXPECT_EQ(help->SectionName(), "dialog_2_");
  EXPECT_FALSE(pauses);
  auto about = producer.CreateDialog("About", &pauses);
  ASSERT_TRUE(about);
  EXPECT_EQ(about->SectionName(), "dialog_1_");
  EXPECT_TRUE(pauses);
  EXPECT_EQ(producer.CreateDialog("Other")->SectionName(), "dialog_Other");
  EXPECT_EQ(producer.CreateDialog("Menu")->SectionName(), "dialog_2_");  // by number
  EXPECT_EQ(producer.CreateDialog("Nothing"), nullptr);

  auto effect = producer.CreateEffectSlide(*source->Document().FindSection("Eff"));
  EXPECT_EQ(effect->End(), 1500);
  effect->Evaluate(750, true);
  EXPECT_FLOAT_EQ(effect->Child(0)->Props().Value(show::kOpacity), 50);
}

// A slide whose transition is made of a slide gets that slide with its container, with blank
// placeholder pictures of the slide rectangle's size and, for "CustomEffBg" 2, the incoming
// slide's background; other transitions get none.
TEST(SlideProducer, SlideBasedTransitionsGetTheirSlide) {
  const std::string main =
      "object TheEffect:AnEffect\n time=500\n"
      " object fancy:custom\n  checked=1\n  sectionfield=checked\n  bstyle=4\n"
      "  CustomEffBg=2\n end\nend\n"
      "[effect_fancy]\nCustomEffTime=1200\nobject Container:Root\n"
      "  object Out:Image\n    GUID={o}\n    ReplaceWithEffectBuffer=1\n  end\n"
      "  object In:Image\n    GUID={i}\n    ReplaceWithEffectBuffer=2\n  end\n"
      "  object Plain:Image\n    GUID={p}\n  end\nend\n";
  auto source = Source(Show(main, {1000, 1000}));
  TSlideProducer producer(source);
  producer.SetGeometry(1000, 600, false);  // the 800 x 600 area at 100, 0
  TRef<TDrawContainer> second = producer.CreateContainer(1);
  ASSERT_TRUE(second->filter && second->filter->effect);
  EXPECT_EQ(second->filter->effect->type, show::kEffectCustom);
  TRef<show::TDaxSlide> effect = second->filter->effectSlide;
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->End(), 1200);
  EXPECT_EQ(effect->Background().color1.r, 2);                 // the second slide's "bcolor"
  EXPECT_FLOAT_EQ(effect->Props().Value(show::kScaleX), 100);  // designed at 800 x 600
  ASSERT_EQ(effect->ChildCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto* picture = dynamic_cast<show::TDaxImage*>(effect->Child(i));
    ASSERT_TRUE(picture);
    if (i == 2) {
      EXPECT_FALSE(picture->Picture());
      continue;
    }
    ASSERT_TRUE(picture->Picture());
    EXPECT_EQ(picture->Picture().Store()->Width(), 800);
    EXPECT_EQ(picture->Picture().Store()->Height(), 600);
    EXPECT_TRUE(IsPlaceholderPicture(image::TImage(picture->Picture().StoreRef())));
  }

  auto dissolves = Source(Show("", {1000, 1000}, 200));
  TSlideProducer plain(dissolves);
  plain.SetGeometry(800, 600, false);
  TRef<TDrawContainer> other = plain.CreateContainer(1);
  ASSERT_TRUE(other->filter && other->filter->effect);
  EXPECT_FALSE(other->filter->effectSlide);
}

}  // namespace
}  // namespace dax::playback
