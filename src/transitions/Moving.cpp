#include "transitions/Families.h"

namespace dax::transitions {

// Not built yet: the crossfade stands in.
TRef<gfx::TDrawFilter> MakePush(const TKindArgs& args) {
  return MakeCrossfade(args);
}

// Not built yet: the crossfade stands in.
TRef<gfx::TDrawFilter> MakeSlide(const TKindArgs& args) {
  return MakeCrossfade(args);
}

}  // namespace dax::transitions
