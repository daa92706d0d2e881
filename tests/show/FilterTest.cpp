/*
 * Tests the colour filters built from "Filter" objects and the lookup tables made from their
 * chains. The checks cover pixel results, the HSL model, identity under neutral settings, chain
 * kinds, table caching in TColorGradeWrapper, parameter parsing and editing, the registry, reuse
 * in LoadFilter, and keyframe loading. Helpers put a body into section S, create each filter with
 * CreateFilter and link them tail to head with SetNext. Single pixels go through Filtered, and
 * whole tables are compared bytewise with SameBytes.
 */
#include "show/ObjectFilters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ShowFixtures.h"
#include "foundation/Log.h"
#include "show/ObjectMods.h"
#include "show/ObjectProps.h"

namespace dax::show {
namespace {

using test::Doc;

// Section "S" holding `body`: "Filter" objects written as "object Name:Filter ... end".
TRef<ini::TIniFile> FilterDoc(const std::string& body) {
  // Every helper below looks objects up in this one section.
  return Doc("[S]\n" + body);
}

// Dereferences the object without a check, so i must be below the section's object count.
const ini::TIniObject& Obj(const ini::TIniFile& doc, int i) {
  return *doc.FindSection("S")->Object(i);
}

// One filter made from "object <name>:Filter" with `keys`.
TRef<TObjectFilter> Make(const std::string& name, const std::string& keys,
                         TRef<ini::TIniFile>& keep) {
  // keep receives the document, so the caller still holds it after Make returns.
  keep = FilterDoc("object " + name + ":Filter\n" + keys + "end\n");
  return CreateFilter(Obj(*keep, 0));
}

// A chain made from consecutive filter objects.
TRef<TObjectFilter> Chain(const ini::TIniFile& doc) {
  TRef<TObjectFilter> head, tail;
  for (int i = 0; i < doc.FindSection("S")->ObjectCount(); ++i) {
    TRef<TObjectFilter> f = CreateFilter(Obj(doc, i));
    // Objects CreateFilter does not accept are skipped, and the chain links the rest in document
    // order.
    if (!f) continue;
    if (tail)
      tail->SetNext(f);
    else
      head = f;
    tail = f;
  }
  return head;
}

struct Rgb {
  int r, g, b;
  // Defaulted equality and the stream operator below let EXPECT_EQ compare and print colours.
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb Filtered(TObjectFilter& f, Rgb c) {
  // The pixel is stored B, G, R, A with alpha 7, so the check below shows that the filter writes
  // alpha 255.
  uint8_t px[4] = {static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.r),
                   7};
  uint8_t* rows[1] = {px};
  f.Apply(rows, 1, 1);
  EXPECT_EQ(px[3], 255) << "alpha";
  // The result is read back from bytes 2, 1 and 0 in R, G, B order.
  return {px[2], px[1], px[0]};
}

bool SameBytes(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Scanline(y), b.Scanline(y), static_cast<size_t>(a.Width()) * 4) != 0)
      return false;
  return true;
}

