/*
 * Forwards the main window's viewer calls to the playback library's viewer. A loaded show is
 * passed on in its opened form. The waiting, overlay and hover queries read the viewer's current
 * engine and answer false or empty while there is none.
 */
#include "app/ShowViewerAdapter.h"

#include "foundation/Log.h"

namespace dax::app {

namespace {
constexpr const char* kNavPanelElement = "NavPanel";
}

void TShowViewerAdapter::SetCallbacks(TViewerCallbacks callbacks) {
  viewer_->SetCallbacks(
      {std::move(callbacks.position), std::move(callbacks.action), std::move(callbacks.print)});
}

// show_ is recorded before the check, so a show without a document stays the borrowed one until
// the next LoadShow or Stop, even though nothing reaches the inner viewer.
void TShowViewerAdapter::LoadShow(IOpenShow& show, double startTimeMs) {
  show_ = &show;
  TRef<const show::TOpenedShow> opened = show.Opened();
  if (!opened || !opened->Document()) {
    Log().Write("The show has no document: nothing to play");
    return;
  }
  viewer_->LoadShow(std::move(opened), startTimeMs);
}

bool TShowViewerAdapter::WaitingForKey() const {
  const playback::TDaxEngine* engine = viewer_->Engine();
  return engine && engine->WaitingForUser();
}

void TShowViewerAdapter::ClearWaitForKey() {
  if (playback::TDaxEngine* engine = viewer_->Engine()) engine->ClearWaitingForUser();
}

bool TShowViewerAdapter::OverlayDialogShown() const {
  const playback::TDaxEngine* engine = viewer_->Engine();
  return engine && engine->OverlayBusy();
}

void TShowViewerAdapter::MouseEvent(const TMouseEvent& event, const TDaxActionInfo& action) {
  // The inner viewer takes shift, x, type, button and y in that order, with type and button as
  // plain ints.
  viewer_->MouseAction(event.shift, event.x, static_cast<int>(event.type),
                       static_cast<int>(event.button), event.y, action);
}

// For example, a report naming "NavPanel" gives element "NavPanel" and an empty className, while
// "TDaxButton" fills className and leaves element empty.
THoverInfo HoverInfoOf(const playback::TDaxEngine::THover& hover) {
  THoverInfo info;
  info.reactsToMouse = hover.reacting;
  // The engine names the navigation panel where it would name an object's class.
  if (hover.className == kNavPanelElement)
    info.element = hover.className;
  else
    info.className = hover.className;
  return info;
}

THoverInfo TShowViewerAdapter::Hover() const {
  const playback::TDaxEngine* engine = viewer_->Engine();
  return engine ? HoverInfoOf(engine->Hover()) : THoverInfo{};
}

void TShowViewerAdapter::Stop() {
  viewer_->Stop();
  show_ = nullptr;
}

}  // namespace dax::app
