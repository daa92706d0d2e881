// Opening the show a subcommand works on, as the player opens it.
#pragma once

#include <memory>
#include <string>

#include "container/ShowLocator.h"

namespace dax::daxpack {

// A project file or a packed show; null with `error` ("cannot open project PATH", or "cannot
// open show PATH" and the locator's text) when it does not open.
std::unique_ptr<container::TDaxShowLocator> OpenShowLocator(const std::string& path,
                                                            std::string& error);

}  // namespace dax::daxpack
