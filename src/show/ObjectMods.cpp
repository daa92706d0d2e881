/*
 * Compiles keyframe modifiers and runs them in chains during evaluation. Load reads "dst" and
 * "fn", turns "dst" into a target with ParseModTarget, and compiles "fn" through the expression
 * parser. The parser asks Resolve for each name it meets. Resolve answers with a library function,
 * a folded constant for one of the modifier's own keys, or a getter that reads the record's group
 * fraction or parameter value when the program runs. The getters are made once per record and
 * shared through its TModVariables. TDaxKeyFrame::LoadMods links the modifiers of each target and
 * packs the enabled ones into one array. ApplyGroupMods and ApplyParamMods walk that array and
 * write each result back into the record.
 */
#include "show/ObjectMods.h"

#include <algorithm>
#include <cmath>

#include "foundation/Assert.h"
#include "ini/IniValue.h"
#include "show/CalcParser.h"

namespace dax::show {
namespace {

// A group's time fraction, read when the program runs.
class TTimeGetter : public TCalcFunc {
 public:
  // Holds the record by plain pointer and reads it in Evaluate, so a compiled program sees the
  // fraction as it stands at each run, including what earlier modifiers of the chain wrote.
  TTimeGetter(std::string_view name, const TDaxObjectProps* props, int group)
      : TCalcFunc(name, 0, false), props_(props), group_(group) {}
  void Evaluate(TCalcStack& stack) const override { stack.Push(props_->GroupFraction(group_)); }

 private:
  const TDaxObjectProps* props_;
  int group_;
};

// A parameter's current value, read when the program runs.
class TFieldGetter : public TCalcFunc {
 public:
  TFieldGetter(std::string_view name, const TDaxObjectProps* props, int param)
      : TCalcFunc(name, 0, false), props_(props), param_(param) {}
  void Evaluate(TCalcStack& stack) const override { stack.Push(props_->Value(param_)); }

