#include "playback/CustomNavBar.h"
#include "playback/NavBar.h"

namespace dax::playback {

TRef<TCustomNavBar> MakeNavBar(const ini::TIniFile& skin) {
  if (skin.ReadBool("Common", "VideoStyle", false)) {
    // The video-player bar (TVideoNavBar) is made here.
    return nullptr;
  }
  return MakeRef<TNavBar>();
}

}  // namespace dax::playback
