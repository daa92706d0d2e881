/*
 * Tests EXIF metadata reading against blocks built by the image fixtures. One test parses the same
 * fields in both TIFF byte orders. One reads a whole JPEG that carries EXIF, an IPTC resource and
 * a comment marker. One feeds corrupted and truncated blocks to the parser to show that it stays
 * inside the buffer.
 */
#include "image/Exif.h"

#include <gtest/gtest.h>

#include "ImageFixtures.h"

namespace dax::image {
namespace {

TEST(Exif, ReadsOrientationTextsAndCommentInBothByteOrders) {
  // false builds the little-endian "II" layout and true the big-endian "MM" layout; each
  // orientation is tried in both.
  for (bool big : {false, true}) {
    for (int orientation : {1, 3, 6, 8}) {
      SCOPED_TRACE(testing::Message() << (big ? "MM " : "II ") << orientation);
      test::TBytes block = test::MakeExifBlock(big, orientation, "Harbour at dusk",
                                               "2024:05:01 18:30:00", "caf\xc3\xa9");
      TExifInfo info;
      ASSERT_TRUE(ParseExifBlock(block.data(), block.size(), info));
      EXPECT_EQ(info.orientation, orientation);
      EXPECT_EQ(info.description, "Harbour at dusk");
      EXPECT_EQ(info.dateTime, "2024:05:01 18:30:00");
      EXPECT_EQ(info.comment, "caf\xc3\xa9");
    }
  }
}

TEST(Exif, ReadsFromAJpegWithIptcAndCommentFallback) {
  // IPTC: caption (2:120) and two keywords (2:25) in a Photoshop resource block.
  test::TBytes iptc;
  // Each IPTC dataset is a 0x1C tag byte, record 2, the dataset number and a two-byte big-endian
  // length whose high byte is always 0 here, so each text must stay under 256 bytes.
  auto dataset = [&](int number, const std::string& text) {
    iptc.insert(iptc.end(),
                {0x1C, 2, static_cast<uint8_t>(number), 0, static_cast<uint8_t>(text.size())});
    iptc.insert(iptc.end(), text.begin(), text.end());
  };
  dataset(120, "A caption");
  dataset(25, "sea");
  dataset(25, "boats");
  // Photoshop resource layout: the NUL-ended header text, the "8BIM" signature, resource id
  // 0x0404, an empty name padded to two zero bytes, then a four-byte big-endian size of which only
  // the low byte is set.
  test::TBytes app13 = {'P',  'h',
                        'o',  't',
                        'o',  's',
                        'h',  'o',
                        'p',  ' ',
                        '3',  '.',
                        '0',  0,
                        '8',  'B',
                        'I',  'M',
                        0x04, 0x04,
                        0,    0,
                        0,    0,
                        0,    static_cast<uint8_t>(iptc.size())};
  app13.insert(app13.end(), iptc.begin(), iptc.end());
  // Resource data is padded to an even length; here the three datasets take 14 + 8 + 10 = 32
  // bytes, so no pad is added.
  if (iptc.size() % 2) app13.push_back(0);
  test::TJpegOptions options;
  test::TBytes exif =
      test::ExifApp1(test::MakeExifBlock(false, 6, "Desc", "2020:01:01 00:00:00", ""));
  // 0xE1 is APP1 carrying "Exif\0\0" plus the TIFF block, 0xED is APP13 and 0xFE is the JPEG
  // comment marker.
  options.markers = {{0xE1, exif}, {0xED, app13}, {0xFE, test::TBytes{'h', 'i'}}};
  test::TBytes jpeg = test::MakeJpeg(test::RampBitmap(8, 8), options);
  TMemoryStream stream(jpeg);
  TExifInfo info = ReadPictureMetadata(stream);
  // Reading the metadata must leave the stream rewound to its start.
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(info.orientation, 6);
  EXPECT_EQ(info.description, "Desc");
  EXPECT_EQ(info.comment, "hi");  // no EXIF user comment: the JPEG comment
  EXPECT_EQ(info.iptc[120], std::vector<std::string>{"A caption"});
  // Repeated 2:25 datasets collect into one list in file order.
  EXPECT_EQ(info.iptc[25], (std::vector<std::string>{"sea", "boats"}));
}

TEST(Exif, HostileOffsetsAndCountsAreIgnored) {
  test::TBytes block = test::MakeExifBlock(false, 3, "abc", "def", "ghi");
  // Every single-byte corruption and cut of the block parses without reading outside it.
  for (size_t i = 0; i < block.size(); ++i) {
    // Nothing is expected of the results; the loop passes when neither call crashes, and the
    // second call hands over only the first i bytes.
    for (uint8_t v : {0x00, 0x7F, 0xFF}) {
      test::TBytes b = block;
      b[i] = v;
      TExifInfo info;
      ParseExifBlock(b.data(), b.size(), info);
      ParseExifBlock(b.data(), i, info);
    }
  }
  TExifInfo info;
  const uint8_t selfLoop[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x69, 0x87, 4,
                              0,   1,   0,  0, 0, 8, 0, 0, 0, 0, 0,    0,    0};
  // Parsing this block must finish and still report success.
  EXPECT_TRUE(ParseExifBlock(selfLoop, sizeof selfLoop, info));
}

}  // namespace
}  // namespace dax::image
