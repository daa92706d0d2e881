#include "transitions/Families.h"

namespace dax::transitions {

// Not built yet: the crossfade stands in.
TRef<gfx::TDrawFilter> MakeSlideBased(const TKindArgs& args) {
  return MakeCrossfade(args);
}

}  // namespace dax::transitions
