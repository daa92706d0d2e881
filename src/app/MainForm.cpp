/*
 * Ties the window, the viewer and the open show together. The constructor routes mouse-monitor
 * events and the viewer's position, action and print callbacks back into the form. Closing goes
 * Close → CloseQuery → EndApplication. CloseQuery can instead open another show, either the exit
 * action's or the last run-stack entry, and keep the window alive. Shutdown runs once: it detaches
 * and stops the viewer and gives the screen saver back, even when stopping throws.
 */
#include "app/MainForm.h"

#include <filesystem>

#include "container/ShowPath.h"
#include "container/UserTexts.h"
#include "foundation/Log.h"
#include "foundation/Strings.h"

namespace dax::app {

namespace {
void LogShutdownFailure(const std::string& message) {
  TLogLine("Exception at MainForm.Free (").Add(message).Add(")");
}
}  // namespace

// mouseMonitor_ is declared after s_, so it is built from the already-moved services.
TMainForm::TMainForm(TMainFormServices services, std::unique_ptr<IShowViewer> viewer)
    : s_(std::move(services)), viewer_(std::move(viewer)), mouseMonitor_(s_.window, s_.clock) {
  startupMode_ = s_.commands.HasRawArgument("-startup");
  // A raw -startup argument keeps the window top-most from creation.
  if (startupMode_) s_.window.SetTopMost(true);
  cover_ = s_.commands.HasSwitch("cover");
  mouseMonitor_.onEnter = [this] { LeaveHandling(); };
  mouseMonitor_.onLeave = [this] { LeaveHandling(); };
  mouseMonitor_.onHiddenChanged = [this](bool) { UpdateCursor(); };
  mouseMonitor_.onTick = [this] { UpdateCursor(); };
  viewer_->SetPerSlideActions(true);
  // The callbacks capture `this`; Shutdown and CloseQuery clear them before stopping the viewer so
  // it no longer calls into the form.
  viewer_->SetCallbacks({[this](double t, bool end) { OnPosition(t, end); },
                         [this](const TDaxActionInfo& a) { OnViewerAction(a); },
                         [this](const TBitmap* picture) { OnPrintRequest(picture); }});
  creationTickMs_ = s_.clock.NowMs();
}

TMainForm::~TMainForm() {
  // A destructor must not throw: a shutdown nobody ran before is run here and its failure
  // logged.
  try {
    Shutdown();
  } catch (const std::exception& e) {
    LogShutdownFailure(e.what());
  } catch (...) {
    LogShutdownFailure("unknown exception");
  }
}

void TMainForm::Shutdown() {
  if (shutDown_) return;
  // Set before anything can throw, so a failed Shutdown is not run again by the destructor.
  shutDown_ = true;
  bool restore = screenSaverTouched_;
  // Cleared up front so the screen saver is restored at most once.
  screenSaverTouched_ = false;
  try {
    if (viewer_) {
      viewer_->SetCallbacks({});
      viewer_->Stop();
    }
  } catch (...) {
    // The system's screen saver comes back even when the viewer fails to stop.
    if (restore) s_.screenSaver.Restore();
    throw;
  }
  if (restore) s_.screenSaver.Restore();
}

std::string TMainForm::WorkingFolder() {
  std::error_code error;
  std::string folder = std::filesystem::current_path(error).string();
  // Falls back to "." when the current directory cannot be read.
  return error ? std::string(".") : folder;
}

std::string TMainForm::ProgramFolder() const {
  return container::FolderOf(s_.programPath);
}

void TMainForm::ShowError(const std::string& text) {
  s_.messages.ShowMessage(container::kErrorCaption, text, platform::TMessageIcon::Warning);
}

void TMainForm::Close() {
  if (closed_) return;
  if (CloseQuery()) EndApplication();
}

bool TMainForm::CloseQuery() {
  if (closingInProgress_) return false;
  // A close already underway, or any open modal (modal_ > 0), refuses the request.
  if (modal_ > 0) return false;
  closingInProgress_ = true;
  // With no show, closing is allowed at once, and closingInProgress_ stays set.
  if (!show_) return true;

  // Read before clearing: the run stack below depends on it.
  bool byAction = exitRequestedByAction_;
  const show::TShowOptions& options = show_->Options();
  int64_t exitAction = options.runAppOnExit;
  // Example: runAppOnExit 1 with runAppOnExitIfLastSlide set but the end not reached gives 0. A
  // close that no action requested, such as the close box, also gives 0.
  if (options.runAppOnExitIfLastSlide && !endReached_) exitAction = 0;
  if (!byAction) exitAction = 0;
  endReached_ = false;
  exitRequestedByAction_ = false;

  std::string exitCommand = options.runAppOnExitName;
  bool newShow = false;
  // 1 launches the exit command; 2 opens it as a show, and only a successful open keeps the
  // window.
  if (exitAction == 1) {
    ExecuteAction({TActionKind::RunApplication, 0, exitCommand});
  } else if (exitAction == 2) {
    newShow = ExecuteAction({TActionKind::OpenShow, 0, exitCommand});
  }
  // Falls back to the most recently pushed run-stack entry, popped whether or not it opens.
  if (!newShow && byAction && !runStack_.empty()) {
    TRunStackItem item = std::move(runStack_.back());
    runStack_.pop_back();
    newShow = ExecuteAction({TActionKind::OpenShow, 0, item.commandLine});
  }
  if (newShow) {
    // The window stays open with the new show and may close again later.
    closingInProgress_ = false;
    exitRequestedByAction_ = false;
    // Exit code 2 (a show could not be opened) is cleared once a new show opens; other codes stay.
    exitCode_ = exitCode_ == 2 ? 0 : exitCode_;
    return false;
  }
  viewer_->SetCallbacks({});
  viewer_->Stop();
  // Waits kCloseWaitMs (300 ms) after stopping before the close is allowed.
  s_.clock.SleepMs(kCloseWaitMs);
  return true;
}

void TMainForm::EndApplication() {
  // Later Close calls return at once.
  closed_ = true;
  s_.window.Quit();
}

void TMainForm::OnPosition(double, bool end) {
  // Only the end-of-show notification counts, and only while not already closing.
  if (!end || !show_ || closingInProgress_) return;
  if (show_->Options().endMode != show::TEndMode::Close) return;
  // Marks the close as requested by an action at the end, so CloseQuery runs the exit action.
  endReached_ = true;
  exitRequestedByAction_ = true;
  Close();
}

void TMainForm::OnPrintRequest(const TBitmap* picture) {
  if (!show_) return;
  bool wasPaused = viewer_->Paused();
  // The viewer is paused while saving, and its earlier paused state is put back afterwards.
  viewer_->SetPaused(true);
  int count = show_->SlideCount();
  if (count <= 0) {
    TLogLine("Print: the show has no slides");
  } else {
    // Wraps the index into [0, count): with 5 slides, 7 becomes 2 and -1 becomes 4.
    int slide = show_->SlideAtTime(viewer_->CurrentTime()) % count;
    if (slide < 0) slide += count;
    // With no printSaver the result is empty, which is reported as a failed print.
    std::string saved = s_.printSaver ? s_.printSaver(*show_, slide, picture) : std::string();
    if (!saved.empty()) {
      s_.messages.ShowMessage(container::kPrintCaption, container::kPrintSavedText + saved,
                              platform::TMessageIcon::Information);
    } else {
      ShowError(container::kPrintFailedText);
    }
  }
  viewer_->SetPaused(wasPaused);
}

}  // namespace dax::app
