#include "transitions/Families.h"

namespace dax::transitions {

// Not built yet: the crossfade stands in.
TRef<gfx::TDrawFilter> MakeFlip(const TKindArgs& args) {
  return MakeCrossfade(args);
}

// Not built yet: the crossfade stands in.
TRef<gfx::TDrawFilter> MakeSwap(const TKindArgs& args) {
  return MakeCrossfade(args);
}

}  // namespace dax::transitions
