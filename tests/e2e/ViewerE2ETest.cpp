// Runs the built daxviewer and daxpack programs on shows made here.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "app/StartUp.h"

#include "support/TempDir.h"

namespace {

struct TRun {
  int exitCode = -1;
  std::string out, err;
};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

struct ViewerE2E : ::testing::Test {
  dax::test::TTempDir dir;

  TRun Run(const std::string& program, const std::string& args) {
    std::string out = dir.File("stdout.txt"), err = dir.File("stderr.txt");
    std::string command = "cd " + Quote(dir.Path()) + " && SDL_VIDEODRIVER=offscreen " +
                          Quote(program) + " " + args + " >" + Quote(out) + " 2>" + Quote(err);
    int status = std::system(command.c_str());
    TRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = dax::test::ReadFileBytes(out);
    run.err = dax::test::ReadFileBytes(err);
    return run;
  }

  // A project folder with a document and one picture entry.
  std::string MakeProject() {
    std::string src = dir.File("src");
    ::mkdir(src.c_str(), 0755);
    dax::test::WriteFileBytes(src + "/Project.dax",
                              "[Main]\r\nDaxVersion=5.6\r\nopt_scr_caption=E2E\r\n"
                              "[Times]\r\nopt_slidescount=1\r\n");
    return src;
  }

  std::string Pack(const std::string& args) {
    TRun run = Run(DAXPACK_PATH, "pack " + args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  }
};

TEST_F(ViewerE2E, HelpPrintsUsage) {
  TRun run = Run(DAXVIEWER_PATH, "-help");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("usage: daxviewer"), std::string::npos);
  EXPECT_NE(run.out.find("-headless"), std::string::npos);
}

TEST_F(ViewerE2E, MissingShowExitsWith2) {
  TRun run = Run(DAXVIEWER_PATH, Quote(dir.File("absent.dxshow")) + " -headless");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("Slideshow Error: Slideshow File not Found"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("\"" + dir.File("absent.dxshow") + "\""), std::string::npos);
}

TEST_F(ViewerE2E, DamagedContainerExitsWith2) {
  std::string show = dir.File("show.dxshow");
  Pack("-o " + Quote(show) + " " + Quote(MakeProject()));
  std::string bytes = dax::test::ReadFileBytes(show);
  ASSERT_GT(bytes.size(), 40u);
  // The compressed directory sits just before the 12-byte trailer.
  for (size_t i = bytes.size() - 20; i < bytes.size() - 12; ++i) bytes[i] = '\xff';
  dax::test::WriteFileBytes(show, bytes);
  TRun run = Run(DAXVIEWER_PATH, Quote(show) + " -headless");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("Slide-show File Damaged"), std::string::npos) << run.err;
}

TEST_F(ViewerE2E, DamagedAppendedShowIsReportedAsDamaged) {
  // Not a ".dxshow" name: the retry under that name finds nothing, and must not hide why
  // the program's own show failed.
  std::string copy = dir.File("damaged");
  Pack("--append-to " + Quote(DAXVIEWER_PATH) + " -o " + Quote(copy) + " " + Quote(MakeProject()));
  std::string bytes = dax::test::ReadFileBytes(copy);
  ASSERT_GT(bytes.size(), 40u);
  for (size_t i = bytes.size() - 20; i < bytes.size() - 12; ++i) bytes[i] = '\xff';
  dax::test::WriteFileBytes(copy, bytes);
  TRun run = Run(copy, "-headless");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("Slideshow Error: Slide-show File Damaged"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\"" + copy + "\" or \"" + copy + ".dxshow\""), std::string::npos);
}

