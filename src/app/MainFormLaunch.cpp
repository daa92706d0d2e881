// The main window: launching programs and links.
#include "app/MainForm.h"

#include "app/CommandList.h"
#include "foundation/Log.h"

namespace dax::app {

bool TMainForm::LaunchCommandList(const std::string& text) {
  return RunCommandList(text, ProgramFolder(), {s_.launcher, s_.messages, &s_.window});
}

bool TMainForm::LaunchLink(const std::string& url) {
  // A link is one argument of the desktop's opener: no splitting, no command check. A top-most
  // window steps back so that the browser or mail program shows in front, as for programs.
  bool wasTopMost = s_.window.IsTopMost();
  if (wasTopMost) s_.window.SetTopMost(false);
  int result = s_.launcher.OpenLink(url);
  if (result <= 32) {
    if (wasTopMost) s_.window.SetTopMost(true);
    TLogLine("Open link failed: ").Add(url);
  }
  return result > 32;
}

}  // namespace dax::app
