// The main window: opening the named show, another show from an action, and the project it builds.
#include "app/MainForm.h"

#include <algorithm>
#include <limits>

#include "app/ShowPaths.h"
#include "container/ShowLocator.h"
#include "container/ShowPath.h"
#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "foundation/Strings.h"

namespace dax::app {

namespace {
constexpr const char* kMain = "Main";
}  // namespace

bool TMainForm::Start() {
  bool project = false;
  std::string name;
  // The switches resolve against the program's folder, as the authoring tool expects; a show
  // typed first on the command line is relative to where the user stands.
  std::string base = ProgramFolder();
  if (auto fileName = s_.commands.GetSwitchValue("filename")) {
    project = true;
    name = *fileName;
  } else if (auto exeName = s_.commands.GetSwitchValue("exename")) {
    name = *exeName;
  } else if (auto plain = s_.commands.FirstPlainArgument()) {
    name = *plain;
    project = SameText(ExtensionOf(container::ShowNameToPath(name)), ".dax");
    base = WorkingFolder();
  } else {
    name = s_.programPath;
  }
  name = ResolveAgainstFolder(base, name);
  if (project) {
    fileNameGiven_ = true;
    projectFileName_ = name;
  }
  TStartPosition start = GetStartPosition(s_.commands);
  bool opened = OpenShow(name, !project, start.isTime, true, start.position);
  if (opened) {
    version_ = show_->Version();
    viewer_->SetPaused(false);
  } else {
    if (!silentFailure_) exitCode_ = 2;
    Close();
  }
  creationTickMs_ = s_.clock.NowMs();
  return opened;
}

bool TMainForm::OpenShow(const std::string& name, bool packed, bool isTime, bool showWindow,
                         int64_t position) {
  bool releasePause = false;
  if (!viewer_->Paused()) {
    viewer_->SetPaused(true);
    releasePause = true;
  }
  silentFailure_ = false;

  std::unique_ptr<IOpenShow> opened;
  if (packed) {
    TOpenResult result = s_.opener.OpenPacked(ResolveShowFile(name));
    if (!result.show) {
      // The retry under ".dxshow" mostly finds nothing; the first attempt's reason (a damaged
      // or modified show) is the one to tell.
      std::string firstError = std::move(result.errorText);
      std::string alternative = ChangeExtension(name, ".dxshow");
      result = s_.opener.OpenPacked(ResolveShowFile(alternative));
      if (!result.show) {
        std::string error = firstError.empty() || firstError == container::kErrorFileNotFound
                                ? result.errorText
                                : firstError;
        if (error.empty()) error = "Can`t Load Show";
        ShowError(error + "\r\"" + name + "\" or \"" + alternative + "\"");
        return false;
      }
    }
    opened = std::move(result.show);
  } else {
    if (s_.mediaLibraryProvider) s_.mediaLibraryProvider(nullptr);
    TOpenResult result = s_.opener.OpenProject(container::ShowNameToPath(name));
    if (!result.show) {
      ShowError("Can`t Load .dax File\r\"" + name + "\"");
      return false;
    }
    opened = std::move(result.show);
  }

  // Every check that can refuse the new show comes before anything of the old one changes.
  if (opened->IsScreenSaver()) {
    bool slashS = s_.commands.HasRawArgument("/s") || s_.commands.HasRawArgument("/S");
    if (s_.instanceLock.AnotherInstanceRuns() || !slashS) {
      silentFailure_ = true;
      return false;
    }
  }
  // Decided only for a show that will play: a refused one must not change the playing show's
  // full-screen mode.
  if (s_.exclusiveModeDecision) s_.exclusiveModeDecision(*opened);
  if (packed && s_.mediaLibraryProvider) s_.mediaLibraryProvider(opened.get());
  if (opened->IsScreenSaver())
    s_.screenSaver.AnnounceScreenSaver();
  else
    s_.screenSaver.Suppress();
  screenSaverTouched_ = true;

  if (showWindow && !s_.window.IsVisible()) s_.window.ShowWindow();
  if (s_.makeInputMapping) inputMapping_ = s_.makeInputMapping(*opened);
  wheelEnabled_ = !opened->ReadBool(kMain, "opt_lockwheel", false);
  s_.window.SetCaption(opened->ReadString(kMain, "opt_scr_caption", kDefaultCaption));

  switch (opened->ReadInteger(kMain, "opt_hidecursor", 0)) {
    case 1:
      mouseMonitor_.SetHideInterval(0);
      mouseMonitor_.SetHidden(true);
      break;
    case 2:
      // Seconds from the document, bounded so that the milliseconds cannot overflow.
      mouseMonitor_.SetHideInterval(
          std::clamp<int64_t>(opened->ReadInteger(kMain, "opt_hc2_hideinterval", 0), 0,
                              std::numeric_limits<int32_t>::max()) *
          1000);
      mouseMonitor_.SetHidden(true);
      break;
    default:
      mouseMonitor_.SetHideInterval(0);
      mouseMonitor_.SetHidden(false);
      break;
  }

  viewer_->LoadShow(*opened, 0);
  // The old show goes only now that the viewer holds the new one.
  std::unique_ptr<IOpenShow> old = std::move(show_);
  show_ = std::move(opened);
  try {
    old.reset();
  } catch (...) {
  }

  if (isTime || position > 0) {
    double time =
        isTime ? static_cast<double>(position) : show_->SlideStartTime(static_cast<int>(position));
    viewer_->Seek(time);
  }
  if (releasePause) viewer_->SetPaused(false);

  showFileName_ = container::ShowNameToPath(name);
  if (!packed) {
    std::string exeName = show_->ReadString(kMain, "opt_exefn", "");
    if (!exeName.empty()) {
      showFileName_ = container::ShowNameToPath(exeName);
      container::SetReplacePair({exeName, name});
    }
  }
  showFolder_ = FolderOf(showFileName_);
  version_ = show_->Version();
  TLogLine("Show opened: ").Add(name);
  return true;
}

bool TMainForm::OpenOtherShow(const TDaxActionInfo& action) {
  TCommandsStorage storage = TCommandsStorage::FromCommandLine(action.text);
  // `written` is the name in the show's own terms (often a path on the authoring machine).
  std::string written = container::ShowNameToPath(storage.FirstPlainArgument().value_or(""));
  TStartPosition start = GetStartPosition(storage);
  std::string name = written.empty() ? written : ResolveAgainstFolder(ProgramFolder(), written);
  // The name the previewed project will have when built (the run stack's return item, or a
  // show that links back to it) is the project itself, however its slashes are written.
  container::TReplacePair pair = container::ReplacePair();
  if (!written.empty() && !pair.projectPath.empty() &&
      SameText(written, container::ShowNameToPath(pair.exeName)))
    name = pair.projectPath;

  std::string resolved = ResolveShowFile(name);
  if (!FileExists(resolved) && show_) {
    std::string exeName = container::ShowNameToPath(show_->ReadString(kMain, "opt_exefn", ""));
    if (!exeName.empty()) {
      // The show was built as opt_exefn: a name beside it or below it is looked for at the
      // same place relative to where the show is now.
      std::string rel = RelativeFolder(FolderOf(exeName), FolderOf(written));
      std::string first =
          ResolveAgainstFolder(showFolder_, (rel.empty() ? "" : rel + "/") + FileNameOf(written));
      std::string second = ResolveAgainstFolder(showFolder_, FileNameOf(written));
      if (FileExists(ResolveShowFile(first))) {
        name = first;
      } else if (FileExists(ResolveShowFile(second))) {
        name = second;
      }
      resolved = ResolveShowFile(name);
    }
  }

  if (name != projectFileName_) {
    std::optional<std::string> version = s_.opener.ReadContainerVersion(resolved);
    if (!version) {
      ShowError(FileExists(resolved) ? "Not DaxShow Executable File or File Corrupted:\r" + name
                                     : "DaxShow File not Found:\r" + name);
      return false;
    }
    if (*version != version_) {
      ShowError("DaxShow ExeFile Version Mismatch:\r" + name);
      return false;
    }
  }
  TLogLine("Open show: ").Add(name);

  TRunStackItem item;
  if (action.kind == action::kOpenShowAndReturn) {
    int slide = show_ ? show_->SlideAtTime(viewer_->CurrentTime()) : 0;
    item.commandLine = "\"" + showFileName_ + "\" -slide " + FormatInt(int64_t{slide} + 1);
  }
  bool wasPaused = viewer_->Paused();
  if (OpenShow(name, name != projectFileName_, start.isTime, true, start.position)) {
    if (action.kind == action::kOpenShowAndReturn) runStack_.push_back(std::move(item));
    viewer_->SetPaused(false);
    return true;
  }
  if (action.kind == action::kOpenShowAndReturn) {
    viewer_->SetPaused(wasPaused);
  } else {
    if (!silentFailure_) exitCode_ = 2;
    exitRequestedByAction_ = true;
    Close();
  }
  return false;
}

}  // namespace dax::app
