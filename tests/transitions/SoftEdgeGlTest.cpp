// The soft-edged families and "hourhand" on OpenGL: two patterned slides through each at a
// few times, against golden frames, with a pixel on each side of the front checked by hand.
#include <string>
#include <utility>
#include <vector>

#include "TransitionGlFixture.h"
#include "transitions/TransitionKinds.h"

namespace dax::transitions::test {
namespace {

// One golden row: the frame name, the effect kind, option texts read into the effect by parameter
// name, the smoothness passed to SetSmoothness, the moment of the transition to render, and the
// two pixels checked by hand, in slide pixels.
struct TGlCase {
  const char* golden;
  uint32_t kind;
  std::vector<std::pair<std::string, std::string>> options;
  double smoothline;
  double time;  // of 1000 ms
  // A pixel showing the incoming slide (cold colours) and one showing the outgoing (warm);
  // x < 0: not checked.
  int coldX, coldY, warmX, warmY;
};

using show::kEffectGates, show::kEffectHourhand, show::kEffectPage, show::kEffectShapes;
// Only the middle of the nine direction characters is set, which makes "hourhand" a clock, as
// SweepsTest shows; action "10" gives the plain clock and "01" its mirror image.
const std::vector<std::pair<std::string, std::string>> kClock = {{"direction", "000010000"},
                                                                 {"action", "10"}};
const std::vector<std::pair<std::string, std::string>> kMirrored = {{"direction", "000010000"},
                                                                    {"action", "01"}};
// The pivot is the top-left corner of the 3 × 3 grid, pushed out by 0.2 of (w + h) / 2, so on this
// slide 0.2 × (256 + 144) / 2 = 40 px.
const std::vector<std::pair<std::string, std::string>> kUpLeft = {
    {"direction", "100000000"}, {"action", "10"}, {"offset", "0.2"}};
const std::vector<std::pair<std::string, std::string>> kDown = {
    {"direction", "000000010"}, {"action", "10"}, {"offset", "0.1"}};
// The first of the three shape characters picks the circle; the centre is given in percent of the
// slide, so on a 320 × 180 slide 30, 70 would be 96, 126.
const std::vector<std::pair<std::string, std::string>> kCircle = {
    {"direction", "100"}, {"action", "01"}, {"centerx", "30"}, {"centery", "70"}};
// The last page direction, which SoftEdgeTest measures from the top-left corner as x + y.
const std::vector<std::pair<std::string, std::string>> kCorner = {{"direction", "00000001"}};

// The 25 % and 75 % down sweeps are compared with their golden frames only: coldX is −1, so the
// hand-checked pixels are skipped.
const TGlCase kCases[] = {
    {"clock_25", kEffectHourhand, kClock, 0.15, 250, 250, 5, 5, 140},
    {"clock_50", kEffectHourhand, kClock, 0.15, 500, 250, 70, 5, 70},
    {"clock_75", kEffectHourhand, kClock, 0.15, 750, 5, 140, 5, 5},
    {"clock_mirror_50", kEffectHourhand, kMirrored, 0.15, 500, 5, 70, 250, 70},
    {"clock_mirror_75", kEffectHourhand, kMirrored, 0.15, 750, 250, 140, 250, 5},
    {"sweep_upleft_50", kEffectHourhand, kUpLeft, 0.35, 500, 250, 3, 3, 140},
    {"sweep_down_25", kEffectHourhand, kDown, 0.35, 250, -1, 0, -1, 0},
    {"sweep_down_50", kEffectHourhand, kDown, 0.35, 500, 3, 70, 252, 70},
    {"sweep_down_75", kEffectHourhand, kDown, 0.35, 750, -1, 0, -1, 0},
    {"soft_circle_25", kEffectShapes, kCircle, 0.1, 250, 76, 100, 200, 20},
    {"soft_circle_50", kEffectShapes, kCircle, 0.1, 500, 76, 100, 250, 5},
    {"soft_square_50",
     kEffectShapes,
     {{"direction", "001"}, {"action", "01"}, {"centerx", "75"}, {"centery", "30"}},
     0.1,
     500,
     192,
     43,
     5,
     140},
    {"soft_gates_50", kEffectGates, {{"direction", "10000000"}}, 0.1, 500, 5, 70, 128, 70},
    {"soft_gates_diagonal_50", kEffectGates, {{"direction", "00000010"}}, 0, 500, 128, 72, 5, 5},
    {"soft_page_edge_50", kEffectPage, {{"direction", "00001000"}}, 0, 500, 20, 70, 240, 70},
    {"soft_page_corner_25", kEffectPage, kCorner, 0.1, 250, 5, 5, 250, 140},
    {"soft_page_corner_50", kEffectPage, kCorner, 0.1, 500, 5, 5, 250, 140},
    {"soft_page_corner_75", kEffectPage, kCorner, 0.1, 750, 5, 5, 250, 140},
};

using SoftEdgeGl = TransitionGlFixture;

TEST_F(SoftEdgeGl, GoldenFrames) {
  for (const TGlCase& c : kCases) {
    SCOPED_TRACE(c.golden);
    auto holder = MakeRef<show::TDaxFilter>();
    holder->effect = MakeRef<show::TDaxEffect>(c.kind);
    // FindParam is dereferenced unchecked, so each option name must be a parameter of the row's
    // kind.
    for (const auto& [name, text] : c.options)
      holder->effect->ReadParam(*show::FindParam(c.kind, name), text);
    holder->effect->SetSmoothness(c.smoothline);
    holder->duration = 1000;
    // No outgoing slide object is passed; the fixture's Transition renders both patterned slides.
    TRef<gfx::TDrawFilter> filter = MakeTransitionFilter(*holder, Slide(), nullptr, 0);
    ASSERT_TRUE(filter);
    const TBitmap frame = Transition(filter, c.time, c.golden);
    ExpectGolden(frame, c.golden);
    // Rows with a negative coldX skip the pixel checks; their warm coordinates are not read.
    if (c.coldX >= 0) {
      // The incoming slide has no red, the outgoing one full red.
      EXPECT_LT(frame.Pixel(c.coldX, c.coldY) >> 16 & 0xFF, 8u) << "incoming";
      // Red within 8 of zero or of 255 leaves room for rounding and filtering, but a pixel inside
      // the soft band would fail.
      EXPECT_GT(frame.Pixel(c.warmX, c.warmY) >> 16 & 0xFF, 247u) << "outgoing";
    }
  }
}

}  // namespace
}  // namespace dax::transitions::test
