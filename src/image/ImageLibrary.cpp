#include "image/ImageLibrary.h"

#include <mutex>

#include "foundation/Assert.h"

namespace dax::image {
namespace {

// The command line is one for the whole run; so are these.
struct TColorSwitches {
  bool set = false;
  bool noIcc = false;
  std::optional<std::string> outputProfile;
};
std::mutex gSwitchLock;
TColorSwitches gSwitches;

TColorSwitches Switches() {
  std::lock_guard<std::mutex> guard(gSwitchLock);
  // Without them a "-noicc" on the command line would be ignored without a word.
  DAX_ASSERT(gSwitches.set,
             "Colour switches not set: the program's set-up (SetUpRuntime) did not run");
  return gSwitches;
}

// "-icc VALUE": "auto" or empty is the display's profile, built-in names as in shows,
// anything else a profile file on disk (none when it cannot be read).
TRef<TColorProfile> OutputProfileFromSwitch(const std::string& value) {
  if (value.empty() || value == "auto") return DisplayProfile();
  if (value == "sRGB" || value == "AdobeRGB" || value == "ZedidUZE") {
    return ProfileForSetting(value, nullptr);
  }
  return ProfileForSetting(value,
                           [](const std::string& path) { return OpenFile(path, TFileMode::Read); });
}

}  // namespace

bool ColorManagementAsked(const std::string& colorManagement) {
  const TColorSwitches switches = Switches();
  return !switches.noIcc && !colorManagement.empty() &&
         (colorManagement != "*" || switches.outputProfile);
}

void SetColorSwitches(bool noIcc, std::optional<std::string> outputProfile) {
  std::lock_guard<std::mutex> guard(gSwitchLock);
  gSwitches = {true, noIcc, std::move(outputProfile)};
}

void ClearColorSwitches() {
  std::lock_guard<std::mutex> guard(gSwitchLock);
  gSwitches = {};
}

TRef<TColorProfile> ShowTargetProfile(const std::string& colorManagement,
                                      const TShowOpener& opener) {
  if (!ColorManagementAsked(colorManagement)) return nullptr;
  const std::optional<std::string> output = Switches().outputProfile;
  if (output) {
    if (TRef<TColorProfile> target = OutputProfileFromSwitch(*output)) return target;
  }
  return ProfileForSetting(colorManagement, opener);
}

TRef<TShowPictures> MakeShowPictures(const container::TDaxShowLocator& locator) {
  TRef<container::TFileAccessor> accessor = locator.AccessorRef();
  TShowOpener opener = [accessor](const std::string& name) { return accessor->OpenStream(name); };
  return MakeRef<TShowPictures>(accessor, ShowTargetProfile(locator.ColorManagement(), opener));
}

}  // namespace dax::image
