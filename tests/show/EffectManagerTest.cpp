/*
 * Tests TDAXEffectManager, which reads the "TheEffect" project list in section Main and each
 * slide's "TheEffect" reference, then resolves every slide's entry, kind, values and duration.
 * Each test builds a document with test::Doc and constructs the manager from it and two size
 * numbers. It then queries project entries by index, slide entries by slide index, or entries by
 * name. The checks cover adding a missing list, the assertion on a null document, checked states
 * and custom variants, detached variant sections, shuffled slide order and reference chains.
 */
#include "show/EffectManager.h"

#include <gtest/gtest.h>

#include "ShowFixtures.h"
#include "foundation/Assert.h"

namespace dax::show {
namespace {

using test::Doc;

// The list has time 1500, one hourhand definition and two custom definitions. Five slides are
// declared: Slide1 refers to hh, Slide2 has no entry, and Slide3 and Slide4 name the built-ins
// quick and defowntime. There is no Slide5 section, and effect_fancy4 is the only variant section
// present.
constexpr std::string_view kProject = R"([Main]
object TheEffect:AnEffect
  time=1500
  object hh:hourhand
    stdidx=4
    key=checked
    checked=1
    action=11
    time=777
  end
  object fancy:custom
    stdidx=20
    key=a,b
    a=01
    b=110
    sectionfield=a,b
    slide_01_010=fancy4
    slide_01_100=fancy1
  end
  object plain:custom
    stdidx=21
    checked=1
    sectionfield=checked
  end
end
[Times]
opt_slidescount=5
[Slide1]
object TheEffect:AnEffect
  ref=hh
end
[Slide2]
[Slide3]
object TheEffect:AnEffect
  ref=quick
end
[Slide4]
object TheEffect:AnEffect
  ref=defowntime
end
[effect_fancy4]
object Container:Root
  x=1
end
)";

TEST(EffectManager, MissingProjectListIsAddedAndOnlyBuiltInsCount) {
  auto doc = Doc("[Times]\nopt_slidescount=1\n[Slide1]\n");
  // With 0 for both sizes the frame falls back to 1920 by 1080.
  TDAXEffectManager m(doc.Get(), 0, 0);
  EXPECT_EQ(m.FrameWidth(), 1920);
  EXPECT_EQ(m.FrameHeight(), 1080);
  ini::TIniObject* list = m.ProjectList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Type(), "AnEffect");
  // The manager has written the list into the document, creating section Main for it.
  EXPECT_EQ(doc->ReadString("Main", "TheEffect", "?"), "AnEffect");  // the object, in Main
  EXPECT_EQ(m.ProjectDefaultTimeText(), "2000");
  // With no definitions, only the three built-ins count: index 0 is "default" and index 2 is
  // "quick".
  EXPECT_EQ(m.ProjectEntryCount(), 3);
  EXPECT_EQ(m.ProjectEntry(0)->Name(), "default");
  EXPECT_EQ(m.ProjectEntry(2)->Name(), "quick");
  // An index equal to the count is past the end and yields null rather than failing.
  EXPECT_EQ(m.ProjectEntry(3), nullptr);
  EXPECT_EQ(m.ProjectEntry(2)->Value("caption"), "quick");
  EXPECT_FALSE(m.AnyEnabled());
  // a slide without "TheEffect" is a reference to "default": no enabled entry, so 0
  EXPECT_EQ(m.SlideDuration(0), 0);
  EXPECT_EQ(m.SlideEntry(0)->Name(), "default");
  // The slide's implicit reference to "default" has been written into Slide1 as an object.
  EXPECT_NE(doc->FindSection("Slide1")->FindObject("TheEffect", "AnEffect"), nullptr);
}

TEST(EffectManager, NoDocumentIsAnAssertionFailure) {
  try {
    TDAXEffectManager m(nullptr, 1, 1);
    // Reached only if the constructor returns, which would fail the test.
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("There is no IniFile for EffectRuller"),
              std::string::npos);
  }
}

