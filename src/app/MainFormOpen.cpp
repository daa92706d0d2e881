// The main window: opening the named show, another show from an action, and the project it builds.
#include "app/MainForm.h"

#include "container/ShowPath.h"
#include "container/UserTexts.h"
#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "foundation/Strings.h"

namespace dax::app {

using container::ChangeExtension;
using container::FileExists;
using container::FileNamePart;
using container::FolderOf;
using container::ResolveAgainstFolder;
using container::ShowNameToPath;

bool TMainForm::IsBuiltName(const std::string& name) const {
  return !builtProject_.projectPath.empty() &&
         SameText(ShowNameToPath(name), ShowNameToPath(builtProject_.exeName));
}

std::string TMainForm::ShowFileOf(const std::string& name) const {
  return IsBuiltName(name) ? name : container::BundleShowFile(name);
}

// A packed show; the built name of the previewed project opens the project instead.
TOpenResult TMainForm::OpenPacked(const std::string& name) {
  if (IsBuiltName(name)) return s_.opener.OpenProject(builtProject_.projectPath);
  return s_.opener.OpenPacked(ShowFileOf(name));
}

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
    project = container::IsProjectFile(name);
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
    TOpenResult result = OpenPacked(name);
    if (!result.show) {
      // The retry under ".dxshow" mostly finds nothing; the first attempt's reason (a damaged
      // or modified show) is the one to tell.
      std::string firstError = std::move(result.errorText);
      std::string alternative = ChangeExtension(name, ".dxshow");
      result = OpenPacked(alternative);
      if (!result.show) {
        std::string error = firstError.empty() || firstError == container::kErrorFileNotFound
                                ? result.errorText
                                : firstError;
        if (error.empty()) error = container::kErrorCannotLoadShow;
        ShowError(error + "\r\"" + name + "\" or \"" + alternative + "\"");
        return false;
      }
    }
    opened = std::move(result.show);
  } else {
    if (s_.mediaLibraryProvider) s_.mediaLibraryProvider(nullptr);
    TOpenResult result = s_.opener.OpenProject(ShowNameToPath(name));
    if (!result.show) {
      ShowError(std::string(container::kErrorCannotLoadProject) + "\r\"" + name + "\"");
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
  const show::TShowOptions& options = opened->Options();
  wheelEnabled_ = !options.lockWheel;
  s_.window.SetCaption(options.caption);

  switch (options.hideCursor) {
    case 1:
      mouseMonitor_.SetHideInterval(0);
      mouseMonitor_.SetHidden(true);
      break;
    case 2:
      // Seconds from the document, bounded by the options so that milliseconds cannot overflow.
      mouseMonitor_.SetHideInterval(options.hideIntervalSec * 1000);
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

  showFileName_ = ShowNameToPath(name);
  if (!packed) {
    const std::string& exeName = show_->Options().exeName;
    if (!exeName.empty()) {
      showFileName_ = ShowNameToPath(exeName);
      builtProject_ = {exeName, name};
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
  std::string written = ShowNameToPath(storage.FirstPlainArgument().value_or(""));
  TStartPosition start = GetStartPosition(storage);
  std::string name = written.empty() ? written : ResolveAgainstFolder(ProgramFolder(), written);
  // The name the previewed project will have when built (the run stack's return item, or a
  // show that links back to it) is the project itself, however its slashes are written.
  if (!written.empty() && IsBuiltName(written)) name = builtProject_.projectPath;

  std::string resolved = ShowFileOf(name);
  if (!FileExists(resolved) && show_) {
    std::string exeName = ShowNameToPath(show_->Options().exeName);
    if (!exeName.empty()) {
      // The show was built as opt_exefn: a name beside it or below it is looked for at the
      // same place relative to where the show is now.
      std::string rel = container::RelativeFolder(FolderOf(exeName), FolderOf(written));
      std::string first =
          ResolveAgainstFolder(showFolder_, (rel.empty() ? "" : rel + "/") + FileNamePart(written));
      std::string second = ResolveAgainstFolder(showFolder_, FileNamePart(written));
      if (FileExists(ShowFileOf(first))) {
        name = first;
      } else if (FileExists(ShowFileOf(second))) {
        name = second;
      }
      resolved = ShowFileOf(name);
    }
  }

  if (name != projectFileName_) {
    std::optional<std::string> version = s_.opener.ReadContainerVersion(resolved);
    if (!version) {
      ShowError(std::string(FileExists(resolved) ? container::kErrorNotShowProgram
                                                 : container::kErrorShowNotFound) +
                "\r" + name);
      return false;
    }
    if (*version != version_) {
      ShowError(std::string(container::kErrorVersionMismatch) + "\r" + name);
      return false;
    }
  }
  TLogLine("Open show: ").Add(name);

  TRunStackItem item;
  if (action.kind == TActionKind::OpenShowAndReturn) {
    int slide = show_ ? show_->SlideAtTime(viewer_->CurrentTime()) : 0;
    item.commandLine = "\"" + showFileName_ + "\" -slide " + FormatInt(int64_t{slide} + 1);
  }
  bool wasPaused = viewer_->Paused();
  if (OpenShow(name, name != projectFileName_, start.isTime, true, start.position)) {
    if (action.kind == TActionKind::OpenShowAndReturn) runStack_.push_back(std::move(item));
    viewer_->SetPaused(false);
    return true;
  }
  if (action.kind == TActionKind::OpenShowAndReturn) {
    viewer_->SetPaused(wasPaused);
  } else {
    if (!silentFailure_) exitCode_ = 2;
    exitRequestedByAction_ = true;
    Close();
  }
  return false;
}

}  // namespace dax::app
