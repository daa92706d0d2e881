// The one set-up of the process services, its teardown, and what happens to a program that
// forgets the set-up.
#include "app/Runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppFakes.h"
#include "app/CommandsStorage.h"
#include "app/LocatorShow.h"
#include "app/Providers.h"
#include "audio/ConverterFactory.h"
#include "audio/MediaInfo.h"
#include "audio/MusicPlayer.h"
#include "audio/StreamWrapper.h"
#include "container/InflateStream.h"
#include "container/PathModifiers.h"
#include "container/ShowPath.h"
#include "container/TempFolders.h"
#include "foundation/Assert.h"
#include "foundation/Bitmap.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/Progress.h"
#include "foundation/Random.h"
#include "foundation/Stream.h"
#include "image/ColorProfile.h"
#include "image/ImageLibrary.h"
#include "image/ImageLoader.h"
#include "image/StandardLoaders.h"
#include "platform/PictureFile.h"
#include "show/CalcFunc.h"
#include "show/DaxEffect.h"
#include "show/DaxObjects.h"
#include "show/ObjectFilters.h"
#include "show/ObjectProps.h"
#include "support/TempDir.h"

namespace dax::app {
namespace {

// Every hook a test leaves behind counts here when it is asked; set-up and teardown must leave
// none that can be.
int gForeignCalls = 0;
// A clock that only a test installs. The program-clock row leaves it behind, and the initial check
// expects a TMonotonicClock in its place.
TVirtualClock gForeignClock;

// Filter loader a test leaves behind. It counts each call, so ExpectEach catches a set-up or
// teardown that still routes filters through it.
TRef<show::TObjectFilter> ForeignFilterLoader(const ini::TIniObject&,
                                              const TRef<show::TObjectFilter>&) {
  ++gForeignCalls;
  return nullptr;
}

// Answers only kind 99. The initial check expects CreateObject(99) to give nothing, so once this
// factory is removed kind 99 has no maker.
TRef<show::TDaxObject> ForeignObjects(int kind) {
  if (kind != 99) return nullptr;
  ++gForeignCalls;
  return MakeRef<show::TDaxViewPort>();
}

// Put in every sound decoder slot by the "sound decoder hooks" row. It returns a real converter,
// so a slot still pointing here would make Create succeed as well as raise the count.
std::unique_ptr<audio::TWavConverter> ForeignDecoder(TStream& stream, const audio::TMediaInfo&,
                                                     const std::string&) {
  ++gForeignCalls;
  return std::make_unique<audio::TWavConverter>(stream);
}

// One process-wide installation: what a test or an earlier run may leave in it, how it must
// be for the programs after the set-up, and how the process started with it (after the
// teardown). No `run` check: the programs need it as the process started.
struct TInstallation {
  // Shown through SCOPED_TRACE, so a failing expectation names its installation.
  const char* name;
  // Installs foreign state the way a test or an earlier run might.
  std::function<void()> leave;
  // May be null; ExpectEach then runs `initial` even for the programs' state.
  std::function<void()> run;
  // Checks the state the process starts with, which teardown must restore.
  std::function<void()> initial;
};

// Each test gets a temp dir holding a one-slide sRGB project and a 2x2 PNG. Every test ends with
// TearDownRuntime, so no installation carries over into the next test.
struct RuntimeTest : ::testing::Test {
  void SetUp() override {
    // The slide's a.bmp is never written, so opening it later yields the placeholder.
    dax::test::WriteFileBytes(dir.File("Project.dax"),
                              "[Main]\nColorManagement=sRGB\n[Times]\nopt_slidescount=1\n"
                              "opt_synchpos1=1000\n[Slide1]\npicture=a.bmp\n");
    TBitmap bitmap(2, 2);
    bitmap.Fill(0xFF102030u);
    // one.png is what the image-loaders row decodes with the loaders that set-up installs.
    ASSERT_TRUE(platform::SavePng(dir.File("one.png"), bitmap));
  }
  void TearDown() override { TearDownRuntime(); }

