// Keyframe modifiers: expressions that replace a group's time fraction or a parameter's
// value while their keyframe's segment plays.
#pragma once

#include <string>
#include <vector>

#include "show/CalcProgram.h"
#include "show/ObjectFilter.h"
#include "show/ObjectProps.h"

namespace dax::show {

// Longest "fn" a modifier compiles.
constexpr size_t kMaxModExpression = 256;

// An editor's description of one of the modifier's own keys ("pinfo<i>").
struct TModParamInfo {
  std::string name;
  std::string id;
  std::string type;
  double min = 0;
  double max = 100;
  double def = 0;
};

// Where a modifier writes: a group's time fraction or one parameter.
struct TModTarget {
  int group = -1;
  int param = -1;  // -1: the group's fraction
};

// "dst" as a target: "<group>.T", or a parameter of the group named before the last ".".
bool ParseModTarget(std::string_view dst, TModTarget& target);

class TDaxObjectMod : public TObjectFilter {
 public:
  explicit TDaxObjectMod(TDaxObjectProps* props) : props_(props) {}

  TFilterKind Kind() const override { return TFilterKind::Value; }
  // Reads "dst" and "fn" and compiles; false when the modifier is to be dropped.
  bool Load(const ini::TIniObject& object, const std::string& id) override;
  // The expression's value now; 0 when the run fails.
  double Value() override;

  const std::string& Dst() const { return dst_; }
  const std::string& Fn() const { return fn_; }
  TModTarget Target() const { return target_; }
  const TCalcCmdList& Program() const { return program_; }
  const std::vector<TModParamInfo>& ParamInfos() const { return paramInfos_; }
  // Compile failure of the last load, for authors' tools.
  int32_t ErrorCode() const { return errorCode_; }
  const std::string& ErrorText() const { return errorText_; }

 protected:
  ~TDaxObjectMod() override = default;

 private:
  static TRef<TCalcFunc> Resolve(std::string_view name, void* user);
  void ReadParamInfos(const ini::TIniObject& object);

  TDaxObjectProps* props_;
  std::string dst_;
  std::string fn_;
  TModTarget target_;
  TCalcCmdList program_;
  TCalcStack stack_;
  std::vector<TModParamInfo> paramInfos_;
  int32_t errorCode_ = 0;
  std::string errorText_;
};

// The variables a record's modifiers read: group fractions and parameter values.
struct TModVariables {
  std::array<TRef<TCalcFunc>, kGroupCount> fractions;
  std::array<TRef<TCalcFunc>, kParamCount> values;
};

// Runs the keyframe's chain for the group's fraction or the parameter's value in `props`.
void ApplyGroupMods(const TDaxKeyFrame& keyframe, int group, TDaxObjectProps& props);
void ApplyParamMods(const TDaxKeyFrame& keyframe, int param, TDaxObjectProps& props);

}  // namespace dax::show
