#include "show/ShowOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ShowFixtures.h"

namespace dax::show {
namespace {

TShowOptions Read(const std::string& main) {
  return TShowOptions::Read(*test::Doc("[Main]\n" + main));
}

TEST(ShowOptions, OneKeyTwoDefaultsAndOptionalNumbers) {
  // The design size lays the slides out; the same keys size a window, with their own defaults.
  const TShowOptions none = Read("");
  EXPECT_EQ(none.designWidth, 1920);
  EXPECT_EQ(none.designHeight, 1080);
  EXPECT_EQ(none.windowWidth, 640);
  EXPECT_EQ(none.windowHeight, 480);
  EXPECT_FALSE(none.ratio);
  EXPECT_TRUE(none.withoutBorder);
  EXPECT_TRUE(none.keyboardControl);
  EXPECT_EQ(none.minorVersion, 13);

  const TShowOptions sized = Read("opt_scr_width=-3\nopt_scr_height=600\nopt_scr_ratio=1.5\n");
  EXPECT_EQ(sized.designWidth, 1920);  // no size for a layout
  EXPECT_EQ(sized.windowWidth, -3);    // the window rule decides what it makes of it
  EXPECT_EQ(sized.designHeight, 600);
  EXPECT_EQ(sized.ratio, 1.5);
  EXPECT_FALSE(Read("opt_scr_ratio=wide\n").ratio);  // not a number: as if not given

  const TShowOptions input = Read(
      "opt_leftmouse=Next slide\nopt_exitonmove=1\nopt_synchpermitcontrol=0\nopt_lockf1=1\n"
      "opt_oggpath=plug\\daxogg.dll\nopt_customdialogscount=2\n");
  EXPECT_EQ(input.leftMouse, "Next slide");
  EXPECT_TRUE(input.exitOnMove);
  EXPECT_FALSE(input.keyboardControl);
  EXPECT_TRUE(input.lockF1);
  EXPECT_EQ(input.oggPath, "plug\\daxogg.dll");
  EXPECT_EQ(input.customDialogCount, 2);
}

TEST(ShowOptions, LogoAndNavigationPanel) {
  const TShowOptions none = Read("");
  EXPECT_FALSE(none.logo);
  EXPECT_EQ(none.logoSize, 10);
  EXPECT_EQ(none.logoOpacity, 100);
  EXPECT_EQ(none.navPosition, "Center");
  EXPECT_EQ(none.navViewScale, 10);
  EXPECT_EQ(none.navFadeOutMs, 1000);
  EXPECT_EQ(none.navFadeInMs, 500);
  EXPECT_TRUE(none.navInWindow);
  EXPECT_TRUE(none.navVideoExit);
  EXPECT_FALSE(none.hideNavBar);
  EXPECT_TRUE(none.navButtons.empty());

  // The names run up to the first missing one, whatever the count says.
  const TShowOptions some = Read(
      "opt_logo=1\nopt_logo_fn=l.png\nopt_logo_pos=7\nopt_logo_size=12.5\nopt_cp=Right-Bottom\n"
      "opt_nav_hideinterval=-4\nopt_newnavbuttons_count=5\nopt_newnavbutton1=home\n"
      "opt_newnavbutton2=help\nopt_newnavbutton4=exit\n");
  EXPECT_TRUE(some.logo);
  EXPECT_EQ(some.logoFile, "l.png");
  EXPECT_EQ(some.logoPosition, 7);
  EXPECT_EQ(some.logoSize, 12.5);
  EXPECT_EQ(some.navPosition, "Right-Bottom");
  EXPECT_EQ(some.navHideIntervalSec, 0);
  EXPECT_EQ(some.navButtonCount, 5);
  EXPECT_EQ(some.navButtons, (std::vector<std::string>{"home", "help"}));

  // At most 64 names.
  std::string many;
  for (int k = 1; k <= 70; ++k) many += "opt_newnavbutton" + std::to_string(k) + "=home\n";
  EXPECT_EQ(Read(many).navButtons.size(), 64u);
}

TEST(ShowOptions, MusicOptionsAndTheSyncTable) {
  const TShowOptions none = Read("");
  EXPECT_FALSE(none.musicSync);
  EXPECT_FALSE(none.fullyPlaySound);
  EXPECT_EQ(none.repeatText, "");  // while the end mode defaults to repeat
  EXPECT_EQ(none.endMode, TEndMode::Repeat);
  const TShowOptions set = Read("opt_syncmode=1\nopt_fullyplaysound=1\nopt_repeat=Repeat\n");
  EXPECT_TRUE(set.musicSync);
  EXPECT_TRUE(set.fullyPlaySound);
  EXPECT_EQ(set.repeatText, "Repeat");

  // Positions never fall back; a missing one stays where the one before is.
  const auto doc = test::Doc(
      "[Times]\nopt_synchpos1=5000\nopt_synchpos2=3000\nopt_synchpos4=9000\nopt_synchpos5=1\n");
  EXPECT_EQ(ReadSyncTable(*doc, 5), (std::vector<double>{0, 5000, 5000, 5000, 9000}));
  EXPECT_EQ(ReadSyncTable(*doc, 0), std::vector<double>{0});
  EXPECT_EQ(ReadSyncTable(*test::Doc(""), 2), (std::vector<double>{0, 0}));
}

// The player's libraries take options from the table, never from the document: a read of an
// "opt_" key there would bypass the table's defaults and ranges.
TEST(ShowOptions, NoOptionIsReadOutsideTheTable) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  for (const char* folder : {"src/playback", "src/audio", "src/app"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(DAX_SOURCE_DIR) / folder)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        const size_t comment = line.find("//");
        const size_t key = line.find("\"opt_");
        if (key != std::string::npos && key < comment)
          found.push_back(fs::relative(entry.path(), DAX_SOURCE_DIR).string() + ":" +
                          std::to_string(number) + ": " + line);
      }
    }
  }
  std::ostringstream text;
  for (const std::string& f : found) text << f << "\n";
  EXPECT_TRUE(found.empty()) << text.str();
}

}  // namespace
}  // namespace dax::show
