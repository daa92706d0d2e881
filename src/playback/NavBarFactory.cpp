/*
 * Picks the bar kind from the skin: the video-style bar when Common/VideoStyle is true, otherwise
 * the standard one.
 */
#include "playback/CustomNavBar.h"
#include "playback/NavBar.h"
#include "playback/VideoNavBar.h"

namespace dax::playback {

TRef<TCustomNavBar> MakeNavBar(const ini::TIniFile& skin) {
  if (skin.ReadBool("Common", "VideoStyle", false)) return MakeRef<TVideoNavBar>();
  return MakeRef<TNavBar>();
}

}  // namespace dax::playback
