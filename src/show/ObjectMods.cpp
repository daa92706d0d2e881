#include "show/ObjectMods.h"

namespace dax::show {

// Modifiers arrive with the expression calculator; until then keyframes carry none.
void TDaxKeyFrame::LoadMods(const ini::TIniObject&) {}
void ApplyGroupMods(const TDaxKeyFrame&, int, TDaxObjectProps&) {}
void ApplyParamMods(const TDaxKeyFrame&, int, TDaxObjectProps&) {}

}  // namespace dax::show
