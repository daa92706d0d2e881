// Renders shows with a soundtrack headless and reads the written sound back: where sounds
// start, how cross-fades weigh, what slide sounds cover, and that pictures and sound agree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "E2EShows.h"
#include "foundation/Bitmap.h"
#include "foundation/Stream.h"
#include "image/ImageLoader.h"
#include "image/StandardLoaders.h"
#include "support/TempDir.h"

namespace dax {
namespace {

using dax::test::Quote;

constexpr double kPi = 3.14159265358979323846;

int Exec(const std::string& command) {
  const int status =
      std::system(("EGL_PLATFORM=surfaceless " + command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A stereo 44 100 Hz sine of `hz` at half level, made by sox.
void Tone(const std::string& folder, const std::string& name, double hz, double seconds) {
  ::mkdir(folder.c_str(), 0755);
  // The result of mkdir is ignored, so a second tone in a folder that already exists, as in the
  // cross-fade test, still works; a failing sox run fails the test through EXPECT but lets it go
  // on.
  const std::string path = folder + "/" + name;
  const int code = Exec("sox -n -r 44100 -c 2 -b 16 " + Quote(path) + " synth " +
                        std::to_string(seconds) + " sine " + std::to_string(hz) + " vol 0.5");
  EXPECT_EQ(code, 0) << "sox";
}

// A WAV as ReadWav parses it: ok stays false unless the header and sizes agree, and left holds one
// signed sample per 4-byte frame.
struct TWav {
  bool ok = false;
  uint32_t channels = 0, rate = 0, bits = 0;
  std::vector<int16_t> left;  // the left channel
};

// Accepts only the plain 44-byte layout: "RIFF" at 0, "WAVEfmt " at 8 and "data" at 36, so a file
// with any other chunk between them is refused.
TWav ReadWav(const std::string& path) {
  TWav wav;
  const std::string bytes = test::ReadFileBytes(path);
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 ||
      bytes.compare(8, 8, "WAVEfmt ") != 0 || bytes.compare(36, 4, "data") != 0)
    return wav;
  // Reads an unsigned little-endian value of n bytes at `at`; for example bytes 0x44 0xAC at 24
  // give 0xAC44 = 44100.
  auto u = [&bytes](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
      v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return v;
  };
  wav.channels = u(22, 2);
  wav.rate = u(24, 4);
  wav.bits = u(34, 2);
  const uint32_t data = u(40, 4);
  // The RIFF size must be 36 plus the data size, and the file must end exactly where the data
  // does, so a truncated or padded file leaves ok false.
  if (u(4, 4) != 36 + data || bytes.size() != 44 + static_cast<size_t>(data)) return wav;
  // Steps 4 bytes per frame and keeps the first two, the left sample; this assumes 16-bit stereo,
  // which the tests check through channels and bits afterwards. `i + 3 < size` stops before a
  // partial frame.
  for (size_t i = 44; i + 3 < bytes.size(); i += 4)
    wav.left.push_back(static_cast<int16_t>(u(i, 2)));
  wav.ok = true;
  return wav;
}

// The amplitude of `hz` over `n` samples from `at` (Goertzel).
double Level(const std::vector<int16_t>& s, size_t at, size_t n, double hz) {
  // Radians per sample at the 44 100 Hz rate the renders use; the caller must keep at + n within
  // s, as nothing here checks it.
  const double w = 2 * kPi * hz / 44100;
  const double c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double s0 = s[at + i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The squared magnitude of the Goertzel bin; max below guards against a small negative value
  // left by rounding.
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  // Scales the magnitude to a peak amplitude. This is exact when n spans whole periods: 441
  // samples are 10 periods at 1000 Hz (44.1 samples each) and 15 at 1500 Hz.
  return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(n);
}

// Returns the index of the first non-zero sample at or after `from`, or s.size() when the rest is
// silent.
size_t FirstSound(const std::vector<int16_t>& s, size_t from) {
  while (from < s.size() && s[from] == 0) ++from;
  return from;
}

// The body must already end in CRLF; passing one Obj as another's body nests objects.
std::string Obj(const std::string& type, const std::string& body) {
  return "object o:" + type + "\r\n" + body + "end\r\n";
}

class AudioE2E : public ::testing::Test {
 protected:
  // Registered once for the suite; ReadPngFrame needs the loaders to decode the written frames.
  static void SetUpTestSuite() { image::RegisterStandardImageLoaders(); }

  // A project of slides ending at `ends` (solid colours cycling red, green, blue), `root`
  // before the first section, slide bodies after each slide's colour.
  std::string Project(const std::string& name, const std::string& root, const std::string& main,
                      const std::vector<int>& ends, const std::vector<std::string>& bodies = {}) {
    const std::string src = dir_.File(name);
    ::mkdir(src.c_str(), 0755);
    // `root` comes before the [Main] section. Each opt_synchpos gives the end of that slide in ms,
    // so {2000, 5000} makes slide 1 last to 2000 and slide 2 to 5000.
    std::string doc = root +
                      "[Main]\r\nDaxVersion=5.6\r\nopt_scr_width=32\r\nopt_scr_height=24\r\n" +
                      main + "[Times]\r\nopt_slidescount=" + std::to_string(ends.size()) + "\r\n";
    for (size_t i = 0; i < ends.size(); ++i)
      doc += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(ends[i]) + "\r\n";
    const char* colours[] = {"255", "65280", "16711680"};
    for (size_t i = 0; i < ends.size(); ++i)
      doc += "[Slide" + std::to_string(i + 1) + "]\r\nbstyle=1\r\nbcolor=" + colours[i % 3] +
             "\r\n" + (i < bodies.size() ? bodies[i] : "");
    test::WriteFileBytes(src + "/Project.dax", doc);
    return src;
  }

  std::string Pack(const std::string& src) {
    // Packing failure is only recorded through EXPECT; the path is returned either way.
    const std::string show = src + ".dxshow";
    EXPECT_EQ(Exec(Quote(DAXPACK_PATH) + " pack -o " + Quote(show) + " " + Quote(src)), 0);
    return show;
  }

  int Render(const std::string& show, const std::string& args) {
    return Exec(Quote(DAXVIEWER_PATH) + " " + Quote(show) + " " + args);
  }

  test::TTempDir dir_;
};

TEST_F(AudioE2E, AnItemStartsOnItsFrameAndTheSameCommandWritesTheSameBytes) {
  Tone(dir_.File("start"), "k1.wav", 1000, 2);
  // CrossMode 1 with a pause of 2000 ms puts the item at 2000 on the time line.
  const std::string music =
      Obj("Music",
          Obj("TMusicItem", "FileName=k1.wav\r\nDuration=1000\r\nCrossMode=1\r\nPause=2000\r\n"));
  const std::string show =
      Pack(Project("start", music, "opt_syncmode=1\r\nopt_repeat=close\r\n", {3000}));
  // The same command is rendered twice so the byte comparison at the end can check that it is
  // repeatable.
  const std::string a = dir_.File("a.wav"), b = dir_.File("b.wav");
  ASSERT_EQ(Render(show, "-render " + Quote(dir_.File("fa")) + " -fps 10 -audio " + Quote(a)), 0);
  ASSERT_EQ(Render(show, "-render " + Quote(dir_.File("fb")) + " -fps 10 -audio " + Quote(b)), 0);
  const TWav wav = ReadWav(a);
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(wav.channels, 2u);
  EXPECT_EQ(wav.rate, 44100u);
  EXPECT_EQ(wav.bits, 16u);
  // 30 pictures: F(30) = 132 300 frames.
  EXPECT_EQ(wav.left.size(), 132300u);
  const size_t first = FirstSound(wav.left, 0);
  // 2000 ms × 44.1 = 88 200; two samples of slack allow for the sound's first samples rounding to
  // zero.
  EXPECT_GE(first, 88200u);
  EXPECT_LE(first, 88202u);
  // Full level 10 ms later: the peak of the next period is the tone's own.
  const double full = Level(wav.left, 88200 + 441 + 2, 441, 1000);
  EXPECT_NEAR(full, Level(wav.left, 100000, 441, 1000), 0.01 * full);
  EXPECT_GT(full, 8000);
  EXPECT_EQ(test::ReadFileBytes(a), test::ReadFileBytes(b));
}

TEST_F(AudioE2E, ACrossFadeWeighsBothItemsLinearly) {
  Tone(dir_.File("cross"), "a.wav", 1000, 4);
  Tone(dir_.File("cross"), "b.wav", 1500, 4);
  const std::string music = Obj(
      "Music", Obj("TMusicTrack",
                   Obj("TMusicItem", "FileName=a.wav\r\nDuration=3000\r\n") +
                       Obj("TMusicItem",
                           "FileName=b.wav\r\nDuration=3000\r\nCrossMode=0\r\nCross=1000\r\n")));
  const std::string show =
      Pack(Project("cross", music, "opt_syncmode=1\r\nopt_repeat=close\r\n", {6000}));
  const std::string out = dir_.File("cross.wav");
  ASSERT_EQ(Render(show, "-render " + Quote(dir_.File("f")) + " -fps 10 -duration 5000 -audio " +
                             Quote(out)),
            0);
  const TWav wav = ReadWav(out);
  ASSERT_TRUE(wav.ok);
  // Full levels before and after the cross-fade (2000 to 3000 ms).
  const double fullA = Level(wav.left, 44100, 441, 1000);
  const double fullB = Level(wav.left, 44100 * 7 / 2, 441, 1500);
  ASSERT_GT(fullA, 8000);
  ASSERT_GT(fullB, 8000);
  for (double part : {0.25, 0.5, 0.75}) {
    SCOPED_TRACE(part);
    // For example part 0.5 gives 2500 ms × 44.1 = 110 250; the window starts 220 samples earlier,
    // so its 441 samples are centred there. On a linear ramp, the mean gain over a symmetric
    // window equals the gain at its centre.
    const size_t centre = static_cast<size_t>((2000 + 1000 * part) * 44.1);
    // Item a falls to 1 - part while b rises to part, each within half a percent of its full
    // level.
    EXPECT_NEAR(Level(wav.left, centre - 220, 441, 1000) / fullA, 1 - part, 0.005);
    EXPECT_NEAR(Level(wav.left, centre - 220, 441, 1500) / fullB, part, 0.005);
  }
}

TEST_F(AudioE2E, SlideSoundsEndWithTheirSlideUnlessTheyPlayFully) {
  // A 4000 ms sound on slide 1, which ends at 2000 ms.
  const std::string comment =
      Obj("Music", Obj("TSoundComment", "FileName=c.wav\r\nDuration=4000\r\n"));
  for (const bool fully : {false, true}) {
    SCOPED_TRACE(fully);
    const std::string name = fully ? "fully" : "limited";
    // A separate folder per case, so the two projects and shows do not overwrite each other.
    Tone(dir_.File(name), "c.wav", 1000, 5);
    const std::string show = Pack(Project(
        name, "", std::string("opt_repeat=close\r\n") + (fully ? "opt_fullyplaysound=1\r\n" : ""),
        {2000, 5000}, {comment, ""}));
    const std::string out = dir_.File(name + ".wav");
    ASSERT_EQ(Render(show, "-render " + Quote(dir_.File(name + "f")) +
                               " -fps 10 -duration 4000 -audio " + Quote(out)),
              0);
    const TWav wav = ReadWav(out);
    ASSERT_TRUE(wav.ok);
    EXPECT_GT(Level(wav.left, 44100, 441, 1000), 8000);
    // 3 s falls on slide 2: with opt_fullyplaysound the 4000 ms sound is still playing there, and
    // without it the sound has stopped.
    const double later = Level(wav.left, 44100 * 3, 441, 1000);
    if (fully)
      EXPECT_GT(later, 8000);
    else
      EXPECT_LT(later, 10);
  }
}

TEST_F(AudioE2E, InATenMinuteShowEachSlidesBeepAndPictureAgree) {
  constexpr int kSlides = 120;
  constexpr int kLength = 5000;
  // A 0.3 s tone of which each slide plays 200 ms, so beeps never overlap across 5 s slides.
  Tone(dir_.File("long"), "beep.wav", 1000, 0.3);
  const std::string beep =
      Obj("Music", Obj("TSoundComment", "FileName=beep.wav\r\nDuration=200\r\n"));
  std::vector<int> ends;
  std::vector<std::string> bodies;
  for (int i = 1; i <= kSlides; ++i) {
    ends.push_back(i * kLength);
    bodies.push_back(beep);
  }
  const std::string show = Pack(Project("long", "", "opt_repeat=close\r\n", ends, bodies));
  const std::string frames = dir_.File("lf");
  const std::string out = dir_.File("long.wav");
  // At 1 picture a second the 600 s show gives 600 pictures of 44 100 samples.
  ASSERT_EQ(Render(show, "-render " + Quote(frames) + " -fps 1 -audio " + Quote(out)), 0);
  const TWav wav = ReadWav(out);
  ASSERT_TRUE(wav.ok);
  ASSERT_EQ(wav.left.size(), 600u * 44100u);
  const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF};
  for (int i = 0; i < kSlides; ++i) {
    SCOPED_TRACE(i);
    // The slide's start in samples, e.g. i = 1 gives 5000 ms × 44.1 = 220 500; since i is cast to
    // size_t first, the product is computed in size_t.
    const size_t start = static_cast<size_t>(i) * kLength * 441 / 10;
    // The search starts half a second (22 050 samples) early. A sound before `start` makes the
    // size_t difference wrap to a huge value, so this passes only when that half second is silent
    // and the beep begins within two samples of the slide's start.
    EXPECT_EQ(FirstSound(wav.left, start > 22050 ? start - 22050 : 0) - start <= 2, true);
    char name[40];
    // Picture k is at k seconds, so slide i starts on picture i × 5.
    std::snprintf(name, sizeof name, "/frame_%06d.png", i * kLength / 1000);
    const TBitmap picture = test::ReadPngFrame(frames + name);
    ASSERT_GT(picture.Width(), 0);
    EXPECT_EQ(picture.Pixel(picture.Width() / 2, picture.Height() / 2) & 0xFFFFFF, colours[i % 3]);
  }
}

TEST_F(AudioE2E, SoundSwitchesAndFilesThatCannotBeWritten) {
  const std::string show = Pack(Project("plain", "", "opt_repeat=close\r\n", {1000}));
  const std::string out = dir_.File("x.wav");
  // Each of these four command lines is refused with exit code 64.
  EXPECT_EQ(Render(show, "-render " + Quote(dir_.File("f")) + " -times 0 -audio " + Quote(out)),
            64);
  EXPECT_EQ(Render(show, "-headless -audio " + Quote(out)), 64);
  EXPECT_EQ(Render(show, "-audio " + Quote(out)), 64);
  EXPECT_EQ(Render(show, "-render " + Quote(dir_.File("f")) +
                             " -fps 0.01 -duration 9007199254740 -audio " + Quote(out)),
            64);
  // The folder "none" is never made, so the file cannot be created there.
  const std::string unwritable = dir_.File("none") + "/x.wav";
  EXPECT_EQ(
      Render(show, "-render " + Quote(dir_.File("f")) + " -fps 10 -audio " + Quote(unwritable)), 4);
  struct stat info {};
  EXPECT_NE(::stat(unwritable.c_str(), &info), 0);
  // None of the refused runs wrote x.wav either.
  EXPECT_NE(::stat(out.c_str(), &info), 0);
  // Without -audio the sound is mixed and dropped.
  EXPECT_EQ(Render(show, "-render " + Quote(dir_.File("g")) + " -fps 10"), 0);
}

}  // namespace
}  // namespace dax
