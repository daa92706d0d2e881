/*
 * Tests how show text is turned into transition effects. A source is built from object and slide
 * text through the test fixtures, and each slide transition it yields is checked for its effect
 * type, flag text, parameter values and variants. The built-in kinds are run through one table
 * covering defaults, unreadable values and clamping, and a second table checks colour parsing. A
 * custom transition and names a kind does not have are tested separately. Seeded random picks show
 * that the pool can reach every variant.
 */
#include "show/EffectDescriptors.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ShowFixtures.h"
#include "foundation/Numbers.h"
#include "foundation/Random.h"

namespace dax::show {
namespace {

using test::Flags;
using test::Show;
using test::Source;

// An effect with two set action bits and three set direction bits splits into variants that each
// keep exactly one of each.
TEST(DaxSource, PickedVariantsKeepOneActionAndOneDirection) {
  const std::string effects =
      " time=1000\n"
      " object h:hourhand\n  stdidx=4\n  checked=1\n  action=11\n  direction=101000001\n end\n";
  // The single hourhand object becomes the source's only pool entry.
  auto src = Source(Show("", effects, {{5000, ""}}));
  ASSERT_EQ(src->PoolCount(), 1u);
  // 2 action bits × 3 direction bits = 6 variants. The expected list runs through the direction
  // bits for the first action, then again for the second.
  EXPECT_EQ(src->PoolItem(0).variantCount, 6);
  const TDaxEffect& h = src->PoolItem(0);
  const char* expected[] = {"10100000000", "10001000000", "10000000001",
                            "01100000000", "01001000000", "01000000001"};
  for (int v = 0; v < 6; ++v) EXPECT_EQ(Flags(*h.WithVariant(v)), expected[v]);
  std::set<std::string> picked;
  // A fixed seed makes the 200 draws repeatable, so the test always gets the same picks.
  Random().Seed(3);
  // Each pick is one variant, and the set keeps only distinct flag texts. So a size of 6 means
  // every variant was drawn at least once.
  for (int k = 0; k < 200; ++k) picked.insert(Flags(*src->PickFromPool(0)));
  EXPECT_EQ(picked.size(), 6u);
}

// A parameter's value as the cases below write it: flag lists and booleans as "0"/"1", the
// colour as its COLORREF in decimal.
std::string ParamText(const TDaxEffect& e, const TEffectParam& p) {
  // Each type is read through its own typed getter. A smoothness is read through Smoothness()
  // rather than by name.
  switch (p.type) {
    case TEffectParamType::FlagList:
      return e.FlagsText(p.name);
    case TEffectParamType::Bool:
      return e.Bool(p.name) ? "1" : "0";
    case TEffectParamType::Int:
    case TEffectParamType::Seed:
      return std::to_string(e.Int(p.name));
    case TEffectParamType::Color:
      return std::to_string(e.Color(p.name));
    case TEffectParamType::Float:
      // Floats are compared as text, so the expected values are written as short texts such as
      // "0.25" or "0.001".
      return FormatFloat(e.Float(p.name), 6);
    case TEffectParamType::Smoothness:
      return FormatFloat(e.Smoothness(), 6);
  }
  // Reached only if the type holds a value outside the listed enumerators.
  return "?";
}

// Runs every built-in kind with good, missing, malformed and out-of-range keys, and checks the
// resulting transition as a whole.
TEST(DaxSource, BuiltInDescriptorsTable) {
  using TParams = std::vector<std::pair<std::string, std::string>>;
  struct {
    const char* kind;
    const char* keys;
    uint32_t type;  // 0: no transition
    // The whole effect's flag text: the action bits followed by the direction bits, e.g. hourhand
    // "01" + "000010000" gives "01000010000".
    const char* flags;
    TParams params;                  // every parameter of the kind, in table order
    std::vector<const char*> picks;  // the flags of each single variant
  } cases[] = {
      {"dissolve", "checked=1\n", kEffectDissolve, "1", {{"checked", "1"}}, {"1"}},
      {"dissolve", "checked=yes\n", kEffectDissolve, "1", {{"checked", "1"}}, {"1"}},
      {"hourhand",
       "action=01\n direction=000010000\n offset=0.25\n smoothline=0.5\n",
       kEffectHourhand,
       "01000010000",
       {{"action", "01"}, {"direction", "000010000"}, {"offset", "0.25"}, {"smoothline", "0.5"}},
       {"01000010000"}},
      {"hourhand",
       "action=10\n direction=000000001\n offset=x\n",
       kEffectHourhand,
       "10000000001",
       {{"action", "10"}, {"direction", "000000001"}, {"offset", "0"}, {"smoothline", "0.35"}},
       {"10000000001"}},
      {"shapes",
       "action=11\n direction=010\n",
       kEffectShapes,
       "11010",
       {{"action", "11"},
        {"direction", "010"},
        {"centerx", "50"},
        {"centery", "50"},
        {"smoothline", "0.001"}},
       {"10010", "01010"}},
      {"shapes",
       "action=01\n direction=111\n centerx=20\n centery=x\n smoothline=0.4\n",
       kEffectShapes,
       "01111",
       {{"action", "01"},
        {"direction", "111"},
        {"centerx", "20"},
        {"centery", "50"},
        {"smoothline", "0.4"}},
       {"01100", "01010", "01001"}},
      {"gates",
       "direction=10000001\n smoothline=abc\n",
       kEffectGates,
       "10000001",
       {{"direction", "10000001"}, {"smoothline", "0.001"}},
       {"10000000", "00000001"}},
      {"page",
       "direction=00000011\n smoothline=0.2\n",
       kEffectPage,
       "00000011",
       {{"direction", "00000011"}, {"smoothline", "0.2"}},
       {"00000010", "00000001"}},
      {"page", "direction=0\n", 0, "", {}, {}},
      // characters 2nd, 1st, 3rd, 4th
      {"push", "direction=1001\n", kEffectPush, "0101", {{"direction", "0101"}}, {"0100", "0001"}},
      {"slide", "direction=1000\n", kEffectSlide, "0100", {{"direction", "0100"}}, {"0100"}},
      // "appearence" is the authoring tool's spelling, and the only one read; the seed is
      // the source's (the slide index with repeatable effects)
      {"mosaic",
       "cols=4\n rows=3\n appearence=2\n",
       kEffectMosaic,
       "1",
       {{"checked", "1"}, {"cols", "4"}, {"rows", "3"}, {"appearence", "2"}, {"seed", "0"}},
       {"1"}},
      {"mosaic",
       "appearance=5\n cols=x\n rows=2.9\n",
       kEffectMosaic,
       "1",
       {{"checked", "1"}, {"cols", "1"}, {"rows", "2"}, {"appearence", "0"}, {"seed", "0"}},
       {"1"}},
      // the direction is a bit string read from its last character back
      {"curling",
       "action=01\n direction=00000011\n usecolor=1\n usevolume=0\n pipe=0\n"
       " color=#102030\n radius=0.25\n 3dvolume=0.5\n",
       kEffectCurling,
       "011100000010",
       {{"action", "01"},
        {"direction", "11000000"},
        {"usecolor", "1"},
        {"usevolume", "0"},
        {"pipe", "0"},
        {"color", std::to_string(0x302010)},
        {"radius", "0.25"},
        {"3dvolume", "0.5"}},
       {"011000000010", "010100000010"}},
      {"curling",
       "action=1\n direction=1\n usecolor=on\n pipe=x\n color=red\n radius=\n",
       kEffectCurling,
       "100000000100",
       {{"action", "10"},
        {"direction", "00000001"},
        {"usecolor", "0"},
        {"usevolume", "0"},
        {"pipe", "1"},
        {"color", "0"},
        {"radius", "0"},
        {"3dvolume", "0.125"}},
       {"100000000100"}},
      // spin and easing are no variants
      {"flip",
       "direction=0110\n spin_center=1\n nonlinear_speed=1\n 3dvolume=0.75\n",
       kEffectFlip,
       "101011",
       {{"direction", "1010"},
        {"spin_center", "1"},
        {"nonlinear_speed", "1"},
        {"3dvolume", "0.75"}},
       {"100011", "001011"}},
      {"flip",
       "direction=1\n 3dvolume=abc\n",
       kEffectFlip,
       "010000",
       {{"direction", "0100"}, {"spin_center", "0"}, {"nonlinear_speed", "0"}, {"3dvolume", "0.5"}},
       {"010000"}},
      {"swap",
       "direction=1111\n depth=2\n distance=0.5\n angle=30\n",
       kEffectSwap,
       "1111",
       {{"direction", "1111"}, {"depth", "2"}, {"distance", "0.5"}, {"angle", "30"}},
       {"1000", "0100", "0010", "0001"}},
      {"swap",
       "direction=01\n depth=\n angle=bad\n",
       kEffectSwap,
       "1000",
       {{"direction", "1000"}, {"depth", "4"}, {"distance", "1"}, {"angle", "60"}},
       {"1000"}},
      // values outside their ranges are clamped; values that are no finite number take
      // the default
      {"swap",
       "direction=1\n depth=nan\n distance=1e308\n angle=-1000\n",
       kEffectSwap,
       "0100",
       {{"direction", "0100"}, {"depth", "4"}, {"distance", "4"}, {"angle", "0"}},
       {"0100"}},
      {"mosaic",
       "cols=0\n rows=1e9\n appearence=-5\n",
       kEffectMosaic,
       "1",
       {{"checked", "1"}, {"cols", "1"}, {"rows", "4096"}, {"appearence", "0"}, {"seed", "0"}},
       {"1"}},
      {"hourhand",
       "action=10\n direction=1\n offset=-3\n smoothline=7\n",
       kEffectHourhand,
       "10100000000",
       {{"action", "10"}, {"direction", "100000000"}, {"offset", "0"}, {"smoothline", "1"}},
       {"10100000000"}},
  };
  // Each case builds one object x of its kind and one slide at 4000 that references x with its own
  // time of 500.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + ": " + c.keys);
    auto src =
        Source(Show("", std::string(" time=1000\n object x:") + c.kind + "\n " + c.keys + " end\n",
                    {{4000, " ref=x\n time=500\n"}}));
    src->SetRepeatableEffects(true);  // the mosaic's seed is then the slide index, 0
    // Slide 0 is the only slide, so its transition is the one built from x.
    TSlideTransition t = src->SlideTransition(0);
    // A case with type 0, e.g. a page with direction=0, yields no effect at all because no
    // direction bit is set.
    if (c.type == 0) {
      EXPECT_FALSE(t.effect);
      continue;
    }
    ASSERT_TRUE(t.effect);
    const TDaxEffect& e = *t.effect;
    EXPECT_EQ(e.type, c.type);
    // The duration comes from the slide's time=500, not from the object's time=1000.
    EXPECT_EQ(t.duration, 500);
    EXPECT_EQ(Flags(e), c.flags);
    TParams params;
    bool smoothline = false;
    // The whole vector is compared, so both the order and the count of parameters must match the
    // kind's table.
    for (const TEffectParam& p : e.Params()) {
      params.emplace_back(p.name, ParamText(e, p));
      smoothline = smoothline || p.type == TEffectParamType::Smoothness;
    }
    EXPECT_EQ(params, c.params);
    // Kinds without a smoothness parameter still report 0.001.
    if (!smoothline) {
      EXPECT_DOUBLE_EQ(e.Smoothness(), 0.001);
    }
    // The variant count must equal the number of expected picks, e.g. shapes with action=11 and
    // direction=010 gives 2 variants, one per action bit.
    ASSERT_EQ(e.variantCount, static_cast<int32_t>(c.picks.size()));
    for (int32_t v = 0; v < e.variantCount; ++v)
      EXPECT_EQ(Flags(*e.WithVariant(v)), c.picks[static_cast<size_t>(v)]) << v;
  }
}

// A custom object names its section through key, sectionfield and slide_1. The appended
// "[effect_one]" line is the section it points to.
TEST(EffectDescriptors, CustomAndUnknownNames) {
  // the source makes a custom transition's descriptor itself: one set flag, by its name
  auto src = Source(Show("",
                         " time=1000\n object f:custom\n  key=a\n  a=1\n  sectionfield=a\n"
                         "  slide_1=one\n end\n",
                         {{4000, " ref=f\n time=1000\n"}}) +
                    "[effect_one]\n");
  TSlideTransition t = src->SlideTransition(0);
  ASSERT_TRUE(t.effect);
  EXPECT_EQ(t.effect->type, kEffectCustom);
  // The custom descriptor's single flag is read as the "enabled" bool.
  EXPECT_TRUE(t.effect->Bool("enabled"));
  EXPECT_EQ(t.effect->FlagsText(), "1");
  // With one set flag there is only one variant.
  EXPECT_EQ(t.effect->CountVariants(), 1);

  // a name the kind lacks, or one of another type, reads as nothing; only a mosaic has a seed
  TDaxEffect gates(kEffectGates);
  // Gates has no seed parameter, so the stored seed is not readable as "seed".
  gates.SetSeed(7);
  EXPECT_EQ(gates.Int("seed"), 0);
  // A bool or int name read as a flag list gives an empty result, as do names of other types read
  // through the wrong getter below.
  EXPECT_TRUE(gates.Flags("action").empty());
  EXPECT_FALSE(gates.Bool("direction"));
  // Smoothline is a smoothness parameter, not an int, so reading it as an int gives 0.
  EXPECT_EQ(gates.Int("smoothline"), 0);
  EXPECT_EQ(gates.Int("cols"), 0);
  TDaxEffect mosaic(kEffectMosaic);  // every parameter at its default
  EXPECT_TRUE(mosaic.Bool("checked"));
  EXPECT_EQ(mosaic.Int("rows"), 1);
  mosaic.SetSeed(7);
  EXPECT_EQ(mosaic.Int("seed"), 7);
  // cols is an int parameter, so reading it as a float gives 0.
  EXPECT_EQ(mosaic.Float("cols"), 0.0f);
}

// Colour texts may be "#RRGGBB", "#RRGGBB,alpha", a single decimal COLORREF, or comma-separated
// components. Numeric components are clamped to 0..255.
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
    // Parsing must succeed or fail exactly as the case says. A failed case has no components to
    // compare.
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
