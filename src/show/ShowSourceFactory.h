// Builds the parsed show of an opened show.
#pragma once

#include <string>

#include "container/ShowLocator.h"
#include "show/DaxSource.h"

namespace dax::show {

// The source of an opened show; null with the player's error text. programPath is the player's
// own file (its ".scr" extension selects screen-saver mode). An assertion failure ("Incorrect
// time") has written its text to stderr and the log already; alreadyReported, when given, then
// says so.
TRef<TDaxSource> CreateShowSource(const container::TDaxShowLocator& locator,
                                  const std::string& programPath, std::string& error,
                                  bool* alreadyReported = nullptr);

}  // namespace dax::show
