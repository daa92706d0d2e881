/*
 * Checks window placement against a fixed two-monitor layout, and the mapping from a show's [Main]
 * options to a window request. Placements runs each case through PlaceWindow and compares frame
 * style, outer rectangle, client size and full-screen flag. The second test loads option text into
 * an ini document, reads show options from it, and expects WindowModeOf to give the listed mode
 * and size for a 1280 × 1024 screen.
 */
#include "playback/WindowSizing.h"

#include <gtest/gtest.h>

#include <string>

namespace dax::playback {
namespace {

// Two monitors side by side: 1280 x 1024 (primary) and 1920 x 1080 to its right.
const TDisplayLayout kDisplays{{{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}}, 0, {0, 0, 3200, 1080}};

// One placement: the requested size, mode and switches, then the expected frame style, outer
// rectangle and client size.
struct Case {
  const char* name;
  int width, height;
  TWindowMode mode;
  TWindowSwitches switches;
  TFrameStyle frame;
  TScreenRect outer;
  int clientW, clientH;
};

TEST(WindowSizing, Placements) {
  // Worked scaling: 1920 × 1080 into 1280 wide is a factor of 2/3, so 720 high, centred at (1024 −
  // 720) / 2 = 152. Framed, the client must fit 1280 − 16 = 1264 wide, which gives 711 high and an
  // outer height of 771 at top 126.
  const Case cases[] = {
      {"full screen fills the primary monitor",
       800,
       600,
       TWindowMode::FullScreen,
       {},
       TFrameStyle::None,
       {0, 0, 1280, 1024},
       1280,
       1024},
      {"a window that fits is centred",
       800,
       600,
       TWindowMode::Borderless,
       {},
       TFrameStyle::None,
       {240, 212, 1040, 812},
       800,
       600},
      {"1920 x 1080 on 1280 x 1024: scaled to fit, aspect kept",
       1920,
       1080,
       TWindowMode::Borderless,
       {},
       TFrameStyle::None,
       {0, 152, 1280, 872},
       1280,
       720},
      {"framed: the frame is added and kept when scaling",
       1920,
       1080,
       TWindowMode::Framed,
       {},
       TFrameStyle::Fixed,
       {0, 126, 1280, 897},
       1264,
       711},
      {"resize switch",
       800,
       600,
       TWindowMode::Framed,
       {true, false, {}},
       TFrameStyle::Resizable,
       {232, 182, 1048, 842},
       800,
       600},
      {"display 2",
       1920,
       1080,
       TWindowMode::Borderless,
       {false, false, 2},
       TFrameStyle::None,
       {1280, 0, 3200, 1080},
       1920,
       1080},
      {"display beyond the monitors: the primary",
       800,
       600,
       TWindowMode::FullScreen,
       {false, false, 5},
       TFrameStyle::None,
       {0, 0, 1280, 1024},
       1280,
       1024},
      {"desktopalign: the whole desktop",
       800,
       600,
       TWindowMode::FullScreen,
       {false, true, 2},
       TFrameStyle::None,
       {0, 0, 3200, 1080},
       3200,
       1080},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases show 16 and 60 as the frame's added width and height: the resizable 800 × 600
    // window has an outer 816 × 660, centred at 232, 182.
    TWindowPlacement p = PlaceWindow(c.width, c.height, c.mode, kDisplays, c.switches, 16, 60);
    EXPECT_EQ(p.frame, c.frame);
    EXPECT_EQ(p.outer, c.outer);
    EXPECT_EQ(p.clientWidth, c.clientW);
    EXPECT_EQ(p.clientHeight, c.clientH);
    // Only full-screen mode reports full screen; a borderless window that fills a monitor does
    // not.
    EXPECT_EQ(p.fullScreen, c.mode == TWindowMode::FullScreen);
  }
}

TEST(WindowSizing, WindowModeOfTheShow) {
  struct Case {
    const char* main;
    TWindowRequest want;
  };
  const Case cases[] = {
      {"", {TWindowMode::FullScreen, 1280, 1024}},
      {"opt_scr_full=0\n", {TWindowMode::Borderless, 640, 480}},
      {"opt_scr_full=0\nopt_scr_width=800\nopt_scr_height=600\n",
       {TWindowMode::Borderless, 800, 600}},
      {"opt_scr_full=0\nopt_withoutborder=0\nopt_scr_width=800\nopt_scr_height=600\n",
       {TWindowMode::Framed, 800, 600}},
      {"opt_scr_full=3\nopt_scr_width=800\nopt_scr_height=600\n",
       {TWindowMode::Borderless, 800, 600}},
      // Other values keep their frame but take the screen's size.
      {"opt_scr_full=2\nopt_withoutborder=0\nopt_scr_width=800\nopt_scr_height=600\n",
       {TWindowMode::Framed, 1280, 1024}},
      // Sizes of zero or less would divide in the window sizing.
      {"opt_scr_full=3\nopt_scr_width=0\nopt_scr_height=-5\n", {TWindowMode::Borderless, 640, 480}},
      {"opt_scr_full=0\nopt_scr_width=800\nopt_scr_height=0\n",
       {TWindowMode::Borderless, 640, 480}},
  };
  // Each case's text follows the [Main] header, so an empty string means no options at all, which
  // reads as full screen at the screen's size.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.main);
    auto doc = MakeRef<ini::TIniFile>();
    doc->LoadFromText(std::string("[Main]\n") + c.main);
    EXPECT_EQ(WindowModeOf(show::TShowOptions::Read(*doc), 1280, 1024), c.want);
  }
}

}  // namespace
}  // namespace dax::playback
