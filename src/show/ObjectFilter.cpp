#include "show/ObjectFilter.h"

#include "show/ObjectProps.h"

namespace dax::show {

bool TObjectFilter::Load(const ini::TIniObject& object, const std::string& id) {
  object_ = &object;
  id_ = id;
  rev_ = object.ReadInt64("$rev", 0);
  disabled_ = object.ReadBool("Disable", false);
  return true;
}

bool TObjectFilter::Matches(const ini::TIniObject& object, const std::string& id) const {
  return id == id_ && object.ReadInt64("$rev", 0) == rev_;
}

std::string FilterId(const ini::TIniObject& object) {
  std::string id = object.ReadString("id", "");
  return id.empty() ? PlaceGuid(object) : id;
}

}  // namespace dax::show
