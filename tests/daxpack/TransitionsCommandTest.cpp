// daxpack transitions, run as a program.
#include <gtest/gtest.h>

#include <string>

#include "support/RunCommand.h"

namespace {

std::string Transitions(const std::string& args, int& status) {
  // stderr is joined to stdout so usage errors can be searched in the same text.
  return dax::test::RunCommand(std::string(DAXPACK_PATH) + " transitions " + args + " 2>&1",
                               status);
}

TEST(TransitionsCommandTest, ListsEveryKindWithItsOptions) {
  int status = -1;
  // With no arguments, each kind is listed as name, kind number and family, and its options are
  // indented with type, default and range.
  const std::string text = Transitions("", status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(text.find("push  kind 7  push\n"), std::string::npos) << text;
  EXPECT_NE(text.find("custom  kind 12  slide-based\n"), std::string::npos);
  EXPECT_NE(text.find("    cols  int  default 1  range 1..4096  cells across\n"),
            std::string::npos);
  EXPECT_NE(text.find("    direction  flags(8)"), std::string::npos);

  // --json prints a JSON array, so the first character is '['.
  const std::string json = Transitions("--json", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(json.front(), '[');
  EXPECT_NE(json.find("{\"name\": \"flip\", \"kind\": 10, \"family\": \"overturn\""),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"key\": \"3dvolume\", \"type\": \"float\", \"default\": \"0.5\", "
                      "\"min\": 0, \"max\": 1"),
            std::string::npos);
  // "seed" must not appear anywhere in the JSON.
  EXPECT_EQ(json.find("\"seed\""), std::string::npos) << "the player's own rows are not listed";
}

TEST(TransitionsCommandTest, UsageErrorsExit2) {
  // An unknown option and an extra argument after --json are both usage errors with exit 2.
  for (const char* args : {"--yaml", "--json extra"}) {
    int status = -1;
    const std::string out = Transitions(args, status);
    EXPECT_EQ(status, 2) << args;
    EXPECT_NE(out.find("daxpack transitions: unexpected argument"), std::string::npos) << out;
  }
}

}  // namespace
