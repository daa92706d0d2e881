/*
 * Tests for the providers and the exclusive-mode decision. The media library provider loads only
 * the library file in its own folder, never the DLL entries a show carries, and keeps it once
 * found. The colour library is asked for only when the show's ColorManagement value names a
 * profile and -noicc is off. DecideExclusiveMode sets process-wide state from the show's
 * opt_scr_noexclusive option.
 */
#include "app/Providers.h"

#include <gtest/gtest.h>

#include <optional>

#include "AppFakes.h"
#include "app/LocatorShow.h"
#include "app/Runtime.h"
#include "container/ShowLocator.h"
#include "foundation/Log.h"
#include "image/ColorProfile.h"
#include "image/ImageLibrary.h"
#include "support/TempDir.h"

namespace dax::app {
namespace {

// The show lists FFmpeg.dll and lcms2.dll as entries, yet every expected load path is
// kMediaLibraryFile inside dir, so the show's own libraries are never handed to the loader.
TEST(MediaLibraryProvider, LoadsOurLibraryNeverTheShowsDll) {
  dax::test::TTempDir dir;
  std::vector<std::string> loaded;
  // The loader callback records each path it is handed and reports success, so `loaded` lists
  // every load attempt in order.
  TMediaLibraryProvider provider(dir.Path(), [&](const std::string& path) {
    loaded.push_back(path);
    return true;
  });
  test::TFakeShowSetup setup;
  setup.entries = {"FFmpeg.dll", "lcms2.dll"};
  test::TFakeShow show("/x.dxshow", setup, nullptr);

  // The folder is still empty here, so the provider finds no file and leaves Path() empty.
  provider.Provide(&show);  // absent: nothing, and the next show tries again
  EXPECT_TRUE(loaded.empty());
  EXPECT_EQ(provider.Path(), "");

  dax::test::WriteFileBytes(dir.File(kMediaLibraryFile), "elf");
  // A call with no show comes between writing the file and the next show; across both calls
  // exactly one load happens.
  provider.Provide(nullptr);
  provider.Provide(&show);  // found once, kept for the run
  EXPECT_EQ(loaded, std::vector<std::string>{dir.File(kMediaLibraryFile)});
  EXPECT_EQ(provider.Path(), dir.File(kMediaLibraryFile));
}

// Only a named profile with ICC allowed asks; an empty value, "*" or -noicc do not. Being asked
// shows twice: the log line about the show's lcms2.dll, and a colour target on the show's
// pictures.
TEST(ColourLibraryProvider, AskedWhenTheShowTurnsColourManagementOn) {
  dax::test::TTempDir dir;
  dax::test::WriteFileBytes(dir.File("lcms2.dll"), "MZ");
  std::string project = dir.File("Project.dax");
  std::string logFile = dir.File("run.log");
  struct TCase {
    const char* value;
    bool noIcc;
    bool asked;
  } cases[] = {
      {"sRGB", false, true},
      {"", false, false},
      {"*", false, false},
      {"sRGB", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value << " noicc=" << c.noIcc);
    dax::test::WriteFileBytes(project, std::string("[Main]\nColorManagement=") + c.value + "\n");
    TRuntimeOptions options;
    options.noIcc = c.noIcc;
    options.log = TLogKind::File;
    options.logFile = logFile;
    // Each case builds its own runtime, so the case's options are installed fresh before the
    // project opens.
    TRuntime runtime(options);
    TOpenResult opened = TLocatorShowOpener("/opt/daxviewer").OpenProject(project);
    ASSERT_TRUE(opened.show);
    std::string log = dax::test::ReadFileBytes(logFile);
    EXPECT_EQ(log.find("Windows library in show ignored: lcms2.dll") != std::string::npos, c.asked)
        << log;
    // The show's pictures are colour-managed all the same.
    auto& show = static_cast<TLocatorShow&>(*opened.show);
    EXPECT_EQ(show.Pictures().Target() != nullptr, c.asked);
  }
}

TEST(ExclusiveMode, FollowsTheShowsOption) {
  test::TFakeShowSetup setup;
  test::TFakeShow plain("/a", setup, nullptr);
  setup.main["opt_scr_noexclusive"] = "1";
  test::TFakeShow refusing("/b", setup, nullptr);
  // The decision is process-wide and the last call wins: the refusing show turns it off, and the
  // plain show turns it back on.
  DecideExclusiveMode(refusing);
  EXPECT_FALSE(ExclusiveModeAllowed());
  DecideExclusiveMode(plain);
  EXPECT_TRUE(ExclusiveModeAllowed());
}

}  // namespace
}  // namespace dax::app
