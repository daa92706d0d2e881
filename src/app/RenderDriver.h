// Headless playback: the show is played on the engine without a window or sound, and frames
// at chosen show times are written as PNG files ("-render"), or one pass is played silently
// ("-headless").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandsStorage.h"
#include "app/RenderInput.h"
#include "show/OpenedShow.h"

namespace dax::app {

constexpr int kExitRenderDir = 4;  // the frames folder cannot be written
// A frame whose slides were still not ready after the wait (our choice of number: the next
// free one after 4).
constexpr int kExitNotReady = 5;

// The latest show time a switch may name: 2^53 µs. Beyond it a double no longer holds whole
// microseconds, and the engine's steps would vanish in the time.
constexpr double kMaxShowTimeMs = 9007199254740.992;

struct TRenderRequest {
  std::string folder;         // empty: nothing is written
  std::vector<double> times;  // "-times": DIR/t_<ms>.png each
  double fps = 25;
  std::optional<double> durationMs;  // default: one pass of the show
  int width = 0, height = 0;         // default: the show's design size
  std::optional<int> gpuClass;
  bool cover = false;
  // How long one frame may wait for its slides before the render gives up.
  int64_t readyTimeoutMs = 60000;
  // "-audio": the mix of an "-fps" render as a WAV file; empty: the mix is dropped.
  std::string audioPath;
  // "-input": the script's file; empty: no input.
  std::string inputPath;
};

class TMainForm;

// The headless main window an "-input" render delivers its script's steps to, as a window
// would: through the form, its input mapping and its viewer to the engine.
struct TRenderWindow {
  TMainForm& form;
  TRenderViewer& viewer;
  // The form's clock; the render moves it to each step's and each picture's time.
  TSteppedClock& clock;
  std::vector<TInputStep> steps;
};

// The request the command line makes; nullopt (with the reason) for bad values.
std::optional<TRenderRequest> RenderRequestOf(const TCommandsStorage& commands, std::string* error);

// Plays `show` as asked; an exit code (0, 3 no usable OpenGL for "-render", 4 folder, 5 a
// frame not ready in time; the form's own when a step closed it).
int RunHeadless(TRef<const show::TOpenedShow> show, const TRenderRequest& request,
                const std::string& programPath, TRenderWindow* window = nullptr);

}  // namespace dax::app
