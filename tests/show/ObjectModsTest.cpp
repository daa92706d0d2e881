/*
 * Tests modifier objects nested in a keyframe: ModDoc writes a document with one image and one or
 * two keyframes, Build turns it into a props tree, and each test either evaluates the image at a
 * time and reads one parameter or inspects the keyframe's list of mods. Cases cover how a mod
 * changes a value, which mod bodies are dropped when the tree is built, how mods on the same
 * target chain, when a compiled mod survives a rebuild, and how parameter descriptions are read.
 */
#include "show/ObjectMods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ShowFixtures.h"

namespace dax::show {
namespace {

using test::Doc;

// An image "Obj" with two keyframes; `mods` go into the first (each the body of a Mod object).
TRef<ini::TIniFile> ModDoc(const std::string& first, const std::string& second,
                           const std::vector<std::string>& mods) {
  // The first keyframe always exists at Time=0, and the mods sit one level deeper inside it.
  std::string text =
      "[S]\nobject Container:Root\n  object Obj:Image\n    GUID={1}\n"
      "    object K0:KeyPoint\n      Time=0\n" +
      first;
  for (size_t i = 0; i < mods.size(); ++i)
    text += "      object M" + std::to_string(i) + ":Mod\n" + mods[i] + "      end\n";
  text += "    end\n";
  // An empty `second` leaves a single keyframe, which the "one keyframe" cases rely on.
  if (!second.empty()) text += "    object K1:KeyPoint\n      Time=1000\n" + second + "    end\n";
  return Doc(text + "  end\nend\n");
}

TRef<TDaxObjectProps> Build(const ini::TIniFile& doc) {
  auto root = MakeRef<TDaxObjectProps>();
  // The 1000 is where a lone keyframe's fraction ends: at t=500 it gives T=0.5, so 80*(1-0.5)=40.
  root->BuildProps(*doc.FindSection("S")->FindObject("Container"), {1000, 0, 0});
  return root;
}

struct Case {
  const char* name;
  std::string first, second;
  std::vector<std::string> mods;
  double t;
  int param;
  double want;
};

TEST(ObjectMods, ValuesWithModifiers) {
  const std::string op0 = "Opacity=0\n", op100 = "Opacity=100\n";
  // At t=500 the opacity between keyframes is 50, so value*0.5 gives 25, and the next mod gives
  // 25+25/5+1=31. Pos.T squared is 0.25, so X becomes 25. At t=250, Scale.T*10 gives 2.5. With k=2
  // and the registry's Pi, the result is 50*2+pi. Scale.X-value gives 100-50. Sqrt of -150 fails,
  // giving 0. At t=1000 the mod is outside its segment, so the value stays 100.
  const std::vector<Case> cases = {
      {"halves the opacity", op0, op100, {"dst=Opacity\nfn=value*0.5\n"}, 500, kOpacity, 25},
      {"the later reads the earlier's result",
       op0,
       op100,
       {"dst=Opacity\nfn=value*0.5\n", "dst=opacity\nfn=VALUE+Opacity/5+1\n"},
       500,
       kOpacity,
       25 + 5 + 1},
      {"disabled is skipped",
       op0,
       op100,
       {"dst=Opacity\nfn=value*0.5\nDisable=1\n", "dst=Opacity\nfn=value+1\n"},
       500,
       kOpacity,
       51},
      {"T*T accelerates the group",
       "Position=0,0\n",
       "Position=100,10\n",
       {"dst=Pos.T\nfn=T*T\n"},
       500,
       kPosX,
       25},
      {"a group fraction read by name",
       "Position=0,0\n" + op0,
       "Position=100,0\n" + op100,
       {"dst=Opacity\nfn=Scale.T*10\n"},
       250,
       kOpacity,
       2.5},
      {"own keys are constants, the registry shadows them",
       op0,
       op100,
       {"dst=Opacity\nfn=value*k+Pi\nk=2\nPi=5\n"},
       500,
       kOpacity,
       100 + std::numbers::pi},
      {"another parameter's current value",
       "ScaleX=50\n" + op0,
       "ScaleX=150\n" + op100,
       {"dst=Opacity\nfn=Scale.X-value\n"},
       500,
       kOpacity,
       50},
      {"a failing run yields 0",
       op0,
       op100,
       {"dst=Opacity\nfn=Sqrt(value-200)\n"},
       500,
       kOpacity,
       0},
      {"mods run only inside their keyframe's segment",
       op0,
       op100,
       {"dst=Opacity\nfn=1\n"},
       1000,
       kOpacity,
       100},
      {"one keyframe: fraction to the slide end",
       "Opacity=80\n",
       "",
       {"dst=Opacity\nfn=value*(1-T)\n"},
       500,
       kOpacity,
       40},
      {"one keyframe: nothing before its time",
       "Opacity=80\n",
       "",
       {"dst=Opacity\nfn=value*(1-T)\n"},
       0,
       kOpacity,
       80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = ModDoc(c.first, c.second, c.mods);
    auto root = Build(*doc);
    TDaxObjectProps& obj = *root->Children()[0];
    obj.EvaluateAt(c.t, false);
    // The 1e-4 tolerance covers the case that adds pi.
    EXPECT_NEAR(obj.Value(c.param), c.want, 1e-4);
  }
}

// "1+1+...+1", exactly `bytes` long (odd).
std::string LongSum(size_t bytes) {
  // Each step adds two bytes, so every odd length is reached exactly: 257 for the dropped case and
  // 255 for the kept one.
  std::string fn = "1";
  while (fn.size() < bytes) fn += "+1";
  return fn;
}

TEST(ObjectMods, DropRules) {
  // Any one of these bodies on its own leaves the keyframe with no mods.
  const std::vector<std::pair<const char*, std::string>> dropped = {
      {"empty dst", "fn=1\n"},
      {"empty fn", "dst=Opacity\n"},
      {"fn over 256 bytes", "dst=Opacity\nfn=" + LongSum(257) + "\n"},
      {"compile error", "dst=Opacity\nfn=2 3\n"},
      {"unknown name", "dst=Opacity\nfn=Foo\n"},
      {"no such group", "dst=Nope.X\nfn=1\n"},
      {"not a parameter of the group", "dst=Scale.Q\nfn=1\n"},
      {"a group without parameters", "dst=Color\nfn=1\n"},
      {"parameter of another group", "dst=Pos.Opacity\nfn=1\n"},
  };
  for (const auto& [name, body] : dropped) {
    SCOPED_TRACE(name);
    auto doc = ModDoc("Opacity=0\n", "Opacity=100\n", {body});
    auto root = Build(*doc);
    EXPECT_TRUE(root->Children()[0]->KeyFrames()[0]->Mods().empty());
  }
  // These four are kept: a group target with T, a parameter reached through its group, a
  // lower-case name, and a 255-byte formula.
  auto doc = ModDoc("", "",
                    {"dst=Frame.T\nfn=1\n", "dst=Angle.Y\nfn=1\n", "dst=blur\nfn=1\n",
                     "dst=Scale.X\nfn=" + LongSum(255) + "\n"});
  auto root = Build(*doc);
  const TDaxKeyFrame& kf = *root->Children()[0]->KeyFrames()[0];
  ASSERT_EQ(kf.Mods().size(), 4u);  // 255 bytes of "fn" still compile
  EXPECT_EQ(kf.GroupMods(kFrameGroup).size(), 1u);
  EXPECT_EQ(kf.ParamMods(kAngleY).size(), 1u);
  EXPECT_EQ(kf.ParamMods(kBlur).size(), 1u);
}

TEST(ObjectMods, ChainsAndRanges) {
  auto doc = ModDoc("", "", {"dst=Blur\nfn=1\n", "dst=Pos.Y\nfn=2\n", "dst=Blur\nfn=3\n"});
  auto root = Build(*doc);
  const TDaxObjectProps& obj = *root->Children()[0];
  const TDaxKeyFrame& kf = *obj.KeyFrames()[0];
  // Both Blur mods land in its list even though the Pos.Y mod sits between them.
  ASSERT_EQ(kf.ParamMods(kBlur).size(), 2u);
  // The later modifier is in front and links to the earlier one.
  EXPECT_EQ(kf.ParamMods(kBlur)[1]->Next().Get(), kf.ParamMods(kBlur)[0]);
  EXPECT_EQ(kf.ParamMods(kBlur)[0]->Next().Get(), nullptr);
  // The parameter range runs from the lowest to the highest parameter that is targeted: Pos.Y
  // here, up to Blur.
  EXPECT_EQ(obj.FirstModParam(), kPosY);
  EXPECT_EQ(obj.LastModParam(), kBlur);
  // No mod here targets a group, so the group range is left with its first above its last.
  EXPECT_GT(obj.FirstModGroup(), obj.LastModGroup());
}

TEST(ObjectMods, ReusedWhileIdAndRevisionMatch) {
  auto doc = ModDoc("Opacity=0\n", "Opacity=100\n", {"id=m1\n$rev=4\ndst=Opacity\nfn=value*0.5\n"});
  auto root = Build(*doc);
  const TDaxObjectMod* mod = root->Children()[0]->KeyFrames()[0]->Mods()[0].Get();
  // Kept to show later that building never writes into the document.
  const std::string before = doc->SaveToBytes();

  // Same id and revision: the compiled program stays, even though "fn" differs.
  auto same = ModDoc("Opacity=0\n", "Opacity=100\n", {"id=m1\n$rev=4\ndst=Opacity\nfn=value*2\n"});
  // The rebuild goes into the same root, so the existing mod can be matched by its id and
  // revision.
  root->BuildProps(*same->FindSection("S")->FindObject("Container"), {1000, 0, 0});
  TDaxObjectProps& obj = *root->Children()[0];
  ASSERT_EQ(obj.KeyFrames()[0]->Mods()[0].Get(), mod);
  // The reused mod now points at the keyframe object of the new document.
  EXPECT_EQ(mod->Object()->Owner(), same->FindPath("S:Container:Obj:K0:"));
  obj.EvaluateAt(500, false);
  // Still value*0.5 gives 25; the new formula would have given 100.
  EXPECT_FLOAT_EQ(obj.Value(kOpacity), 25);

  auto bumped =
      ModDoc("Opacity=0\n", "Opacity=100\n", {"id=m1\n$rev=5\ndst=Opacity\nfn=value*2\n"});
  root->BuildProps(*bumped->FindSection("S")->FindObject("Container"), {1000, 0, 0});
  // A new revision compiles a new mod, and value*2 now gives 100.
  EXPECT_NE(obj.KeyFrames()[0]->Mods()[0].Get(), mod);
  obj.EvaluateAt(500, false);
  EXPECT_FLOAT_EQ(obj.Value(kOpacity), 100);

  // Without "id" the identity comes from the place, and nothing is written.
  auto noId = ModDoc("", "", {"dst=Opacity\nfn=1\n"});
  const std::string noIdBytes = noId->SaveToBytes();
  auto r2 = Build(*noId);
  const std::string& id = r2->Children()[0]->KeyFrames()[0]->Mods()[0]->Id();
  // The id derived from the mod's place has 38 characters.
  EXPECT_EQ(id.size(), 38u);
  // The derived id is not written back into the document.
  EXPECT_EQ(noId->SaveToBytes(), noIdBytes);
  EXPECT_EQ(doc->SaveToBytes(), before);
}

TEST(ObjectMods, ParameterDescriptions) {
  auto doc = ModDoc("", "",
                    {"dst=Opacity\nfn=a\na=1\npcount=3\n"
                     "pinfo0=name:Amount;id:a;type:1;range:-5,5,1\n"
                     "pinfo1=name:Plain\npinfo2=range:1\n"});
  auto root = Build(*doc);
  const TDaxObjectMod& mod = *root->Children()[0]->KeyFrames()[0]->Mods()[0];
  ASSERT_EQ(mod.ParamInfos().size(), 3u);
  const TModParamInfo& a = mod.ParamInfos()[0];
  EXPECT_EQ(a.name, "Amount");
  EXPECT_EQ(a.id, "a");
  EXPECT_EQ(a.type, "1");
  EXPECT_EQ(a.min, -5);
  EXPECT_EQ(a.max, 5);
  EXPECT_EQ(a.def, 1);
  // pinfo1 has no range, so it takes the defaults; pinfo2 gives only a min, and max stays 100.
  EXPECT_EQ(mod.ParamInfos()[1].max, 100);  // range defaults 0, 100, 0
  EXPECT_EQ(mod.ParamInfos()[2].min, 1);
  EXPECT_EQ(mod.ParamInfos()[2].max, 100);
}

}  // namespace
}  // namespace dax::show
