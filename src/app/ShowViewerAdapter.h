// The main window's viewer over the playback library's: the opened show goes to the engine as
// it is; the engine's published state answers the queries.
#pragma once

#include "app/ShowInterfaces.h"
#include "playback/ShowViewer.h"

namespace dax::app {

// What the main window reads of the engine's hover report.
THoverInfo HoverInfoOf(const playback::TDaxEngine::THover& hover);

class TShowViewerAdapter : public IShowViewer {
 public:
  explicit TShowViewerAdapter(TRef<playback::TDaxShowViewer> viewer) : viewer_(std::move(viewer)) {}

  playback::TDaxShowViewer& Inner() const { return *viewer_; }

  void SetPerSlideActions(bool on) override { viewer_->SetPerSlideActions(on); }
  void SetCallbacks(TViewerCallbacks callbacks) override;
  void LoadShow(IOpenShow& show, double startTimeMs) override;

  bool Paused() const override { return viewer_->Paused(); }
  void SetPaused(bool paused) override { viewer_->SetPaused(paused); }
  double CurrentTime() const override { return viewer_->CurrentTime(); }
  void Seek(double timeMs) override { viewer_->Seek(timeMs); }

  bool HasEngine() const override { return viewer_->HasEngine(); }
  bool WaitingForKey() const override;
  void ClearWaitForKey() override;
  bool OverlayDialogShown() const override;
  void CloseOverlay() override { viewer_->CloseOverlay(); }

  void Print() override { viewer_->Print(); }
  void ShowHelp() override { viewer_->ShowHelp(); }
  void MouseEvent(const TMouseEvent& event, const TDaxActionInfo& action) override;
  THoverInfo Hover() const override;
  void Stop() override;

 private:
  TRef<playback::TDaxShowViewer> viewer_;
  IOpenShow* show_ = nullptr;  // borrowed until the next LoadShow or Stop
};

}  // namespace dax::app
