// The image library's part in opening a show: the run's colour switches and each show's
// pictures with the colour management the show asks for.
#pragma once

#include <optional>
#include <string>

#include "container/ShowLocator.h"
#include "image/ColorProfile.h"
#include "image/ShowPictures.h"

namespace dax::image {

// The command line's colour switches for the whole run: `noIcc` ("-noicc") keeps colour
// management off; `outputProfile` ("-icc VALUE") replaces the show's own choice.
void SetColorSwitches(bool noIcc, std::optional<std::string> outputProfile);
// Forgets them, as before the program's set-up: the next show then fails as it opens.
void ClearColorSwitches();

// Whether a show's "ColorManagement" value, under the run's switches, asks for colour
// management ("*" without an output profile keeps it inactive, like an empty value).
bool ColorManagementAsked(const std::string& colorManagement);

// The target profile a show's "ColorManagement" value picks under the run's switches; none when
// colour management stays off. `opener` reads profile files from the show.
TRef<TColorProfile> ShowTargetProfile(const std::string& colorManagement,
                                      const TShowOpener& opener);

// The pictures of an opened show, colour-managed as its document and the run's switches say.
TRef<TShowPictures> MakeShowPictures(const container::TDaxShowLocator& locator);

}  // namespace dax::image
