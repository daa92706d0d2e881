/*
 * Converts the "Main" and "Times" items of a show document into TShowOptions through one table of
 * rows, each naming a section, a key, the member it fills, a default text and an integer range.
 * The constructor runs every row with no item, so each member starts from its converted default.
 * Read then overwrites only the members whose key is present and gathers the numbered navigation
 * buttons. ReadRow picks the conversion from the member's type through std::visit.
 */
#include "show/ShowOptions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "ini/IniValue.h"

namespace dax::show {
namespace {

// The 32-bit limits serve both as row ranges and to reject 64-bit values read for an int32_t
// member.
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
// Beyond this a double no longer converts to the float the renderer takes.
constexpr double kMaxFloatOption = 3.0e38;

using O = TShowOptions;

// A key may fill several members, each with its own range. For example, opt_scr_width "0" leaves
// windowWidth at 0, but designWidth's minimum of 1 without clamping gives designWidth its default
// 1920. opt_repeat likewise fills both endMode and repeatText.
const std::vector<TShowOptionRow> kTable = {
    {"Main", "opt_scr_width", &O::designWidth, "1920", 1, kInt32Max},
    {"Main", "opt_scr_height", &O::designHeight, "1080", 1, kInt32Max},
    {"Main", "opt_scr_width", &O::windowWidth, "640", kInt32Min, kInt32Max},
    {"Main", "opt_scr_height", &O::windowHeight, "480", kInt32Min, kInt32Max},
    {"Main", "opt_scr_full", &O::fullScreen, "1", kInt32Min, kInt32Max},
    {"Main", "opt_withoutborder", &O::withoutBorder, "1"},
    {"Main", "opt_scr_fullfixedsize", &O::fixedSize, "0"},
    {"Main", "opt_scr_ratio", &O::ratio, ""},
    {"Main", "MinorVersion", &O::minorVersion, "13", kInt32Min, kInt32Max},
    {"Main", "opt_ssaver", &O::screenSaverInput, "0"},
    {"Main", "opt_fcp", &O::navigationPanel, "0"},
    {"Main", "opt_hidecursor", &O::hideCursor, "0", kInt32Min, kInt32Max},
    {"Main", "opt_hc2_hideinterval", &O::hideIntervalSec, "0", 0, kInt32Max, true},
    {"Main", "opt_repeat", &O::endMode, "repeat"},
    {"Main", "opt_pausewheninactive", &O::pauseWhenInactive, "1"},
    {"Main", "opt_manualshow", &O::manualShow, "0"},
    {"Main", "opt_lockwheel", &O::lockWheel, "0"},
    {"Main", "opt_scr_caption", &O::caption, kDefaultCaption},
    {"Main", "opt_scr_noexclusive", &O::noExclusive, "0"},
    {"Main", "opt_scr_hidercolor", &O::hiderColor, "0", kInt32Min, kInt32Max},
    {"Main", "opt_scr_unsharpamount", &O::unsharpAmount, "0"},
    {"Main", "opt_exefn", &O::exeName, ""},
    {"Main", "opt_runapponexit", &O::runAppOnExit, "0"},
    {"Main", "opt_runapponexitiflastslide", &O::runAppOnExitIfLastSlide, "1"},
    {"Main", "opt_runapponexitfn", &O::runAppOnExitName, ""},
    {"Main", "ProjectFilePath", &O::projectFilePath, ""},
    {"Main", "opt_customdialogscount", &O::customDialogCount, "0", kInt32Min, kInt32Max},
    {"Main", "opt_leftmouse", &O::leftMouse, ""},
    {"Main", "opt_rightmouse", &O::rightMouse, ""},
    {"Main", "opt_dblclick", &O::doubleClick, ""},
    {"Main", "opt_exitonmove", &O::exitOnMove, "0"},
    {"Main", "opt_synchpermitcontrol", &O::keyboardControl, "1"},
    {"Main", "opt_lockf1", &O::lockF1, "0"},
    {"Main", "opt_wmapath", &O::wmaPath, ""},
    {"Main", "opt_oggpath", &O::oggPath, ""},
    {"Times", "opt_slidescount", &O::slideCount, "0", 0, kMaxSlideCount, true, "Slide count "},
    {"Main", "opt_syncmode", &O::musicSync, "0"},
    {"Main", "opt_fullyplaysound", &O::fullyPlaySound, "0"},
    {"Main", "opt_repeat", &O::repeatText, ""},
    {"Main", "opt_logo", &O::logo, "0"},
    {"Main", "opt_logo_fn", &O::logoFile, ""},
    {"Main", "opt_logo_pos", &O::logoPosition, "0", kInt32Min, kInt32Max},
    {"Main", "opt_logo_opacity", &O::logoOpacity, "100"},
    {"Main", "opt_logo_offset", &O::logoOffset, "0"},
    {"Main", "opt_logo_size", &O::logoSize, "10"},
    {"Main", "opt_nav_inifile", &O::navSkin, ""},
    {"Main", "opt_nav_showbg", &O::navShowBackground, "0"},
    {"Main", "opt_nav_hue", &O::navHue, "0", kInt32Min, kInt32Max},
    {"Main", "opt_nav_viewscale", &O::navViewScale, "10"},
    {"Main", "opt_nav_usevideoscale", &O::navUseViewScale, "0"},
    {"Main", "opt_nav_offset", &O::navOffset, "0"},
    {"Main", "opt_cp", &O::navPosition, "Center"},
    {"Main", "opt_newnavbuttons_count", &O::navButtonCount, "0", 0, kInt32Max, true},
    {"Main", "opt_hidenavbar", &O::hideNavBar, "0"},
    {"Main", "opt_nav_hideinterval", &O::navHideIntervalSec, "0", 0, kInt32Max, true},
    {"Main", "opt_nav_hidefadeout", &O::navFadeOutMs, "1000", 0, kInt32Max, true},
    {"Main", "opt_nav_fadein", &O::navFadeInMs, "500", 0, kInt32Max, true},
    {"Main", "opt_nav_wndbottom", &O::navInWindow, "1"},
    {"Main", "opt_nav_videoexit", &O::navVideoExit, "1"},
};

// A name's position here is the TEndMode value stored; a text that matches none of them gives 0,
// the position of "repeat".
constexpr std::string_view kEndModeNames[] = {"repeat", "close", "stop"};

// One row: the item's text converted as the row's type says; a missing item or a text that does
// not convert gives the row's default.
void ReadRow(TShowOptions& options, const TShowOptionRow& row, const ini::TIniItem* item) {
  // With no item the default text is converted just like a read one, which is how the constructor
  // sets every member.
  const bool present = item != nullptr;
  const std::string text = present ? item->Value() : std::string(row.defaultText);
  const std::string_view fallback = row.defaultText;
  std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(options.*member)>;
        T& field = options.*member;
        if constexpr (std::is_same_v<T, bool>) {
          // A text that is no boolean falls back to the default text's reading, and to false when
          // that is none either.
          field = ini::ParseIniBool(text).value_or(ini::ParseIniBool(fallback).value_or(false));
        } else if constexpr (std::is_same_v<T, std::string>) {
          field = text;
        } else if constexpr (std::is_same_v<T, double>) {
          // A double that does not convert gives 0, not the row's default, so opt_logo_opacity
          // "abc" reads as 0 rather than 100. A NaN fails the comparison below and also gives 0,
          // as do infinities and magnitudes from kMaxFloatOption up.
          double v = ini::ParseIniFloat(text).value_or(0);
          field = std::fabs(v) < kMaxFloatOption ? v : 0;
        } else if constexpr (std::is_same_v<T, std::optional<double>>) {
          // Here presence alone decides, and the default text is never read, so the constructor
          // leaves such a member empty.
          field = present ? ini::ParseIniFloat(text) : std::nullopt;
        } else if constexpr (std::is_same_v<T, TEndMode>) {
          int index = 0;
          for (size_t k = 0; k < std::size(kEndModeNames); ++k)
            if (SameText(text, kEndModeNames[k])) index = static_cast<int>(k);
          field = static_cast<TEndMode>(index);
        } else {
          // The default text's own value, or 0 if it does not convert, takes the place of a
          // missing, unconvertible or rejected value.
          const int64_t def = ini::ParseIniInt64(fallback).value_or(0);
          std::optional<int64_t> v = ini::ParseIniInt64(text);
          // A 32-bit option reads a value beyond 32 bits as not converting.
          if (v && std::is_same_v<T, int32_t> && (*v < kInt32Min || *v > kInt32Max)) v.reset();
          int64_t value = v.value_or(def);
          // Out of range without clamp gives the default; with clamp it gives the nearest bound,
          // so hideIntervalSec "-5" becomes 0. A clamped value is logged only when it exceeds max
          // and the row has a limitLog, which here is only opt_slidescount.
          if (value < row.min || value > row.max) {
            if (!row.clamp) {
              value = def;
            } else {
              const int64_t limited = std::clamp(value, row.min, row.max);
              if (!row.limitLog.empty() && value > row.max)
                TLogLine(std::string(row.limitLog)).Int(value).Add(" limited to ").Int(row.max);
              value = limited;
            }
          }
          field = static_cast<T>(value);
        }
      },
      row.field);
}

}  // namespace

