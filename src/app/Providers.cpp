/*
 * Serves show opening. A show's "ffmpeg.dll" or "lcms2.dll" is only logged. The media library is
 * searched for beside the program until it is found once. Colour management always reports
 * available. An atomic flag holds the exclusive full-screen decision, which DecideExclusiveMode
 * writes and ExclusiveModeAllowed reads.
 */
#include "app/Providers.h"

#include <atomic>

#include "container/ShowPath.h"
#include "foundation/Log.h"
#include "image/ImageLibrary.h"

namespace dax::app {

void TMediaLibraryProvider::Provide(IOpenShow* show) {
  if (show && show->HasEntry("ffmpeg.dll"))
    Log().Write("Windows library in show ignored: ffmpeg.dll");
  // Once a path is kept, later shows neither search nor load again.
  if (!path_.empty()) return;
  std::string candidate = container::JoinPath(programFolder_, kMediaLibraryFile);
  if (!container::FileExists(candidate)) return;
  path_ = candidate;
  // A library that fails to load is logged and otherwise ignored, as a missing one.
  if (load_ && !load_(path_)) TLogLine("Media library failed to load: ").Add(path_);
}

bool ColourLibraryAvailable(const container::TDaxShowLocator& locator) {
  if (locator.Accessor().OpenStream("lcms2.dll"))
    Log().Write("Windows library in show ignored: lcms2.dll");
  return true;
}

namespace {
std::atomic<bool> exclusiveAllowed{true};
}

void DecideExclusiveMode(IOpenShow& show) {
  exclusiveAllowed = !show.Options().noExclusive;
}

bool ExclusiveModeAllowed() {
  return exclusiveAllowed;
}

void ResetExclusiveMode() {
  exclusiveAllowed = true;
}

}  // namespace dax::app