  // What daxviewer hands in for "show.dxshow -noicc -filelog" with a fixed seed.
  TRuntimeOptions RunOptions() const {
    TRuntimeOptions options;
    // After set-up, Commands().RawArguments() must equal exactly these arguments.
    options.arguments = {"show.dxshow", "-noicc", "-filelog"};
    options.log = TLogKind::File;
    options.logFile = dir.File("run.log");
    options.noIcc = true;
    // The random row checks Random() against a TRandom seeded with this 7.
    options.randomSeed = 7;
    // The program-folder row expects this path with a trailing slash after set-up.
    options.programFolder = dir.Path();
    return options;
  }

  TOpenResult Open() {
    return TLocatorShowOpener("/opt/daxviewer").OpenProject(dir.File("Project.dax"));
  }

  std::vector<TInstallation> Installations() {
    const std::string file = dir.File("Project.dax");
    return {
        {"log",
         [] {
           // Sends the log to stderr with a prefix. The run check then finds only the leading
           // bytes, "line" and CRLF in run.log, so set-up must replace both the sink and the
           // prefix.
           Log().OpenStderr();
           Log().SetPrefix("foreign ");
         },
         [this] {
           Log().Write("line");
           EXPECT_EQ(dax::test::ReadFileBytes(dir.File("run.log")), "\xEF\xBB\xBFline\r\n");
         },
         [] { EXPECT_EQ(Log().Kind(), TLogKind::None); }},
        {"command line", [] { SetCommands(TCommandsStorage::FromArguments({"-foreign"})); },
         [this] { EXPECT_EQ(Commands().RawArguments(), RunOptions().arguments); },
         [] { EXPECT_TRUE(Commands().RawArguments().empty()); }},
        {"program clock", [] { SetProgramClock(&gForeignClock); }, nullptr,
         [] { EXPECT_TRUE(dynamic_cast<TMonotonicClock*>(&ProgramClock())); }},
        {"random service", [] { Random().Seed(99); },
         [] {
           TRandom seeded;
           seeded.Seed(7);
           // Matching the first value of a fresh generator seeded with 7 shows that set-up
           // reseeded from randomSeed and overrode the left-behind 99.
           EXPECT_EQ(Random().NextU32(), seeded.NextU32());
         },
         [] { EXPECT_EQ(Random().NextU32(), TRandom().NextU32()); }},
        {"file-open hook",
         [] {
           SetFileOpenHook([](const std::string&, TFileMode) {
             ++gForeignCalls;
             return std::unique_ptr<TStream>();
           });
         },
         nullptr, [file] { EXPECT_TRUE(OpenFile(file, TFileMode::Read)); }},
        {"load-progress hook",
         [] {
           SetLoadProgressMode(TProgressMode::Abort);
           SetLoadProgressClock(&gForeignClock);
         },
         nullptr,
         [] {
           // Teardown resets the mode from Abort to None, and LoadProgress must then run without
           // throwing.
           EXPECT_EQ(LoadProgressMode(), TProgressMode::None);
           EXPECT_NO_THROW(LoadProgress());
         }},
        {"inflated entry cap", [] { container::SetInflatedEntryLimit(16); }, nullptr,
         [] { EXPECT_EQ(container::InflatedEntryLimit(), container::kDefaultInflatedEntryLimit); }},
        {"program folder", [] { container::SetProgramFolder("/foreign"); },
         [this] { EXPECT_EQ(container::ProgramFolder(), dir.Path() + "/"); },
         [] {
           // At start the program folder is the folder of the running executable, read from
           // /proc/self/exe.
           EXPECT_EQ(container::ProgramFolder(),
                     container::FolderOf(std::filesystem::read_symlink("/proc/self/exe").string()));
         }},
        {"image loaders",
         [] {
           // Removes every loader, then registers one for .png that returns nothing. Set-up must
           // replace it so one.png decodes, and teardown must leave no loaders at all.
           image::ClearImageLoaders();
           image::RegisterImageLoader(
               [](const image::TLoadRequest&) {
                 ++gForeignCalls;
                 return TRef<image::TSysBitmapStore>();
               },
               {".png"});
         },
         [this] {
           EXPECT_TRUE(image::OpenImage(OpenFile(dir.File("one.png"), TFileMode::Read), "one.png"));
         },
         [] { EXPECT_EQ(image::ImageLoaders().Count(), 0u); }},
        {"colour switches", [] { image::SetColorSwitches(false, "AdobeRGB"); },
         [] { EXPECT_FALSE(image::ColorManagementAsked("sRGB")); },
         [] { EXPECT_THROW(image::ColorManagementAsked("sRGB"), EAssertionFailed); }},
        {"display profile",
         [] { image::SetDisplayProfile(image::BuiltinAdobeRgbProfile()->Bytes()); }, nullptr,
         [] { EXPECT_TRUE(image::DisplayProfile()->SameAs(*image::BuiltinSrgbProfile())); }},
        {"transition filter maker",
         [] {
           show::SetDrawFilterMaker(
               [](const show::TDaxFilter&, const gfx::TIntRect&, gfx::TDrawItem*, int) {
                 ++gForeignCalls;
                 return TRef<gfx::TDrawFilter>();
               });
         },
         nullptr, [] { EXPECT_FALSE(MakeRef<show::TDaxFilter>()->MakeFilter({}, nullptr, 0)); }},
        {"object filter loader", [] { show::SetFilterLoader(&ForeignFilterLoader); },
         [] { EXPECT_EQ(show::FilterLoader(), &show::LoadFilter); },
         [] { EXPECT_EQ(show::FilterLoader(), nullptr); }},
        {"calculator functions",
         [] { show::RegisterFunction(MakeRef<show::TMathConst>("Foreign", 1)); }, nullptr,
         [] {
           // Teardown drops the registered "Foreign" but keeps built-ins such as Sin.
           EXPECT_FALSE(show::FindFunction("Foreign"));
           EXPECT_TRUE(show::FindFunction("Sin"));
         }},
        {"slide-object factories", [] { show::AddObjectFactory(&ForeignObjects); }, nullptr,
         [] {
           EXPECT_FALSE(show::CreateObject(99));
           EXPECT_TRUE(show::CreateObject(9));
         }},
        {"exclusive full screen",
         [] {
           test::TFakeShowSetup setup;
           setup.main["opt_scr_noexclusive"] = "1";
           test::TFakeShow refusing("/refusing", setup, nullptr);
           // This refuses exclusive mode; the initial check expects it allowed again after
           // teardown.
           DecideExclusiveMode(refusing);
         },
         nullptr, [] { EXPECT_TRUE(ExclusiveModeAllowed()); }},
        {"sound open veto",
         [] {
           audio::TStreamWrapperClass::SetOpenVeto([](const std::string&) {
             ++gForeignCalls;
             return true;
           });
         },
         nullptr,
         [file] {
           // The project file must open through the wrapper without any veto. The stream is closed
           // again so it does not outlive the check.
           auto stream = audio::TStreamWrapperClass::Open(file, nullptr);
           EXPECT_TRUE(stream);
           if (stream) audio::TStreamWrapperClass::Close(std::move(stream), nullptr);
         }},
        {"sound decoder hooks",
         [] {
           audio::TConverterFactory::SetSpecialNameHook(&ForeignDecoder);
           audio::TConverterFactory::SetPluginSlot(audio::TSoundType::Ogg, &ForeignDecoder);
           audio::TConverterFactory::SetPluginSlot(audio::TSoundType::Ape, &ForeignDecoder);
           audio::TConverterFactory::SetMediaLibraryHook(&ForeignDecoder);
         },
         nullptr,
         [] {
           TMemoryStream stream;
           audio::TMediaInfo info;
           // None of the five types may keep a decoder once the hooks are gone, so Create returns
           // nothing for each.
           for (audio::TSoundType type :
                {audio::TSoundType::Wma, audio::TSoundType::Ogg, audio::TSoundType::Ape,
                 audio::TSoundType::Aac, audio::TSoundType::MediaLibrary}) {
             info.type = type;
             EXPECT_FALSE(audio::TConverterFactory::Create(stream, info, "a.ogg"));
           }
         }},
        {"media-info fallbacks",
         [] {
           audio::TMediaInfoExtractor::AddFallback(
               [](TStream&, const std::string&, audio::TMediaInfo&) {
                 ++gForeignCalls;
                 return true;
               });
         },
         nullptr,
         [] {
           // Starts with Ogg-like bytes; with no fallback left, extraction must fail rather than
           // reach the counting fallback.
           TMemoryStream stream(std::string("OggS and more bytes"));
           audio::TMediaInfo info;
           EXPECT_FALSE(audio::TMediaInfoExtractor::Extract(stream, ".ogg", info));
         }},
        {"music player factory",
         [] {
           audio::SetMusicPlayerFactory([] {
             ++gForeignCalls;
             return std::unique_ptr<audio::TMusicPlayerClass>();
           });
         },
         nullptr, [] { EXPECT_FALSE(audio::CreateMusicPlayer()); }},
        {"temp folders", [this] { foreignFolder = container::TempFolders().NewTempFolder(); },
         nullptr, [this] { EXPECT_FALSE(std::filesystem::exists(foreignFolder)); }},
    };
  }

