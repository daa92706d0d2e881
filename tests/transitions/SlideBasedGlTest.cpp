// The slide-based transition on OpenGL: a slide of its own shows the outgoing slide shrinking
// on the left and the incoming one growing on the right, over the two slides' backgrounds
// blended by the progress ("CustomEffBg" 3).
#include <string>

#include "EffectSlideFixture.h"
#include "TransitionGlFixture.h"
#include "transitions/SlideBased.h"
#include "transitions/TransitionKinds.h"

namespace dax::transitions::test {
namespace {

using SlideBasedGl = TransitionGlFixture;

// The slide the producer would make: its own background is the incoming slide's (magenta);
// the outgoing one's (yellow) comes from the slide drawn before.
const char* kEffect =
    "[Eff]\nopt_scr_width=256\nopt_scr_height=144\nCustomEffTime=2000\nCustomEffBg=3\n"
    "bstyle=1\nbcolor=16711935\n"
    "object Container:Root\n"
    "  object Out:Image\n    GUID={o}\n    ReplaceWithEffectBuffer=1\n"
    "    object K0:KeyPoint\n      Position=-22,0\n      ScaleX=50\n      ScaleY=50\n    end\n"
    "    object K1:KeyPoint\n      Time=2000\n      Position=-22,0\n      ScaleX=20\n"
    "      ScaleY=20\n    end\n  end\n"
    "  object In:Image\n    GUID={i}\n    ReplaceWithEffectBuffer=2\n"
    "    object K0:KeyPoint\n      Position=22,0\n      ScaleX=20\n      ScaleY=20\n    end\n"
    "    object K1:KeyPoint\n      Time=2000\n      Position=22,0\n      ScaleX=50\n"
    "      ScaleY=50\n    end\n  end\n"
    "end\n";

TEST_F(SlideBasedGl, BothPlaceholdersOverBlendedBackgrounds) {
  auto doc = MakeRef<ini::TIniFile>();
  doc->LoadFromText(kEffect);
  auto effect = MakeRef<show::TDaxEffect>(show::kEffectCustom);
  effect->description = TRef<ini::TIniSection>::Share(doc->FindSection("Eff"));
  auto holder = MakeRef<show::TDaxFilter>();
  holder->effect = effect;
  holder->duration = 1000;
  holder->effectSlide = MakeEffectSlide(kEffect, kGlWidth, kGlHeight);
  auto outgoing =
      MakeRef<show::TDaxSlide>(MakeRef<show::TDaxSlideHost>(container::DefaultAccessor(), nullptr));
  BuildFromText(*outgoing, "[Out]\nbstyle=1\nbcolor=65535\n", "Out");

  const struct {
    double time;
    const char* name;
    uint32_t background;
  } cases[] = {{250, "slidebased_25", 0xFFFFBF40},
               {500, "slidebased_50", 0xFFFF8080},
               {750, "slidebased_75", 0xFFFF40BF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRef<gfx::TDrawFilter> filter = MakeTransitionFilter(*holder, Slide(), outgoing.Get(), 0);
    ASSERT_TRUE(dynamic_cast<TRealSlideFilter*>(filter.Get()));
    const TBitmap frame = Transition(filter, c.time, c.name);
    ExpectGolden(frame, c.name);
    // Yellow under magenta at alpha p, in a corner no picture reaches.
    ExpectNear(frame, 3, 3, c.background, 3);
    // The middles of the two pictures: the outgoing slide's warm cells, the incoming one's
    // cold ones.
    EXPECT_EQ(frame.Pixel(kGlWidth / 2 - 56, kGlHeight / 2) >> 16 & 0xFF, 0xFFu);
    EXPECT_EQ(frame.Pixel(kGlWidth / 2 + 56, kGlHeight / 2) & 0xFF, 0xFFu);
  }
}

}  // namespace
}  // namespace dax::transitions::test
