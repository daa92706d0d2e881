#include "show/EffectDescriptors.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ShowFixtures.h"
#include "foundation/Random.h"

namespace dax::show {
namespace {

using test::Flags;
using test::Show;
using test::Source;

TEST(DaxSource, PickedVariantsKeepOneActionAndOneDirection) {
  const std::string effects =
      " time=1000\n"
      " object h:hourhand\n  stdidx=4\n  checked=1\n  action=11\n  direction=101000001\n end\n";
  auto src = Source(Show("", effects, {{5000, ""}}));
  ASSERT_EQ(src->PoolCount(), 1u);
  EXPECT_EQ(src->PoolItem(0).variantCount, 6);
  const TDaxEffect& h = src->PoolItem(0);
  const char* expected[] = {"10100000000", "10001000000", "10000000001",
                            "01100000000", "01001000000", "01000000001"};
  for (int v = 0; v < 6; ++v) EXPECT_EQ(Flags(*h.WithVariant(v)), expected[v]);
  std::set<std::string> picked;
  Random().Seed(3);
  for (int k = 0; k < 200; ++k) picked.insert(Flags(*src->PickFromPool(0)));
  EXPECT_EQ(picked.size(), 6u);
}

TEST(DaxSource, BuiltInDescriptorsTable) {
  struct {
    const char* kind;
    const char* keys;
    uint32_t type;  // 0: no transition
    const char* flags;
    std::vector<int32_t> ints;
    std::vector<float> floats;
    double smoothness;
    std::vector<const char*> picks;  // the flags of each single variant
  } cases[] = {
      {"shapes",
       "action=11\n direction=010\n",
       kEffectShapes,
       "11010",
       {50, 50},
       {},
       0.001,
       {"10010", "01010"}},
      {"shapes",
       "action=01\n direction=111\n centerx=20\n centery=x\n smoothline=0.4\n",
       kEffectShapes,
       "01111",
       {20, 50},
       {},
       0.4,
       {"01100", "01010", "01001"}},
      {"hourhand",
       "action=10\n direction=000000001\n",
       kEffectHourhand,
       "10000000001",
       {},
       {0},
       0.35,
       {"10000000001"}},
      {"page",
       "direction=00000011\n smoothline=0.2\n",
       kEffectPage,
       "00000011",
       {},
       {},
       0.2,
       {"00000010", "00000001"}},
      {"page", "direction=0\n", 0, "", {}, {}, 0, {}},
      {"slide", "direction=1000\n", kEffectSlide, "0100", {}, {}, 0.001, {"0100"}},
      // "appearence" is the authoring tool's spelling, and the only one read
      {"mosaic",
       "cols=4\n rows=3\n appearence=2\n",
       kEffectMosaic,
       "1",
       {4, 3, 2, 0},
       {},
       0.001,
       {"1"}},
      {"mosaic", "appearance=5\n", kEffectMosaic, "1", {1, 1, 0, 0}, {}, 0.001, {"1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + ": " + c.keys);
    auto src =
        Source(Show("", std::string(" time=1000\n object x:") + c.kind + "\n " + c.keys + " end\n",
                    {{4000, " ref=x\n time=500\n"}}));
    src->SetRepeatableEffects(true);  // the mosaic's seed is then the slide index, 0
    TSlideTransition t = src->SlideTransition(0);
    if (c.type == 0) {
      EXPECT_FALSE(t.effect);
      continue;
    }
    ASSERT_TRUE(t.effect);
    EXPECT_EQ(t.effect->type, c.type);
    EXPECT_EQ(t.duration, 500);
    EXPECT_EQ(Flags(*t.effect), c.flags);
    EXPECT_EQ(t.effect->intParams, c.ints);
    EXPECT_EQ(t.effect->floatParams, c.floats);
    EXPECT_DOUBLE_EQ(t.effect->Smoothness(), c.smoothness);
    ASSERT_EQ(t.effect->variantCount, static_cast<int32_t>(c.picks.size()));
    for (int32_t v = 0; v < t.effect->variantCount; ++v)
      EXPECT_EQ(Flags(*t.effect->WithVariant(v)), c.picks[static_cast<size_t>(v)]) << v;
  }
}

TEST(EffectDescriptors, ColourTextsTable) {
  struct {
    const char* text;
    bool ok;
    int r, g, b, a;
  } cases[] = {
      {"#FF8000", true, 255, 128, 0, 255},
      {"#ff8000,128", true, 255, 128, 0, 128},
      {"16711680", true, 0, 0, 255, 255},
      {"255, 300", true, 255, 0, 0, 255},
      {"1,2,3", true, 1, 2, 3, 255},
      {"300,-5,20,999", true, 255, 0, 20, 255},
      {"#FF80", false, 0, 0, 0, 0},
      {"red", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},
      {"1,2,3,4,5", false, 0, 0, 0, 0},
      {"1,x,3", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<TColorValue> v = ParseColorText(c.text);
    ASSERT_EQ(v.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(v->r, c.r);
    EXPECT_EQ(v->g, c.g);
    EXPECT_EQ(v->b, c.b);
    EXPECT_EQ(v->a, c.a);
  }
}

}  // namespace
}  // namespace dax::show