  // Runs each row's check for the programs' state (`run`) or the process's initial one; no
  // hook left behind may be asked on the way.
  void ExpectEach(const std::vector<TInstallation>& rows, bool run) {
    for (const TInstallation& row : rows) {
      SCOPED_TRACE(row.name);
      gForeignCalls = 0;
      (run && row.run ? row.run : row.initial)();
      EXPECT_EQ(gForeignCalls, 0) << "a hook left behind was asked";
    }
  }

  dax::test::TTempDir dir;
  std::string foreignFolder;
};

// Every foreign installation is left first, and one set-up must then override each of them.
TEST_F(RuntimeTest, SetUpInstallsWhatTheProgramsNeedWhateverWasLeftBefore) {
  std::vector<TInstallation> rows = Installations();
  for (const TInstallation& row : rows) row.leave();
  SetUpRuntime(RunOptions());
  ExpectEach(rows, true);
}

TEST_F(RuntimeTest, TearDownPutsEveryInstallationBackAsTheProcessStarted) {
  std::vector<TInstallation> rows = Installations();
  // The first pass tears down a plain set-up. The second puts foreign hooks on top of a set-up,
  // and teardown must remove those as well. Both passes in one test also show that set-up works
  // again after a teardown.
  for (bool leave : {false, true}) {
    SCOPED_TRACE(leave ? "with hooks left after the set-up" : "after the set-up alone");
    SetUpRuntime(RunOptions());
    if (leave)
      for (const TInstallation& row : rows) row.leave();
    TearDownRuntime();
    ExpectEach(rows, false);
  }
}

TEST_F(RuntimeTest, SetUpTwiceInstallsTheSameAndShowsOpenAndDecode) {
  // Set-up with default options gives the baseline loader count. Two more set-ups must not
  // register duplicates.
  SetUpRuntime({});
  const size_t loaders = image::ImageLoaders().Count();
  SetUpRuntime(RunOptions());
  SetUpRuntime(RunOptions());
  EXPECT_EQ(image::ImageLoaders().Count(), loaders);
  // Repeating set-up leaves the same state a single set-up gives.
  ExpectEach(Installations(), true);

  // With set-up done, the project opens and its picture decodes through the installed loaders.
  TOpenResult opened = Open();
  ASSERT_TRUE(opened.show) << opened.errorText;
  image::TDaxImage picture = static_cast<TLocatorShow&>(*opened.show).Pictures().OpenImage("a.bmp");
  ASSERT_TRUE(picture);
  EXPECT_TRUE(picture.IsPlaceholder());  // the file is missing: the placeholder, not a failure
}

// After teardown the process is as it started, so opening fails on the unset colour switches. Once
// those are set, the open succeeds, but decoding still fails because no image loaders are
// registered.
TEST_F(RuntimeTest, AForgottenServiceFailsLoudlyAtItsFirstUse) {
  // The process as it started: no set-up ran.
  TearDownRuntime();
  try {
    Open();
    ADD_FAILURE() << "opened without colour switches";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Colour switches not set"), std::string::npos);
  }
  // Only the colour switches are set by hand; the image loaders stay unregistered.
  image::SetColorSwitches(false, std::nullopt);
  TOpenResult opened = Open();
  ASSERT_TRUE(opened.show) << opened.errorText;
  try {
    static_cast<TLocatorShow&>(*opened.show).Pictures().OpenImage("a.bmp");
    ADD_FAILURE() << "decoded without image loaders";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Image loaders not registered"), std::string::npos);
  }
}

}  // namespace
}  // namespace dax::app
