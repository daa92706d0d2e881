/*
 * Tests how names a show uses become files. Leading %macro% prefixes expand to program, user, temp
 * or XDG folders, and [FileMap] aliases and [RotationState] values load into a mapped source. A
 * file accessor then opens streams through that source, searches disk with case correction and a
 * base folder, and hands misses to a fallback opener. PathModifierTest points the program folder
 * and XDG_DATA_HOME at temporary folders for each test and restores both afterwards, so expected
 * paths are built from program_ and user_. TEnvOverride does the same for one variable inside a
 * loop.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "ContainerFixture.h"
#include "container/FileAccessor.h"
#include "container/MappedFileSource.h"
#include "container/PathModifiers.h"
#include "container/ShowPath.h"
#include "support/TempDir.h"

namespace dax::container {
namespace {
using namespace dax::container::test;
using dax::test::TTempDir;
using dax::test::WriteFileBytes;

void MakeFile(const std::string& path, const std::string& bytes = "x") {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteFileBytes(path, bytes);
}

class PathModifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // program_ and user_ stand in as the program folder and XDG_DATA_HOME, so every expected path
    // below is built from them.
    SetProgramFolder(program_.Path());
    savedXdgData_ = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", user_.Path().c_str(), 1);
  }
  void TearDown() override {
    // An empty saved value is restored as unset, so a variable that was set but empty does not
    // come back.
    if (savedXdgData_.empty()) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", savedXdgData_.c_str(), 1);
    }
    SetProgramFolder("");
  }
  // A name after the defaults a show's source starts with.
  static std::string Apply(const std::string& name) {
    return ApplyPathModifiers(DefaultPathModifiers(), name);
  }
  TTempDir program_, user_;
  std::string savedXdgData_;
};

TEST_F(PathModifierTest, StylesPreferTheProgramsThemesThenTheUsersFolder) {
  MakeFile(program_.File("All/Themes/blue/bar.ini"));
  // blue exists under the program's All/Themes, so that candidate wins; the macro and the
  // backslash after it become the folder, and later backslashes stay.
  EXPECT_EQ(Apply("%styles%\\blue\\bar.ini"), program_.Path() + "/All/Themes/blue\\bar.ini");
  // The macro is matched regardless of case.
  EXPECT_EQ(Apply("%STYLES%\\blue\\bar.ini"), program_.Path() + "/All/Themes/blue\\bar.ini");
  // Missing everywhere: the default item (the user's folder) is taken anyway.
  EXPECT_EQ(Apply("%styles%\\red\\bar.ini"), user_.Path() + "/Korvex/Styles/red\\bar.ini");
  EXPECT_EQ(Apply("%effects%\\x.fx"), user_.Path() + "/Korvex/Effects/x.fx");
  // Unknown macros and names without one pass through unchanged.
  EXPECT_EQ(Apply("%unknown%\\x"), "%unknown%\\x");
  EXPECT_EQ(Apply("plain\\name.jpg"), "plain\\name.jpg");
  // The part before "|" decides whether the candidate exists.
  EXPECT_EQ(Apply("%styles%\\blue\\bar.ini|item"),
            program_.Path() + "/All/Themes/blue\\bar.ini|item");
}

TEST_F(PathModifierTest, FolderMacros) {
  const std::string temp = SystemTempFolder();
  struct Case {
    std::string in, out;
  } cases[] = {
      {"%TEMP%\\x", temp + "x"},
      {"%TEMP%x", temp + "x"},
      {"%temp%\\x", temp + "x"},
      {"%LOCALAPPDATA%\\Korvex", user_.Path() + "/Korvex"},
      {"%NOTAMACROATALL%\\x", "%NOTAMACROATALL%\\x"},  // longer than 14 characters
      {"a\\%TEMP%\\x", "a\\%TEMP%\\x"},                // not leading
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ExpandFolderMacros(c.in, true), c.out);
  }
  // With the second argument false the macro may also stand after other text.
  EXPECT_EQ(ExpandFolderMacros("a\\%TEMP%\\x", false), "a\\" + temp + "x");
  SetProgramFolder("/opt/daxviewer/bin");
  TPathModifiersList list;
  // The name is lowercased and the relative folder is resolved against the program folder set
  // above, so ".." climbs out of bin and backslashes become slashes.
  AddPathModifier(list, "%Mine%", "..\\Shared\\Styles\\", false);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Items()[0].name, "%mine%");
  EXPECT_EQ(list.Items()[0].folder, "/opt/daxviewer/Shared/Styles/");
}

// Sets or unsets one environment variable for a scope.
class TEnvOverride {
 public:
  // name_ keeps the caller's pointer, so name must outlive the object; the string literals used
  // here do.
  TEnvOverride(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~TEnvOverride() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // An empty optional means the variable was unset before, which is kept apart from a
  // set-but-empty value.
  std::optional<std::string> saved_;
};

// Relative XDG values are ignored in favor of the HOME-based defaults, and a relative or
// nonexistent TMPDIR falls back to /tmp.
TEST_F(PathModifierTest, FolderMacrosFollowTheXdgVariables) {
  TEnvOverride home("HOME", "/home/tester");
  struct Case {
    const char* what;
    const char* xdgConfig;  // null: unset
    const char* xdgData;
    const char* tmpDir;
    std::string in, out;
  } cases[] = {
      {"config set", "/cfg/home", nullptr, nullptr, "%APPDATA%\\a.ini", "/cfg/home/a.ini"},
      {"config unset", nullptr, nullptr, nullptr, "%appdata%\\a.ini", "/home/tester/.config/a.ini"},
      {"config relative", "rel/cfg", nullptr, nullptr, "%APPDATA%\\a.ini",
       "/home/tester/.config/a.ini"},
      {"data unset", nullptr, nullptr, nullptr, "%LOCALAPPDATA%\\Korvex",
       "/home/tester/.local/share/Korvex"},
      {"data relative", nullptr, "share", nullptr, "%LOCALAPPDATA%\\Korvex",
       "/home/tester/.local/share/Korvex"},
      {"temp unset", nullptr, nullptr, nullptr, "%TEMP%\\x", "/tmp/x"},
      {"temp relative", nullptr, nullptr, "tmp", "%TEMP%\\x", "/tmp/x"},
      {"temp missing", nullptr, nullptr, "/nonexistent/tmp", "%TEMP%\\x", "/tmp/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The three overrides are rebuilt each pass and restore their variables at its end, so no case
    // leaks into the next.
    TEnvOverride config("XDG_CONFIG_HOME", c.xdgConfig);
    TEnvOverride data("XDG_DATA_HOME", c.xdgData);
    TEnvOverride tmp("TMPDIR", c.tmpDir);
    EXPECT_EQ(ExpandFolderMacros(c.in, true), c.out);
  }
}

TEST(MappedSourceTest, FileMapAndRotationState) {
  TTempDir dir;
  MakeFile(dir.File("real.jpg"), "REAL");
  MakeFile(dir.File("pack.gfx"), "GFX");
  const std::string text =
      "[FileMap]\r\n"
      "ALIAS.JPG=real.jpg\r\n"
      ";\"quoted = name.jpg\"=\"real.jpg\"\r\n"
      // A key line whose first "=" lies inside the quotes keeps the blanks around it.
      "\"key = blanks.jpg\" = \"real.jpg\"\r\n"
      "loop1=loop2\r\nloop2=loop1\r\n"
      "self=self\r\n"
      "=nothing\r\n"
      "[RotationState]\r\n"
      ";\"Photo1.jpg\"=6\r\n"
      ";\"Photo2.jpg\"=3\r\n"
      ";\"Photo3.jpg\"=5\r\n"
      ";\"\"=8\r\n";
  auto document = MakeRef<ini::TIniFile>();
  document->LoadFromText(text);
  auto source = MakeRef<TMappedFileSource>(dir.Path());
  // LoadMaps gets the raw text besides the parsed document; the ';'-led quoted lines are expected
  // to take effect, as the opens below show.
  source->LoadMaps(*document, text);
  auto accessor = MakeRef<TFileAccessor>(source);
  for (const char* name :
       {"alias.jpg", "Alias.JPG", "quoted = name.jpg", "KEY = BLANKS.JPG", "real.jpg"}) {
    SCOPED_TRACE(name);
    auto s = accessor->OpenStream(name);
    ASSERT_TRUE(s);
    EXPECT_EQ(ReadAll(*s), "REAL");
  }
  // The key with blanks matches only with them; the loop, the self-map and an absent file all open
  // nothing.
  for (const char* name : {"key=blanks.jpg", "loop1", "self", "missing.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(accessor->OpenStream(name));
  }
  // A disk name with a sub-item selector opens the file before the "|".
  auto gfx = accessor->OpenStream("pack.gfx|frame3");
  ASSERT_TRUE(gfx);
  EXPECT_EQ(ReadAll(*gfx), "GFX");

  EXPECT_EQ(accessor->Orientation("PHOTO1.JPG"), 6);
  EXPECT_EQ(accessor->Orientation("photo2.jpg"), 3);
  EXPECT_EQ(accessor->Orientation("photo3.jpg"), 1);  // 5 is not a value the show uses
  EXPECT_EQ(accessor->Orientation("other.jpg"), 1);
  // Only Photo1 and Photo2 are stored: the value 5 and the empty name are not.
  EXPECT_EQ(source->RotationCount(), 2u);
  EXPECT_TRUE(OrientationSwapsSize(6));
  EXPECT_FALSE(OrientationSwapsSize(3));
}

TEST(MappedSourceTest, AChainLongerThanTheBoundOpensNothing) {
  TTempDir dir;
  MakeFile(dir.File("end.jpg"), "END");
  // "ok" reaches end.jpg in exactly kMaxFileMapDepth steps, "long" in one more; no cycle.
  std::string text = "[FileMap]\r\n";
  // Line i maps prefix+i to prefix+(i+1) and the last one to end.jpg, so ok0 needs
  // kMaxFileMapDepth lookups and long0 one more.
  for (const std::string prefix : {"ok", "long"}) {
    int steps = prefix == "ok" ? kMaxFileMapDepth : kMaxFileMapDepth + 1;
    for (int i = 0; i < steps; ++i) {
      std::string target = i + 1 == steps ? "end.jpg" : prefix + std::to_string(i + 1);
      text += prefix + std::to_string(i) + "=" + target + "\r\n";
    }
  }
  auto document = MakeRef<ini::TIniFile>();
  document->LoadFromText(text);
  auto source = MakeRef<TMappedFileSource>(dir.Path());
  source->LoadMaps(*document, text);
  auto accessor = MakeRef<TFileAccessor>(source);
  auto ok = accessor->OpenStream("ok0");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ReadAll(*ok), "END");
  EXPECT_FALSE(accessor->OpenStream("long0"));
  // long1 is as far from end.jpg as ok0, so the bound, not the name, decides.
  EXPECT_TRUE(accessor->OpenStream("long1"));  // one step shorter
}

TEST(MappedSourceTest, PackedEntriesGoThroughTheMapToo) {
  TTempDir dir;
  WriteFileBytes(dir.File("s.dxshow"), WriteContainer({{"second.jpg", "SECOND", TPackMethod::Xor},
                                                       {"first.jpg", "FIRST"}}));
  auto unpack = std::make_shared<TDaxUnpack>(dir.File("s.dxshow"));
  auto source = MakeRef<TPackedFileSource>(unpack);
  auto document = MakeRef<ini::TIniFile>();
  // The map applies to packed entries as well, and the mapping wins over the entry really named
  // first.jpg.
  const std::string text = "[FileMap]\r\nFIRST.JPG=second.jpg\r\n";
  document->LoadFromText(text);
  source->LoadMaps(*document, text);
  auto accessor = MakeRef<TFileAccessor>(source);
  auto s = accessor->OpenStream("first.jpg");
  ASSERT_TRUE(s);
  EXPECT_EQ(ReadAll(*s), "SECOND");
}

TEST(FileAccessorTest, FindFileOrder) {
  TTempDir dir, base;
  MakeFile(dir.File("here.txt"));
  MakeFile(base.File("only-in-base.txt"));
  auto accessor = MakeRef<TFileAccessor>(MakeRef<TRealFileSource>());
  // A trailing backslash is turned into a slash.
  accessor->SetBaseFolder(base.Path() + "\\");
  EXPECT_EQ(accessor->BaseFolder(), base.Path() + "/");
  std::string name = dir.File("HERE.TXT");
  // FindFile rewrites name in place to its on-disk case.
  EXPECT_TRUE(accessor->FindFile(name));
  EXPECT_EQ(name, dir.File("here.txt"));
  // A Windows path that misses is retried in the base folder by its file name alone.
  name = "C:\\Users\\someone\\only-in-base.txt";
  EXPECT_TRUE(accessor->FindFile(name));
  EXPECT_EQ(name, base.File("only-in-base.txt"));
  name = "nowhere.txt";
  // A failed search leaves the name untouched.
  EXPECT_FALSE(accessor->FindFile(name));
  EXPECT_EQ(name, "nowhere.txt");
  EXPECT_TRUE(accessor->OpenFile("X:\\only-in-base.txt"));
}

TEST(FileAccessorTest, FallbackAndFilter) {
  TTempDir dir;
  MakeFile(dir.File("a.txt"), "A");
  auto accessor = MakeRef<TFileAccessor>(MakeRef<TRealFileSource>(dir.Path()));
  EXPECT_FALSE(accessor->OpenStream("b.txt"));
  accessor->SetFallbackOpener([](const std::string& name) -> std::unique_ptr<TStream> {
    return std::make_unique<TMemoryStream>("fallback:" + name);
  });
  accessor->SetStreamFilter([](const std::string&, std::unique_ptr<TStream> s) {
    return std::make_unique<TMemoryStream>("filtered:" + ReadAll(*s));
  });
  // The fallback's stream comes out unfiltered; only streams the source opened pass through the
  // filter.
  EXPECT_EQ(ReadAll(*accessor->OpenStream("b.txt")), "fallback:b.txt");
  EXPECT_EQ(ReadAll(*accessor->OpenStream("a.txt")), "filtered:A");
}

}  // namespace
}  // namespace dax::container
