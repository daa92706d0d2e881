// The show options the player reads from "Main" and "Times", each read once, from one table of
// (key, type, default, range) rows, so that every library sees the same value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ini/IniFile.h"
#include "show/SlideTimeline.h"

namespace dax::show {

constexpr char kDefaultCaption[] = "DaxViewer v5.6";

struct TShowOptions {
  // The table's defaults: what a show without a "Main" or "Times" section gets.
  TShowOptions();
  // Every row of the table read from the document.
  static TShowOptions Read(const ini::TIniFile& document);

  int32_t designWidth;           // opt_scr_width: not positive gives the default
  int32_t designHeight;          // opt_scr_height
  int32_t windowWidth;           // opt_scr_width again: the window's size when not full screen
  int32_t windowHeight;          // opt_scr_height again
  int32_t fullScreen;            // opt_scr_full: 1 = full screen; 0 and 3 take the window size
  bool withoutBorder;            // opt_withoutborder: a window without a frame
  bool fixedSize;                // opt_scr_fullfixedsize: the design size, never enlarged
  std::optional<double> ratio;   // opt_scr_ratio: the aspect ratio of shows before version 13
  int32_t minorVersion;          // MinorVersion
  bool screenSaverInput;         // opt_ssaver
  bool navigationPanel;          // opt_fcp
  int32_t hideCursor;            // opt_hidecursor: 0 never, 1 hidden, 2 after the interval
  int64_t hideIntervalSec;       // opt_hc2_hideinterval, 0 ... 2^31 - 1
  TEndMode endMode;              // opt_repeat: "repeat", "close" or "stop"
  bool pauseWhenInactive;        // opt_pausewheninactive
  bool manualShow;               // opt_manualshow
  bool lockWheel;                // opt_lockwheel
  std::string caption;           // opt_scr_caption
  bool noExclusive;              // opt_scr_noexclusive
  int32_t hiderColor;            // opt_scr_hidercolor, a COLORREF
  double unsharpAmount;          // opt_scr_unsharpamount: not finite (or beyond float) gives 0
  std::string exeName;           // opt_exefn: the program file the show is built as
  int64_t runAppOnExit;          // opt_runapponexit: 1 a program, 2 another show
  bool runAppOnExitIfLastSlide;  // opt_runapponexitiflastslide
  std::string runAppOnExitName;  // opt_runapponexitfn
  std::string projectFilePath;   // ProjectFilePath: set when the show keeps a slide order
  int32_t customDialogCount;     // opt_customdialogscount
  std::string leftMouse;         // opt_leftmouse: the action's name ("Next slide", ...)
  std::string rightMouse;        // opt_rightmouse
  std::string doubleClick;       // opt_dblclick
  bool exitOnMove;               // opt_exitonmove
  bool keyboardControl;          // opt_synchpermitcontrol
  bool lockF1;                   // opt_lockf1
  std::string wmaPath;           // opt_wmapath: the show's WMA plug-in (never loaded)
  std::string oggPath;           // opt_oggpath: the show's OGG plug-in (ours stands in)
  int32_t slideCount;            // Times/opt_slidescount, 0 ... kMaxSlideCount
  bool musicSync;                // opt_syncmode: the slides keep to the soundtrack
  bool fullyPlaySound;           // opt_fullyplaysound: a sound comment plays past its slide
  std::string repeatText;        // opt_repeat as written; endMode reads it with a default

  bool logo;                   // opt_logo: the logo is shown (with a file name)
  std::string logoFile;        // opt_logo_fn
  int32_t logoPosition;        // opt_logo_pos: 0 left, 1 top, 2 right, 3 bottom, 5...8 corners
  double logoOpacity;          // opt_logo_opacity, percent
  double logoOffset;           // opt_logo_offset, percent
  double logoSize;             // opt_logo_size: percent of the slide area's height
  std::string navSkin;         // opt_nav_inifile: the bar's skin document
  bool navShowBackground;      // opt_nav_showbg
  int32_t navHue;              // opt_nav_hue, degrees
  double navViewScale;         // opt_nav_viewscale: percent of the area's height
  bool navUseViewScale;        // opt_nav_usevideoscale: the height from navViewScale
  double navOffset;            // opt_nav_offset, percent
  std::string navPosition;     // opt_cp: "Left-Top" ... "Center"
  int32_t navButtonCount;      // opt_newnavbuttons_count
  bool hideNavBar;             // opt_hidenavbar: the panel shows only while the pointer moves
  int64_t navHideIntervalSec;  // opt_nav_hideinterval
  int64_t navFadeOutMs;        // opt_nav_hidefadeout
  int64_t navFadeInMs;         // opt_nav_fadein
  bool navInWindow;            // opt_nav_wndbottom: the panel's area is the window
  bool navVideoExit;           // opt_nav_videoexit
  // opt_newnavbutton1, 2, ... up to the first missing one or kMaxNavButtons.
  std::vector<std::string> navButtons;

  static constexpr int kMaxNavButtons = 64;
};

// The synchronisation positions of "Times" for `count` slides: entry 0 is 0, entry i
// (0 < i < count) is "opt_synchpos" i, raised to the entry before where smaller. Never empty.
std::vector<double> ReadSyncTable(const ini::TIniFile& document, int32_t count);

// One row of the table. An integer outside [min, max] is clamped (clamp) or gives the default.
// An optional number is none when the key is missing or does not convert.
struct TShowOptionRow {
  using TField =
      std::variant<bool TShowOptions::*, int32_t TShowOptions::*, int64_t TShowOptions::*,
                   double TShowOptions::*, std::optional<double> TShowOptions::*,
                   std::string TShowOptions::*, TEndMode TShowOptions::*>;
  std::string_view section;
  std::string_view key;
  TField field;
  std::string_view defaultText;  // as the document would write it
  int64_t min = INT64_MIN;
  int64_t max = INT64_MAX;
  bool clamp = false;
  // Written to the log when a value is clamped: "<text><value> limited to <max>".
  std::string_view limitLog = {};
};

const std::vector<TShowOptionRow>& ShowOptionTable();

// The text the screen-saver mode forces for a key of the table, as "Main" then reads.
struct TForcedOption {
  std::string_view key;
  std::string_view value;
};
inline constexpr TForcedOption kScreenSaverOptions[] = {
    {"opt_ssaver", "1"},   {"opt_fcp", "0"},         {"opt_hidecursor", "1"},
    {"opt_scr_full", "1"}, {"opt_repeat", "repeat"},
};

}  // namespace dax::show
