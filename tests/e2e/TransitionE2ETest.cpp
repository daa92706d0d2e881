// Transitions as the built daxviewer renders them headless: a dissolve and a push at known
// times, and every family half way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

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

// The frame size the tests check against; Pack writes the same 320 × 180 into every show's "Main"
// section.
constexpr int kW = 320;
constexpr int kH = 180;
// Slide-section keys for a solid background. The pixel checks compare frames made with kRed
// against 0xFF0000 and frames made with kBlue against 0x0000FF.
constexpr const char* kRed = "bstyle=1\r\nbcolor=255\r\n";
constexpr const char* kBlue = "bstyle=1\r\nbcolor=16711680\r\n";

// Returns the 8-bit channel at `shift`: 16 gives red, 8 green and 0 blue.
int Channel(uint32_t argb, int shift) {
  return static_cast<int>(argb >> shift & 0xFF);
}

// Each colour channel of `argb` within `tolerance` of `want`'s.
bool Near(uint32_t argb, uint32_t want, int tolerance) {
  // Only the three colour channels are compared and alpha is never read, so a frame's alpha cannot
  // make a pixel fail.
  for (int shift : {16, 8, 0})
    if (std::abs(Channel(argb, shift) - Channel(want, shift)) > tolerance) return false;
  return true;
}

// One slide of a show made by Pack. An empty `effect` means the slide gets no effect entry, so it
// appears without a transition.
struct TSlide {
  std::string background;  // keys of the slide section
  std::string effect;      // its entry's "ref", empty for none
};

// Each test packs a show from the document built by Pack, renders chosen times with the built
// daxviewer, and reads the frames back as PNGs.
class TransitionE2E : public ::testing::Test {
 protected:
  // The PNG loader must be registered before ReadPngFrame can decode the rendered frames, so this
  // runs once before the suite's first test.
  static void SetUpTestSuite() { image::RegisterStandardImageLoaders(); }

  // A show of slides of 3000 ms each at 320 × 180; `effects` are the definitions in "Main",
  // and each slide's entry refers to one with its own time of 1000 ms.
  std::string Pack(const std::string& name, const std::string& effects,
                   const std::vector<TSlide>& slides, const std::string& sections = "") {
    // Every show gets its own source folder in the fixture's temporary directory, so several shows
    // in one test do not overwrite each other.
    const std::string src = dir_.File(name);
    ::mkdir(src.c_str(), 0755);
    // Every definition sits under "TheEffect" with a default time of 500 ms. Each slide's own
    // entry sets time=1000, so a transition starting at 3000 ms is half done at 3500 and finished
    // by 4000.
    std::string doc =
        "[Main]\r\nDaxVersion=5.6\r\nopt_scr_width=320\r\nopt_scr_height=180\r\n"
        "object TheEffect:AnEffect\r\n time=500\r\n" +
        effects + "end\r\n[Times]\r\nopt_slidescount=" + std::to_string(slides.size()) + "\r\n";
    // Slide i ends at i × 3000 ms. With two slides this writes opt_synchpos1=3000 and
    // opt_synchpos2=6000, so the second slide and its transition start at 3000.
    for (size_t i = 1; i <= slides.size(); ++i)
      doc += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * 3000) + "\r\n";
    for (size_t i = 0; i < slides.size(); ++i) {
      doc += "[Slide" + std::to_string(i + 1) + "]\r\n" + slides[i].background;
      if (!slides[i].effect.empty())
        doc +=
            "object TheEffect:AnEffect\r\n ref=" + slides[i].effect + "\r\n time=1000\r\nend\r\n";
    }
    // Extra sections such as "[effect_fx]" go after every slide section.
    test::WriteFileBytes(src + "/Project.dax", doc + sections);
    const std::string show = dir_.File(name + ".dxshow");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function. On failure
    // the path is still returned, and the later render or frame read then fails.
    EXPECT_EQ(
        test::ExecHeadless(Quote(DAXPACK_PATH) + " pack -o " + Quote(show) + " " + Quote(src)), 0);
    return show;
  }
  // `times` is a space-separated list of milliseconds, and each one gives a frame named t_<ms>.png
  // in `folder`. The exit code is returned so the caller can assert on it.
  int Render(const std::string& show, const std::string& folder, const std::string& times) {
    return test::ExecHeadless(Quote(DAXVIEWER_PATH) + " " + Quote(show) + " -render " +
                              Quote(folder) + " -times " + times);
  }

  test::TTempDir dir_;
};

