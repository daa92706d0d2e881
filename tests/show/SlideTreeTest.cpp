/*
 * Builds slide object trees from show documents with BuildSlide and checks them through DumpTree,
 * rebuilds, time scaling, hit testing, colour transforms, shared host resources and compound
 * bitmaps. Each tree hangs on a TDaxSlideHost with a 400 × 300 design size. Built reads the Main,
 * Times and slide sections of one document. A rebuild reuses the objects that keep both their GUID
 * and their kind. A kept build copies its section, so the tree outlives the document.
 */
#include "show/DaxSlide.h"

#include <gtest/gtest.h>

#include <string>

#include "ShowFixtures.h"
#include "container/FileAccessor.h"
#include "image/ColorProfile.h"
#include "image/ShowPictures.h"

namespace dax::show {
namespace {

using test::Doc;

// The pictures, when given, carry the colour profile that object and background colours pass
// through. The 400 × 300 design size is the space hit-test coordinates are given in.
TRef<TDaxSlideHost> Host(TRef<image::TShowPictures> pictures = nullptr) {
  auto host = MakeRef<TDaxSlideHost>(container::DefaultAccessor(), std::move(pictures));
  host->SetDesignSize(400, 300);
  return host;
}

// Main supplies show-wide defaults such as the opt_ background, section holds the slide's objects,
// and Times gives the sync positions. transIn and nextTrans are the incoming and the next
// transition lengths. The first false makes this a fresh build rather than a rebuild; the second
// false has the tree read the document's own section instead of a kept copy.
TRef<TDaxSlide> Built(const ini::TIniFile& doc, const std::string& section, int index,
                      TRef<TDaxSlideHost> host = Host(), double transIn = 0, double nextTrans = 0) {
  auto slide = MakeRef<TDaxSlide>(std::move(host));
  BuildSlide(*slide, doc.FindSection("Main"), doc.FindSection(section), false, transIn, nextTrans,
             index, false, doc.FindSection("Times"));
  return slide;
}

const char* kShow =
    "[Main]\nopt_bstyle=3\nopt_bcolorstyle=2\nopt_bcolor1=255\nopt_bcolor2=16711680\n"
    "[Times]\nopt_slidescount=2\nopt_synchpos1=4000\nopt_synchpos2=9000\n"
    "[Slide1]\n"
    "[Slide2]\nbstyle=1\nbcolor=65280\n"
    "object Top:Root\n"
    "  object Pic:Image\n    GUID={a}\n    AnimEnable=1\n    AnimColumns=0\n"
    "    ImageName=p.png\n    Action=7,2\n"
    "    object K:KeyPoint\n      Opacity=50\n    end\n"
    "    object Odd:Whatever\n      GUID={b}\n"
    "      object Inner:Box\n        GUID={c}\n        Size=10,-5\n        HideMode=3\n"
    "        DeltaTime1=500\n        DeltaTime2=500\n        Alpha1=300\n"
    "        Color2=#102030\n        FillMode=tlbrgradient\n      end\n"
    "    end\n"
    "  end\n"
    "  object Cap:Button\n    GUID={d}\n    Theme=Blue\n"
    "    object T1:Text\n      GUID={e}\n      Text=One\\nTwo\n      FontStyle=Bold,italic\n"
    "    end\n"
    "    object T2:Text\n      GUID={f}\n      Text=\\n\n      TextColor=1,2,3\n"
    "      TextAlign=Right\n    end\n"
    "  end\n"
    "  object M:MaskStencil\n    GUID={g}\n  end\n"
    "end\n";

TEST(SlideTree, DumpsOfBuiltTrees) {
  auto doc = Doc(kShow);
  const std::string before = doc->SaveToBytes();

  // Slide1 stored opt_bcolor1=255 and opt_bcolor2=16711680, read low byte first as red and blue,
  // so they dump as #FF0000 and #0000FF.
  auto first = Built(*doc, "Slide1", 0);
  // No root object: an empty "Container"; the background comes from "Main" under "opt_".
  EXPECT_EQ(DumpTree(*first),
            "TDaxSlide Slide1 index=0 time=0..4000 trans=0,0 "
            "background=2,#FF0000,#0000FF,2\n");

  // Index 1 runs from the first sync position to the second, 4000..9000. Odd has no kind the
  // builder knows, so its Inner box dumps directly under Pic. Inner's window is 4000 + 500 to 9000
  // − 500 from its two DeltaTimes; Size=10,-5 dumps as 10x0, Alpha1=300 as 255, and AnimColumns=0
  // as 1x1.
  auto second = Built(*doc, "Slide2", 1);
  EXPECT_EQ(DumpTree(*second),
            "TDaxSlide Slide2 index=1 time=4000..9000 trans=0,0 background=0,#00FF00\n"
            "  TDaxImage Pic kind=5 action=7,2 image=p.png anim=1x1,0,0,0,\n"
            "    TDaxBox Inner kind=2 hidefacing=1 hideturned=1 window=4500..8500 "
            "size=10x0 fill=3,#000000/255,#102030/255\n"
            "  TDaxButton Cap kind=7 theme=Blue opacity=100,100\n"
            "    TDaxText T1 kind=6 shadow=16,#000000/255,59,1.5,45,0 antialiased=0 "
            "color=#FFFFFF/255 font=Arial style=1 text=\"One\"\n"
            "    TDaxText T2 kind=6 shadow=16,#000000/255,59,1.5,45,0 antialiased=0 "
            "color=#010203/255 font=Arial align=2 text=\" \"\n"
            "  TDaxMaskStencil M kind=10 transp=1\n");
  EXPECT_EQ(doc->SaveToBytes(), before);  // nothing written into the shared document
  EXPECT_EQ(second->Child(0)->Props().Children().size(), 1u);  // "Odd" keeps its record

  // Kept copies survive the document.
  auto kept = MakeRef<TDaxSlide>(Host());
  // The true after the slide index asks for a kept copy of the section. That is why SlideSection()
  // differs from the document's own, and why Theme can still be read after doc is released.
  BuildSlide(*kept, doc->FindSection("Main"), doc->FindSection("Slide2"), false, 0, 0, 1, true,
             doc->FindSection("Times"));
  EXPECT_NE(kept->SlideSection(), doc->FindSection("Slide2"));
  doc = nullptr;
  EXPECT_EQ(kept->Child(1)->Name(), "Cap");
  EXPECT_EQ(kept->Child(1)->Props().Object()->ReadString("Theme", ""), "Blue");
}

TEST(SlideTree, RebuildReusesObjectsByGuid) {
  auto doc = Doc(kShow);
  auto host = Host();
  auto slide = Built(*doc, "Slide2", 1, host);
  // These raw pointers are taken before the rebuild; comparing them afterwards shows which objects
  // were kept.
  TDaxObject* pic = slide->Child(0);
  TDaxObject* button = slide->Child(1);
  TDaxObject* text = button->Child(0);

  // The same objects in another order, one changed to another kind, one gone.
  auto changed =
      Doc("[Slide2]\nobject Top:Root\n"
          "  object Cap:Button\n    GUID={d}\n    Theme=Red\n"
          "    object T1:Text\n      GUID={e}\n    end\n  end\n"
          "  object Pic:Image\n    GUID={a}\n    AnimEnable=1\n  end\n"
          "  object M:Box\n    GUID={g}\n  end\n"
          "end\n");
  // This rebuild has no Main or Times section. Cap and Pic are matched by GUID {d} and {a} and
  // reused in their new order, and Theme is re-read as Red. M, now a Box under GUID {g}, gets a
  // new object because its kind changed.
  BuildSlide(*slide, nullptr, changed->FindSection("Slide2"), true, 0, 0, 1, false, nullptr);
  ASSERT_EQ(slide->ChildCount(), 3);
  EXPECT_EQ(slide->Child(0), button);
  EXPECT_EQ(static_cast<TDaxButton*>(button)->Theme(), "Red");
  EXPECT_EQ(button->Child(0), text);
  EXPECT_EQ(slide->Child(1), pic);
  EXPECT_EQ(slide->Child(2)->ClassName(), "TDaxBox");  // a changed kind makes a new object
  // The new object's bound record points back to this same property set.
  EXPECT_EQ(&slide->Child(2)->Props().BoundObject()->Props(), &slide->Child(2)->Props());
}

TEST(SlideTree, TimesScalingAndVisibility) {
  const std::string times = "[Times]\nopt_slidescount=1\nopt_synchpos1=4000\n";
  auto keyframes = [](const std::string& slideKeys) {
    return "[Slide1]\n" + slideKeys +
           "object Container:Root\n  object B:Box\n    GUID={1}\n    DeltaTime1=500\n"
           "    object K0:KeyPoint\n      Opacity=0\n    end\n"
           "    object K1:KeyPoint\n      Time=2000\n      Opacity=100\n    end\n"
           "  end\nend\n";
  };
  struct Case {
    const char* name;
    std::string slideKeys;
    double nextTrans;
    double t;
    float opacity;
  };
  // Unscaled, opacity runs from 0 at time 0 to 100 at 2000, so t = 1000 gives 50. Mode 1 designs
  // t0 + t2 = 2000 ms against 4000 shown, so times double and t = 2000 gives 50. Mode 2 shows 5000
  // − 1000 of next transition = 4000 against a designed 2000, which doubles times the same way.
  const Case cases[] = {
      {"no scaling", "", 0, 1000, 50},
      {"mode 1: designed t0 + t2", "ScaleMode=1\nScaleTimes=1500,0,500\n", 0, 2000, 50},
      {"mode 2: designed t0, shown without the next transition", "ScaleMode=2\nScaleTimes=2000\n",
       1000, 2000, 50},
      {"other modes do not scale", "ScaleMode=3\nScaleTimes=1000\n", 0, 1000, 50},
      {"designed length 0 does not scale", "ScaleMode=1\nScaleTimes=0,5,0\n", 0, 1000, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Doc(times + keyframes(c.slideKeys));
    auto slide = Built(*doc, "Slide1", 0, Host(), 0, c.nextTrans);
    TDaxObject& box = *slide->Child(0);
    slide->Evaluate(c.t, true);
    EXPECT_FLOAT_EQ(box.Props().Value(kOpacity), c.opacity);
  }

  auto doc = Doc(times + keyframes(""));
  auto slide = Built(*doc, "Slide1", 0, Host(), 300, 700);
  // PrevEffectEnd is transIn (300), and NextEffectBegin is the sync position (4000). SlideEnd is
  // that sync position plus nextTrans, 4000 + 700 = 4700.
  EXPECT_EQ(slide->OriginTime(TTimeOrigin::PrevEffectEnd), 300);
  EXPECT_EQ(slide->OriginTime(TTimeOrigin::NextEffectBegin), 4000);
  EXPECT_EQ(slide->OriginTime(TTimeOrigin::SlideEnd), 4700);
  TDaxObject& box = *slide->Child(0);
  // Before 500 the box lies outside the window that DeltaTime1 opens, so Evaluate reports false;
  // at exactly 500 it is inside.
  EXPECT_FALSE(box.Evaluate(499.9, false));
  box.SetChanged(false);
  EXPECT_TRUE(box.Evaluate(500, false));
  EXPECT_TRUE(box.Changed());  // it entered its window
  box.SetChanged(false);
  // Changed() marks entering the window, not later value changes, so the box is still shown at
  // 4700 without being marked again.
  EXPECT_TRUE(box.Evaluate(4700, false));
  EXPECT_FALSE(box.Changed());
}

TEST(SlideTree, ActionTexts) {
  struct Case {
    const char* text;
    TActionKind kind;
    int number;
    const char* rest;
  };
  // An action text is a kind, then an optional number, then the rest taken whole, commas included.
  // Kinds 17 and 20 and unparsable parts (a non-numeric number such as "7,x" or a text that is not
  // a kind such as "next") give None with number 0 and empty text.
  const Case cases[] = {
      {"7", TActionKind::GoToSlide, 0, ""},
      {"7,3", TActionKind::GoToSlide, 3, ""},
      {"8,0,http://a.b/?x=1,2", TActionKind::OpenLink, 0, "http://a.b/?x=1,2"},
      {"19,-5,", TActionKind::GoToTime, -5, ""},
      {"", TActionKind::None, 0, ""},
      {"next", TActionKind::None, 0, ""},
      {"15,0,About", TActionKind::ShowDialog, 0, "About"},
      {"16", TActionKind::ExitWithCode1, 0, ""},
      // The panel's own kind is never read from a show.
      {"20", TActionKind::None, 0, ""},
      {"17", TActionKind::None, 0, ""},
      {"7,x", TActionKind::None, 0, ""},
      {"3,", TActionKind::None, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TDaxActionInfo a = ParseAction(c.text);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.number, c.number);
    EXPECT_EQ(a.text, c.rest);
  }
}

TEST(SlideTree, HitTest) {
  // Design 400 x 300. A: 200 x 100 in the middle; B: a 50 x 50 square turned 45 degrees,
  // centred at (100, 150); C covers everything but lets clicks through; D lies over A but
  // only from 3 s on; F and G are turned away, F hides then, G hides while facing.
  auto doc =
      Doc("[Times]\nopt_slidescount=1\nopt_synchpos1=5000\n"
          "[Slide1]\nobject Container:Root\n"
          "  object A:Box\n    GUID={a}\n    Size=200,100\n    Action=7,3\n  end\n"
          "  object B:Box\n    GUID={b}\n    Size=50,50\n"
          "    object K:KeyPoint\n      Position=-25,0\n      Angle=45\n    end\n  end\n"
          "  object C:Box\n    GUID={c}\n    Size=400,300\n    TranspForClick=1\n  end\n"
          "  object D:Box\n    GUID={d}\n    Size=20,20\n    DeltaTime1=3000\n  end\n"
          "  object F:Box\n    GUID={f}\n    Size=40,40\n    HideMode=2\n"
          "    object K:KeyPoint\n      Position=0,-40\n      AngleY=180\n    end\n  end\n"
          "  object G:Box\n    GUID={g}\n    Size=40,40\n    HideMode=1\n"
          "    object K:KeyPoint\n      Position=-40,-40\n      AngleY=180\n    end\n  end\n"
          "end\n");
  auto slide = Built(*doc, "Slide1", 0);
  slide->Evaluate(1000, true);
  struct Probe {
    double x, y;
    const char* name;     // empty: nothing
    const char* flipped;  // with the opposite facing sign
  };
  // With sign 1, F (hidden when turned) is hidden and G (hidden while facing) is shown. The
  // opposite sign swaps both, which the flipped names record.
  const Probe probes[] = {
      {200, 150, "A", "A"}, {110, 120, "A", "A"}, {130, 150, "B", "B"},
      {100, 180, "B", "B"}, {120, 130, "A", "A"},  // inside B's square were it not turned
      {50, 50, "", ""},                            // only C, which is transparent for clicks
      {200, 30, "", "F"},   {40, 30, "G", ""},
  };
  for (const auto& p : probes) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    for (int sign : {1, -1}) {
      const char* want = sign > 0 ? p.name : p.flipped;
      auto hit = HitTest(*slide, p.x, p.y, sign);
      if (!*want) {
        // The streamed name is only built when the expectation fails, and that is exactly when hit
        // holds a value.
        EXPECT_FALSE(hit.has_value()) << hit->object->Name();
        continue;
      }
      ASSERT_TRUE(hit.has_value());
      EXPECT_EQ(hit->object->Name(), want);
    }
  }
  // Without a sign the default facing applies. The hit carries the class name and the parsed
  // Action, here 7,3 read as GoToSlide 3.
  auto a = HitTest(*slide, 200, 150);
  EXPECT_EQ(a->className, "TDaxBox");
  EXPECT_EQ(a->action.kind, TActionKind::GoToSlide);
  EXPECT_EQ(a->action.number, 3);

  slide->Evaluate(3500, true);  // D is now inside its window, over A
  EXPECT_EQ(HitTest(*slide, 200, 150)->object->Name(), "D");
}

TEST(SlideTree, ColoursGoThroughTheShowsTransform) {
  auto doc =
      Doc("[Slide1]\nbstyle=1\nbcolor=255\nobject Container:Root\n"
          "  object B:Box\n    GUID={b}\n    Color1=#FF0000\n  end\nend\n");
  auto pictures =
      MakeRef<image::TShowPictures>(container::DefaultAccessor(), image::BuiltinAdobeRgbProfile());
  // Both slides are built from the same document, so any difference between them comes only from
  // the pictures' Adobe RGB profile.
  auto managed = Built(*doc, "Slide1", -1, Host(pictures));
  auto plain = Built(*doc, "Slide1", -1, Host());
  auto box = [](const TRef<TDaxSlide>& s) {
    return static_cast<const TDaxBox*>(s->Child(0))->Color1();
  };
  EXPECT_EQ(box(plain).r, 255);
  EXPECT_EQ(plain->Background().color1.r, 255);
  // sRGB red lies inside the wider Adobe RGB gamut: less than full red there.
  EXPECT_LT(box(managed).r, 240);
  EXPECT_GT(box(managed).r, 150);
  // The background goes through the same transform as object colours, so the same red lands on the
  // same value.
  EXPECT_EQ(box(managed), managed->Background().color1);
}

TEST(SlideTree, SharedResourcesLiveWhileHeld) {
  auto host = Host();
  int made = 0;
  auto maker = [&] {
    ++made;
    return TRef<image::TSysBitmapStore>(MakeRef<image::TWrapperBitmapStore>("r", TBitmap(4, 4)));
  };
  // A key the host does not recognise yields null without calling maker; the count of 200 below
  // depends on that.
  EXPECT_EQ(host->Resource("Unknown: x", maker), nullptr);
  for (int frame = 0; frame < 100; ++frame) {
    // Each slide of a long show holds what it uses, then lets go.
    auto a = host->Resource("Shadow: 16:0:pic.png", maker);
    auto b = host->Resource("Shadow: 16:0:pic.png", maker);
    auto c = host->Resource("Text: " + std::to_string(frame), maker);
    EXPECT_EQ(a, b);
    EXPECT_LE(host->ResourceCount(), 3u);
  }
  // Sweep returns 0 once nothing is held and 1 while held keeps the buffer alive.
  EXPECT_EQ(host->Sweep(), 0u);
  EXPECT_EQ(made, 200);  // the shadow once per frame (nobody held it between), each text once
  auto held = host->Resource("SlideEffectBuffer", maker);
  EXPECT_EQ(host->Sweep(), 1u);
}

TEST(SlideTree, CompoundBitmapReadsOverlappingPieces) {
  TBitmap left(3, 2), right(3, 3);
  left.Fill(0xFF0000FF);
  right.Fill(0xFF00FF00);
  TCompoundBitmap compound(5, 4);
  compound.AddPiece(left, -1, 0);
  compound.AddPiece(right, 3, 1);
  TBitmap rows;
  compound.ReadRows(1, 4, rows);  // rows 1..4; row 4 lies outside
  ASSERT_EQ(rows.Width(), 5);
  ASSERT_EQ(rows.Height(), 4);
  // Left, placed at x = -1, loses its first column and covers x 0..1 of rows 0..1. Right, at (3,
  // 1), covers x 3..4 of rows 1..3, because its third column falls off the 5-wide bitmap. Output
  // row 0 (compound row 1) shows both pieces, rows 1..2 only right, and row 3 (compound row 4)
  // nothing.
  const uint32_t expected[4][5] = {{0xFF0000FF, 0xFF0000FF, 0, 0xFF00FF00, 0xFF00FF00},
                                   {0, 0, 0, 0xFF00FF00, 0xFF00FF00},
                                   {0, 0, 0, 0xFF00FF00, 0xFF00FF00},
                                   {0, 0, 0, 0, 0}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(rows.Pixel(x, y), expected[y][x]) << x << "," << y;
}

}  // namespace
}  // namespace dax::show
