#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>

#include <cstdlib>

#include "ImageFixtures.h"
#include "image/ColorProfile.h"
#include "image/ImageLoader.h"
#include "image/StandardLoaders.h"

namespace dax::image {
namespace {

using test::TBytes;
using test::TPngOptions;
using test::TPngSamples;
using test::TPngTag;

constexpr int kWidth = 23;  // odd sizes: the Adam7 passes end in partial blocks
constexpr int kHeight = 19;

// Samples spread over 1000..65535 (dark tones included, where linear light and sRGB differ
// most). With a key colour, every 7th diagonal is black, the key; no other pixel comes near
// it, so its 8-bit save keys the same pixels.
TPngSamples Spread(int colorType, bool keyed) {
  const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
  const int colours = (colorType & PNG_COLOR_MASK_COLOR) ? 3 : 1;
  TPngSamples picture{kWidth, kHeight, colorType, {}};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool key = keyed && (x + y) % 7 == 0;
      for (int c = 0; c < colours; ++c)
        picture.samples.push_back(
            key ? 0
                : static_cast<uint16_t>(1000 +
                                        (x * 2719 + y * 1237 + c * 8111 + x * y * 97) % 64536));
      if (alpha) picture.samples.push_back(static_cast<uint16_t>((x * 3001 + y * 577) % 65536));
    }
  return picture;
}

struct TPictureCase {
  const char* what;
  int colorType;
  bool keyed;  // with a tRNS chunk
};
constexpr TPictureCase kPictures[] = {
    {"gray", PNG_COLOR_TYPE_GRAY, false},
    {"gray + tRNS", PNG_COLOR_TYPE_GRAY, true},
    {"gray + alpha", PNG_COLOR_TYPE_GRAY_ALPHA, false},
    {"RGB", PNG_COLOR_TYPE_RGB, false},
    {"RGB + tRNS", PNG_COLOR_TYPE_RGB, true},
    {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, false},
};

// libpng refuses an RGB profile in a gray file.
TBytes GrayProfile() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
  cmsFreeToneCurve(curve);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  TBytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

TBytes Save(const TPngSamples& picture, bool keyed, TPngTag tag, int bitDepth, bool interlaced) {
  TPngOptions options;
  options.bitDepth = bitDepth;
  options.interlaced = interlaced;
  options.tag = tag;
  if (tag == TPngTag::Iccp)
    options.iccProfile =
        (picture.colorType & PNG_COLOR_MASK_COLOR) ? BuiltinSrgbProfile()->Bytes() : GrayProfile();
  if (keyed) options.transparent = std::array<uint16_t, 3>{0, 0, 0};
  return test::MakePng(picture, options);
}

std::vector<uint8_t> Decode(const TBytes& png) {
  RegisterStandardImageLoaders();
  TImage image = OpenImage(std::make_unique<TMemoryStream>(png), "p.png");
  if (!image) {
    ADD_FAILURE() << "the PNG did not open";
    return {};
  }
  return image.Store()->GetMipLevel(0, TPixelFormat::A8R8G8B8)->Bytes();
}

// What the loader gave before 16-bit files had their own path: libpng's simplified reader,
// right for files that are not interlaced.
std::vector<uint8_t> SimplifiedReader(const TBytes& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  return out;
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int most = 0;
  for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
  return most;
}

TEST(Png16, DecodesLikeItsEightBitSaveAndInterlacingChangesNothing) {
  // Untagged samples are sRGB-encoded; gAMA 1/2.2 and sRGB say so explicitly.
  for (TPngTag tag : {TPngTag::None, TPngTag::Gamma22, TPngTag::Srgb}) {
    for (const TPictureCase& c : kPictures) {
      SCOPED_TRACE(testing::Message() << c.what << ", tag " << static_cast<int>(tag));
      const TPngSamples picture = Spread(c.colorType, c.keyed);
      const std::vector<uint8_t> plain = Decode(Save(picture, c.keyed, tag, 16, false));
      ASSERT_EQ(plain.size(), size_t{kWidth} * kHeight * 4);
      EXPECT_LE(MaxDifference(plain, Decode(Save(picture, c.keyed, tag, 8, false))), 1);
      EXPECT_EQ(MaxDifference(Decode(Save(picture, c.keyed, tag, 16, true)), plain), 0);
    }
  }
}

TEST(Png16, TaggedFilesKeepTheirGammaHandling) {
  const TPngSamples untaggedPicture = Spread(PNG_COLOR_TYPE_RGB, false);
  const std::vector<uint8_t> untagged =
      Decode(Save(untaggedPicture, false, TPngTag::None, 16, false));
  for (TPngTag tag :
       {TPngTag::Gamma22, TPngTag::Srgb, TPngTag::Linear, TPngTag::Chrm, TPngTag::Iccp}) {
    for (const TPictureCase& c : kPictures) {
      SCOPED_TRACE(testing::Message() << c.what << ", tag " << static_cast<int>(tag));
      const TPngSamples picture = Spread(c.colorType, c.keyed);
      const TBytes file = Save(picture, c.keyed, tag, 16, false);
      const std::vector<uint8_t> plain = Decode(file);
      ASSERT_FALSE(plain.empty());
      EXPECT_EQ(MaxDifference(plain, SimplifiedReader(file)), 0);
      EXPECT_EQ(MaxDifference(Decode(Save(picture, c.keyed, tag, 16, true)), plain), 0);
      // Without a gamma of 1/2.2 the samples are taken as linear light: libpng's gamma
      // transform ran.
      if (tag != TPngTag::Gamma22 && tag != TPngTag::Srgb && c.colorType == PNG_COLOR_TYPE_RGB &&
          !c.keyed) {
        EXPECT_GT(MaxDifference(plain, untagged), 40);
      }
    }
  }
}

}  // namespace
}  // namespace dax::image
