/*
 * Tests how TDaxObjectProps turns the keyframe objects of a parsed ini document into values over
 * time. BuildProps reads the children of a Container object into per-object records, each with a
 * sorted keyframe list. EvaluateAt then fills Value(param) for one time. Other tests cover
 * keyframe parsing, ScaleTimes, SetAspect, RemoveKeyFrame, and how records are reused by GUID on
 * rebuild. It also checks the animated-field table.
 */
#include "show/ObjectProps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ShowFixtures.h"
#include "foundation/Assert.h"

namespace dax::show {
namespace {

using test::Doc;

// One object "Obj" of `type` in section [S] with the given keyframes (each the body of a
// KeyPoint object).
TRef<ini::TIniFile> ObjectDoc(const std::string& type, const std::vector<std::string>& keys,
                              const std::string& objectKeys = "") {
  // objectKeys goes right after the GUID line, so its keys belong to Obj itself and not to a
  // keyframe; each keyframe body must end with a newline of its own.
  std::string text =
      "[S]\nobject Container:Root\n  object Obj:" + type + "\n    GUID={1}\n" + objectKeys;
  for (size_t i = 0; i < keys.size(); ++i)
    text += "    object K" + std::to_string(i) + ":KeyPoint\n" + keys[i] + "    end\n";
  text += "  end\nend\n";
  return Doc(text);
}

// Every document built here has section [S] holding Container:Root, and BuildProps treats this
// object's children as the animated objects.
const ini::TIniObject& Root(const ini::TIniFile& doc) {
  return *doc.FindSection("S")->FindObject("Container");
}

// One check: after EvaluateAt(t), Value(param) must be want; param indexes kAnimatedFields.
struct Probe {
  double t;
  int param;
  float want;
};

struct ValueCase {
  const char* name;
  std::string type;
  std::vector<std::string> keys;
  TPropsTiming timing;
  std::vector<Probe> probes;
};

TEST(ObjectProps, ValuesAtChosenTimesInAnyOrder) {
  // The expected values place SlideEnd at 2000, PrevEffectEnd at 300 and NextEffectBegin at 2000 −
  // 400 = 1600; e.g. keys at 300 (0) and 1600 (100) give 50 at 950.
  const TPropsTiming t2000{2000, 300, 400};
  // Worked numbers: SlideEnd −500.9 lands at 1500, so 0→100 over 0…1500 gives 50 at 750. With
  // grps=1 the first key's ScaleX=300 is ignored, so only 50 is defined and holds everywhere.
  // Equal times sort after the earlier 0, so 0…30 gives 15 at 500 and the later 60 wins at 1000. A
  // half missing from a pair counts as 0 there: PosY 20→0 gives 10. ScaleX 1e39 is dropped to its
  // default 100, so 100→300 gives 200.
  const std::vector<ValueCase> cases = {
      {"no keyframes: defaults",
       "Image",
       {},
       t2000,
       {{500, kOpacity, 100},
        {500, kScaleX, 100},
        {500, kScaleY, 100},
        {500, kFrameS, 100},
        {500, kPosX, 0},
        {500, kAngle, 0},
        {500, kBlur, 0},
        {500, kFrameX, 0}}},
      {"opacity 0 to 100",
       "Image",
       {"Time=0\nOpacity=0\n", "Time=1000\nOpacity=100\n"},
       t2000,
       {{500, kOpacity, 50},
        {-100, kOpacity, 0},
        {0, kOpacity, 0},
        {1000, kOpacity, 100},
        {1500, kOpacity, 100},
        {99999, kOpacity, 100},
        {250, kScaleX, 100}}},
      {"grps 1 defines only opacity",
       "Image",
       {"grps=1\nTime=0\nOpacity=0\nScaleX=300\n", "Time=1000\nOpacity=100\nScaleX=50\n"},
       t2000,
       {{500, kOpacity, 50}, {500, kScaleX, 50}, {0, kScaleX, 50}}},
      {"SlideEnd -500",
       "Image",
       {"Time=0\nOpacity=0\n", "Origin=SlideEnd\nTime=-500.9\nOpacity=100\n"},
       t2000,
       {{750, kOpacity, 50}, {1500, kOpacity, 100}}},
      {"PrevEffectEnd and NextEffectBegin",
       "Image",
       {"Origin=PrevEffectEnd\nOpacity=0\n", "Origin=NextEffectBegin\nOpacity=100\n"},
       t2000,
       {{300, kOpacity, 0}, {950, kOpacity, 50}, {1600, kOpacity, 100}}},
      {"sorted, equal times keep document order",
       "Image",
       {"Time=1000\nOpacity=30\n", "Time=1000\nOpacity=60\n", "Time=0\nOpacity=0\n"},
       t2000,
       {{500, kOpacity, 15}, {1000, kOpacity, 60}, {1800, kOpacity, 60}}},
      {"pair keys and missing fields",
       "Image",
       {"Time=0\nPosition=10,20\nCenterPos=4\n", "Time=1000\nPosition=30\nCenterPos=,8\n"},
       t2000,
       {{500, kPosX, 20}, {500, kPosY, 10}, {500, kCenterX, 2}, {500, kCenterY, 4}}},
      {"pan under zoom 100-200",
       "Image",
       {"Time=0\nZoom=100\nOffsX=0\n", "Time=1000\nZoom=200\nOffsX=50\n"},
       t2000,
       {{0, kFrameX, 0},
        {250, kFrameX, 50},
        {500, kFrameX, 50},
        {750, kFrameX, 50},
        {500, kFrameS, 150}}},
      {"pan under zoom 150-300",
       "Image",
       {"Time=0\nZoom=150\nOffsY=0\n", "Time=1000\nZoom=300\nOffsY=50\n"},
       t2000,
       {{250, kFrameY, 28.571428f}, {500, kFrameY, 40}, {750, kFrameY, 46.153846f}}},
      {"text ignores group 7",
       "Text",
       {"Time=0\nZoom=300\nOpacity=0\n", "Time=1000\nZoom=50\nOpacity=100\n"},
       t2000,
       {{500, kFrameS, 100}, {500, kOpacity, 50}}},
      {"splitter accepts no group",
       "Splitter",
       {"Time=0\nOpacity=0\n", "Time=1000\nOpacity=50\n"},
       t2000,
       {{500, kOpacity, 100}}},
      {"one keyframe",
       "Box",
       {"Time=700\nScaleY=40\nAngle=90\n"},
       t2000,
       {{0, kScaleY, 40}, {1900, kAngle, 90}}},
      {"beyond float range takes default",
       "Image",
       {"Time=0\nScaleX=1e39\nOpacity=1e38\n", "Time=1000\nScaleX=300\nOpacity=0\n"},
       t2000,
       {{500, kScaleX, 200}, {0, kOpacity, 1e38f}}},
      {"after last runs at its value",
       "Image",
       {"Time=0\nAngle=0\n", "Time=500\nAngle=90\n", "Time=1000\nAngle=-90\n"},
       t2000,
       {{250, kAngle, 45}, {750, kAngle, 0}, {1999, kAngle, -90}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = ObjectDoc(c.type, c.keys);
    auto root = MakeRef<TDaxObjectProps>();
    root->BuildProps(Root(*doc), c.timing);
    ASSERT_EQ(root->Children().size(), 1u);
    TDaxObjectProps& obj = *root->Children()[0];
    // Each probe re-evaluates the object, so a result may not depend on which time was evaluated
    // before.
    auto check = [&](const std::vector<Probe>& order, const char* how) {
      SCOPED_TRACE(how);
      for (const auto& p : order) {
        obj.EvaluateAt(p.t, false);
        // The tolerance is absolute (1e-4) for ordinary values and relative for huge ones such as
        // 1e38.
        EXPECT_NEAR(obj.Value(p.param), p.want, std::max(1e-4, std::fabs(p.want) * 1e-6))
            << "param " << kAnimatedFields[p.param].name << " at " << p.t;
      }
    };
    std::vector<Probe> order = c.probes;
    // The same probes run ascending, descending and in five shuffles with a fixed seed, so any
    // failing order can be reproduced.
    std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.t < b.t; });
    check(order, "increasing");
    std::reverse(order.begin(), order.end());
    check(order, "decreasing");
    std::mt19937 rng(7);
    for (int round = 0; round < 5; ++round) {
      std::shuffle(order.begin(), order.end(), rng);
      check(order, "shuffled");
    }
  }
}

TEST(ObjectProps, KeyframeKeysAndOrigins) {
  // The keys test, in order: a case-insensitive origin with a fractional time, an unknown origin
  // with an unparsable time, a time beyond 32 bits, and a negative group mask.
  auto doc =
      ObjectDoc("Image", {"grps=3\nOrigin=slideend\nTime=-500.75\nPosition=1,2\n",
                          "Origin=Bogus\nTime=abc\n", "Time=99999999999\n", "grps=-1\nTime=7\n"});
  auto root = MakeRef<TDaxObjectProps>();
  root->BuildProps(Root(*doc), {3000, 0, 0});
  // The list is sorted by resolved time, so it no longer follows document order: "Bogus"/abc
  // resolves to 0 and comes first.
  const TDaxKeyFrameList& k = root->Children()[0]->KeyFrames();
  ASSERT_EQ(k.Count(), 4);
  EXPECT_EQ(k[0]->Origin(), TTimeOrigin::SlideBegin);  // "Bogus", time 0
  EXPECT_EQ(k[0]->Time(), 0);
  EXPECT_EQ(k[1]->Time(), 7);
  EXPECT_EQ(k[1]->Groups(), 0xFFu);  // -1 masked by the image's groups
  EXPECT_EQ(k[2]->Origin(), TTimeOrigin::SlideEnd);
  EXPECT_EQ(k[2]->Groups(), 3u);
  // 3000 − 500.75 resolves to 2500, so the fraction is dropped before the offset from SlideEnd.
  EXPECT_EQ(k[2]->Time(), 2500);
  EXPECT_EQ(k[2]->Position().AsFloat(1, 0), 2);
  EXPECT_EQ(k[3]->Time(), 2147483647.0);  // clamped to 32 bits
  // Index is the position after sorting.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(k[i]->Index(), i);
  bool defined = true;
  // An undefined parameter yields its default and clears the flag; the second half of Position=1,2
  // is defined as 2.
  EXPECT_EQ(k[2]->KeyValue(kScaleX, &defined), 100);
  EXPECT_FALSE(defined);
  EXPECT_EQ(k[2]->KeyValue(kPosY, &defined), 2);
  EXPECT_TRUE(defined);
}

TEST(ObjectProps, ScaleTimesAndAspect) {
  auto doc = ObjectDoc("Image", {"Time=0\nOpacity=0\n", "Time=1000\nOpacity=100\n"},
                       "    DeltaTime1=250\n");
  auto root = MakeRef<TDaxObjectProps>();
  root->BuildProps(Root(*doc), {2000, 0, 0});
  TDaxObjectProps& obj = *root->Children()[0];
  obj.EvaluateAt(500, false);  // cursors stand somewhere; scaling must reset them
  // Doubling maps DeltaTime1 250 → 500 and the key at 1000 → 2000, so opacity 0→100 over 0…2000 is
  // 50 at 1000.
  root->ScaleTimes({4000, 0, 0}, 2.0);
  EXPECT_TRUE(obj.Scaled());
  EXPECT_EQ(obj.DeltaTime1(), 500);
  EXPECT_EQ(obj.KeyFrames()[1]->Time(), 2000);
  obj.EvaluateAt(1000, false);
  EXPECT_FLOAT_EQ(obj.Value(kOpacity), 50);
  root->ScaleTimes({4000, 0, 0}, 0.00001);  // counts as 1
  EXPECT_EQ(obj.KeyFrames()[1]->Time(), 2000);

  // With 400 and 100, the second argument 2 gives X 0.02 and Y 0.01, while 8 exchanges the two
  // results.
  obj.SetAspect(true, 2, 400, 100);
  EXPECT_FLOAT_EQ(obj.AspectX(), 0.02f);
  EXPECT_FLOAT_EQ(obj.AspectY(), 0.01f);
  obj.SetAspect(true, 8, 400, 100);
  EXPECT_FLOAT_EQ(obj.AspectX(), 0.01f);
  EXPECT_FLOAT_EQ(obj.AspectY(), 0.02f);
  obj.SetAspect(false, 8, 400, 100);
  EXPECT_FLOAT_EQ(obj.AspectY(), 0.01f);
}

TEST(ObjectProps, RemovingKeyframes) {
  auto doc = ObjectDoc("Image", {"Time=0\nOpacity=0\n", "Time=1000\nOpacity=100\n"});
  auto root = MakeRef<TDaxObjectProps>();
  root->BuildProps(Root(*doc), {2000, 0, 0});
  TDaxObjectProps& obj = *root->Children()[0];
  uint32_t version = obj.KeyFrames().Version();
  // The shared reference keeps the removed keyframe alive, so the second removal gets a valid
  // pointer that is no longer in the list.
  TRef<TDaxKeyFrame> first = TRef<TDaxKeyFrame>::Share(obj.KeyFrames()[0]);
  obj.RemoveKeyFrame(first.Get());
  EXPECT_NE(obj.KeyFrames().Version(), version);
  ASSERT_EQ(obj.KeyFrames().Count(), 1);
  // Removal renumbers the rest, and the one key left holds its value at every time.
  EXPECT_EQ(obj.KeyFrames()[0]->Index(), 0);
  obj.EvaluateAt(100, false);
  EXPECT_EQ(obj.Value(kOpacity), 100);
  // The removed keyframe no longer has a place.
  EXPECT_THROW(obj.RemoveKeyFrame(first.Get()), EAssertionFailed);
}

// Builds Container:Root with Box children C0, C1 and so on; an empty GUID leaves out the GUID line
// altogether.
std::string Children(const std::vector<std::string>& guids) {
  std::string text = "[S]\nobject Container:Root\n";
  for (size_t i = 0; i < guids.size(); ++i) {
    text += "  object C" + std::to_string(i) + ":Box\n";
    if (!guids[i].empty()) text += "    GUID=" + guids[i] + "\n";
    text += "  end\n";
  }
  return text + "end\n";
}

TEST(ObjectProps, RebuildsReuseRecordsByGuid) {
  auto first = Doc(Children({"a", "b", "c", "d"}));
  auto root = MakeRef<TDaxObjectProps>();
  root->BuildProps(Root(*first), {1000, 0, 0});
  std::map<std::string, const TDaxObjectProps*> was;
  for (auto& r : root->Children()) was[r->Guid()] = r.Get();

  struct Case {
    std::vector<std::string> guids;
    std::vector<bool> reused;
  };
  // Expected reuse: reordering keeps every record, a new GUID gets a fresh one, and with "b" twice
  // only the first takes the old record.
  const std::vector<Case> cases = {
      {{"a", "b", "c", "d"}, {true, true, true, true}},
      {{"d", "c", "b", "a"}, {true, true, true, true}},
      {{"a", "x", "c"}, {true, false, true}},
      {{"b", "b", "a"}, {true, false, true}},  // a record is taken back once
      {{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.guids));
    // Start each case from the original four records.
    root = MakeRef<TDaxObjectProps>();
    root->BuildProps(Root(*first), {1000, 0, 0});
    // The map is refreshed after each fresh build, so pointers are compared against the records
    // this case starts from.
    for (auto& r : root->Children()) was[r->Guid()] = r.Get();
    auto doc = Doc(Children(c.guids));
    root->BuildProps(Root(*doc), {1000, 0, 0});
    ASSERT_EQ(root->Children().size(), c.guids.size());
    for (size_t i = 0; i < c.guids.size(); ++i) {
      const TDaxObjectProps* r = root->Children()[i].Get();
      EXPECT_EQ(r->Guid(), c.guids[i]);
      // A reused record takes the name of its new place in the document.
      EXPECT_EQ(r->Object()->Name(), "C" + std::to_string(i));
      auto it = was.find(c.guids[i]);
      EXPECT_EQ(it != was.end() && it->second == r, c.reused[i]) << "child " << i;
    }
  }
}

TEST(ObjectProps, MissingGuidIsDerivedFromPlaceAndNothingIsWritten) {
  // substr(4) drops "[S]\n", so section [T] holds the same Container with one child at the same
  // index as C0.
  const std::string text = Children({"", "b", ""}) + "[T]\n" + Children({""}).substr(4);
  auto doc = Doc(text);
  const std::string before = doc->SaveToBytes();
  auto root = MakeRef<TDaxObjectProps>();
  root->BuildProps(Root(*doc), {1000, 0, 0});
  ASSERT_EQ(root->Children().size(), 3u);
  const std::string g0 = root->Children()[0]->Guid();
  const std::string g2 = root->Children()[2]->Guid();
  // The derived GUID has the braced form: 38 characters with a dash after eight hex digits.
  EXPECT_EQ(g0.size(), 38u);
  EXPECT_EQ(g0.front(), '{');
  EXPECT_EQ(g0[9], '-');
  EXPECT_NE(g0, g2);
  const TDaxObjectProps* kept = root->Children()[2].Get();
  root->BuildProps(Root(*doc), {1000, 0, 0});
  EXPECT_EQ(root->Children()[2].Get(), kept);  // found again by its place
  EXPECT_EQ(root->Children()[2]->Guid(), g2);
  const ini::TIniObject* other = doc->FindSection("T")->FindObject("Container")->Object(0);
  EXPECT_NE(PlaceGuid(*other), g0);  // another section, same indices
  // Deriving GUIDs leaves the document's saved bytes unchanged.
  EXPECT_EQ(doc->SaveToBytes(), before);
}

TEST(ObjectProps, TableCheck) {
  // A valid table yields an empty message; each broken entry yields its own message.
  EXPECT_EQ(CheckAnimatedFields(kAnimatedFields.data(), kAnimatedFields.size()), "");
  auto broken = kAnimatedFields;
  broken[3].index = 4;
  EXPECT_EQ(CheckAnimatedFields(broken.data(), broken.size()), "Invalid dax keyframe param index");
  broken = kAnimatedFields;
  broken[5].multiplier = 0;
  EXPECT_EQ(CheckAnimatedFields(broken.data(), broken.size()), "Invalid keyframe Value multiplier");
  broken = kAnimatedFields;
  broken[0].group = 8;
  EXPECT_EQ(CheckAnimatedFields(broken.data(), broken.size()), "Invalid Group Range");
  EXPECT_EQ(FindParam("scale.x"), kScaleX);
  EXPECT_EQ(FindGroup("FRAME"), kFrameGroup);
  EXPECT_EQ(FindParam("Color"), -1);
}

}  // namespace
}  // namespace dax::show