// Red fades into blue. At 3500 ms, half way through the 1000 ms dissolve, every pixel should be
// about half of each, that is 0x7F0080 within 2 per channel.
TEST_F(TransitionE2E, DissolveHalfWayMixesEveryPixel) {
  const std::string show =
      Pack("dissolve", " object d:dissolve\r\n  checked=1\r\n end\r\n", {{kRed, ""}, {kBlue, "d"}});
  const std::string out = dir_.File("dissolve-frames");
  ASSERT_EQ(Render(show, out, "3500"), 0);
  const TBitmap frame = test::ReadPngFrame(out + "/t_3500.png");
  ASSERT_EQ(frame.Width(), kW);
  // Counts the pixels off the half-way mix. The failure message shows pixel 0,0 in hex to show
  // which way the mix went.
  int off = 0;
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x) off += !Near(frame.Pixel(x, y), 0x7F0080, 2);
  EXPECT_EQ(off, 0) << "pixel 0,0 is " << std::hex << frame.Pixel(0, 0);
}

// Half way through the push, the left half of the frame holds the incoming slide's right half. The
// frame at 5000 ms, after the push has ended, gives the incoming slide whole to compare with.
TEST_F(TransitionE2E, PushFromTheLeftShowsTheIncomingSlidesRightHalf) {
  // The incoming slide runs from blue on the left to cyan on the right.
  const std::string gradient =
      "bstyle=3\r\nbcolorstyle=1\r\nbcolor1=16711680\r\nbcolor2=16776960\r\n";
  // The gradient makes the pushed slide differ column by column, so a shift by the wrong amount
  // shows up as a colour mismatch.
  const std::string show = Pack("push", " object pu:push\r\n  direction=0010\r\n end\r\n",
                                {{kRed, ""}, {gradient, "pu"}});
  const std::string out = dir_.File("push-frames");
  // One run renders both times: 3500 is half way, and 5000 is past the push's end at 4000.
  ASSERT_EQ(Render(show, out, "3500 5000"), 0);
  const TBitmap half = test::ReadPngFrame(out + "/t_3500.png");
  const TBitmap whole = test::ReadPngFrame(out + "/t_5000.png");
  ASSERT_EQ(half.Width(), kW);
  ASSERT_EQ(whole.Width(), kW);
  // Three rows (top, middle and bottom), sampled at every seventh column of the left half.
  for (int y : {10, kH / 2, kH - 10}) {
    for (int x = 0; x < kW / 2; x += 7) {
      // For example, at x = 0 the half-way pixel (0, y) must match the whole slide's pixel (160,
      // y).
      EXPECT_TRUE(Near(half.Pixel(x, y), whole.Pixel(x + kW / 2, y), 3))
          << x << "," << y << std::hex << " " << half.Pixel(x, y) << " "
          << whole.Pixel(x + kW / 2, y);
      EXPECT_TRUE(Near(half.Pixel(x + kW / 2, y), 0xFF0000, 3)) << "the outgoing red slide";
    }
  }
}

