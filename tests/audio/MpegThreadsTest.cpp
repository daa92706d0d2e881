// Two MPEG decoders on two threads at once give what each gives alone.
#include <gtest/gtest.h>

#include <thread>

#include "MpegFixtures.h"
#include "SoundFixtures.h"
#include "audio/MpegConverter.h"
#include "support/TempDir.h"

namespace dax::audio::test {
namespace {

TEST(MpegThreads, TwoStreamsDecodeAtOnce) {
  // Separate folders are needed because EncodeMpeg writes to fixed file names inside its folder.
  dax::test::TTempDir dir1, dir2;
  std::string a = EncodeMpeg(dir1.Path(), "-c:a libmp3lame -b:a 128k", 44100, 2, ".mp3");
  std::string b = EncodeMpeg(dir2.Path(), "-c:a libmp3lame -q:a 6", 22050, 1, ".mp3");
  // Each reference is decoded alone before either thread starts.
  std::string aloneA = DecodeMpeg(a), aloneB = DecodeMpeg(b);
  std::string togetherA, togetherB;
  std::thread t1([&] {
    // Three rounds per thread widen the window in which the two decodes overlap; only the last
    // result is kept.
    for (int k = 0; k < 3; ++k) togetherA = DecodeMpeg(a);
  });
  std::thread t2([&] {
    for (int k = 0; k < 3; ++k) togetherB = DecodeMpeg(b);
  });
  t1.join();
  t2.join();
  EXPECT_FALSE(aloneA.empty());
  EXPECT_TRUE(togetherA == aloneA);
  EXPECT_TRUE(togetherB == aloneB);
  // Once every converter has been destroyed, the counter must be back at zero.
  EXPECT_EQ(TMpg123::Users(), 0);
}

}  // namespace
}  // namespace dax::audio::test
