// daxpack filters, run as a program.
#include <gtest/gtest.h>

#include <string>

#include "support/RunCommand.h"

namespace {

std::string Filters(const std::string& args, int& status) {
  // Stderr is merged into the returned text, so usage messages can be matched.
  return dax::test::RunCommand(std::string(DAXPACK_PATH) + " filters " + args + " 2>&1", status);
}

TEST(FiltersCommandTest, ListsTheRegistryInOrderWithOptionTables) {
  int status = -1;
  const std::string text = Filters("", status);
  EXPECT_EQ(status, 0);
  // at moves past each match, so every filter name must appear after the previous one and at the
  // start of a line. The rfind(name, 0) check lets the first name sit at offset 0, where there is
  // no newline before it.
  size_t at = 0;
  for (const char* name :
       {"Levels  kind 2", "Colorization  kind 3", "BrightContrast  kind 2", "HSL  kind 3",
        "Colorisation2  kind 2", "Colorisation3  kind 2", "Invert  kind 2"}) {
    size_t next = text.find(std::string("\n") + name, at);
    if (at == 0 && text.rfind(name, 0) == 0) next = 0;
    ASSERT_NE(next, std::string::npos) << name << " in order in\n" << text;
    at = next + 1;
  }
  // Option rows are indented four spaces under their filter and show type, default and range.
  EXPECT_NE(text.find("    Max  number  default 255  range 0..255  "), std::string::npos) << text;
  EXPECT_NE(text.find("    Color  color  default #808080  "), std::string::npos);

  const std::string json = Filters("--json", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(json.front(), '[');
  EXPECT_NE(json.find("{\"key\": \"Hue\", \"type\": \"number\", \"code\": 1, \"default\": \"0\", "
                      "\"min\": -180, \"max\": 180"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"key\": \"Preset\", \"type\": \"choice\", \"code\": 4"),
            std::string::npos);
}

TEST(FiltersCommandTest, UsageErrorsExit2) {
  // An unknown option and an extra argument after --json are both usage errors.
  for (const char* args : {"--yaml", "--json extra"}) {
    int status = -1;
    const std::string out = Filters(args, status);
    EXPECT_EQ(status, 2) << args;
    EXPECT_NE(out.find("daxpack filters: unexpected argument"), std::string::npos) << out;
  }
}

}  // namespace