// Each family is checked half way into its own slide: the frame must be neither almost all red nor
// almost all blue, so a transition that draws only one slide fails.
TEST_F(TransitionE2E, EveryFamilyHalfWayIsUnlikeBothSlides) {
  const struct {
    const char* ref;
    const char* definition;
  } families[] = {
      {"hh", "hourhand\r\n  action=10\r\n  direction=000010000\r\n"},  // the clock
      {"br", "hourhand\r\n  action=10\r\n  direction=100000000\r\n  smoothline=0.2\r\n"},
      {"sh", "shapes\r\n  action=01\r\n  direction=100\r\n"},
      {"ga", "gates\r\n  direction=00001000\r\n"},
      {"pa", "page\r\n  direction=00000001\r\n"},
      {"mo", "mosaic\r\n  cols=8\r\n  rows=6\r\n  appearence=50\r\n"},
      {"pu", "push\r\n  direction=1000\r\n"},
      {"sl", "slide\r\n  direction=0001\r\n"},
      {"cu", "curling\r\n  action=10\r\n  direction=00010000\r\n  radius=0.1\r\n"},
      {"fl", "flip\r\n  direction=0100\r\n  nonlinear_speed=1\r\n"},
      {"sw", "swap\r\n  direction=1000\r\n"},
      // A slide of its own: the outgoing slide shrinking on the left, the incoming one
      // growing on the right, over both backgrounds blended.
      {"fx", "custom\r\n  checked=1\r\n  sectionfield=checked\r\n  CustomEffBg=3\r\n"},
  };
  // The custom effect's own slide has the show's size and a CustomEffTime of 1000 ms, the same as
  // the entry's time.
  const std::string sections =
      "[effect_fx]\r\nopt_scr_width=320\r\nopt_scr_height=180\r\nCustomEffTime=1000\r\n"
      "object Container:Root\r\n"
      "  object Out:Image\r\n    GUID={0E000000-0000-4000-8000-000000000001}\r\n"
      "    ReplaceWithEffectBuffer=1\r\n"
      "    object K0:KeyPoint\r\n      Position=-25,0\r\n      ScaleX=45\r\n      ScaleY=45\r\n"
      "    end\r\n  end\r\n"
      "  object In:Image\r\n    GUID={0E000000-0000-4000-8000-000000000002}\r\n"
      "    ReplaceWithEffectBuffer=2\r\n"
      "    object K0:KeyPoint\r\n      Position=25,0\r\n      ScaleX=45\r\n      ScaleY=45\r\n"
      "    end\r\n  end\r\n"
      "end\r\n";
  // Slide 1 is red and has no effect, and each family gets the next slide.
  std::string effects;
  std::vector<TSlide> slides = {{kRed, ""}};
  std::string times;
  for (const auto& f : families) {
    effects += std::string(" object ") + f.ref + ":" + f.definition + " end\r\n";
    // The colour is chosen from the size before the push: size 1 gives blue for slide 2, and size
    // 2 gives red for slide 3. Every transition therefore goes between red and blue.
    slides.push_back({slides.size() % 2 ? kBlue : kRed, f.ref});
    // After the push for the first family, the size is 2, so the time is 1 × 3000 + 500 = 3500.
    // The trailing space is harmless in the shell command.
    times += std::to_string((slides.size() - 1) * 3000 + 500) + " ";
  }
  // Twelve families plus the first slide make thirteen slides, all rendered in one viewer run.
  const std::string show = Pack("families", effects, slides, sections);
  const std::string out = dir_.File("family-frames");
  ASSERT_EQ(Render(show, out, times), 0);
  // The frame at i × 3000 + 500 is half way into slide i + 1, whose effect is families[i - 1].
  for (size_t i = 1; i < slides.size(); ++i) {
    const std::string at = std::to_string(i * 3000 + 500);
    const TBitmap frame = test::ReadPngFrame(out + "/t_" + at + ".png");
    ASSERT_EQ(frame.Width(), kW) << at;
    // A tolerance of 8 per channel counts pixels that are still plainly one slide's colour.
    int red = 0, blue = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        red += Near(frame.Pixel(x, y), 0xFF0000, 8);
        blue += Near(frame.Pixel(x, y), 0x0000FF, 8);
      }
    }
    // 320 × 180 × 95 / 100 = 54720 of 57600 pixels. A frame that is still wholly one slide exceeds
    // this for one colour.
    EXPECT_LT(red, kW * kH * 95 / 100) << families[i - 1].ref << " at " << at;
    EXPECT_LT(blue, kW * kH * 95 / 100) << families[i - 1].ref << " at " << at;
  }
}

}  // namespace
}  // namespace dax
