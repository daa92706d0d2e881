// Base of the objects a keyframe carries: modifiers of its values and filters of its colours.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/RefObject.h"
#include "ini/IniList.h"

namespace dax::show {

enum class TFilterKind : int { Value = 1, PerChannel = 2, CrossChannel = 3 };

class TObjectFilter : public TRefObject {
 public:
  // Reads the keys of `object` (kept: it must outlive the filter); false when invalid.
  virtual bool Load(const ini::TIniObject& object, const std::string& id);
  virtual TFilterKind Kind() const { return TFilterKind::PerChannel; }

  const ini::TIniObject* Object() const { return object_; }
  const std::string& Id() const { return id_; }
  int64_t Rev() const { return rev_; }
  bool Disabled() const { return disabled_; }
  // True when `object` would load into what this filter holds: same "id" and "$rev".
  bool Matches(const ini::TIniObject& object, const std::string& id) const;

  // Follows the document object's move into a rebuilt document.
  void Rebind(const ini::TIniObject& object) { object_ = &object; }

  const TRef<TObjectFilter>& Next() const { return next_; }
  void SetNext(TRef<TObjectFilter> next) { next_ = std::move(next); }

 protected:
  ~TObjectFilter() override = default;

 private:
  const ini::TIniObject* object_ = nullptr;
  std::string id_;
  int64_t rev_ = 0;
  bool disabled_ = false;
  TRef<TObjectFilter> next_;
};

// The identity of a keyframe child: its "id", else one derived from its place (never
// written into the shared document).
std::string FilterId(const ini::TIniObject& object);

}  // namespace dax::show
