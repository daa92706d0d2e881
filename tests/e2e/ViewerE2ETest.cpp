// Runs the built daxviewer and daxpack programs on shows made here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "E2EShows.h"
#include "support/TempDir.h"

namespace {

using dax::test::Quote;

// SDL's GL windows leak inside the GL driver, which is unloaded before the leak check, so no
// suppression by library name can catch it; window runs keep every other ASan check.
std::string LeakOptions() {
#if defined(__SANITIZE_ADDRESS__)
  // Turns off leak detection only, and aborts on any other ASan error. The trailing space lets it
  // prefix a shell command.
  return "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 ";
#else
  // Without ASan the prefix is empty, so the command runs unchanged.
  return "";
#endif
}

// exitCode stays -1 when the program did not exit normally, for example when a signal killed it.
struct TRun {
  int exitCode = -1;
  std::string out, err;
};

// Every run happens inside this fixture's temporary directory, and its output is read back from
// files there.
struct ViewerE2E : ::testing::Test {
  dax::test::TTempDir dir;

  // The `cd` makes relative show names resolve inside the temporary directory. `args` is passed to
  // the shell as it is, so callers quote paths themselves. Each run overwrites the same stdout and
  // stderr files.
  TRun Run(const std::string& program, const std::string& args) {
    std::string out = dir.File("stdout.txt"), err = dir.File("stderr.txt");
    std::string command = "cd " + Quote(dir.Path()) + " && SDL_VIDEODRIVER=offscreen " +
                          Quote(program) + " " + args + " >" + Quote(out) + " 2>" + Quote(err);
    // std::system returns a wait status. WIFEXITED separates a normal exit, whose code is read
    // with WEXITSTATUS, from death by a signal.
    int status = std::system(command.c_str());
    TRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = dax::test::ReadFileBytes(out);
    run.err = dax::test::ReadFileBytes(err);
    return run;
  }

  // A project folder with a document and one picture entry.
  std::string MakeProject() {
    // Always the same "src" folder. The document holds a caption and one slide count, with no
    // screen size or slide section.
    std::string src = dir.File("src");
    ::mkdir(src.c_str(), 0755);
    dax::test::WriteFileBytes(src + "/Project.dax",
                              "[Main]\r\nDaxVersion=5.6\r\nopt_scr_caption=E2E\r\n"
                              "[Times]\r\nopt_slidescount=1\r\n");
    return src;
  }

  // Runs daxpack's "pack" command. A non-zero exit fails the test with daxpack's stderr, and the
  // command's stdout is returned.
  std::string Pack(const std::string& args) {
    TRun run = Run(DAXPACK_PATH, "pack " + args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  }
};

// "-help" exits with 0 and prints a usage line that mentions the headless option.
TEST_F(ViewerE2E, HelpPrintsUsage) {
  TRun run = Run(DAXVIEWER_PATH, "-help");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("usage: daxviewer"), std::string::npos);
  EXPECT_NE(run.out.find("-headless"), std::string::npos);
}

// A show that is not there gives exit code 2, and the message names the path in double quotes.
TEST_F(ViewerE2E, MissingShowExitsWith2) {
  TRun run = Run(DAXVIEWER_PATH, Quote(dir.File("absent.dxshow")) + " -headless");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("Slideshow Error: Slideshow File not Found"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("\"" + dir.File("absent.dxshow") + "\""), std::string::npos);
}

// Packs a good show, then spoils the directory before the trailer.
TEST_F(ViewerE2E, DamagedContainerExitsWith2) {
  std::string show = dir.File("show.dxshow");
  Pack("-o " + Quote(show) + " " + Quote(MakeProject()));
  std::string bytes = dax::test::ReadFileBytes(show);
  // Needs more than 40 bytes so that size − 20 cannot wrap around below zero.
  ASSERT_GT(bytes.size(), 40u);
  // The compressed directory sits just before the 12-byte trailer.
  for (size_t i = bytes.size() - 20; i < bytes.size() - 12; ++i) bytes[i] = '\xff';
  dax::test::WriteFileBytes(show, bytes);
  TRun run = Run(DAXVIEWER_PATH, Quote(show) + " -headless");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("Slide-show File Damaged"), std::string::npos) << run.err;
}

