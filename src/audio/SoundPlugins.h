// The WMA and OGG plug-in slots. A show is data, never code: a plug-in library stored in a show
// is never loaded. Where the show names one, the program's own plug-in of that kind (from its
// plug-in folder) stands in; there is no WMA plug-in of ours.
#pragma once

#include <string>

namespace dax::audio {

constexpr char kOggPluginFile[] = "daxogg.so";

class TSoundPlugins {
 public:
  // Fills the slots the show asks for with its plug-in paths ("opt_wmapath", "opt_oggpath";
  // empty: none), once until Release. Logs "WMA INITIALIZE FAILED" / "OGG INITIALIZE FAILED"
  // when ours cannot stand in.
  static void SetUp(const std::string& wmaPath, const std::string& oggPath,
                    const std::string& pluginFolder);
  static void Release();

  // The program's plug-in folder, with a trailing "/": "plugins" beside the program, else the
  // build tree's.
  static std::string DefaultFolder();
};

}  // namespace dax::audio
