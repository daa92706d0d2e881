// The process-wide services both programs install before they open a show, in one place and
// one order, and the teardown that puts every one of them back as the process found it.
// Everything that belongs to one show lives in that show's own objects instead.
//
// Per-run inputs are options, not look-ups: the command line, where the log goes, the colour
// switches, the seed and the program folder are known before the set-up and are handed in.
// Three things come later, each in a second step the program takes itself:
// - the display's ICC profile (`image::SetDisplayProfile`) once a window exists, since only a
//   window knows its display; until then, and in headless runs, the display is sRGB;
// - the sound plug-in slots (`audio::TSoundPlugins::SetUp`) once the first show is open, since
//   the show's document names the plug-ins it wants;
// - the exclusive full-screen decision (`DecideExclusiveMode`) as each show opens, from its
//   options.
// TearDownRuntime undoes these too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Log.h"

namespace dax::app {

struct TRuntimeOptions {
  // The command line (without the program name), installed as Commands(). The program parses
  // it first, since the options below come from it.
  std::vector<std::string> arguments;
  // "-log": stderr; "-filelog": logFile. Nowhere by default.
  TLogKind log = TLogKind::None;
  std::string logFile;
  // "-noicc": colour management off for every show of the run.
  bool noIcc = false;
  // "-icc VALUE": the output profile that replaces each show's own choice.
  std::optional<std::string> outputProfile;
  // A fixed seed makes random choices repeatable; none seeds from the system's entropy.
  std::optional<uint64_t> randomSeed;
  // Where a show's relative path-modifier folders start; empty: the running program's folder.
  std::string programFolder;
};

// Installs every process-wide service and hook as the programs need them. Hooks that later
// work fills (transition filters, object filters, the music player, the media library) are
// installed empty, each at the line that will fill it. Runs before the first show opens;
// running it again installs the same again (a fake a test installed before it is replaced).
// A show opened without it fails as it opens, or at its first picture, with an assertion that
// names the missing service.
void SetUpRuntime(const TRuntimeOptions& options);

// Puts every installation of SetUpRuntime, and of the second steps above, back to the state
// the process started in, so that one run's or one test's hooks never reach the next. Runs
// after the last show has closed and every thread that uses a service has stopped. The
// memory policy stays: it changes no result, and the allocator cannot be put back.
void TearDownRuntime();

// The set-up for one scope: both programs hold one for their whole run, tests for a test.
class TRuntime {
 public:
  explicit TRuntime(const TRuntimeOptions& options = {}) { SetUpRuntime(options); }
  ~TRuntime() { TearDownRuntime(); }
  TRuntime(const TRuntime&) = delete;
  TRuntime& operator=(const TRuntime&) = delete;
};

}  // namespace dax::app