// "--append-to" copies the viewer program with the show added to its end, so the copy plays its
// own show when run without a show argument.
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
  // The message names both places tried: the program itself and the same name with ".dxshow"
  // added.
  EXPECT_NE(run.err.find("\"" + copy + "\" or \"" + copy + ".dxshow\""), std::string::npos);
}

// With -filelog the log is named after the program, so it is "myshow.log" next to the copy.
TEST_F(ViewerE2E, AppendedShowOpensWithFileLog) {
  std::string copy = dir.File("myshow");
  Pack("--append-to " + Quote(DAXVIEWER_PATH) + " -o " + Quote(copy) + " " + Quote(MakeProject()));
  TRun run = Run(copy, "-headless -filelog -slide 1");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string log = dax::test::ReadFileBytes(dir.File("myshow.log"));
  // rfind from position 0 checks that the log starts with the UTF-8 byte order mark.
  EXPECT_EQ(log.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_NE(log.find(std::string(64, '=') + "\r\nProgram : " + copy + "\r\nstarted : "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Show opened: " + copy + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(std::string(64, '-') + "\r\nProgram stoped : "), std::string::npos);
  EXPECT_NE(log.find(" ms)\r\n" + std::string(64, '-') + "\r\n"), std::string::npos);
}

// With -log, log lines go to stderr, which is where "Show opened" is looked for. The show may be a
// packed .dxshow or a project's Project.dax.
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

  // A missing .dax file also exits with 2, but with its own message.
  TRun missingDax = Run(DAXVIEWER_PATH, Quote(dir.File("none.dax")) + " -headless");
  EXPECT_EQ(missingDax.exitCode, 2);
  EXPECT_NE(missingDax.err.find("Can`t Load .dax File"), std::string::npos) << missingDax.err;
}

// /usr/bin/env sets a video driver that does not exist for the viewer only. A missing show still
// gives exit code 2, so show errors are reported before any display is tried. A good show then
// fails with exit code 3 and "no display".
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

// The copy named "viewer" makes the log "viewer.log" in the temporary directory, where the script
// can watch it. chmod makes the copy executable.
TEST_F(ViewerE2E, WindowRunsUntilClosed) {
  std::string show = dir.File("windowed.dxshow");
  Pack("-o " + Quote(show) + " " + Quote(MakeProject()));
  std::string copy = dir.File("viewer");
  dax::test::WriteFileBytes(copy, dax::test::ReadFileBytes(DAXVIEWER_PATH));
  ::chmod(copy.c_str(), 0755);
  // SDL turns SIGTERM into a quit request: the window's close path ends the program.
  std::string script = LeakOptions() + "SDL_VIDEODRIVER=offscreen timeout 30 " + Quote(copy) + " " +
                       Quote(show) +
                       " -filelog & pid=$!; for i in $(seq 200); do grep -q 'Show opened' " +
                       Quote(dir.File("viewer.log")) +
                       " 2>/dev/null && break; sleep 0.05; done; kill -TERM $pid; wait $pid";
  // The script waits up to 200 × 0.05 s = 10 s for "Show opened" and then sends SIGTERM. `wait`
  // returns the viewer's own exit status, so a clean close gives 0. `timeout 30` bounds a viewer
  // that never ends.
  TRun run = Run("/bin/sh", "-c " + Quote(script));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string log = dax::test::ReadFileBytes(dir.File("viewer.log"));
  EXPECT_NE(log.find("Show opened: " + show), std::string::npos) << log;
  EXPECT_NE(log.find("Program stoped : "), std::string::npos) << log;
}

}  // namespace
