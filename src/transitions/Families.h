// The factories of each family of transitions, one source file per family.
#pragma once

#include "transitions/TransitionKinds.h"

namespace dax::transitions {

TRef<gfx::TDrawFilter> MakeHourhand(const TKindArgs& args);    // kind 2: Sweeps.cpp
TRef<gfx::TDrawFilter> MakeShapes(const TKindArgs& args);      // kind 3: SoftEdge.cpp
TRef<gfx::TDrawFilter> MakeGates(const TKindArgs& args);       // kind 4: SoftEdge.cpp
TRef<gfx::TDrawFilter> MakePage(const TKindArgs& args);        // kind 5: SoftEdge.cpp
TRef<gfx::TDrawFilter> MakeMosaic(const TKindArgs& args);      // kind 6: Mosaic.cpp
TRef<gfx::TDrawFilter> MakePush(const TKindArgs& args);        // kind 7: Moving.cpp
TRef<gfx::TDrawFilter> MakeSlide(const TKindArgs& args);       // kind 8: Moving.cpp
TRef<gfx::TDrawFilter> MakeCurl(const TKindArgs& args);        // kind 9: PageCurl.cpp
TRef<gfx::TDrawFilter> MakeFlip(const TKindArgs& args);        // kind 10: Turning.cpp
TRef<gfx::TDrawFilter> MakeSwap(const TKindArgs& args);        // kind 11: Turning.cpp
TRef<gfx::TDrawFilter> MakeSlideBased(const TKindArgs& args);  // kind 12: SlideBased.cpp

}  // namespace dax::transitions
