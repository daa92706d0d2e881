// The one mapping from show names to disk paths, and the name parts.
#include "container/ShowPath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "support/TempDir.h"

namespace dax::container {
namespace {
using dax::test::TTempDir;
using dax::test::WriteFileBytes;

// Parent folders are created first, so nested names such as "Media/Pics/Photo.JPG" can be written
// into an empty temporary folder.
void MakeFile(const std::string& path, const std::string& bytes = "x") {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteFileBytes(path, bytes);
}

// Each case names the same file with backslashes, forward slashes, other letter case or a ".."
// step; a found case must open a real file holding "p", which proves the disk was reached and not
// just a rewritten string.
TEST(ShowPathTest, BackslashesAndLetterCase) {
  TTempDir dir;
  MakeFile(dir.File("Media/Pics/Photo.JPG"), "p");
  struct Case {
    std::string name;
    bool found;
  } cases[] = {
      {dir.Path() + "\\Media\\Pics\\Photo.JPG", true},
      {dir.Path() + "\\media\\PICS\\photo.jpg", true},
      {dir.Path() + "/MEDIA/pics/PHOTO.jpg", true},
      {dir.Path() + "\\media\\pics\\missing.jpg", false},
      {dir.Path() + "\\media\\pics\\..\\PICS\\photo.jpg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> path = ResolveShowFile(c.name);
    EXPECT_EQ(path.has_value(), c.found);
    if (path) {
      EXPECT_EQ(dax::test::ReadFileBytes(*path), "p");
    }
  }
  EXPECT_FALSE(ResolveShowFile(dir.Path() + "\\media"));  // a folder is no file
}

// The three files differ only in letter case; "PHOTO.jpg" is expected because it is the smallest
// name by bytes, as uppercase letters sort before lowercase ones.
TEST(ShowPathTest, SeveralMatchesTakeTheSmallestNameWhateverTheFolderLists) {
  TTempDir dir;
  // Created in an order unlike their byte order, so the folder is unlikely to list them sorted.
  MakeFile(dir.File("photo.JPG"), "c");
  MakeFile(dir.File("Photo.jpg"), "b");
  MakeFile(dir.File("PHOTO.jpg"), "a");
  MakeFile(dir.File("Sub/x.txt"));
  MakeFile(dir.File("SUB/y.txt"));
  // "pHoTo.jpg" matches none of the three exactly, so the smallest of the case-insensitive matches
  // wins.
  EXPECT_EQ(ResolveShowFile(dir.File("pHoTo.jpg")), dir.File("PHOTO.jpg"));
  EXPECT_EQ(ResolveAgainstFolder(dir.Path(), "pHoTo.jpg"), dir.File("PHOTO.jpg"));
  EXPECT_EQ(ResolveShowFile(dir.File("photo.JPG")), dir.File("photo.JPG"));  // exact first
  // Folders follow the same rule: "sub" matches both "Sub" and "SUB", and "SUB" is the smaller
  // name.
  EXPECT_EQ(ResolveShowPath(dir.File("sub")), dir.File("SUB"));
  // The folder is chosen first and the lookup is not retried under "Sub", even though "Sub/x.txt"
  // exists.
  EXPECT_FALSE(ResolveShowFile(dir.File("sub/x.txt")));  // "SUB" holds no x.txt
}

// Relative names are joined onto the folder, existing parts are matched case-insensitively, and a
// tail that is not on disk is kept as written. Absolute names pass through, and ".." steps past
// the root stop at "/".
TEST(ShowPathTest, ResolveAgainstAFolder) {
  TTempDir dir;
  ::mkdir(dir.File("bin").c_str(), 0755);
  MakeFile(dir.File("Shows/Main.DXSHOW"));
  std::string bin = dir.File("bin");
  struct TCase {
    std::string name, expected;
  } cases[] = {
      {"..\\Shows\\Main.DXSHOW", dir.File("Shows/Main.DXSHOW")},
      {"..\\shows\\main.dxshow", dir.File("Shows/Main.DXSHOW")},  // letter case ignored
      {"./../Shows/./Main.DXSHOW", dir.File("Shows/Main.DXSHOW")},
      {"..\\shows\\missing\\x.dxshow", dir.File("Shows/missing/x.dxshow")},  // the rest as written
      {"x.dxshow", dir.File("bin/x.dxshow")},
      {"/abs/x.dxshow", "/abs/x.dxshow"},
      {"..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\x", "/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResolveAgainstFolder(bin, c.name), c.expected);
    // Each case also runs with a trailing slash, so the result must not depend on how the folder
    // is spelled.
    EXPECT_EQ(ResolveAgainstFolder(bin + "/", c.name), c.expected);
  }
}

// A ".app" bundle with no Contents/Resources/slideshow.dat maps to the sibling "Show.dxshow". Once
// that file exists, the file is returned, and any other name comes back unchanged.
TEST(ShowPathTest, BundlesGiveTheirShow) {
  TTempDir dir;
  std::string bundle = dir.File("Show.app");
  EXPECT_EQ(BundleShowFile(bundle), dir.File("Show.dxshow"));
  MakeFile(bundle + "/Contents/Resources/slideshow.dat");
  EXPECT_EQ(BundleShowFile(bundle), bundle + "/Contents/Resources/slideshow.dat");
  EXPECT_EQ(BundleShowFile(dir.File("show.EXE")), dir.File("show.EXE"));
  EXPECT_EQ(BundleShowFile(dir.File("show")), dir.File("show"));
}

// Only the last name part can hold an extension, so "/a.b/show" gains ".dxshow". FolderOf keeps a
// trailing "/" and turns "\" into "/". An absolute second part replaces the first in JoinPath.
// RelativeFolder ignores letter case ("Out" against "out"). Leading ".." steps survive in relative
// paths but not after the root. Project files are those ending in ".dax" in any case.
TEST(ShowPathTest, NameParts) {
  EXPECT_EQ(ChangeExtension("/a.b/show", ".dxshow"), "/a.b/show.dxshow");
  EXPECT_EQ(ChangeExtension("/a/show.exe", ".dxshow"), "/a/show.dxshow");
  EXPECT_EQ(ExtensionOf("/a.b/c"), "");
  EXPECT_EQ(ExtensionOf("C:\\a\\Show.DAX"), ".DAX");
  EXPECT_EQ(FolderOf("/x"), "/");
  EXPECT_EQ(FolderOf("a\\b.txt"), "a/");
  EXPECT_EQ(FolderOf("b.txt"), "");
  EXPECT_EQ(FileNamePart("a/b\\c.jpg"), "c.jpg");
  EXPECT_EQ(JoinPath("a/", "/b"), "/b");
  EXPECT_EQ(JoinPath("a", "b"), "a/b");
  EXPECT_EQ(RelativeFolder("C:/Out", "C:/out/Sub/deeper"), "Sub/deeper");
  EXPECT_EQ(RelativeFolder("C:/Out/a", "C:/Out/b"), "../b");
  EXPECT_EQ(RelativeFolder("C:/Out/", "C:/Out"), "");
  EXPECT_EQ(NormalizePath("a/b/../c/./d"), "a/c/d");
  EXPECT_EQ(NormalizePath("../a//b/.."), "../a");
  EXPECT_EQ(NormalizePath("/../a"), "/a");
  for (const char* name : {"p.dax", "C:\\P\\Trip.DAX", "x.Dax"})
    EXPECT_TRUE(IsProjectFile(name)) << name;
  for (const char* name : {"p.dxshow", "dax", "p.dax.bak", "p.dax\\x"})
    EXPECT_FALSE(IsProjectFile(name)) << name;
}

}  // namespace
}  // namespace dax::container