TEST_F(ViewerE2E, AppendedShowOpensWithFileLog) {
  std::string copy = dir.File("myshow");
  Pack("--append-to " + Quote(DAXVIEWER_PATH) + " -o " + Quote(copy) + " " + Quote(MakeProject()));
  TRun run = Run(copy, "-headless -filelog -slide 1");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string log = dax::test::ReadFileBytes(dir.File("myshow.log"));
  EXPECT_EQ(log.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_NE(log.find(std::string(64, '=') + "\r\nProgram : " + copy + "\r\nstarted : "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Show opened: " + copy + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(std::string(64, '-') + "\r\nProgram stoped : "), std::string::npos);
  EXPECT_NE(log.find(" ms)\r\n" + std::string(64, '-') + "\r\n"), std::string::npos);
}

TEST_F(ViewerE2E, ShowAndProjectNamedOnTheCommandLine) {
  std::string project = MakeProject();
  std::string show = dir.File("named.dxshow");
  Pack("-o " + Quote(show) + " " + Quote(project));
  TRun packed = Run(DAXVIEWER_PATH, Quote(show) + " -headless -log");
  EXPECT_EQ(packed.exitCode, 0) << packed.err;
  EXPECT_NE(packed.err.find("Show opened: " + show), std::string::npos) << packed.err;

  // A relative name is found from the working folder, not from the program's folder.
  TRun relative = Run(DAXVIEWER_PATH, "named.dxshow -headless -log");
  EXPECT_EQ(relative.exitCode, 0) << relative.err;
  EXPECT_NE(relative.err.find("Show opened: " + show), std::string::npos) << relative.err;

  TRun dax = Run(DAXVIEWER_PATH, Quote(project + "/Project.dax") + " -headless -log");
  EXPECT_EQ(dax.exitCode, 0) << dax.err;
  EXPECT_NE(dax.err.find("Show opened: " + project + "/Project.dax"), std::string::npos) << dax.err;

  TRun missingDax = Run(DAXVIEWER_PATH, Quote(dir.File("none.dax")) + " -headless");
  EXPECT_EQ(missingDax.exitCode, 2);
  EXPECT_NE(missingDax.err.find("Can`t Load .dax File"), std::string::npos) << missingDax.err;
}

TEST_F(ViewerE2E, WithoutADisplayShowErrorsStillComeFirst) {
  std::string driver = "SDL_VIDEODRIVER=no-such-driver ";
  TRun missing = Run("/usr/bin/env", driver + Quote(DAXVIEWER_PATH) + " absent.dxshow");
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("Slideshow File not Found"), std::string::npos) << missing.err;

  std::string show = dir.File("fine.dxshow");
  Pack("-o " + Quote(show) + " " + Quote(MakeProject()));
  TRun fine = Run("/usr/bin/env", driver + Quote(DAXVIEWER_PATH) + " " + Quote(show));
  EXPECT_EQ(fine.exitCode, 3);
  EXPECT_NE(fine.err.find("no display"), std::string::npos) << fine.err;
}

TEST_F(ViewerE2E, WindowRunsUntilClosed) {
  std::string show = dir.File("windowed.dxshow");
  Pack("-o " + Quote(show) + " " + Quote(MakeProject()));
  std::string copy = dir.File("viewer");
  dax::test::WriteFileBytes(copy, dax::test::ReadFileBytes(DAXVIEWER_PATH));
  ::chmod(copy.c_str(), 0755);
  // SDL turns SIGTERM into a quit request: the window's close path ends the program.
  std::string script = "SDL_VIDEODRIVER=offscreen timeout 30 " + Quote(copy) + " " + Quote(show) +
                       " -filelog & pid=$!; for i in $(seq 200); do grep -q 'Show opened' " +
                       Quote(dir.File("viewer.log")) +
                       " 2>/dev/null && break; sleep 0.05; done; kill -TERM $pid; wait $pid";
  TRun run = Run("/bin/sh", "-c " + Quote(script));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string log = dax::test::ReadFileBytes(dir.File("viewer.log"));
  EXPECT_NE(log.find("Show opened: " + show), std::string::npos) << log;
  EXPECT_NE(log.find("Program stoped : "), std::string::npos) << log;
}

// Three solid-colour slides of a minute each, so that only the key can bring the second one
// this soon.
std::string MakeThreeSlideProject(dax::test::TTempDir& dir) {
  std::string src = dir.File("three");
  ::mkdir(src.c_str(), 0755);
  std::string text =
      "[Main]\r\nDaxVersion=5.6\r\nopt_scr_full=0\r\nopt_scr_width=320\r\n"
      "opt_scr_height=240\r\n[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=60000\r\n"
      "opt_synchpos2=120000\r\nopt_synchpos3=180000\r\n";
  const char* colours[] = {"255", "65280", "16711680"};
  for (int i = 0; i < 3; ++i)
    text += "[Slide" + std::to_string(i + 1) + "]\r\nbstyle=1\r\nbcolor=" + colours[i] + "\r\n";
  dax::test::WriteFileBytes(src + "/Project.dax", text);
  return src;
}

// Polls the log until `text` is in it; bounded.
bool LogShows(const std::string& path, const std::string& text, int maxMs = 15000) {
  for (int waited = 0; waited < maxMs; waited += 20) {
    if (dax::test::ReadFileBytes(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void PushKey(SDL_Keycode key) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  SDL_PushEvent(&event);
  event.type = SDL_KEYUP;
  event.key.state = SDL_RELEASED;
  SDL_PushEvent(&event);
}

// The windowed player in this process: a Right-arrow key pushed into its event loop moves the
// engine to the second slide.
TEST_F(ViewerE2E, RightArrowReachesTheNextSlide) {
  std::string show = dir.File("three.dxshow");
  Pack("-o " + Quote(show) + " " + Quote(MakeThreeSlideProject(dir)));
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string program = dir.File("viewer");
  const std::string log = dir.File("viewer.log");

  bool playing = false, seekAsked = false, secondSlide = false;
  std::thread user([&] {
    playing = LogShows(log, "SetActive(True) - Start by NewActive");
    // The main window takes input only after its first second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    if (playing) PushKey(SDLK_RIGHT);
    seekAsked = playing && LogShows(log, "TDaxEngine: Process AsyncEvent SetPosition");
    secondSlide = seekAsked && LogShows(log, "slide list synched : 60000-120000");
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
  int code = dax::app::RunDaxViewer(program, {show, "-filelog"});
  user.join();
  EXPECT_EQ(code, 0);
  const std::string text = dax::test::ReadFileBytes(log);
  EXPECT_TRUE(playing) << text;
  EXPECT_TRUE(seekAsked) << text;
  EXPECT_TRUE(secondSlide) << text;
  EXPECT_NE(text.find("Program stoped : "), std::string::npos);
}

}  // namespace