TEST(EffectManager, ReferencesResolveNamesKindsValuesAndDurations) {
  auto doc = Doc(kProject);
  TDAXEffectManager m(doc.Get(), 600, 800);
  // hh, fancy and plain come first, then the three built-ins.
  EXPECT_EQ(m.ProjectEntryCount(), 6);  // three definitions, three built-ins
  EXPECT_TRUE(m.AnyEnabled());

  TEffectProp* hh = m.SlideEntry(0);
  ASSERT_NE(hh, nullptr);
  EXPECT_TRUE(hh->IsReference());
  EXPECT_EQ(hh->Name(), "hh");
  EXPECT_EQ(hh->KindName(), "hourhand");
  EXPECT_EQ(hh->KindIndex(), kKindHourhand);
  EXPECT_EQ(hh->Value("action"), "11");  // from the definition
  // hh sets time=777, yet its value and every definition's duration below come from the list's
  // 1500.
  EXPECT_EQ(hh->Value("time"), "1500");  // the definition's time is the project list's
  EXPECT_EQ(hh->Duration(), 0);          // a reference without its own time
  // Name lookup ignores case: "HH" finds "hh".
  EXPECT_EQ(m.EntryByName("HH")->Duration(), 1500);
  EXPECT_EQ(m.EntryByName("fancy")->Duration(), 1500);  // one project, one definition time

  // Slide2 has no object, so its entry is "default", which takes the list's 1500 because hh is
  // enabled here; compare the 0 in the first test.
  TEffectProp* byDefault = m.SlideEntry(1);  // the section had no entry
  EXPECT_EQ(byDefault->KindName(), "default");
  EXPECT_EQ(byDefault->KindIndex(), kKindDefault);
  EXPECT_EQ(byDefault->Duration(), 1500);

  TEffectProp* quick = m.SlideEntry(2);
  EXPECT_EQ(quick->KindIndex(), kKindQuick);
  EXPECT_EQ(quick->Duration(), 0);
  EXPECT_EQ(quick->Value("time"), "1500");

  // The order matters: "time" is absent before Duration() runs, and the call writes 1500 into the
  // reference object.
  TEffectProp* own = m.SlideEntry(3);
  EXPECT_EQ(own->Object()->FindKey("time"), nullptr);
  EXPECT_EQ(own->Duration(), 1500);
  EXPECT_EQ(own->Object()->ReadString("time", ""), "1500");  // written into the reference

  // Slide index 4 is within opt_slidescount=5 but has no section; -1 and 5 lie outside 0..4.
  EXPECT_EQ(m.SlideEntry(4), nullptr);  // no section
  EXPECT_EQ(m.SlideEntry(-1), nullptr);
  EXPECT_EQ(m.SlideEntry(5), nullptr);
  EXPECT_EQ(m.SlideDuration(4), 0);
}

// Each case has two keys, a and b, listed in "key", and each key holds a digit string. All ones is
// fully checked, and a mix of ones and other characters is partly checked. A key that is empty or
// has no 1 turns the entry off, as in "10" with "0".
TEST(EffectManager, CheckedStatesTable) {
  struct {
    const char* keys;
    const char* a;
    const char* b;
    int32_t state;
  } cases[] = {
      {"a,b", "1", "11", kCheckedFully},  {"a,b", "10", "1", kCheckedPartly},
      {"a,b", "01", "1", kCheckedPartly}, {"a,b", "0", "1", kCheckedOff},
      {"a,b", "", "1", kCheckedOff},      {"a,b", "x1", "11", kCheckedPartly},
      {"a,b", "10", "0", kCheckedOff},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " " + c.a + " " + c.b);
    // The document has one entry, e of kind gates, whose key list comes from the case.
    std::string text =
        "[Main]\nobject TheEffect:AnEffect\n object e:gates\n  key=" + std::string(c.keys) +
        "\n  a=" + c.a + "\n  b=" + c.b + "\n end\nend\n";
    auto doc = Doc(text);
    TDAXEffectManager m(doc.Get(), 1, 1);
    EXPECT_EQ(m.EntryByName("e")->CheckedState(), c.state);
  }
  auto doc =
      Doc("[Main]\nobject TheEffect:AnEffect\n object on:gates\n  checked=1\n end\n"
          " object off:gates\n  checked=yes\n end\nend\n");
  TDAXEffectManager m(doc.Get(), 1, 1);
  // Without a key list the "checked" key decides, and a non-numeric "yes" counts as off.
  EXPECT_EQ(m.EntryByName("on")->CheckedState(), kCheckedFully);  // no key list: "checked"
  EXPECT_EQ(m.EntryByName("off")->CheckedState(), kCheckedOff);
}

