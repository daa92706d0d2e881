#include "show/ObjectGrading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShowFixtures.h"

namespace dax::show {
namespace {

using test::Doc;

// An image "Obj" whose keyframes are the given bodies, each at its time.
TRef<ini::TIniFile> ImageDoc(const std::vector<std::string>& keys) {
  std::string text = "[S]\nobject Container:Root\n  object Obj:Image\n    GUID={1}\n";
  for (size_t i = 0; i < keys.size(); ++i)
    text += "    object K" + std::to_string(i) + ":KeyPoint\n" + keys[i] + "    end\n";
  text += "  end\nend\n";
  return Doc(text);
}

const ini::TIniObject& Root(const ini::TIniFile& doc) {
  return *doc.FindSection("S")->FindObject("Container");
}

class ObjectGradingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = FilterLoader();
    SetFilterLoader(&LoadFilter);
  }
  void TearDown() override { SetFilterLoader(previous_); }

  // The grading of the image of `doc` at time t.
  gfx::TGrading At(const ini::TIniFile& doc, double t) {
    root_->BuildProps(Root(doc), {3000, 0, 0});
    TDaxObjectProps& props = *root_->Children()[0];
    props.EvaluateAt(t, false);
    return grading_.At(props);
  }

  TFilterLoader previous_ = nullptr;
  TRef<TDaxObjectProps> root_ = MakeRef<TDaxObjectProps>();
  TObjectGrading grading_;
};

constexpr const char* kInvert = "      object Invert:Filter\n      end\n";
constexpr const char* kHsl = "      object HSL:Filter\n        Hue=120\n      end\n";

// What a table does to a colour: the strip's curves, or the volume's lattice point.
uint32_t Lookup(const TBitmap& table, int r, int g, int b) {
  if (table.Width() == 256) {
    return 0xFF000000u | (table.Pixel(r, 0) & 0xFF0000u) | (table.Pixel(g, 0) & 0xFF00u) |
           (table.Pixel(b, 0) & 0xFFu);
  }
  // Lattice i stands for i·8 + i div 4: 0 and 31 are 0 and 255.
  const auto at = [](int v) { return v == 255 ? 31 : v / 8; };
  return table.Pixel(at(r), at(b) * 32 + at(g)) | 0xFF000000u;
}

TEST_F(ObjectGradingTest, TheColorGroupPicksTablesAndBlend) {
  struct TCase {
    const char* name;
    std::vector<std::string> keys;
    double t;
    int mode;
    float blend;
    uint32_t firstRed, secondRed;  // what each table makes of pure red
  } cases[] = {
      {"no filter anywhere", {"Time=0\n", "Time=1000\n"}, 500, 0, 0, 0, 0},
      {"one keyframe", {std::string("Time=0\n") + kInvert}, 500, 2, 0, 0xFF00FFFF, 0xFF00FFFF},
      {"none to invert",
       {"Time=0\n", std::string("Time=1000\n") + kInvert},
       500,
       2,
       0.5f,
       0xFFFF0000,
       0xFF00FFFF},
      {"after the last",
       {"Time=0\n", std::string("Time=1000\n") + kInvert},
       2000,
       2,
       0,
       0xFF00FFFF,
       0xFF00FFFF},
      // One volume makes both volumes: the identity one and "Invert" as a volume.
      {"hue to invert",
       {std::string("Time=0\n") + kHsl, std::string("Time=1000\n") + kInvert},
       250,
       1,
       0.25f,
       0xFF00FF00,
       0xFF00FFFF},
      {"none to hue",
       {"Time=0\n", std::string("Time=1000\n") + kHsl},
       750,
       1,
       0.75f,
       0xFFFF0000,
       0xFF00FF00},
      // A keyframe without group 6 is passed over: its filter grades nothing.
      {"filter outside the group",
       {"Time=0\n", std::string("Time=1000\ngrps=191\n") + kInvert},
       500,
       0,
       0,
       0,
       0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = ImageDoc(c.keys);
    root_ = MakeRef<TDaxObjectProps>();
    const gfx::TGrading g = At(*doc, c.t);
    EXPECT_EQ(g.mode, c.mode);
    if (c.mode == 0) {
      EXPECT_FALSE(g.first);
      continue;
    }
    ASSERT_TRUE(g.first && g.second);
    EXPECT_FLOAT_EQ(g.blend, c.blend);
    EXPECT_EQ(g.first->Width(), c.mode == 1 ? 32 : 256);
    EXPECT_EQ(g.second->Width(), g.first->Width());
    EXPECT_EQ(Lookup(*g.first, 255, 0, 0), c.firstRed);
    EXPECT_EQ(Lookup(*g.second, 255, 0, 0), c.secondRed);
  }
}

// An unchanged chain keeps its table (the drawer's texture goes by it); a new revision of
// a filter makes a new one.
TEST_F(ObjectGradingTest, TablesAreRebuiltOnlyWhenTheChainChanges) {
  const auto keys = [](const char* rev, const char* hue) {
    return std::vector<std::string>{"Time=0\n", std::string("Time=1000\n") +
                                                    "      object HSL:Filter\n        id={h}\n"
                                                    "        $rev=" +
                                                    rev + "\n        Hue=" + hue + "\n      end\n"};
  };
  auto doc = ImageDoc(keys("1", "120"));
  const gfx::TGrading a = At(*doc, 500);
  const gfx::TGrading b = At(*doc, 700);
  ASSERT_EQ(a.mode, 1);
  EXPECT_EQ(a.second, b.second);
  EXPECT_EQ(Lookup(*b.second, 255, 0, 0), 0xFF00FF00u);
  // The document read again, unchanged: the same table.
  auto same = ImageDoc(keys("1", "120"));
  EXPECT_EQ(At(*same, 500).second, a.second);
  auto changed = ImageDoc(keys("2", "-120"));
  const gfx::TGrading c = At(*changed, 500);
  ASSERT_EQ(c.mode, 1);
  EXPECT_NE(c.second, a.second);
  EXPECT_EQ(Lookup(*c.second, 255, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(grading_.Kept(), 1u);
}

}  // namespace
}  // namespace dax::show
