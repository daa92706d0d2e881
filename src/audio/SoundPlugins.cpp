/*
 * Keeps process-wide plug-in state behind one mutex. SetUp logs the plug-ins the show asks for.
 * For OGG, it loads the library from the program's plug-in folder and registers a media-info
 * fallback and a converter slot that share it. Release empties both slots and removes the fallback
 * so SetUp can run again.
 */
#include "audio/SoundPlugins.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "audio/ConverterFactory.h"
#include "audio/DllConverter.h"
#include "foundation/Log.h"

namespace dax::audio {
namespace {

struct TState {
  std::mutex lock;
  bool setUp = false;
  // Id returned by AddFallback; 0 means none is registered.
  int oggFallback = 0;
};

TState& State() {
  static TState state;
  return state;
}

bool LoadOgg(const std::string& path, TState& state) {
  std::shared_ptr<TDllDec> dec = TDllDec::Load(path);
  if (!dec) return false;
  // Both lambdas hold the shared library handle, so it stays loaded while either is registered;
  // the fallback answers only for the ".ogg" extension.
  state.oggFallback = TMediaInfoExtractor::AddFallback(
      [dec](TStream& stream, const std::string& extension, TMediaInfo& info) {
        if (extension != ".ogg" || !dec->GetMediaInfo(stream, info)) return false;
        info.type = TSoundType::Ogg;
        return true;
      });
  TConverterFactory::SetPluginSlot(TSoundType::Ogg,
                                   [dec](TStream& stream, const TMediaInfo&,
                                         const std::string&) -> std::unique_ptr<TWavConverter> {
                                     return std::make_unique<TDllConverter>(stream, dec);
                                   });
  return true;
}

}  // namespace

void TSoundPlugins::SetUp(const std::string& wma, const std::string& ogg,
                          const std::string& pluginFolder) {
  TState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // A second SetUp before Release does nothing, even with other paths.
  if (state.setUp) return;
  state.setUp = true;
  if (!wma.empty()) {
    TLogLine("The show's WMA plug-in " + wma + " is not loaded; there is no plug-in of ours");
    TLogLine("WMA INITIALIZE FAILED");
  }
  if (!ogg.empty()) {
    std::string ours = pluginFolder + kOggPluginFile;
    TLogLine("The show's OGG plug-in " + ogg + " is not loaded; " + ours + " stands in");
    if (!LoadOgg(ours, state)) TLogLine("OGG INITIALIZE FAILED");
  }
}

void TSoundPlugins::Release() {
  TState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  TConverterFactory::SetPluginSlot(TSoundType::Wma, nullptr);
  TConverterFactory::SetPluginSlot(TSoundType::Ogg, nullptr);
  if (state.oggFallback) TMediaInfoExtractor::RemoveFallback(state.oggFallback);
  state.oggFallback = 0;
  state.setUp = false;
}

std::string TSoundPlugins::DefaultFolder() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    std::filesystem::path beside = exe.parent_path() / "plugins";
    // A "plugins" directory beside the executable wins; otherwise the build-defined folder, or
    // without one the same path beside the executable, or "plugins/" relative to the working
    // directory when the executable path is unknown.
    if (std::filesystem::is_directory(beside, error)) return beside.string() + "/";
  }
#ifdef DAX_BUILD_PLUGIN_DIR
  return std::string(DAX_BUILD_PLUGIN_DIR) + "/";
#else
  return exe.empty() ? std::string("plugins/") : (exe.parent_path() / "plugins").string() + "/";
#endif
}

}  // namespace dax::audio