TEST(Filters, HandComputedEntries) {
  struct Case {
    const char* name;
    const char* keys;
    Rgb in, want;
  };
  // Brightness adds its value and clamps: 250 + 50 gives 255. Contrast -100 collapses every
  // channel to 127. For Levels the results truncate: 64 gives 255 × 0.2510^(1/3) ≈ 160.8, so 160.
  // With Min 100 and Max 200, 150 maps to 50/100 × 255 = 127.5, so 127.
  const std::vector<Case> cases = {
      {"BrightContrast", "contrast=-100\n", {0, 0, 0}, {127, 127, 127}},
      {"BrightContrast", "contrast=-100\n", {255, 255, 255}, {127, 127, 127}},
      {"BrightContrast", "contrast=-100\n", {3, 200, 90}, {127, 127, 127}},
      {"BrightContrast", "bright=50\n", {10, 100, 250}, {60, 150, 255}},
      {"BrightContrast", "bright=-50\n", {10, 100, 250}, {0, 50, 200}},
      // γ = 1/3: 255 × (v ÷ 255)^(1/3)
      {"Levels", "Med=50\n", {64, 128, 255}, {160, 202, 255}},
      {"Levels", "Min=100\nMax=200\n", {50, 150, 250}, {0, 127, 255}},
      // Max below Min: x clamped to 0 instead of a NaN power.
      {"Levels", "Min=200\nMax=100\nMed=30\n", {0, 150, 250}, {0, 0, 0}},
      {"Colorization", "Color=#FF8000\n", {0, 0, 0}, {0, 0, 0}},
      {"Colorization", "Color=#FF8000\n", {100, 100, 100}, {207, 104, 0}},
      {"Colorization", "Color=#FF8000\n", {255, 255, 255}, {255, 255, 0}},
      {"Colorization", "Color=#FF8000\n", {200, 50, 20}, {159, 80, 0}},
      {"Colorization", "Color=#FF8000\nAmount=50\nPreset=Warm\n", {200, 50, 20}, {180, 65, 10}},
      {"Colorisation2", "Color=#FF8000\n", {100, 100, 100}, {99, 50, 0}},
      {"Colorisation2", "Color=#FF8000\n", {255, 255, 255}, {254, 127, 0}},
      {"Colorisation2", "Color=#FF8000\n", {200, 50, 20}, {199, 25, 0}},
      {"Colorisation3", "Color=#FF8000\n", {100, 100, 100}, {199, 100, 0}},
      {"Colorisation3", "Color=#FF8000\n", {255, 255, 255}, {255, 255, 0}},
      {"Colorisation3", "Color=#FF8000\n", {200, 50, 20}, {255, 50, 0}},
      {"HSL", "Hue=120\n", {255, 0, 0}, {0, 255, 0}},
      {"HSL", "Hue=-120\n", {255, 0, 0}, {0, 0, 255}},
      {"HSL", "Saturation=-100\n", {255, 0, 0}, {128, 128, 128}},
      {"HSL", "Lightness=100\n", {30, 60, 90}, {255, 255, 255}},
      {"HSL", "Hue=90\n", {128, 128, 128}, {128, 128, 128}},
      {"Invert", "", {10, 20, 30}, {245, 235, 225}},
  };
  for (const Case& c : cases) {
    TRef<ini::TIniFile> doc;
    TRef<TObjectFilter> f = Make(c.name, c.keys, doc);
    ASSERT_TRUE(f) << c.name;
    EXPECT_EQ(Filtered(*f, c.in), c.want) << c.name << " " << c.keys << " on " << c.in;
  }
}

TEST(Filters, HslModel) {
  // Grey has no hue: no division by max − min.
  THsl grey = RgbToHsl(77, 77, 77);
  EXPECT_EQ(grey.h, 0);
  EXPECT_EQ(grey.s, 0);
  EXPECT_EQ(grey.l, 77);
  THsl green = RgbToHsl(0, 255, 0);
  EXPECT_DOUBLE_EQ(green.h, 85);
  EXPECT_DOUBLE_EQ(green.s, 255);
}

TEST(Filters, NeutralSettingsAreTheIdentity) {
  const TBitmap volume = IdentityVolume();
  const TBitmap strip = IdentityStrip();
  const std::vector<std::pair<const char*, const char*>> neutral = {
      {"BrightContrast", "bright=0\ncontrast=0\n"},   {"Levels", "Min=0\nMed=0\nMax=255\n"},
      {"HSL", "Hue=0\nSaturation=0\nLightness=0\n"},  {"Colorization", "Amount=0\nColor=#123456\n"},
      {"Colorisation2", "Amount=0\nColor=#123456\n"},
  };
  for (const auto& [name, keys] : neutral) {
    TRef<ini::TIniFile> doc;
    // Each neutral filter must leave both lookup kinds equal to the identity volume or strip.
    TColorGradeWrapper w(Make(name, keys, doc));
    for (TFilterKind kind : {TFilterKind::CrossChannel, TFilterKind::PerChannel}) {
      const TGradeTable& t = BuildLookup(w, kind);
      EXPECT_TRUE(SameBytes(*t.bitmap, t.volume ? volume : strip))
          << name << (t.volume ? " volume" : " strip");
    }
  }

  TRef<ini::TIniFile> doc;
  TRef<TObjectFilter> hsl = Make("HSL", "", doc);
  // A fixed seed keeps the random pixels repeatable; 4 MiB is 2^20 pixels laid out as one row.
  std::mt19937 random(26);
  std::vector<uint8_t> pixels(4u << 20);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(random());
  std::vector<uint8_t> before = pixels;
  uint8_t* rows[1] = {pixels.data()};
  hsl->Apply(rows, 1 << 20, 1);
  int moved = 0;
  for (size_t i = 0; i < pixels.size(); i += 4)
    moved += std::memcmp(&pixels[i], &before[i], 3) != 0;
  EXPECT_EQ(moved, 0) << "of a million random colours";
}

