// Colour grading of an object by its keyframes' filter chains: group 6 ("Color") carries no
// parameter, its cursor picks the two chains and the blend between them.
#pragma once

#include <vector>

#include "foundation/RefObject.h"
#include "gfx/compose/DeviceDrawer.h"
#include "show/ObjectFilters.h"
#include "show/ObjectProps.h"

namespace dax::show {

class TObjectGrading {
 public:
  // The grading at the record's last evaluation: the tables of the keyframes left and right
  // of it that define group 6 (the identity for one without a chain), blended by the group's
  // fraction; volumes when either chain needs one, else strips; none without a chain.
  gfx::TGrading At(const TDaxObjectProps& props);
  // Keyframes whose tables are kept.
  size_t Kept() const { return entries_.size(); }

 private:
  struct TEntry {
    TRef<TDaxKeyFrame> keyframe;  // held, so that its address names it
    TColorGradeWrapper wrapper;
  };
  std::shared_ptr<const TBitmap> Table(TDaxKeyFrame& keyframe, TFilterKind kind);
  void Prune(const TDaxKeyFrameList& keyframes);

  std::vector<TEntry> entries_;
  uint32_t version_ = ~0u;
};

}  // namespace dax::show
