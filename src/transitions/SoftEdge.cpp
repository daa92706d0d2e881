#include "transitions/Families.h"

namespace dax::transitions {

// Not built yet: the crossfade stands in.
TRef<gfx::TDrawFilter> MakeShapes(const TKindArgs& args) {
  return MakeCrossfade(args);
}

// Not built yet: the crossfade stands in.
TRef<gfx::TDrawFilter> MakeGates(const TKindArgs& args) {
  return MakeCrossfade(args);
}

// Not built yet: the crossfade stands in.
TRef<gfx::TDrawFilter> MakePage(const TKindArgs& args) {
  return MakeCrossfade(args);
}

}  // namespace dax::transitions
