// The crossfade, every kind's fallback, through the golden fixture.
#include "TransitionGlFixture.h"
#include "gfx/compose/Effecter.h"

namespace dax::transitions::test {
namespace {

using CrossfadeGl = TransitionGlFixture;

TEST_F(CrossfadeGl, HalfWayMixesBothSlides) {
  const TBitmap frame =
      Transition(MakeRef<gfx::TCrossfadeFilter>(Slide(), 1000), 500, "crossfade_50");
  ExpectGolden(frame, "crossfade_50");
  // Cell (0, 0): red (FF, 50, 00) half over blue (00, 50, FF).
  ExpectNear(frame, 10, 10, 0xFF7F5080, 3);
}

}  // namespace
}  // namespace dax::transitions::test