 private:
  const TDaxObjectProps* props_;
  int param_;
};

// Editors describe at most this many keys; a larger "pcount" is not believed.
constexpr int kMaxParamInfos = 1024;

// Needs at least three characters ending in "." plus "T" or "t", so "Pos.T" passes and a bare ".T"
// fails the size test.
bool EndsWithT(std::string_view name) {
  return name.size() > 2 && name[name.size() - 2] == '.' &&
         (name.back() == 'T' || name.back() == 't');
}

// Fields are split on ";" and then at their first ":"; a field without ":" and an unknown key are
// skipped, and a repeated key overwrites the earlier one. "range" is a comma list of min, max and
// default, and a missing entry keeps 0, 100 or 0: "range:5" gives min 5, max 100, def 0.
TModParamInfo ParseParamInfo(const std::string& text) {
  TModParamInfo info;
  ini::TCommaList fields(text, ';');
  for (int i = 0; i < fields.Count(); ++i) {
    std::string_view field = fields.Field(i);
    auto colon = field.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = field.substr(0, colon);
    std::string value(field.substr(colon + 1));
    if (ini::SameIniName(name, "name")) {
      info.name = value;
    } else if (ini::SameIniName(name, "id")) {
      info.id = value;
    } else if (ini::SameIniName(name, "type")) {
      info.type = value;
    } else if (ini::SameIniName(name, "range")) {
      ini::TCommaList range(value);
      info.min = range.AsFloat(0, 0);
      info.max = range.AsFloat(1, 100);
      info.def = range.AsFloat(2, 0);
    }
  }
  return info;
}

}  // namespace

// Here, where the variables' type is complete.
TDaxObjectProps::~TDaxObjectProps() = default;

// Made on the first call, so records whose modifiers never resolve a variable carry no table;
// later calls return the same object, shared by every modifier of the record.
TModVariables& TDaxObjectProps::ModVariables() {
  if (!modVariables_) modVariables_ = std::make_unique<TModVariables>();
  return *modVariables_;
}

// The group is the text before the last "." (the whole text without a dot), and the parameter is
// looked up by the whole text: "Pos.X" gives {1, 1}, "Angle" gives {3, 6}, "Frame.T" gives {7,
// -1}, while "Pos" alone names no parameter and fails.
bool ParseModTarget(std::string_view dst, TModTarget& target) {
  auto dot = dst.rfind('.');
  int group = FindGroup(dot == std::string_view::npos ? dst : dst.substr(0, dot));
  if (group < 0) return false;
  if (dot != std::string_view::npos && ini::SameIniName(dst.substr(dot + 1), "T")) {
    target = {group, -1};
    return true;
  }
  int param = FindParam(dst);
  // A parameter of another group is refused, so a stored target's param, when set, always belongs
  // to its group.
  if (param < 0 || kAnimatedFields[static_cast<size_t>(param)].group != group) return false;
  target = {group, param};
  return true;
}

// Lookup order: library functions first, so they shadow keys of the same name; then "value" is
// read as the modifier's own "dst"; then "T" and "<group>.T" become fraction getters; then the
// modifier's own keys become constants; then parameter names become value getters. Any other name
// resolves to null.
TRef<TCalcFunc> TDaxObjectMod::Resolve(std::string_view name, void* user) {
  auto* mod = static_cast<TDaxObjectMod*>(user);
  if (TRef<TCalcFunc> f = FindFunction(name)) return f;
  // With dst "Pos.X", "value" resolves like "Pos.X": the current X position, which earlier
  // modifiers of the same chain may already have replaced.
  if (ini::SameIniName(name, "value")) name = mod->dst_;
  TModVariables& vars = mod->props_->ModVariables();
  // Caches the getter in the record's variables, so every modifier of the record reading one group
  // shares one getter object.
  auto fraction = [&](int group) {
    TRef<TCalcFunc>& f = vars.fractions[static_cast<size_t>(group)];
    if (!f) f = MakeRef<TTimeGetter>(std::string(kGroupNames[group]) + ".T", mod->props_, group);
    return f;
  };
  if (ini::SameIniName(name, "T")) return fraction(mod->target_.group);
  if (EndsWithT(name)) {
    int group = FindGroup(name.substr(0, name.size() - 2));
    if (group >= 0) return fraction(group);
  }
  // The modifier's own keys are fixed while it lives: constants, so they fold.
  if (const ini::TIniItem* key = mod->Object()->FindKey(name);
      key && key->Kind() == ini::TIniItemKind::Item)
    return MakeRef<TMathConst>(name, ini::ParseIniFloat(key->Value()).value_or(0));
  // Parameter getters are cached per record in the same way as the fraction getters.
  int param = FindParam(name);
  if (param < 0) return nullptr;
  TRef<TCalcFunc>& f = vars.values[static_cast<size_t>(param)];
  if (!f)
    f = MakeRef<TFieldGetter>(kAnimatedFields[static_cast<size_t>(param)].name, mod->props_, param);
  return f;
}

// Program and error state are cleared before any early return, so a modifier refused for an empty
// "dst", an empty or overlong "fn" (over kMaxModExpression characters) or an unknown target keeps
// no stale program. Param infos are read first and survive a refusal.
bool TDaxObjectMod::Load(const ini::TIniObject& object, const std::string& id) {
  TObjectFilter::Load(object, id);
  dst_ = object.ReadString("dst", "");
  fn_ = object.ReadString("fn", "");
  ReadParamInfos(object);
  program_.Clear();
  errorCode_ = 0;
  errorText_.clear();
  if (dst_.empty() || fn_.empty() || fn_.size() > kMaxModExpression) return false;
  // Must come before compiling: Resolve reads target_ to answer a bare "T".
  if (!ParseModTarget(dst_, target_)) return false;
  TExpressionParser parser;
  // Passes this as the user pointer that Resolve casts back to reach the record and the modifier's
  // keys.
  if (!parser.Compile(fn_, &TDaxObjectMod::Resolve, this)) {
    errorCode_ = parser.ErrorCode();
    errorText_ = parser.ErrorText();
    return false;
  }
  program_ = parser.TakeCommands();
  return true;
}

void TDaxObjectMod::ReadParamInfos(const ini::TIniObject& object) {
  paramInfos_.clear();
  // A negative "pcount" gives no entries; 5000 gives 1024 entries, "pinfo0" to "pinfo1023".
  int count = std::clamp(object.ReadInteger("pcount", 0), 0, kMaxParamInfos);
  for (int i = 0; i < count; ++i)
    paramInfos_.push_back(ParseParamInfo(object.ReadString("pinfo" + std::to_string(i), "")));
}

double TDaxObjectMod::Value() {
  // NaN and infinities become 0.
  double v = RunValue(program_, stack_);
  return std::isfinite(v) ? v : 0;
}

// The old modifiers are moved aside; each reused one is moved out of `previous`, so it is taken at
// most once, and the rest are released when `previous` ends.
void TDaxKeyFrame::LoadMods(const ini::TIniObject& object) {
  std::vector<TRef<TDaxObjectMod>> previous = std::move(mods_);
  mods_.clear();
  for (int i = 0; i < object.ObjectCount(); ++i) {
    const ini::TIniObject& child = *object.Object(i);
    if (!ini::SameIniName(child.Type(), "Mod")) continue;
    std::string id = FilterId(child);
    TRef<TDaxObjectMod> mod;
    // Unchanged modifiers ("id" and "$rev" as before) keep their compiled program.
    for (auto& old : previous) {
      // Entries already taken are null after the move and are passed over.
      if (old && old->Matches(child, id)) {
        mod = std::move(old);
        mod->Rebind(child);
        break;
      }
    }
    if (!mod) {
      mod = MakeRef<TDaxObjectMod>(owner_);
      // A new modifier that fails to load is dropped entirely, and no chain contains it.
      if (!mod->Load(child, id)) continue;
    }
    mods_.push_back(std::move(mod));
  }
  // Chains: a later modifier of a target goes in front of the earlier one; the arrays that
  // run them keep document order and leave disabled ones out.
  constexpr int kTargets = kGroupCount + kParamCount;
  // Group targets are 0 to 7 and parameter p is kGroupCount + p, so Pos.X (param 1) is target 9.
  auto targetOf = [](const TDaxObjectMod& mod) {
    TModTarget t = mod.Target();
    return t.param < 0 ? t.group : kGroupCount + t.param;
  };
  // Holds the latest modifier seen per target; linking each new one to it builds the
  // later-in-front chains, disabled modifiers included.
  std::array<TDaxObjectMod*, kTargets> last{};
  // Counts are stored one slot to the right so that the prefix sum turns them into start offsets.
  // With two enabled modifiers on target 0 and one on target 9, the counts become 0 for target 0,
  // 2 for targets 1 to 9 and 3 from target 10 on.
  std::array<uint32_t, kTargets + 1> count{};
  for (auto& mod : mods_) {
    int target = targetOf(*mod);
    mod->SetNext(TRef<TObjectFilter>::Share(last[static_cast<size_t>(target)]));
    last[static_cast<size_t>(target)] = mod.Get();
    if (!mod->Disabled()) ++count[static_cast<size_t>(target) + 1];
  }
  for (int t = 0; t < kTargets; ++t)
    count[static_cast<size_t>(t) + 1] += count[static_cast<size_t>(t)];
  // Copied before the fill pass, which advances `count` as a write cursor per target while
  // chainStart_ keeps the starts.
  chainStart_ = count;
  chains_.assign(count[kTargets], nullptr);
  for (auto& mod : mods_)
    if (!mod->Disabled()) chains_[count[static_cast<size_t>(targetOf(*mod))]++] = mod.Get();
}

void ApplyGroupMods(const TDaxKeyFrame& keyframe, int group, TDaxObjectProps& props) {
  // Earliest first: each later modifier reads the value the earlier ones left.
  for (TDaxObjectMod* mod : keyframe.GroupMods(group)) props.SetGroupFraction(group, mod->Value());
}

void ApplyParamMods(const TDaxKeyFrame& keyframe, int param, TDaxObjectProps& props) {
  for (TDaxObjectMod* mod : keyframe.ParamMods(param)) {
    // A finite double can still overflow the float, as 1e300 does; that infinity is stored as 0.
    float v = static_cast<float>(mod->Value());
    props.SetValue(param, std::isfinite(v) ? v : 0.0f);
  }
}

}  // namespace dax::show
