/*
 * Tests TLocatorShowOpener and TLocatorShow against real files in a temporary folder. SetUp writes
 * a project with a three-slide timeline and one PNG picture, which is either opened directly or
 * packed with the container writer and opened as a packed show. The tests check options and
 * case-insensitive reads, and that timeline queries agree with the show library's TDaxSource. They
 * also check how SaveSlidePicture copies or re-encodes slide pictures, and that two shows opened
 * through one opener keep separate colour transforms and path modifiers.
 */
#include "app/LocatorShow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "app/PrintSaver.h"
#include "app/Runtime.h"
#include "container/ShowPacker.h"
#include "foundation/Bitmap.h"
#include "foundation/Stream.h"
#include "image/ColorProfile.h"
#include "image/ImageLibrary.h"
#include "image/ImageLoader.h"
#include "platform/PictureFile.h"
#include "show/DaxSource.h"
#include "show/ShowSourceFactory.h"
#include "support/TempDir.h"

namespace dax::app {
namespace {

// A bottom-up 24-bit BMP file of 2 x 1 pixels.
std::string TwoPixelBmp(uint32_t left, uint32_t right) {
  // The file is laid out as a 14-byte file header, a 40-byte info header and one row of two 3-byte
  // pixels padded to 8 bytes. So the size field is 14 + 40 + 8 = 62 and pixel data starts at
  // offset 54.
  std::string b = "BM";
  // Appends v little-endian in the given number of bytes, which is how BMP stores its fields.
  auto put = [&b](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  put(14 + 40 + 8, 4), put(0, 4), put(14 + 40, 4);
  // The info header holds its own size, width 2, height 1 (a positive height means bottom-up
  // rows), one plane, 24 bits per pixel, no compression and 8 bytes of pixel data.
  put(40, 4), put(2, 4), put(1, 4), put(1, 2), put(24, 2), put(0, 4), put(8, 4);
  put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
  put(left & 0xFFFFFF, 3), put(right & 0xFFFFFF, 3), put(0, 2);  // BGR, padded to 4 bytes
  return b;
}

struct LocatorShowTest : ::testing::Test {
  TRuntime runtime;
  dax::test::TTempDir dir;
  std::string project;

  // Slide1 names a picture by a Windows-style relative path, Slide2 names none, and Slide3 names a
  // file that is never written. The later tests rely on these three cases.
  void SetUp() override {
    ::mkdir(dir.File("src").c_str(), 0755);
    project = dir.File("src/Project.dax");
    dax::test::WriteFileBytes(project,
                              "[Main]\nDaxVersion=5.6\nopt_repeat=close\nopt_lockwheel=1\n"
                              "opt_hidecursor=2\n"
                              "[Times]\nopt_slidescount=3\nopt_synchpos1=3000\n"
                              "opt_synchpos2=6000\nopt_synchpos3=9000\n"
                              "[Slide1]\nslideid=Title\npicture=pics\\one.png\n"
                              "[Slide2]\nslideid=Middle\n[Slide3]\npicture=missing.jpg\n");
    ::mkdir(dir.File("src/pics").c_str(), 0755);
    // A 2 x 2 bitmap of one opaque colour is saved as PNG, so the print test can compare copied
    // bytes with this file.
    TBitmap bitmap(2, 2);
    bitmap.Fill(0xFF102030u);
    ASSERT_TRUE(platform::SavePng(dir.File("src/pics/one.png"), bitmap));
  }
};

constexpr char kProgram[] = "/opt/daxviewer";

// Section and key reads ignore letter case, and a key absent from the document returns the given
// fallback.
TEST_F(LocatorShowTest, ProjectOpensWithItsTimelineAndOptions) {
  TLocatorShowOpener opener(kProgram);
  TOpenResult result = opener.OpenProject(project);
  ASSERT_TRUE(result.show);
  auto& show = static_cast<TLocatorShow&>(*result.show);
  EXPECT_FALSE(show.IsPacked());
  EXPECT_FALSE(show.IsScreenSaver());
  EXPECT_EQ(show.Version(), "5.6");
  EXPECT_EQ(show.Options().endMode, show::TEndMode::Close);
  EXPECT_TRUE(show.Options().lockWheel);
  EXPECT_EQ(show.Options().hideCursor, 2);
  EXPECT_EQ(show.Options().caption, show::kDefaultCaption);
  EXPECT_EQ(show.ReadString("slide1", "PICTURE", "fallback"), "pics\\one.png");
  EXPECT_EQ(show.ReadString("Main", "opt_scr_caption", "fallback"), "fallback");
  EXPECT_EQ(show.SlideCount(), 3);
  // Slide names match without regard to case and give a zero-based index; an unknown name gives
  // -1.
  EXPECT_EQ(show.FindSlideByName("middle"), 1);
  EXPECT_EQ(show.FindSlideByName("nothing"), -1);
  // The main window's seeks come from the show library's timeline.
  const show::TDaxSource& source = show.Source();
  // Index 3 lies past the last of the three zero-based slides, so the start time beyond the
  // timeline is compared too.
  for (int slide : {0, 1, 2, 3})
    EXPECT_EQ(show.SlideStartTime(slide), source.SlideStartTime(slide));
  // The times are the start, just before the second sync point at 3000 ms, and between two sync
  // points, so queries are checked on both sides of a boundary.
  for (double t : {0.0, 2999.0, 4500.0}) {
    EXPECT_EQ(show.NextSlideTime(t, false), source.NextSlideTime(t, false));
    EXPECT_EQ(show.NextSlideTime(t, true), source.NextSlideTime(t, true));
    EXPECT_EQ(show.PrevSlideTime(t), source.PrevSlideTime(t));
    // The pre-show phase (-1) counts as the first slide.
    EXPECT_EQ(show.SlideAtTime(t), std::max<int64_t>(source.SlideAtTime(t), 0));
  }
  // Seeking forward from time 0 must move past 0.
  EXPECT_GT(show.NextSlideTime(0, false), 0);
  // Entry names ignore case and need an existing file. missing.jpg is named by Slide3 yet reported
  // absent.
  EXPECT_TRUE(show.HasEntry("pics\\ONE.png"));
  EXPECT_FALSE(show.HasEntry("missing.jpg"));
}

// The src folder is packed with no extra options; an empty string from WritePackedShow means
// success.
TEST_F(LocatorShowTest, PackedShowAndContainerVersion) {
  std::string error;
  auto input = container::CollectPackInput(dir.File("src"), error);
  ASSERT_TRUE(input) << error;
  std::string packed = dir.File("show.dxshow");
  ASSERT_EQ(container::WritePackedShow(*input, {}, packed), "");
  TLocatorShowOpener opener(kProgram);
  TOpenResult result = opener.OpenPacked(packed);
  ASSERT_TRUE(result.show) << result.errorText;
  EXPECT_TRUE(result.show->IsPacked());
  // Entries of a packed show are read from the container and must equal the original picture byte
  // for byte.
  EXPECT_EQ(result.show->ReadEntry("pics\\one.png"),
            dax::test::ReadFileBytes(dir.File("src/pics/one.png")));
  // Only the packed file yields a container version; the plain project file yields none.
  EXPECT_TRUE(opener.ReadContainerVersion(packed).has_value());
  EXPECT_FALSE(opener.ReadContainerVersion(project).has_value());
  TOpenResult missing = opener.OpenPacked(dir.File("none.dxshow"));
  EXPECT_FALSE(missing.show);
  EXPECT_EQ(missing.errorText, "Slideshow File not Found");
}

// The second sync point, 3000, comes before the first, 5000, so the timeline is out of order and
// the open fails with an "Incorrect time" error.
TEST_F(LocatorShowTest, InconsistentTimelineFailsTheOpen) {
  dax::test::WriteFileBytes(project,
                            "[Main]\n[Times]\nopt_slidescount=2\nopt_synchpos1=5000\n"
                            "opt_synchpos2=3000\n[Slide1]\n[Slide2]\n");
  TOpenResult result = TLocatorShowOpener(kProgram).OpenProject(project);
  EXPECT_FALSE(result.show);
  EXPECT_NE(result.errorText.find("Incorrect time"), std::string::npos) << result.errorText;
}

// SaveSlidePicture names its file after the one-based slide number and returns the full path, or
// an empty string when nothing was saved.
TEST_F(LocatorShowTest, PrintSavesTheSlidePicture) {
  TOpenResult result = TLocatorShowOpener(kProgram).OpenProject(project);
  ASSERT_TRUE(result.show);
  ::mkdir(dir.File("out").c_str(), 0755);
  // Without an engine picture, the slide's PNG file is copied unchanged.
  std::string saved = SaveSlidePicture(*result.show, 0, nullptr, dir.File("out"));
  EXPECT_EQ(saved, dir.File("out/slide_1.png"));
  EXPECT_EQ(dax::test::ReadFileBytes(saved),
            dax::test::ReadFileBytes(dir.File("src/pics/one.png")));
  // The engine's picture wins; a slide without a readable picture saves nothing.
  TBitmap picture(4, 3);
  // slide_1.png already exists, so this save gets the suffix _2 instead of overwriting it.
  EXPECT_EQ(SaveSlidePicture(*result.show, 0, &picture, dir.File("out")),
            dir.File("out/slide_1_2.png"));
  EXPECT_EQ(SaveSlidePicture(*result.show, 1, nullptr, dir.File("out")), "");
  EXPECT_EQ(SaveSlidePicture(*result.show, 2, nullptr, dir.File("out")), "");
  // An empty target folder saves nothing.
  EXPECT_EQ(SaveSlidePicture(*result.show, 0, nullptr, ""), "");
}

// Slide1 uses a BMP, which must be decoded and written as PNG; Slide2 uses a file named .png that
// holds a BMP.
TEST_F(LocatorShowTest, PrintDecodesOtherPicturesToPng) {
  dax::test::WriteFileBytes(dir.File("src/pics/two.bmp"), TwoPixelBmp(0xFF0000u, 0x0000FFu));
  // A ".png" name that holds no PNG is not copied as one.
  dax::test::WriteFileBytes(dir.File("src/pics/fake.png"), TwoPixelBmp(0x00FF00u, 0x00FF00u));
  dax::test::WriteFileBytes(project,
                            "[Main]\n[Times]\nopt_slidescount=2\nopt_synchpos1=3000\n"
                            "opt_synchpos2=6000\n[Slide1]\npicture=pics\\two.bmp\n"
                            "[Slide2]\npicture=pics\\fake.png\n");
  TOpenResult result = TLocatorShowOpener(kProgram).OpenProject(project);
  ASSERT_TRUE(result.show);
  ::mkdir(dir.File("out").c_str(), 0755);
  std::string saved = SaveSlidePicture(*result.show, 0, nullptr, dir.File("out"));
  ASSERT_EQ(saved, dir.File("out/slide_1.png"));
  // rfind from position 0 only matches the PNG signature at the very start of the file.
  EXPECT_EQ(dax::test::ReadFileBytes(saved).rfind("\x89PNG\r\n\x1a\n", 0), 0u);
  image::TImage png = image::OpenImage(OpenFile(saved, TFileMode::Read), saved);
  ASSERT_TRUE(png);
  ASSERT_EQ(png.Width(), 2);
  ASSERT_EQ(png.Height(), 1);
  image::TLevelBitmap pixels = png.Store()->GetMipLevel(0, TPixelFormat::A8R8G8B8);
  ASSERT_TRUE(pixels);
  // The BMP stores blue, green, red, and decoding must give back the colours passed to TwoPixelBmp
  // with opaque alpha.
  EXPECT_EQ(pixels->Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(pixels->Pixel(1, 0), 0xFF0000FFu);

  // The misnamed file from Slide2 is neither copied nor decoded, so nothing is saved for it.
  EXPECT_EQ(SaveSlidePicture(*result.show, 1, nullptr, dir.File("out")), "");
}

// The main window opens a second show while the first still plays: each keeps its own colour
// management and path modifiers, whatever the other one says.
TEST_F(LocatorShowTest, TwoShowsOpenAtOnceKeepTheirOwnColoursAndPaths) {
  // Two different, mid-range colours make any colour transform visible in the compared pixels.
  dax::test::WriteFileBytes(dir.File("src/pics/two.bmp"), TwoPixelBmp(0xC86432u, 0x3264C8u));
  ::mkdir(dir.File("styles").c_str(), 0755);
  dax::test::WriteFileBytes(dir.File("styles/bar.ini"), "BAR");
  const std::string timeline =
      "[Times]\nopt_slidescount=1\nopt_synchpos1=3000\n[Slide1]\npicture=pics\\two.bmp\n";
  // Show A: a project in Adobe RGB with its own "%mystyles%".
  std::string first = dir.File("src/A.dax");
  // Show A sets ColorManagement and one path modifier that maps %mystyles% to the styles folder.
  dax::test::WriteFileBytes(first,
                            "[Main]\nColorManagement=AdobeRGB\n[PathModifiers]\nCount=1\n"
                            "Env0=%mystyles%\nPath0=" +
                                dir.File("styles") + "\n" + timeline);
  // Show B: packed from a project without colour management or modifiers.
  std::string second = dir.File("src/Project.dax");
  // Show B's document names neither colour management nor path modifiers.
  dax::test::WriteFileBytes(second, "[Main]\nDaxVersion=5.6\n" + timeline);
  std::string error;
  auto input = container::CollectPackInput(second, error);
  ASSERT_TRUE(input) << error;
  std::string packed = dir.File("b.dxshow");
  ASSERT_EQ(container::WritePackedShow(*input, {}, packed), "");

  TLocatorShowOpener opener(kProgram);
  TOpenResult a = opener.OpenProject(first);
  ASSERT_TRUE(a.show) << a.errorText;
  TOpenResult b = opener.OpenPacked(packed);
  ASSERT_TRUE(b.show) << b.errorText;
  auto& showA = static_cast<TLocatorShow&>(*a.show);
  auto& showB = static_cast<TLocatorShow&>(*b.show);

  // Both shows decode the same BMP entry; only A's pictures pass through the sRGB to Adobe RGB
  // transform.
  std::shared_ptr<const TBitmap> pictureA = showA.DecodePicture("pics\\two.bmp");
  std::shared_ptr<const TBitmap> pictureB = showB.DecodePicture("pics\\two.bmp");
  ASSERT_TRUE(pictureA && pictureB);
  EXPECT_EQ(pictureB->Pixel(0, 0), 0xFFC86432u);  // as the file has it
  // The expected bitmap holds the same two pixels and goes through the same built-in profile
  // transform that A targets.
  TBitmap expected(2, 1);
  expected.SetPixel(0, 0, 0xFFC86432u);
  expected.SetPixel(1, 0, 0xFF3264C8u);
  image::MakeColorTransform(image::BuiltinSrgbProfile(), image::BuiltinAdobeRgbProfile())
      ->Apply(expected);
  EXPECT_EQ(pictureA->Bytes(), expected.Bytes());
  EXPECT_NE(pictureA->Pixel(0, 0), pictureB->Pixel(0, 0));

  // The %mystyles% modifier resolves only inside show A; B has no modifier and finds no such
  // entry.
  EXPECT_EQ(showA.ReadEntry("%mystyles%\\bar.ini"), "BAR");
  EXPECT_FALSE(showB.HasEntry("%mystyles%\\bar.ini"));
  std::string name = "%mystyles%\\bar.ini";
  // FindFile rewrites the name in place to the real path it found.
  EXPECT_TRUE(showA.Locator().Accessor().FindFile(name));
  EXPECT_EQ(name, dir.File("styles/bar.ini"));

  // Opening a third show (B's project again) changes neither.
  TOpenResult c = opener.OpenProject(second);
  ASSERT_TRUE(c.show);
  EXPECT_EQ(showA.DecodePicture("pics\\two.bmp")->Bytes(), expected.Bytes());
  EXPECT_EQ(showA.ReadEntry("%mystyles%\\bar.ini"), "BAR");
  EXPECT_EQ(showA.Pictures().Target().Get(), image::BuiltinAdobeRgbProfile().Get());
  EXPECT_FALSE(showB.Pictures().Target());
}

}  // namespace
}  // namespace dax::app
