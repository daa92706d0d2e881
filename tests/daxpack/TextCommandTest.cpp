// daxpack text, run as a program: the bitmap and the report of where its outlines came from.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "support/VectorTextWriter.h"

namespace {

std::string Text(const std::string& args, int& status) {
  // stderr is joined to stdout so the report and any error appear in one text.
  return dax::test::RunCommand(std::string(DAXPACK_PATH) + " text " + args + " 2>&1", status);
}

TEST(TextCommandTest, LiveTextReportsKeyEntryFontAndSize) {
  dax::test::TTempDir dir;
  const std::string out = dir.File("hello.png");
  int status = -1;
  // The second --line is shell-quoted so it reaches the program as: a "b".
  const std::string text =
      Text("--font 'DejaVu Sans' --style Bold --align 0 --line HELLO 'a \"b\"' " + out, status);
  ASSERT_EQ(status, 0) << text;
  // The key holds the font and style fields, then the lines. Each line is quoted with its inner
  // quotes doubled, and the lines are joined by a literal \r\n.
  EXPECT_NE(text.find("key: Text: DejaVu Sans:1:0:0:Bold:0:1:0:\"HELLO\"\\r\\n\"a \"\"b\"\"\"\n"),
            std::string::npos)
      << text;
  // With no show given, the outline entry is reported as missing.
  EXPECT_NE(
      text.find("entry: VectTxt2: DejaVu Sans:Bold:\"HELLO\"\\r\\n\"a \"\"b\"\"\" (missing)\n"),
      std::string::npos)
      << text;
  // The resolved font must be a file path starting with '/'.
  EXPECT_NE(text.find("font: DejaVu Sans -> DejaVu Sans, /"), std::string::npos) << text;
  EXPECT_NE(text.find("size: "), std::string::npos) << text;
}

TEST(TextCommandTest, ArialFindsAScalableSubstitute) {
  dax::test::TTempDir dir;
  int status = -1;
  // No --font is given, and the report shows Arial being used.
  const std::string text = Text("--line Hi " + dir.File("hi.png"), status);
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find("font: Arial -> "), std::string::npos) << text;
  // "Arial -> ," would mean the substitute's name came out empty.
  EXPECT_EQ(text.find("font: Arial -> ,"), std::string::npos) << text;
}

TEST(TextCommandTest, AShowsStoredOutlinesAreFound) {
  dax::test::TTempDir dir;
  const std::string src = dir.File("show");
  ::mkdir(src.c_str(), 0755);
  dax::test::WriteFileBytes(src + "/Project.dax", "[Main]\r\nDaxVersion=5.6\r\n");
  // SquareLetterEntries yields file name and byte pairs; writing them into the show gives it
  // stored outlines for "A".
  for (const auto& [name, bytes] : dax::test::SquareLetterEntries("Stored Face", "Italic", "A"))
    dax::test::WriteFileBytes(src + "/" + name, bytes);
  int status = -1;
  const std::string text =
      Text(src + "/Project.dax --font 'Stored Face' --style Italic --line A " + dir.File("a.png"),
           status);
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find("entry: VectTxt2: Stored Face:Italic:\"A\" (found)\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("font: Stored Face -> Stored Face, stored outlines\n"), std::string::npos)
      << text;
  // Drawn from the stored outlines, the text comes out at 102x102.
  EXPECT_NE(text.find("size: 102x102\n"), std::string::npos) << text;
}

TEST(TextCommandTest, ErrorsAndUsage) {
  dax::test::TTempDir dir;
  const std::string out = dir.File("x.png");
  const struct {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {out, 2, "daxpack text: no --line given"},
      {"--align 3 --line a " + out, 2, "daxpack text: --align is 0, 1 or 2"},
      {"--spacing x --line a " + out, 2, "daxpack text: --spacing"},
      {"--colour red --line a " + out, 2, "daxpack text: unknown option --colour"},
      {"--line a", 2, "daxpack text: no --line given"},
      {dir.File("missing.dxshow") + " --line a " + out, 1, "daxpack text: cannot open"},
      {"--line a " + dir.File("no/such/folder/x.png"), 1, "daxpack text: cannot write"},
  };
  for (const auto& c : cases) {
    int status = -1;
    const std::string text = Text(c.args, status);
    EXPECT_EQ(status, c.status) << c.args << "\n" << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << c.args << "\n" << text;
  }
}

}  // namespace
