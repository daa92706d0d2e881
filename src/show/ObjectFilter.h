// Base of the objects a keyframe carries: modifiers of its values and filters of its colours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/RefObject.h"
#include "ini/IniList.h"

namespace dax::show {

enum class TFilterKind : int { Value = 1, PerChannel = 2, CrossChannel = 3 };

enum class TFilterParamType : int { Number = 1, Color = 3, Choice = 4 };

// One row of a filter's option table: the only way its keys are read.
struct TFilterParamInfo {
  std::string key;
  std::string displayName;
  TFilterParamType type = TFilterParamType::Number;
  double min = 0;
  double max = 0;
  double def = 0;  // a colour as 0xAARRGGBB
};
using TFilterParamInfoArray = std::vector<TFilterParamInfo>;

class TObjectFilter : public TRefObject {
 public:
  // The operations, in slot order.
  // Frees the rest of the chain.
  virtual void Cleanup() { next_.Reset(); }
  // Transforms 32-bit pixels (B, G, R, A in memory) in place.
  virtual void Apply(uint8_t* const* rows, int width, int rowCount);
  // The value a modifier gives; 0 for colour filters.
  virtual double Value() { return 0; }
  // Reads the keys of `object` (kept: it must outlive the filter); false when invalid.
  virtual bool Load(const ini::TIniObject& object, const std::string& id);
  virtual TFilterKind Kind() const { return TFilterKind::PerChannel; }
  virtual int ParamCount() const { return 0; }
  // The option table: key, display name, type, range and default of each parameter.
  virtual const TFilterParamInfoArray& ParamTable() const;
  virtual std::string DisplayText() const { return displayName_; }
  // The editor's view of parameter `index`; empty when out of range.
  virtual std::string ParamText(int index) const;
  // Sets parameter `index` from `text` and advances "$rev"; false when rejected.
  virtual bool SetParamText(int index, std::string_view text);

  const ini::TIniObject* Object() const { return object_; }
  const std::string& Id() const { return id_; }
  int64_t Rev() const { return rev_; }
  bool Disabled() const { return disabled_; }
  // True when `object` would load into what this filter holds: same "id" and "$rev".
  bool Matches(const ini::TIniObject& object, const std::string& id) const;

  // The revision the filter's table was last built from.
  int64_t BuiltRev() const { return builtRev_; }
  void SetBuiltRev(int64_t rev) { builtRev_ = rev; }
  bool Dirty() const { return dirty_; }
  void SetDirty(bool dirty) { dirty_ = dirty; }
  const std::string& DisplayName() const { return displayName_; }
  void SetDisplayName(std::string name) { displayName_ = std::move(name); }

  // Follows the document object's move into a rebuilt document.
  void Rebind(const ini::TIniObject& object) { object_ = &object; }

  const TRef<TObjectFilter>& Next() const { return next_; }
  void SetNext(TRef<TObjectFilter> next) { next_ = std::move(next); }

 protected:
  ~TObjectFilter() override = default;
  // An edit: "$rev" + 1, wrapping, and dirty.
  void BumpRev();

 private:
  const ini::TIniObject* object_ = nullptr;
  std::string id_;
  int64_t rev_ = 0;
  int64_t builtRev_ = 0;
  bool disabled_ = false;
  bool dirty_ = true;
  std::string displayName_;
  TRef<TObjectFilter> next_;
};

// The identity of a keyframe child: its "id", else one derived from its place (never
// written into the shared document).
std::string FilterId(const ini::TIniObject& object);

}  // namespace dax::show