TEST(Filters, InvertTwiceIsTheIdentity) {
  // The names differ only in case and both build Invert filters, so the two inversions cancel.
  auto doc = FilterDoc("object Invert:Filter\nend\nobject INVERT:Filter\nend\n");
  TColorGradeWrapper w(Chain(*doc));
  EXPECT_TRUE(SameBytes(*BuildLookup(w, TFilterKind::CrossChannel).bitmap, IdentityVolume()));
}

TEST(Filters, VolumeLayoutMatchesTheDevice) {
  // Lattice colour (r, g, b) at pixel (r, b × 32 + g), each level i·8 + i div 4.
  TBitmap v = IdentityVolume();
  ASSERT_EQ(v.Width(), 32);
  ASSERT_EQ(v.Height(), 1024);
  EXPECT_EQ(v.Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(v.Pixel(31, 31 * 32 + 31), 0xFFFFFFFFu);
  EXPECT_EQ(v.Pixel(4, 5 * 32 + 6), 0xFF000000u | (33u << 16) | (49u << 8) | 41u);
}

TEST(Filters, ChainKindsAndTables) {
  struct Case {
    const char* body;
    TFilterKind kind;
  };
  // An enabled HSL or a Colorization makes the chain cross-channel. A disabled HSL, Levels,
  // BrightContrast, Colorisation3 and Invert keep it per-channel.
  const std::vector<Case> cases = {
      {"object HSL:Filter\nHue=10\nend\nobject Levels:Filter\nend\n", TFilterKind::CrossChannel},
      {"object Levels:Filter\nend\nobject BrightContrast:Filter\nend\n", TFilterKind::PerChannel},
      {"object HSL:Filter\nDisable=1\nend\n", TFilterKind::PerChannel},
      {"object Colorization:Filter\nend\n", TFilterKind::CrossChannel},
      {"object Colorisation3:Filter\nend\nobject Invert:Filter\nend\n", TFilterKind::PerChannel},
  };
  for (const Case& c : cases) {
    auto doc = FilterDoc(c.body);
    TRef<TObjectFilter> chain = Chain(*doc);
    EXPECT_EQ(ChainKind(chain.Get()), c.kind) << c.body;
    TColorGradeWrapper w(chain);
    const TGradeTable& t = BuildLookup(w, ChainKind(chain.Get()));
    EXPECT_EQ(t.volume, c.kind == TFilterKind::CrossChannel) << c.body;
    // A volume is 32 slices of 32 rows, 1024 high; a strip is 16 rows.
    EXPECT_EQ(t.bitmap->Height(), t.volume ? 1024 : 16) << c.body;
  }
}

TEST(Filters, ValueFilterMixedIsLoggedNotRaised) {
  std::string path = ::testing::TempDir() + "filters_log.txt";
  ASSERT_TRUE(Log().OpenFile(path));
  // A TDaxObjectMod at the head mixed with a value filter is reported as cross-channel, and the
  // conflict goes to the log instead of an exception. The log is read back from a temporary file
  // that is removed afterwards.
  auto mod = MakeRef<TDaxObjectMod>(nullptr);
  auto doc = FilterDoc("object HSL:Filter\nend\n");
  TRef<TObjectFilter> hsl = Chain(*doc);
  mod->SetNext(hsl);
  EXPECT_EQ(ChainKind(mod.Get()), TFilterKind::CrossChannel);
  Log().Close();
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Error: Value filters can`t be combined"), std::string::npos);
  std::remove(path.c_str());
}

TEST(Filters, StripFiltersApplyTailFirstAndCopyRows) {
  // Tail first: Invert, then bright +50; head first would give 205 at grey 0.
  auto doc = FilterDoc("object BrightContrast:Filter\nbright=50\nend\nobject Invert:Filter\nend\n");
  TColorGradeWrapper w(Chain(*doc));
  const TGradeTable& t = BuildLookup(w, TFilterKind::PerChannel);
  const TBitmap& b = *t.bitmap;
  // Grey 0 inverts to 255 and +50 clamps to 255, white; 255 inverts to 0 and becomes 50, 0x32.
  EXPECT_EQ(b.Pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(b.Pixel(255, 0), 0xFF323232u);
  for (int y = 1; y < 16; ++y)
    EXPECT_EQ(std::memcmp(b.Scanline(y), b.Scanline(0), 256 * 4), 0) << "row " << y;
}

TEST(Filters, TablesRebuildOnChainSignatureAndShape) {
  auto doc = FilterDoc("object Levels:Filter\nMed=50\nend\nobject HSL:Filter\nDisable=1\nend\n");
  TRef<TObjectFilter> chain = Chain(*doc);
  TColorGradeWrapper w(chain);
  EXPECT_TRUE(w.Dirty());
  // The first build clears Dirty, and an unchanged chain returns the same bitmap pointer.
  auto first = BuildLookup(w, TFilterKind::PerChannel).bitmap;
  EXPECT_FALSE(w.Dirty());
  EXPECT_EQ(BuildLookup(w, TFilterKind::PerChannel).bitmap, first) << "kept";

  // The disabled filter's edit changes the signature: rebuilt, equal.
  EXPECT_TRUE(chain->Next()->SetParamText(0, "40"));
  EXPECT_TRUE(w.Dirty());
  auto second = BuildLookup(w, TFilterKind::PerChannel).bitmap;
  EXPECT_NE(second, first);
  EXPECT_TRUE(SameBytes(*second, *first));

  // Asking for a cross-channel table gives a volume even for this per-channel chain.
  EXPECT_TRUE(BuildLookup(w, TFilterKind::CrossChannel).volume);
  w.SetChain(Chain(*doc));
  EXPECT_TRUE(w.Dirty()) << "a new chain object";

  // A source bitmap replaces the identity.
  auto source = std::make_shared<TBitmap>(256, 16);
  source->Fill(0xFF102030);
  TColorGradeWrapper plain;
  // With no chain, a given source bitmap comes back with its own pixels.
  EXPECT_EQ(BuildLookup(plain, TFilterKind::PerChannel, source).bitmap->Pixel(200, 9), 0xFF102030u);
}

TEST(Filters, SignatureWrapsAsUnsigned) {
  // The signature sums the $rev values as unsigned 64-bit numbers, with -1 as 2^64 − 1. So (2^63 −
  // 1) + 2 + (2^64 − 1) wraps to 2^63 = 9223372036854775808, and without the -1 the sum is 2^63 +
  // 1.
  auto doc = FilterDoc(
      "object Invert:Filter\n$rev=9223372036854775807\nend\n"
      "object Invert:Filter\n$rev=2\nend\nobject Invert:Filter\n$rev=-1\nend\n");
  TColorGradeWrapper w(Chain(*doc));
  EXPECT_EQ(w.Signature(), "9223372036854775808");
  auto doc2 = FilterDoc(
      "object Invert:Filter\n$rev=9223372036854775807\nend\n"
      "object Invert:Filter\n$rev=2\nend\n");
  w.SetChain(Chain(*doc2));
  EXPECT_EQ(w.Signature(), "9223372036854775809");
}

TEST(Filters, KeysAreReadThroughTheOptionTable) {
  struct Case {
    const char* name;
    const char* keys;
    std::vector<std::string> want;
  };
  // Values are clamped to each option's range: bright 500 gives 100 and Max 999 gives 255.
  // contrast -7.9 truncates to -7. nan, inf, 1e400 and "x" read as 0. An unreadable colour gives
  // #808080, while "10,20,30" is read as an R,G,B triple.
  const std::vector<Case> cases = {
      {"BrightContrast", "bright=500\ncontrast=-7.9\n", {"100", "-7"}},
      {"BrightContrast", "bright=nan\ncontrast=inf\n", {"0", "0"}},
      {"Levels", "Min=-3\nMed=1e400\nMax=999\n", {"0", "0", "255"}},
      {"HSL", "Hue=-720\nSaturation=x\nLightness=-100\n", {"-180", "0", "-100"}},
      {"Colorization", "Amount=250\nColor=junk\nPreset=Sepia\n", {"100", "#808080", "Sepia"}},
      {"Colorisation3", "Color=10,20,30\n", {"100", "#0A141E", ""}},
  };
  for (const Case& c : cases) {
    TRef<ini::TIniFile> doc;
    TRef<TObjectFilter> f = Make(c.name, c.keys, doc);
    ASSERT_EQ(f->ParamCount(), static_cast<int>(c.want.size())) << c.name;
    for (int i = 0; i < f->ParamCount(); ++i)
      EXPECT_EQ(f->ParamText(i), c.want[static_cast<size_t>(i)]) << c.name << " " << c.keys;
  }
}

TEST(Filters, EditorChangesTheFilterNotTheDocument) {
  TRef<ini::TIniFile> doc;
  // The lower-case "hsl" finds the registry's HSL entry.
  TRef<TObjectFilter> f = Make("hsl", "$rev=41\nHue=10\n", doc);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->DisplayName(), FindFilterInfo("HSL")->displayName);
  // Text that is not a number and parameter index 7 are both rejected without raising $rev.
  EXPECT_FALSE(f->SetParamText(0, "abc"));
  EXPECT_FALSE(f->SetParamText(7, "1"));
  EXPECT_EQ(f->Rev(), 41);
  // An accepted edit raises $rev from 41 to 42 and changes the filter only; the document keeps Hue
  // 10 and $rev 41.
  EXPECT_TRUE(f->SetParamText(0, "120"));
  EXPECT_EQ(f->Rev(), 42);
  EXPECT_EQ(f->ParamText(0), "120");
  EXPECT_EQ(Filtered(*f, {255, 0, 0}), (Rgb{0, 255, 0}));
  EXPECT_EQ(Obj(*doc, 0).ReadString("Hue", ""), "10");
  EXPECT_EQ(Obj(*doc, 0).ReadInt64("$rev", 0), 41);
  // The edited filter no longer matches its document: a reload reads it again.
  EXPECT_NE(LoadFilter(Obj(*doc, 0), f).Get(), f.Get());
}

TEST(Filters, RegistryAndReuse) {
  std::vector<std::string> names;
  // The registry is a linked list through next, walked in the order expected below.
  for (const TFilterInfo* i = FilterRegistry(); i; i = i->next) names.push_back(i->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Levels", "Colorization", "BrightContrast", "HSL",
                                             "Colorisation2", "Colorisation3", "Invert"}));
  auto doc = FilterDoc(
      "object levels:Filter\nid={a}\n$rev=3\nend\n"
      "object Levels:Filter\nid={a}\n$rev=4\nend\n"
      "object Levels:Filter\nid={b}\n$rev=3\nend\n"
      "object Blur:Filter\nend\n");
  // LoadFilter returns the previous filter when name, ignoring case, id and $rev all match. It
  // builds a new one on a new $rev or another id, and gives null for an unknown name such as Blur.
  TRef<TObjectFilter> first = LoadFilter(Obj(*doc, 0), nullptr);
  ASSERT_TRUE(first);
  EXPECT_EQ(LoadFilter(Obj(*doc, 0), first).Get(), first.Get());
  EXPECT_NE(LoadFilter(Obj(*doc, 1), first).Get(), first.Get()) << "new $rev";
  EXPECT_NE(LoadFilter(Obj(*doc, 2), first).Get(), first.Get()) << "other id";
  EXPECT_FALSE(LoadFilter(Obj(*doc, 3), first)) << "unknown name";
}

TEST(Filters, KeyframesLoadThroughTheLoader) {
  // The loader is installed through a free function, so it is cleared at the end and later tests
  // start without it.
  SetFilterLoader(&LoadFilter);
  auto doc =
      Doc("[S]\nobject Container:Root\n  object Obj:Image\n    GUID={1}\n"
          "    object K0:KeyPoint\n      Time=0\n"
          "      object Levels:Filter\n        id={l}\n      end\n"
          "      object Sharpen:Filter\n      end\n"
          "      object Invert:Filter\n        id={i}\n      end\n"
          "    end\n  end\nend\n");
  auto root = MakeRef<TDaxObjectProps>();
  const ini::TIniObject& top = *doc->FindSection("S")->FindObject("Container");
  root->BuildProps(top, {1000, 0, 0});
  const TDaxKeyFrame& kf = *root->Children()[0]->KeyFrames()[0];
  std::vector<std::string> ids;
  // Sharpen is not a registered filter, so the keyframe keeps only the Levels and Invert filters,
  // in document order.
  for (const TObjectFilter* f = kf.Filters().Get(); f; f = f->Next().Get()) ids.push_back(f->Id());
  EXPECT_EQ(ids, (std::vector<std::string>{"{l}", "{i}"}));
  SetFilterLoader(nullptr);
}

}  // namespace
}  // namespace dax::show
