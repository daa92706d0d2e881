/*
 * Tests the command-list rules applied before external programs are run. IsCommandAllowed is
 * checked against a table of allowed and refused command parts. SplitCommandList splits a text
 * into parts and SplitCommandPart splits a part into program and parameters. RunCommandList is
 * driven through fake launcher, message and window objects that record each launch, message and
 * top-most change, so the tests read that state after the call.
 */
#include "app/CommandList.h"
#include "container/UserTexts.h"

#include <gtest/gtest.h>

#include "AppFakes.h"

namespace dax::app {
namespace {

// Each row pairs one command part with the expected verdict. Refused rows cover shells, registry
// editors, deleting and formatting tools, redirection, pipes, command separators and command
// substitution, in any letter case. Names that only start with a refused word, such as
// formatter.exe, are allowed, and so is the empty part.
TEST(IsCommandAllowed, Table) {
  struct TCase {
    const char* part;
    bool allowed;
  } cases[] = {
      {"notepad.exe readme.txt", true},
      {"\"C:\\Program Files\\Viewer\\viewer.exe\" a b", true},
      {"C:\\Windows\\regedit.exe", false},
      {"\"C:\\Program Files\\x\\REGEDIT.EXE\"", false},
      {"cmd /c dir", false},
      {"CMD.exe", false},
      {"@del x", false},
      {"\"start\" http://x", false},
      {"dir > out.txt", false},
      {"format", false},
      {"formatter.exe", true},
      {"/bin/bash -c x", false},
      {"/usr/bin/sudo ls", false},
      {"rm -rf /", false},
      {"mkfs.ext4 /dev/sda", false},
      {"env X=1 prog", false},
      {"nohup prog", false},
      {"prog a | tee", false},
      {"prog ; reboot", false},
      {"prog `id`", false},
      {"prog $(id)", false},
      {"gimp picture.png", true},
      {"", true},
      // A quoted program followed directly by text: the launched program decides.
      {"\"rm\"-rf x", false},
      {"\"sh\"-c \"touch /tmp/x\"", false},
      {"\"/usr/bin/RM.exe\"-rf x", false},
      {"\"C:\\Tools\\Regedit\"-s x.reg", false},
      {"\"viewer\"-x file", true},
  };
  // All rows share one EXPECT, so SCOPED_TRACE puts the failing part into the failure output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    EXPECT_EQ(IsCommandAllowed(c.part), c.allowed);
  }
}

// Spaces around each part are trimmed, and a comma inside quotes stays in its part, as "b,c.exe"
// shows.
TEST(CommandList, SplitsAtCommasOutsideQuotes) {
  EXPECT_EQ(SplitCommandList(" a.exe x , \"b,c.exe\" y "),
            (std::vector<std::string>{"a.exe x", "\"b,c.exe\" y"}));
  // A comma in the parameters of a quoted program still splits.
  EXPECT_EQ(SplitCommandList("\"prog.exe\" a,b"),
            (std::vector<std::string>{"\"prog.exe\" a", "b"}));
  EXPECT_EQ(SplitCommandList("single"), (std::vector<std::string>{"single"}));
}

// Quotes are removed from the program but kept in the parameters, and the run of spaces between
// program and parameters is dropped.
TEST(CommandList, ProgramAndParameters) {
  auto quoted = SplitCommandPart("\"my prog.exe\" \"a b\" c");
  EXPECT_EQ(quoted.program, "my prog.exe");
  EXPECT_EQ(quoted.parameters, "\"a b\" c");
  auto plain = SplitCommandPart("prog.exe   -x");
  EXPECT_EQ(plain.program, "prog.exe");
  EXPECT_EQ(plain.parameters, "-x");
}

// The context borrows the launcher and messages by reference and the window by pointer, so each
// test reads their recorded state after the run.
struct CommandListRun : ::testing::Test {
  test::TFakeLauncher launcher;
  test::TFakeMessages messages;
  test::TFakeWindow window;
  TLaunchContext context{launcher, messages, &window};
};

// Every part is checked before any launch. The allowed first part is not started either, and
// exactly one message with an empty caption is shown.
TEST_F(CommandListRun, ProhibitedPartStopsTheWholeList) {
  EXPECT_FALSE(RunCommandList("viewer.exe a, C:\\Windows\\regedit.exe", "/opt/show", context));
  EXPECT_TRUE(launcher.launches.empty());
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].caption, "");
  EXPECT_EQ(messages.messages[0].text,
            "Command line contains prohibited command and will not be performed.");
}

TEST_F(CommandListRun, QuotedProgramJoinedToItsParametersIsChecked) {
  EXPECT_FALSE(RunCommandList("viewer, \"sh\"-c \"touch /tmp/x\"", "/opt/show", context));
  EXPECT_TRUE(launcher.launches.empty());
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text, container::kProhibitedCommandText);
}

// Backslashes in the program become slashes, and quoted parameters become single arguments without
// their quotes. Every launch gets the show folder as its working folder.
TEST_F(CommandListRun, LaunchesEachPartWithArgumentVector) {
  EXPECT_TRUE(RunCommandList("\"sub\\my viewer\" \"a b\" c, other", "/opt/show", context));
  ASSERT_EQ(launcher.launches.size(), 2u);
  EXPECT_EQ(launcher.launches[0].program, "sub/my viewer");
  EXPECT_EQ(launcher.launches[0].args, (std::vector<std::string>{"a b", "c"}));
  EXPECT_EQ(launcher.launches[0].folder, "/opt/show");
  EXPECT_EQ(launcher.launches[1].program, "other");
  EXPECT_TRUE(launcher.launches[1].args.empty());
}

// All three queued results are not-found codes. Because the part has no parameters, the runner
// retries with the bare file name and then with the name joined to the show folder, and the run
// fails after the third try. Example: tools\run.sh becomes run.sh, then /opt/show/tools/run.sh.
TEST_F(CommandListRun, NotFoundWithoutParametersRetriesInDefaultFolder) {
  launcher.results = {platform::kLaunchFileNotFound, platform::kLaunchPathNotFound,
                      platform::kLaunchFileNotFound};
  window.topMost = true;
  EXPECT_FALSE(RunCommandList("tools\\run.sh", "/opt/show", context));
  ASSERT_EQ(launcher.launches.size(), 3u);
  EXPECT_EQ(launcher.launches[1].program, "run.sh");
  EXPECT_EQ(launcher.launches[2].program, "/opt/show/tools/run.sh");
  EXPECT_TRUE(window.topMost);  // made top-most again after the failure
}

// A top-most window is lowered for a launch that succeeds and is not raised again afterwards.
TEST_F(CommandListRun, TopMostWindowStepsBackForASuccessfulLaunch) {
  window.topMost = true;
  EXPECT_TRUE(RunCommandList("prog", "/opt", context));
  EXPECT_FALSE(window.topMost);
}

}  // namespace
}  // namespace dax::app
