// Input for headless renders ("-input SCRIPT"): the script's pointer and key steps, and the
// viewer that carries the main window's requests to the render driver's engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/StandIns.h"
#include "foundation/Clock.h"
#include "foundation/ThreadEventList.h"

namespace dax::playback {
class TDaxEngine;
}

namespace dax::app {

struct TInputStep {
  enum class TKind { Move, Down, Up, Key };
  double timeMs = 0;
  TKind kind = TKind::Move;
  int x = 0, y = 0;  // Move, Down, Up (the left button)
  int key = 0;       // Key: the virtual-key code, pressed and released
  int line = 0;      // where the script gives it
};

// Lines "MS move X Y", "MS down X Y", "MS up X Y" and "MS key NAME" (an SDL key name); blank
// lines and lines starting with "#" are skipped. The steps in time order (a stable sort: steps
// of one time keep the script's order). nullopt with "line N: reason" for a bad line.
std::optional<std::vector<TInputStep>> ParseInputScript(std::string_view text, std::string* error);

// Reads and parses the script file; nullopt with the reason ("SCRIPT, line N: ..." for a bad
// line).
std::optional<std::vector<TInputStep>> ReadInputScript(const std::string& path, std::string* error);

// The headless main window's viewer. Until the render driver attaches its engine it only holds
// the position and the pause state; then the main window's requests become the engine's
// events, and the engine's reports reach the main window on Pump, on the driver's thread.
class TRenderViewer : public TStandInViewer {
 public:
  void Attach(playback::TDaxEngine& engine);
  void Detach();
  // Where the attached engine posts its reports.
  TThreadEventList& Reports() { return reports_; }
  // Hands the engine's reports to the callbacks.
  void Pump();

  void SetCallbacks(TViewerCallbacks callbacks) override;
  bool Paused() const override;
  void SetPaused(bool paused) override;
  double CurrentTime() const override;
  void Seek(double timeMs) override;
  bool HasEngine() const override { return engine_ != nullptr; }
  bool WaitingForKey() const override;
  void ClearWaitForKey() override;
  bool OverlayDialogShown() const override;
  void CloseOverlay() override;
  void Print() override;
  void ShowHelp() override;
  void MouseEvent(const TMouseEvent& event, const TDaxActionInfo& action) override;
  THoverInfo Hover() const override;
  void Stop() override;

 private:
  void Post(int32_t event);

  playback::TDaxEngine* engine_ = nullptr;
  TThreadEventList reports_;
  TViewerCallbacks callbacks_;
  bool paused_ = false;
  double timeMs_ = 0;
};

}  // namespace dax::app