// Returns the rows themselves, so other code sees the same keys and defaults Read uses.
const std::vector<TShowOptionRow>& ShowOptionTable() {
  return kTable;
}

TShowOptions::TShowOptions() {
  for (const TShowOptionRow& row : kTable) ReadRow(*this, row, nullptr);
}

// A missing section or key leaves the member at the default the constructor gave it.
TShowOptions TShowOptions::Read(const ini::TIniFile& document) {
  TShowOptions options;
  for (const TShowOptionRow& row : kTable) {
    const ini::TIniSection* section = document.FindSection(row.section);
    if (!section) continue;
    if (const ini::TIniItem* item = section->FindKey(row.key)) ReadRow(options, row, item);
  }
  if (const ini::TIniSection* main = document.FindSection("Main")) {
    // Buttons are numbered from 1 and reading stops at the first gap: items 1, 2 and 4 give two
    // names, whatever opt_newnavbuttons_count says.
    for (int k = 1; k <= TShowOptions::kMaxNavButtons; ++k) {
      const ini::TIniItem* item = main->FindKey("opt_newnavbutton" + std::to_string(k));
      if (!item) break;
      options.navButtons.push_back(item->Value());
    }
  }
  return options;
}

// Each entry is raised to at least the one before, so the table never decreases: positions 5, 3
// and 8 with count 4 give {0, 5, 5, 8}. A count of 1 or less gives just {0}; a missing section or
// item is passed as null with fallback 0, so it repeats the entry before.
std::vector<double> ReadSyncTable(const ini::TIniFile& document, int32_t count) {
  std::vector<double> table{0};
  const ini::TIniSection* times = document.FindSection("Times");
  for (int32_t i = 1; i < count; ++i) {
    const ini::TIniItem* item = times ? times->FindIndexed("opt_synchpos", i) : nullptr;
    table.push_back(std::max<double>(ini::AsInteger(item, 0), table.back()));
  }
  return table;
}

}  // namespace dax::show
