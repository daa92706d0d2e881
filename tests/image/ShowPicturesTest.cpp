/*
 * Tests the per-show picture cache, which opens files through a show's locator. SetUp writes BMP
 * copies of one ramp, a broken JPEG and an oversized BMP into a temporary directory. Open writes a
 * show file with a colour-management choice and rotation entries, then builds the show's pictures
 * from it. The tests cover turning by RotationState, text placeholders, conversion to the target
 * profile, command-line colour switches, level choice by PreparePicture, one decode per name and
 * show, and image providers that win while their handle lives. SetColorSwitches is reset in both
 * SetUp and TearDown, so one test's switches cannot reach another test.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ImageFixtures.h"
#include "container/ShowLocator.h"
#include "image/ImageLibrary.h"
#include "image/PictureExport.h"
#include "image/Placeholder.h"
#include "image/StandardLoaders.h"
#include "support/TempDir.h"

namespace dax::image {
namespace {

// WriteFileBytes takes a std::string, so the bytes are copied into one unchanged, zero bytes
// included.
std::string Text(const test::TBytes& b) {
  return std::string(b.begin(), b.end());
}

// A show's pictures as the player opens them: through the show's accessor, decoded once,
// colour-managed for that show.
class ShowPictures : public testing::Test {
 protected:
  void SetUp() override {
    RegisterStandardImageLoaders();
    SetColorSwitches(false, std::nullopt);
    source_ = test::RampBitmap(6, 4);
    // These four files are identical; only the rotation each name gets in show.dax tells them
    // apart.
    for (const char* name : {"photo.bmp", "r1.bmp", "r3.bmp", "r8.bmp"})
      dax::test::WriteFileBytes(dir_.File(name), Text(test::MakeBmp24(source_)));
    dax::test::WriteFileBytes(dir_.File("plain.bmp"), Text(test::MakeBmp24(source_)));
    // The JPEG SOI and APP0 markers are followed by text, so the file looks like a JPEG but cannot
    // decode. The tests expect a placeholder and "Image load error" for it.
    dax::test::WriteFileBytes(dir_.File("bad.jpg"), "\xFF\xD8\xFF\xE0 not really");
    // Declares 16384 x 16384 but holds one row.
    dax::test::WriteFileBytes(dir_.File("huge.bmp"),
                              Text(test::MakeBmp({16384, 16384, 24, 0, {}, {{1, 2, 3}}, {}})));
  }
  void TearDown() override { SetColorSwitches(false, std::nullopt); }

  // The show's locator and its pictures.
  struct TShow {
    std::unique_ptr<container::TDaxShowLocator> locator;
    TRef<TShowPictures> pictures;
  };
  TShow Open(const std::string& colorManagement) {
    // The show file uses CRLF lines. The "R8.BMP" entry still turns "r8.bmp", so the RotationState
    // names match regardless of case.
    dax::test::WriteFileBytes(dir_.File("show.dax"),
                              "[Main]\r\nColorManagement=" + colorManagement +
                                  "\r\n[RotationState]\r\n;\"photo.bmp\"=6\r\n;\"r1.bmp\"=1\r\n"
                                  ";\"r3.bmp\"=3\r\n;\"R8.BMP\"=8\r\n");
    TShow show;
    show.locator = container::OpenProjectFile(dir_.File("show.dax"));
    // Pictures are built only when the locator opened, and every test asserts the locator first.
    if (show.locator) show.pictures = MakeShowPictures(*show.locator);
    return show;
  }

  dax::test::TTempDir dir_;
  TBitmap source_;
};

TEST_F(ShowPictures, CachedPicturesAreStoresTurnedByRotationState) {
  TShow show = Open("");
  ASSERT_TRUE(show.locator);
  TDaxImage photo = show.pictures->OpenImage("photo.bmp");
  ASSERT_TRUE(photo);
  EXPECT_FALSE(photo.IsPlaceholder());
  TSysBitmapStore* store = photo.Store();
  ASSERT_NE(store, nullptr);
  // The 6x4 photo with rotation 6 is shown 4 wide and 6 high. Its shown (0,0) comes from the
  // source's bottom-left pixel (0,3), which is a clockwise turn.
  EXPECT_EQ(store->Width(), 4);
  EXPECT_EQ(store->Height(), 6);
  TLevelBitmap level = store->GetMipLevel(0);
  EXPECT_EQ(level->Pixel(0, 0), source_.Pixel(0, 3));  // turned clockwise

  // The upper-case name still finds the file written as plain.bmp.
  TDaxImage plainImage = show.pictures->OpenImage("PLAIN.bmp");
  TSysBitmapStore* plain = plainImage.Store();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetMipLevel(0)->Bytes(), source_.Bytes());  // colour management off

  // The other recorded orientations: (name, shown size, where the shown top-left comes from).
  struct Case {
    const char* name;
    int w, h, fromX, fromY;
  } cases[] = {{"r1.bmp", 6, 4, 0, 0}, {"r3.bmp", 6, 4, 5, 3}, {"r8.bmp", 4, 6, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDaxImage image = show.pictures->OpenImage(c.name);
    TSysBitmapStore* turned = image.Store();
    ASSERT_NE(turned, nullptr);
    TLevelBitmap b = turned->GetMipLevel(0);
    EXPECT_EQ(b->Width(), c.w);
    EXPECT_EQ(b->Height(), c.h);
    EXPECT_EQ(b->Pixel(0, 0), source_.Pixel(c.fromX, c.fromY));
  }
}

TEST_F(ShowPictures, MissingAndBrokenPicturesGiveTextPlaceholders) {
  TShow show = Open("");
  ASSERT_TRUE(show.locator);
  for (const char* name : {"nothing.png", "bad.jpg", "huge.bmp"}) {
    SCOPED_TRACE(name);
    TDaxImage image = show.pictures->OpenImage(name);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image.IsPlaceholder());
    TSysBitmapStore* store = image.Store();
    ASSERT_NE(store, nullptr);
    TLevelBitmap b = store->GetMipLevel(0);
    EXPECT_EQ(b->Pixel(0, 0), kPlaceholderBackground);
    // Some text was drawn in the text colour's direction.
    bool lighter = false;
    // Text counts as drawn when any pixel's low byte is more than 60 above the background's.
    for (int y = 0; y < b->Height() && !lighter; ++y)
      for (int x = 0; x < b->Width() && !lighter; ++x)
        lighter = (b->Pixel(x, y) & 255) > (kPlaceholderBackground & 255) + 60;
    EXPECT_TRUE(lighter);
  }
}

TEST_F(ShowPictures, ShowColourManagementConvertsPictures) {
  TShow show = Open("AdobeRGB");
  ASSERT_TRUE(show.locator);
  ASSERT_TRUE(show.pictures->Target());
  EXPECT_EQ(show.pictures->Target().Get(), BuiltinAdobeRgbProfile().Get());
  TDaxImage plainImage = show.pictures->OpenImage("plain.bmp");
  TSysBitmapStore* plain = plainImage.Store();
  ASSERT_NE(plain, nullptr);
  TLevelBitmap b = plain->GetMipLevel(0);
  TBitmap expected = source_;
  // The expected result is the source run through the same sRGB-to-AdobeRGB transform, so an
  // untagged BMP is treated as sRGB. The next check proves the conversion changed something.
  MakeColorTransform(BuiltinSrgbProfile(), BuiltinAdobeRgbProfile())->Apply(expected);
  EXPECT_EQ(b->Bytes(), expected.Bytes());
  EXPECT_NE(b->Bytes(), source_.Bytes());
}

TEST_F(ShowPictures, CommandLineSwitchesOverrideTheShowsChoice) {
  struct Case {
    const char* show;
    bool noIcc;
    std::optional<std::string> icc;
    TColorProfile* expected;  // null: colour management off
  } cases[] = {
      {"AdobeRGB", true, std::nullopt, nullptr},
      {"AdobeRGB", true, "sRGB", nullptr},
      {"*", false, std::nullopt, nullptr},
      {"*", false, "AdobeRGB", BuiltinAdobeRgbProfile().Get()},
      {"AdobeRGB", false, "sRGB", BuiltinSrgbProfile().Get()},
      {"sRGB", false, "auto", DisplayProfile().Get()},
      {"AdobeRGB", false, "/no/such/profile.icc", BuiltinAdobeRgbProfile().Get()},
      {"", false, "sRGB", nullptr},
  };
  // By the rows: noIcc turns management off whatever else is set. "*" stays off unless a switch
  // names a profile. A switch replaces the show's choice, and "auto" gives the display profile. A
  // path that does not open leaves the show's AdobeRGB in force, and an empty show setting stays
  // off even with an sRGB switch.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.show) + " " + c.icc.value_or("-"));
    SetColorSwitches(c.noIcc, c.icc);
    TShow show = Open(c.show);
    ASSERT_TRUE(show.locator);
    EXPECT_EQ(show.pictures->Target().Get(), c.expected);
  }
}

TEST_F(ShowPictures, PreparedPictureTakesTheChosenLevelAndRefusesPlaceholders) {
  dax::test::WriteFileBytes(dir_.File("big.bmp"), Text(test::MakeBmp24(test::RampBitmap(64, 40))));
  TShow show = Open("");
  ASSERT_TRUE(show.locator);
  struct Case {
    const char* name;
    int slideW, slideH, level, w, h;
  } cases[] = {
      {"big.bmp", 0, 0, 0, 64, 40},    // no size: full size
      {"big.bmp", 20, 12, 1, 32, 20},  // 32x20 is the last level larger than 20x12
      {"photo.bmp", 0, 0, 0, 4, 6},    // turned by RotationState
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.slideW << "x" << c.slideH);
    TPreparedPicture p = PreparePicture(*show.pictures, c.name, c.slideW, c.slideH);
    ASSERT_TRUE(p.bitmap) << p.error;
    EXPECT_EQ(p.level, c.level);
    EXPECT_EQ(p.bitmap->Width(), c.w);
    EXPECT_EQ(p.bitmap->Height(), c.h);
  }
  // A missing file and a file that fails to decode give different error texts, and neither gives a
  // bitmap, although OpenImage would give placeholders for both.
  TPreparedPicture missing = PreparePicture(*show.pictures, "nothing.jpg", 0, 0);
  EXPECT_FALSE(missing.bitmap);
  EXPECT_EQ(missing.error, "Image not found nothing.jpg");
  TPreparedPicture broken = PreparePicture(*show.pictures, "bad.jpg", 0, 0);
  EXPECT_FALSE(broken.bitmap);
  EXPECT_EQ(broken.error, "Image load error: bad.jpg");
  TPreparedPicture huge = PreparePicture(*show.pictures, "huge.bmp", 0, 0);
  EXPECT_FALSE(huge.bitmap);
  EXPECT_EQ(huge.error, "Image load error: huge.bmp");
}

TEST_F(ShowPictures, OneDecodePerNameAndShow) {
  // The handle count is taken first, because handles from other tests may still be alive.
  size_t before = LiveImageHandles();
  {
    TShow show = Open("");
    ASSERT_TRUE(show.locator);
    TDaxImage a = show.pictures->OpenImage("plain.bmp");
    TDaxImage b = show.pictures->OpenImage("PLAIN.BMP");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a.SharesHandleWith(b));
    EXPECT_EQ(a.Store(), b.Store());
    // Another show on the same files decodes its own, in its own colours.
    TShow other = Open("AdobeRGB");
    TDaxImage c = other.pictures->OpenImage("plain.bmp");
    EXPECT_FALSE(a.SharesHandleWith(c));
    // The levels differ because the second show converts to AdobeRGB and the first does not
    // convert.
    EXPECT_NE(a.Store()->GetMipLevel(0)->Bytes(), c.Store()->GetMipLevel(0)->Bytes());
    // Each show holds one handle for its plain.bmp, and both are released when the shows go out of
    // scope.
    EXPECT_EQ(LiveImageHandles(), before + 2);
  }
  EXPECT_EQ(LiveImageHandles(), before);
}

TEST_F(ShowPictures, ProvidersComeBeforeFilesUntilTheirHandleGoes) {
  TShow show = Open("");
  ASSERT_TRUE(show.locator);
  TRef<TSysBitmapStore> made = MakeRef<TWrapperBitmapStore>("made", test::RampBitmap(3, 2));
  int owner = 0;
  // The provider returns nullptr for any other name, which leaves that name to the files. The
  // owner pointer only serves as an identifier that Owner reports.
  TRef<TCallbackHandle> handle = show.pictures->AddImageProvider(
      [&made](const std::string& name) -> TRef<TSysBitmapStore> {
        return name == "plain.bmp" ? made : nullptr;
      },
      &owner);
  EXPECT_EQ(handle->Owner(), &owner);
  {
    TDaxImage image = show.pictures->OpenImage("plain.bmp");
    EXPECT_EQ(image.Store(), made.Get());
  }
  // Dropping the handle removes the provider, so the next open reads the 6-wide file instead of
  // the 3-wide bitmap.
  handle.Reset();
  TDaxImage image = show.pictures->OpenImage("plain.bmp");
  EXPECT_NE(image.Store(), made.Get());
  EXPECT_EQ(image.Store()->Width(), 6);
}

}  // namespace
}  // namespace dax::image