TEST(EffectManager, CustomVariantsDigitsAndKeys) {
  auto doc = Doc(kProject);
  TDAXEffectManager m(doc.Get(), 600, 800);
  TEffectProp* fancy = m.EntryByName("fancy");
  // The option list comes from "sectionfield"; a has 2 digits and b has 3, so there are 2 × 3 = 6
  // variants.
  EXPECT_EQ(fancy->OptionList(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(fancy->VariantCount(), 6);
  // The expectations fit index = a position × 3 + b position. Index 4 takes a[1] and b[1], both 1,
  // and its key slide_01_010 marks those positions. Index 3 takes b[0] (slide_01_100). Index 5
  // reaches b's trailing 0, and index 0 reaches a's leading 0.
  EXPECT_FALSE(fancy->VariantEnabled(0));  // "a" starts with "0"
  EXPECT_TRUE(fancy->VariantEnabled(4));
  EXPECT_TRUE(fancy->VariantEnabled(3));
  EXPECT_FALSE(fancy->VariantEnabled(5));
  EXPECT_FALSE(fancy->VariantEnabled(6));
  ASSERT_NE(fancy->VariantKey(4), nullptr);
  EXPECT_EQ(fancy->VariantKey(4)->Name(), "slide_01_010");
  EXPECT_EQ(fancy->VariantKey(5), nullptr);  // no such item
  // The value of slide_01_010, fancy4, names section effect_fancy4, which exists; slide_01_100
  // names fancy1, which does not.
  EXPECT_NE(fancy->VariantSection(4, false), nullptr);
  EXPECT_EQ(fancy->VariantSection(3, false), nullptr);  // "effect_fancy1" is absent
  EXPECT_TRUE(fancy->VariantUsable(4));

  // "checked" yields no options, so plain has one variant, and a "slide_1" key with the entry's
  // name is added for it.
  TEffectProp* plain = m.EntryByName("plain");  // "sectionfield" = "checked"
  EXPECT_TRUE(plain->OptionList().empty());
  EXPECT_EQ(plain->VariantCount(), 1);
  EXPECT_TRUE(plain->VariantEnabled(0));
  ASSERT_NE(plain->VariantKey(0), nullptr);
  EXPECT_EQ(plain->VariantKey(0)->Value(), "plain");  // "slide_1" added
  EXPECT_EQ(plain->VariantKey(1), nullptr);

  // hh has no "sectionfield", so it has no variants at all.
  EXPECT_EQ(m.EntryByName("hh")->VariantCount(), 0);
  EXPECT_FALSE(m.EntryByName("hh")->VariantEnabled(0));
}

TEST(EffectManager, VariantCountSaturatesAndStaysBounded) {
  // The entry has twelve options, o0 to o11, each holding 100000 zeros.
  std::string text =
      "[Main]\nobject TheEffect:AnEffect\n object big:custom\n  checked=1\n"
      "  sectionfield=";
  std::string options, values;
  for (int k = 0; k < 12; ++k) {
    // The first name has no comma: "o0", then ",o1", ",o2" and so on.
    text += (k ? ",o" : "o") + std::to_string(k);
    values += "  o" + std::to_string(k) + "=" + std::string(100000, '0') + "\n";
  }
  text += "\n" + values + " end\nend\n";
  auto doc = Doc(text);
  TDAXEffectManager m(doc.Get(), 1, 1);
  TEffectProp* big = m.EntryByName("big");
  // 100000^12 = 10^60, beyond int64, so the product stops at INT64_MAX; every digit is 0, so even
  // the index next to it is disabled.
  EXPECT_EQ(big->VariantCount(), INT64_MAX);  // 100000^12 does not fit
  EXPECT_FALSE(big->VariantEnabled(INT64_MAX - 1));
}

// VariantSlideSection returns a copy of the variant section completed with the definition's props
// and background keys plus defaults. It is called three times to show that repeated calls give the
// same result and never touch the document.
TEST(EffectManager, SlideSectionsAreDetachedCopies) {
  auto doc =
      Doc(std::string(kProject) + "[extra]\n");  // any later section, to check none is appended
  TDAXEffectManager m(doc.Get(), 600, 800);
  TEffectProp* fancy = m.EntryByName("fancy");
  ini::TIniObject* def = fancy->Object();
  // Of the three user props, prop2 names option key a and is left out, and prop3 is empty; only
  // prop1 and its value "speed" reach the Root object.
  def->WriteString("userprops", "3");
  def->WriteString("prop1", "id:speed;type:int");
  def->WriteString("prop2", "id:a;type:bits");  // excluded: an option key
  def->WriteString("prop3", "");
  def->WriteString("speed", "42");
  def->WriteString("bstyle", "3");
  def->WriteString("bcolor1", "255");
  const int sections = doc->SectionCount();
  for (int k = 0; k < 3; ++k) {
    TRef<ini::TIniSection> s = fancy->VariantSlideSection(4);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Name(), "effect_fancy4");
    ini::TIniObject* root = s->FindObject("Container", "Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->ReadString("x", ""), "1");
    EXPECT_EQ(root->ReadString("prop1", ""), "id:speed;type:int");
    EXPECT_EQ(root->ReadString("speed", ""), "42");
    EXPECT_EQ(root->FindKey("prop2"), nullptr);
    EXPECT_EQ(s->ReadString("bstyle", ""), "3");
    EXPECT_EQ(s->ReadString("bcolor1", ""), "255");
    EXPECT_EQ(s->ReadString("bcolor2", ""), "0");
    EXPECT_EQ(s->ReadString("bcolorStyle", ""), "1");
    EXPECT_EQ(s->ReadString("CustomEffBg", ""), "0");
    EXPECT_EQ(s->ReadString("TransparentBg", ""), "0");
    EXPECT_EQ(s->ReadString("CoverMode", ""), "1");
    // The width 800 and height 600 come from the constructor's third and second arguments.
    EXPECT_EQ(s->ReadString("opt_scr_width", ""), "800");
    EXPECT_EQ(s->ReadString("opt_scr_height", ""), "600");
  }
  // the document's own section is unchanged and the document did not grow
  EXPECT_EQ(doc->SectionCount(), sections);
  EXPECT_EQ(doc->FindSection("effect_fancy4")->FindKey("CoverMode"), nullptr);
  // a missing variant section gives an empty completed copy, still without touching the doc
  TRef<ini::TIniSection> missing = fancy->VariantSlideSection(3);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->ReadString("CoverMode", ""), "1");
  EXPECT_EQ(doc->SectionCount(), sections);
}

// Slide i's entry lies in the section the source shows as slide i, whatever the order.
TEST(EffectManager, SlideEntriesFollowTheSlideOrder) {
  auto doc =
      Doc("[Times]\nopt_slidescount=3\n"
          "[Slide1]\nobject TheEffect:AnEffect\n ref=one\nend\n"
          "[Slide2]\nobject TheEffect:AnEffect\n ref=two\nend\n"
          "[Slide3]\nobject TheEffect:AnEffect\n ref=three\nend\n");
  // The order is shuffled until slide 0 or 1 has moved, up to 200 tries, so the check below cannot
  // pass by identity order.
  auto order = MakeRef<TSlideRandomList>(3);
  for (int k = 0; k < 200 && order->SlideAt(0) == 0 && order->SlideAt(1) == 1; ++k)
    order->Shuffle();
  ASSERT_FALSE(order->SlideAt(0) == 0 && order->SlideAt(1) == 1);
  TDAXEffectManager m(doc.Get(), 0, 0, order);
  for (int64_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const ini::TIniSection* shown = SlideSection(*doc, order.Get(), i);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(m.SlideEntry(i), nullptr);
    EXPECT_EQ(m.SlideEntry(i)->Name(), shown->FindObject("TheEffect")->ReadString("ref", ""));
  }
}

TEST(EffectManager, ReferenceChainsInTheProjectListEnd) {
  // loop refers to itself and the quick definition refers to its own name; resolution must end
  // instead of following them forever.
  auto doc =
      Doc("[Main]\nobject TheEffect:AnEffect\n time=900\n object loop:AnEffect\n  ref=loop\n end\n"
          " object quick:AnEffect\n  ref=quick\n end\nend\n"
          "[Times]\nopt_slidescount=2\n[Slide1]\nobject TheEffect:AnEffect\n ref=loop\nend\n"
          "[Slide2]\nobject TheEffect:AnEffect\n ref=quick\nend\n");
  TDAXEffectManager m(doc.Get(), 1, 1);
  TEffectProp* loop = m.SlideEntry(0);
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->KindName(), "loop");
  // A kind name that matches nothing usable gives kKindDissolve.
  EXPECT_EQ(loop->KindIndex(), kKindDissolve);  // names nothing usable
  EXPECT_EQ(loop->Value("time"), "900");        // falls back to the project list
  EXPECT_EQ(m.SlideEntry(1)->KindIndex(), kKindQuick);
  // quick is a definition now, so the built-in quick is not added again: two definitions plus two
  // built-ins make 4.
  EXPECT_EQ(m.ProjectEntryCount(), 4);  // "quick" is an object of the list now
  EXPECT_EQ(m.ProjectEntry(0)->Name(), "loop");
}

}  // namespace
}  // namespace dax::show
