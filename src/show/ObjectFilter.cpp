/*
 * Default behaviour of the filter base. Load records the document object, its id, "$rev" and
 * "Disable", and marks the filter dirty. Edits bump the revision. Matches compares id and revision
 * so that a loader can keep an existing filter.
 */
#include "show/ObjectFilter.h"

#include "show/ObjectProps.h"

namespace dax::show {

void TObjectFilter::Apply(uint8_t* const*, int, int) {}

bool TObjectFilter::Load(const ini::TIniObject& object, const std::string& id) {
  object_ = &object;
  id_ = id;
  rev_ = object.ReadInt64("$rev", 0);
  disabled_ = object.ReadBool("Disable", false);
  dirty_ = true;
  return true;
}

const TFilterParamInfoArray& TObjectFilter::ParamTable() const {
  static const TFilterParamInfoArray none;
  return none;
}

std::string TObjectFilter::ParamText(int) const {
  return {};
}

bool TObjectFilter::SetParamText(int, std::string_view) {
  return false;
}

void TObjectFilter::BumpRev() {
  // The sum is done through unsigned so it wraps without signed overflow: a "$rev" of INT64_MAX
  // becomes INT64_MIN.
  rev_ = static_cast<int64_t>(static_cast<uint64_t>(rev_) + 1);
  dirty_ = true;
}

bool TObjectFilter::Matches(const ini::TIniObject& object, const std::string& id) const {
  return id == id_ && object.ReadInt64("$rev", 0) == rev_;
}

std::string FilterId(const ini::TIniObject& object) {
  std::string id = object.ReadString("id", "");
  return id.empty() ? PlaceGuid(object) : id;
}

}  // namespace dax::show
