// The page curl through the golden fixture: from an edge, from a corner, raised towards the
// eye, and with a coloured back, a quarter, half and three quarters of the way.
#include <string>
#include <utility>

#include "TransitionGlFixture.h"
#include "transitions/PageCurl.h"
#include "transitions/TransitionKinds.h"

namespace dax::transitions::test {
namespace {

using PageCurlGl = TransitionGlFixture;

// The filter the kind table makes from these option texts, as a show would give them.
TRef<gfx::TDrawFilter> CurlFilter(std::initializer_list<std::pair<const char*, const char*>> values,
                                  const gfx::TIntRect& slide) {
  auto holder = MakeRef<show::TDaxFilter>();
  holder->duration = 1000;
  holder->effect = MakeRef<show::TDaxEffect>(show::kEffectCurling);
  for (const auto& [name, text] : values) {
    const show::TParamSlot* at = show::FindParam(show::kEffectCurling, name);
    EXPECT_TRUE(at) << name;
    if (at) holder->effect->ReadParam(*at, text);
  }
  TRef<gfx::TDrawFilter> filter = MakeTransitionFilter(*holder, slide, nullptr, 0);
  EXPECT_TRUE(dynamic_cast<TPageCurlFilter*>(filter.Get()));
  return filter;
}

struct TCurlGolden {
  const char* name;
  std::initializer_list<std::pair<const char*, const char*>> values;
};

TEST_F(PageCurlGl, Goldens) {
  // "direction" flags count from the text's end: flag 5 the left edge, flag 1 the bottom-right
  // corner, flag 7 the top edge, flag 4 the right edge.
  const TCurlGolden cases[] = {
      {"curl_edge", {{"direction", "00010000"}, {"radius", "0.1"}}},
      {"curl_corner", {{"direction", "00000001"}, {"radius", "0.1"}, {"pipe", "0"}}},
      {"curl_volume",
       {{"direction", "01000000"}, {"radius", "0.15"}, {"usevolume", "1"}, {"3dvolume", "0.5"}}},
      // Reversed: the outgoing slide rolls away towards the left, its back in green.
      {"curl_color",
       {{"direction", "00001000"},
        {"action", "01"},
        {"radius", "0.1"},
        {"pipe", "0"},
        {"usecolor", "1"},
        {"color", "#00FF00"}}},
  };
  for (const TCurlGolden& c : cases) {
    for (const int percent : {25, 50, 75}) {
      const std::string name = std::string(c.name) + "_" + std::to_string(percent);
      SCOPED_TRACE(name);
      const TBitmap frame = Transition(CurlFilter(c.values, Slide()), percent * 10.0, name);
      ExpectGolden(frame, name);
    }
  }
}

TEST_F(PageCurlGl, HalfWayShowsBothSlidesAndTheRoll) {
  // From the left edge, R = 26, the long wrap: the roll line at −26 + 282 / 2 = 115. Left of
  // the roll the incoming slide lies flat, right of it the outgoing one is untouched.
  const TBitmap edge =
      Transition(CurlFilter({{"direction", "00010000"}, {"radius", "0.1"}}, Slide()), 500, "");
  ExpectNear(edge, 20, 70, 0xFF00A2FF, 3);   // incoming cell (0, 2)
  ExpectNear(edge, 240, 70, 0xFFFFA340, 3);  // outgoing cell (7, 2)
  // Reversed from the right edge with a green back: the outgoing sheet's roll line runs from
  // the left edge's far side, at 256 − 282 / 2 = 115 half way; with the short wrap its back
  // covers [115, 141) and folds on over [56, 115), in green. Where it has rolled off, on the
  // right, the incoming slide shows.
  const TBitmap back = Transition(CurlFilter({{"direction", "00001000"},
                                              {"action", "01"},
                                              {"radius", "0.1"},
                                              {"pipe", "0"},
                                              {"usecolor", "1"},
                                              {"color", "#00FF00"}},
                                             Slide()),
                                  500, "");
  for (const int x : {70, 120}) {
    const uint32_t pixel = back.Pixel(x, 70);
    EXPECT_EQ(pixel >> 16 & 0xFF, 0u) << x << std::hex << " " << pixel;
    EXPECT_EQ(pixel & 0xFF, 0u) << x << std::hex << " " << pixel;
    EXPECT_GT(pixel >> 8 & 0xFF, 40u) << x << std::hex << " " << pixel;
  }
  ExpectNear(back, 20, 70, 0xFFFFA200, 3);   // outgoing cell (0, 2), still flat
  ExpectNear(back, 240, 70, 0xFF00A3FF, 3);  // incoming cell (7, 2)
}

}  // namespace
}  // namespace dax::transitions::test
