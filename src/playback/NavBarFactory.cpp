#include "playback/CustomNavBar.h"

namespace dax::playback {

// Filled in as the bar kinds arrive.
TRef<TCustomNavBar> MakeNavBar(const ini::TIniFile& skin) {
  (void)skin;
  return nullptr;
}

}  // namespace dax::playback
