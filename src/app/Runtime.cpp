#include "app/Runtime.h"

#include "app/CommandsStorage.h"
#include "app/Providers.h"
#include "audio/ConverterFactory.h"
#include "audio/MediaInfo.h"
#include "audio/MusicPlayer.h"
#include "audio/SoundPlugins.h"
#include "audio/StreamWrapper.h"
#include "container/InflateStream.h"
#include "container/PathModifiers.h"
#include "container/TempFolders.h"
#include "foundation/Clock.h"
#include "foundation/Memory.h"
#include "foundation/Progress.h"
#include "foundation/Random.h"
#include "foundation/Stream.h"
#include "image/ColorProfile.h"
#include "image/ImageLibrary.h"
#include "image/StandardLoaders.h"
#include "show/CalcFunc.h"
#include "show/DaxEffect.h"
#include "show/DaxObjects.h"
#include "show/ObjectFilters.h"
#include "show/ObjectProps.h"
#include "transitions/TransitionKinds.h"

namespace dax::app {

namespace {

// Closed, with none of the prefixes a line can get.
void ResetLog() {
  Log().Close();
  Log().SetPrefix("");
  Log().SetThreadIds(false);
  Log().SetTimes(false);
}

void OpenLog(const TRuntimeOptions& options) {
  switch (options.log) {
    case TLogKind::None:
      break;
    case TLogKind::Stderr:
      Log().OpenStderr();
      break;
    case TLogKind::File:
      // A file that cannot be made leaves the log off; the program says so where it can.
      Log().OpenFile(options.logFile);
      break;
  }
}

}  // namespace

void SetUpRuntime(const TRuntimeOptions& options) {
  // First: everything allocated from here on (the log's buffers too) is kept for reuse when
  // freed.
  KeepFreedMemory();
  // From the state the process started in: nothing an earlier run or test left stays, and
  // registries never hold a loader twice. The steps below still install each hook explicitly,
  // empty ones too: each is the line that the work filling it changes.
  TearDownRuntime();
  // Before anything that measures time: the log's times, load pauses and the engine read it.
  SetProgramClock(nullptr);
  // Before anything that logs: every later step may, and so does every show.
  OpenLog(options);
  // Read by the main window as it opens and plays a show; nothing below reads it.
  SetCommands(TCommandsStorage::FromArguments(options.arguments));
  // Before the first show: shuffled slide orders and random transitions draw from it, and
  // differ from run to run unless seeded.
  if (options.randomSeed)
    Random().Seed(*options.randomSeed);
  else
    Random().Randomize();

  // Files by name come from the disk, loads run at full speed and are never aborted, and one
  // entry inflates to at most the default cap: no program replaces these.
  SetFileOpenHook({});
  SetLoadProgressMode(TProgressMode::None);
  SetLoadProgressClock(nullptr);
  container::SetInflatedEntryLimit(container::kDefaultInflatedEntryLimit);
  // Before the first show: its relative path-modifier folders resolve against it as it opens.
  container::SetProgramFolder(options.programFolder);

  // Before the first show: its pictures are decoded through the registered loaders.
  image::RegisterStandardImageLoaders();
  // Before the first show: its target profile is chosen under these switches as it opens. The
  // display's own profile follows once a window exists (see Runtime.h).
  image::SetColorSwitches(options.noIcc, options.outputProfile);

  // Before the first slide is drawn: slides' transitions are made into filters through it.
  transitions::RegisterTransitions();
  // Keyframes' "Filter" children become colour filters (unknown names are skipped).
  show::SetFilterLoader(&show::LoadFilter);
  // The calculator's standard functions register themselves at its first use, and the slide
  // objects of the show library are built in; video objects add their factory here.

  // Sound names open as disk files unless the show's accessor opens them; nothing is refused.
  audio::TStreamWrapperClass::SetOpenVeto(nullptr);
  // Composite sound descriptions reach the channels through the device manager's
  // special-name hooks, not the converter factory's.
  audio::TConverterFactory::SetSpecialNameHook(nullptr);
  // The media library's binding registers its decoder here (and a media-info fallback through
  // TMediaInfoExtractor::AddFallback) once the library loads. The plug-in slots are filled per
  // show (see Runtime.h).
  audio::TConverterFactory::SetMediaLibraryHook(nullptr);
  // The run's device manager is made by the program once its sound device is open (one per
  // run; see Soundtrack.h); no factory is left installed.
  audio::SetMusicPlayerFactory(nullptr);
}

void TearDownRuntime() {
  // In the reverse order of the set-up, so that what a later step may use is still there.
  audio::TSoundPlugins::Release();
  for (audio::TSoundType slot : {audio::TSoundType::Wma, audio::TSoundType::Ogg,
                                 audio::TSoundType::Ape, audio::TSoundType::Aac})
    audio::TConverterFactory::SetPluginSlot(slot, nullptr);
  audio::SetMusicPlayerFactory(nullptr);
  audio::TConverterFactory::SetMediaLibraryHook(nullptr);
  audio::TConverterFactory::SetSpecialNameHook(nullptr);
  audio::TMediaInfoExtractor::RemoveAllFallbacks();
  audio::TStreamWrapperClass::SetOpenVeto(nullptr);

  show::ResetObjectFactories();
  show::ShutdownFunctionRegistry();
  show::SetFilterLoader(nullptr);
  show::SetDrawFilterMaker({});

  image::SetDisplayProfile({});
  image::ClearColorSwitches();
  image::ClearImageLoaders();

  container::TempFolders().RemoveOwnFolders();
  container::SetProgramFolder("");
  container::SetInflatedEntryLimit(container::kDefaultInflatedEntryLimit);
  SetLoadProgressClock(nullptr);
  SetLoadProgressMode(TProgressMode::None);
  SetFileOpenHook({});

  ResetExclusiveMode();
  Random().Seed(TRandom::kInitialSeed);
  SetCommands(TCommandsStorage());
  // The clock before the log, whose reset reads it: a clock a test installed may be gone.
  SetProgramClock(nullptr);
  ResetLog();
}

}  // namespace dax::app
