// Keyframe modifiers: expressions that replace a group's time fraction or a parameter's
// value while their keyframe's segment plays.
#pragma once

#include "show/ObjectFilter.h"
#include "show/ObjectProps.h"

namespace dax::show {

class TDaxObjectMod : public TObjectFilter {
 public:
  TFilterKind Kind() const override { return TFilterKind::Value; }
};

// Runs the keyframe's chain for the group's fraction or the parameter's value in `props`.
void ApplyGroupMods(const TDaxKeyFrame& keyframe, int group, TDaxObjectProps& props);
void ApplyParamMods(const TDaxKeyFrame& keyframe, int param, TDaxObjectProps& props);

}  // namespace dax::show
