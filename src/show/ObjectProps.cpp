/*
 * Builds and evaluates the property records of slide objects. BuildProps reads an object's kind,
 * times and children, then loads one keyframe per "KeyPoint" child with its values, modifiers and
 * filters, sorts them by time and resets the per-group cursors. EvaluateAt moves each group's
 * cursor to the keyframes around the time and runs the left keyframe's fraction modifiers. It then
 * interpolates the fifteen parameters and finally runs parameter modifiers. Children are reused
 * across rebuilds by GUID and keyframes by position. A list version makes evaluation recompute
 * cursors and modifier ranges after the keyframe list changed.
 */
#include "show/ObjectProps.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/Assert.h"
#include "foundation/Numbers.h"
#include "ini/IniValue.h"
#include "show/ObjectMods.h"

namespace dax::show {

// Columns are group, index, name, document key, pairPos, default and multiplier. Pos.X/Y share the
// key "Position" and Center.X/Y share "CenterPos"; group 6 has no row. Rows must stay in index
// order, which the start-up check enforces.
const std::array<TAnimatedFieldDesk, kParamCount> kAnimatedFields = {{
    {0, 0, "Opacity", "Opacity", -1, 100, 0.01f},
    {1, 1, "Pos.X", "Position", 0, 0, 0.01f},
    {1, 2, "Pos.Y", "Position", 1, 0, 0.01f},
    {1, 3, "Pos.Z", "ZPos", -1, 0, 0.01f},
    {2, 4, "Scale.X", "ScaleX", -1, 100, 0.01f},
    {2, 5, "Scale.Y", "ScaleY", -1, 100, 0.01f},
    {3, 6, "Angle", "Angle", -1, 0, 1.0f / 360},
    {3, 7, "Angle.X", "AngleX", -1, 0, 1.0f / 360},
    {3, 8, "Angle.Y", "AngleY", -1, 0, 1.0f / 360},
    {4, 9, "Center.X", "CenterPos", 0, 0, 0.01f},
    {4, 10, "Center.Y", "CenterPos", 1, 0, 0.01f},
    {5, 11, "Blur", "Blur", -1, 0, 0.01f},
    {7, 12, "Frame.S", "Zoom", -1, 100, 0.01f},
    {7, 13, "Frame.X", "OffsX", -1, 0, 0.01f},
    {7, 14, "Frame.Y", "OffsY", -1, 0, 0.01f},
}};

// Indexed by group number, so "Color" sits at kColorGroup and "Frame" at kFrameGroup.
const std::array<const char*, kGroupCount> kGroupNames = {"Opacity", "Pos",  "Scale", "Angle",
                                                          "Center",  "Blur", "Color", "Frame"};

namespace {

// Spans in ms at or below this count as empty and give fraction 0 instead of a division;
// EvaluateMany also uses it as the tolerance for value and zoom differences.
constexpr double kMinSpan = 0.0001;
constexpr int kPairKeyCount = 2;

// Atomic, so the loader may be set on one thread and read on another without a data race.
std::atomic<TFilterLoader> gFilterLoader{nullptr};

// The table is data the code relies on; a bad edit must fail at start-up, not draw wrong.
const bool kFieldsChecked = [] {
  std::string error = CheckAnimatedFields(kAnimatedFields.data(), kAnimatedFields.size());
  if (!error.empty()) AssertFailed(error, __FILE__, __LINE__);
  return true;
}();

bool IsType(const ini::TIniObject& object, std::string_view type) {
  return ini::SameIniName(object.Type(), type);
}

// A 32-bit float of a document value; values beyond its range take the default.
float ToParam(double v, float def) {
  // 1e40 overflows the float to infinity and takes the default, as NaN does.
  float f = static_cast<float>(v);
  return std::isfinite(f) ? f : def;
}

TTimeOrigin ParseOrigin(std::string_view text) {
  // The array order is the enum order, so a match at i casts straight to the origin; unknown text
  // falls back to SlideBegin.
  static constexpr const char* kNames[] = {"SlideBegin", "PrevEffectEnd", "NextEffectBegin",
                                           "SlideEnd"};
  for (int i = 0; i < 4; ++i)
    if (ini::SameIniName(text, kNames[i])) return static_cast<TTimeOrigin>(i);
  return TTimeOrigin::SlideBegin;
}

// "Time": whole ms, only the digits before a "." count; clamped to 32 bits.
double ParseKeyTime(std::string_view text) {
  // "1500.9" gives 1500 and "-2.5" gives -2 (truncated, not rounded); 5000000000 clamps to
  // 2147483647; unparsable text gives 0.
  auto dot = text.find('.');
  if (dot != std::string_view::npos) text = text.substr(0, dot);
  auto v = ini::ParseIniInt64(text);
  if (!v) return 0;
  return static_cast<double>(std::clamp<int64_t>(*v, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
}

// Xor and multiply per byte, starting from the caller's seed, so one text hashed with two seeds
// gives two different 64-bit values.
uint64_t Fnv1a(std::string_view text, uint64_t h) {
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  return h;
}

}  // namespace

// Returns the first broken rule: index equal to position, nonzero multiplier, group within 0 to
// kGroupCount - 1, and exactly kPairKeyCount rows with pairPos 0 (Pos.X and Center.X here).
std::string CheckAnimatedFields(const TAnimatedFieldDesk* fields, size_t count) {
  int pairKeys = 0;
  for (size_t i = 0; i < count; ++i) {
    const TAnimatedFieldDesk& f = fields[i];
    if (f.index != static_cast<int>(i)) return "Invalid dax keyframe param index";
    if (f.multiplier == 0) return "Invalid keyframe Value multiplier";
    if (f.group < 0 || f.group >= kGroupCount) return "Invalid Group Range";
    if (f.pairPos == 0) ++pairKeys;
  }
  if (pairKeys != kPairKeyCount) return "Invalid pair key count";
  return {};
}

// The returned index equals the table position, which CheckAnimatedFields guarantees.
int FindParam(std::string_view name) {
  for (const auto& f : kAnimatedFields)
    if (ini::SameIniName(name, f.name)) return f.index;
  return -1;
}

int FindGroup(std::string_view name) {
  for (int g = 0; g < kGroupCount; ++g)
    if (ini::SameIniName(name, kGroupNames[g])) return g;
  return -1;
}

// The kind is the position in the list plus one, 0 when the type matches none. An "Image" whose
// "AnimEnable" is exactly "1" becomes 5, the same as "AniImage".
int KindNumber(const ini::TIniObject& object) {
  static constexpr const char* kKinds[] = {"Frame",    "Box",         "Splitter",   "Image",
                                           "AniImage", "Text",        "Button",     "Video",
                                           "ViewPort", "MaskStencil", "MaskContent"};
  for (int i = 0; i < 11; ++i) {
    if (!IsType(object, kKinds[i])) continue;
    int kind = i + 1;
    if (kind == 4 && object.ReadString("AnimEnable", "") == "1") kind = 5;
    return kind;
  }
  return 0;
}

// Kinds 3, 10 and 11 (Splitter, MaskStencil, MaskContent) animate nothing. Kinds 4 and 8 (Image,
// Video) animate all eight groups, Frame included. Kinds 5 to 7 animate groups 0 to 6, so Color
// but not Frame. Every other kind, 0 included, animates groups 0 to 5.
uint32_t GroupsAllowed(int kind) {
  switch (kind) {
    case 3:
    case 10:
    case 11:
      return 0;
    case 4:
    case 8:
      return 0xFF;
    case 5:
    case 6:
    case 7:
      return 0x7F;
    default:
      return 0x3F;
  }
}

double OriginOffset(TTimeOrigin origin, const TPropsTiming& timing) {
  switch (origin) {
    case TTimeOrigin::PrevEffectEnd:
      return timing.transIn;
    case TTimeOrigin::NextEffectBegin:
      // Subtracts in double, so extreme int32 values cannot overflow; full 10000 and transNext
      // 1000 give 9000.
      return static_cast<double>(timing.full) - timing.transNext;
    case TTimeOrigin::SlideEnd:
      return timing.full;
    default:
      return 0;
  }
}

// Walks up the owners, collecting object indices until the first list that is not an object, whose
// name is the section. Reversed, the path reads root first, as "<section>/2/0". Moving an object
// to another index or section therefore changes its derived GUID.
std::string PlaceGuid(const ini::TIniObject& object) {
  // The place: the section's name and the object indices down to the object.
  std::vector<int> path;
  const ini::TIniList* list = &object;
  std::string section;
  while (list) {
    if (list->IsKind(ini::TIniItemKind::Object)) {
      path.push_back(static_cast<const ini::TIniObject*>(list)->ObjectIndex());
    } else {
      section = list->Name();  // the section (the document itself is one too)
      break;
    }
    list = list->Owner();
  }
  std::string place = section;
  for (auto it = path.rbegin(); it != path.rend(); ++it) place += "/" + std::to_string(*it);
  // The second hash is seeded from the first. The first fills the 8-4-4 groups, the top 16 bits of
  // the second fill the fourth group and its low 48 bits the last twelve digits. The 38 characters
  // plus the terminator fit in `text`.
  uint64_t a = Fnv1a(place, 0xCBF29CE484222325ull);
  uint64_t b = Fnv1a(place, a ^ 0x9E3779B97F4A7C15ull);
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                static_cast<unsigned>(b >> 48),
                static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
  return text;
}

std::string ObjectGuid(const ini::TIniObject& object) {
  std::string guid = object.ReadString("GUID", "");
  if (!guid.empty()) return guid;
  // An authoring error; the derived GUID keeps the object's records across rebuilds.
  ReportAssertion("DaxObject GUID not Assigned", __FILE__, __LINE__);
  return PlaceGuid(object);
}

void SetFilterLoader(TFilterLoader loader) {
  gFilterLoader.store(loader);
}
TFilterLoader FilterLoader() {
  return gFilterLoader.load();
}

TDaxKeyFrame::TDaxKeyFrame(TDaxObjectProps* owner, int index) : owner_(owner), index_(index) {}
TDaxKeyFrame::~TDaxKeyFrame() = default;

// A keyframe without the parameter's group returns the table default, not its loaded value, so
// groups masked out by "grps" or by the object kind read as defaults.
float TDaxKeyFrame::KeyValue(int param, bool* defined) const {
  const TAnimatedFieldDesk& f = kAnimatedFields[static_cast<size_t>(param)];
  bool has = HasGroup(f.group);
  if (defined) *defined = has;
  return has ? values_[static_cast<size_t>(param)] : f.def;
}

void TDaxKeyFrame::Load(const ini::TIniObject& object, uint32_t allowedGroups,
                        const TPropsTiming& timing) {
  object_ = &object;
  // A missing "grps" means all eight bits, then cut to what the kind allows: "grps" 3 on a Text
  // object keeps groups 0 and 1.
  groups_ = static_cast<uint32_t>(object.ReadInteger("grps", 255)) & allowedGroups;
  origin_ = ParseOrigin(object.ReadString("Origin", "SlideBegin"));
  // The origin offset comes from the designed timing: Origin "SlideEnd", Time "-500" and full
  // 10000 give 9500.
  time_ = OriginOffset(origin_, timing) + ParseKeyTime(object.ReadString("Time", "0"));
  position_ = ini::TCommaList(object.ReadString("Position", ""));
  centerPos_ = ini::TCommaList(object.ReadString("CenterPos", ""));
  for (const auto& f : kAnimatedFields) {
    double v = f.def;
    if (f.pairPos >= 0) {
      // Group 1 (Pos) reads "Position"; the only other pair parameters, Center.X/Y, read
      // "CenterPos". A missing field keeps the default.
      const ini::TCommaList& pair = f.group == 1 ? position_ : centerPos_;
      v = pair.AsFloat(f.pairPos, f.def);
    } else {
      v = object.ReadFloat(f.key, f.def);
    }
    values_[static_cast<size_t>(f.index)] = ToParam(v, f.def);
  }
  LoadMods(object);
  LoadFilters(object);
}

// The previous chain is collected in order, and each filter child is offered the old filter at the
// same position among the loaded ones. With no loader the chain is cleared and filter children are
// skipped.
void TDaxKeyFrame::LoadFilters(const ini::TIniObject& object) {
  TFilterLoader loader = FilterLoader();
  std::vector<TRef<TObjectFilter>> previous;
  for (TRef<TObjectFilter> f = filters_; f; f = f->Next()) previous.push_back(f);
  filters_.Reset();
  if (!loader) return;
  std::vector<TRef<TObjectFilter>> loaded;
  for (int i = 0; i < object.ObjectCount(); ++i) {
    const ini::TIniObject& child = *object.Object(i);
    if (!IsType(child, "Filter")) continue;
    // The candidate is chosen by how many filters have loaded so far, so after the loader drops a
    // child the next child is offered the same old filter.
    TRef<TObjectFilter> old = loaded.size() < previous.size() ? previous[loaded.size()] : nullptr;
    if (TRef<TObjectFilter> f = loader(child, old)) loaded.push_back(std::move(f));
  }
  // Relinks the loaded filters into one chain in document order, ending in null.
  for (size_t i = 0; i < loaded.size(); ++i)
    loaded[i]->SetNext(i + 1 < loaded.size() ? loaded[i + 1] : nullptr);
  if (!loaded.empty()) filters_ = loaded.front();
}

TDaxObjectProps::TDaxObjectProps() {
  InitValues();
}

void TDaxObjectProps::BindObject(TDaxObject* object) {
  DAX_ASSERT(!object_ || object_ == object, ClassName() + " bound to a second object");
  object_ = object;
}

// Clears only when the given object is the bound one, so unbinding an object that is no longer
// bound leaves the current binding.
void TDaxObjectProps::UnbindObject(const TDaxObject* object) {
  if (object_ == object) object_ = nullptr;
}

// Children are built first. Keyframes are then reused by position, so their modifiers and filters
// can reuse what was built from the same place. scaled_ is cleared because times are reread
// unscaled.
void TDaxObjectProps::BuildProps(const ini::TIniObject& object, const TPropsTiming& timing) {
  docObject_ = &object;
  timing_ = timing;
  scaled_ = false;
  name_ = object.Name();
  kind_ = KindNumber(object);
  deltaTime1_ = object.ReadInteger("DeltaTime1", 0);
  deltaTime2_ = object.ReadInteger("DeltaTime2", 0);
  treeNode_ = object.ReadBool("TreeNode", true);
  BuildChildren(object, timing);

  uint32_t allowed = GroupsAllowed(kind_);
  int k = 0;
  for (int i = 0; i < object.ObjectCount(); ++i) {
    const ini::TIniObject& child = *object.Object(i);
    if (!IsType(child, "KeyPoint")) continue;
    auto& items = keyFrames_.items_;
    if (k == static_cast<int>(items.size())) items.push_back(MakeRef<TDaxKeyFrame>(this, k));
    // Reset because an earlier sort may have given this reused keyframe another index.
    items[static_cast<size_t>(k)]->index_ = k;
    items[static_cast<size_t>(k)]->Load(child, allowed, timing);
    ++k;
  }
  // Drops surplus keyframes when the document now has fewer.
  keyFrames_.items_.resize(static_cast<size_t>(k));
  // The bump, together with evaluatedVersion_ being set after the cursors and ranges are rebuilt,
  // keeps the first EvaluateMany from redoing that work.
  ++keyFrames_.version_;
  SortKeyFrames();
  ResetCursors();
  ComputeModRanges();
  evaluatedVersion_ = keyFrames_.version_;
  InitValues();
  // Not recursive: each child already evaluated itself at 0 in its own BuildProps.
  EvaluateAt(0, false);
}

// Old records are matched position by position while their GUIDs line up. At the first mismatch,
// every old record from that position on is set aside and searched by GUID. Old A, B, C against
// new A, C, B keeps A in place, sets B and C aside, then takes back C and B; a new GUID gets a
// fresh record.
void TDaxObjectProps::BuildChildren(const ini::TIniObject& object, const TPropsTiming& timing) {
  TDaxObjectPropsList old = std::move(children_);
  children_.clear();
  std::vector<TRef<TDaxObjectProps>> aside;
  size_t inPlace = old.size();  // records from here on were set aside
  for (int i = 0; i < object.ObjectCount(); ++i) {
    const ini::TIniObject& child = *object.Object(i);
    if (IsType(child, "KeyPoint")) continue;
    std::string guid = ObjectGuid(child);
    size_t pos = children_.size();
    TRef<TDaxObjectProps> record;
    if (pos < inPlace && old[pos]->guid_ == guid) {
      record = std::move(old[pos]);
    } else {
      for (size_t j = pos; j < inPlace; ++j) aside.push_back(std::move(old[j]));
      // Shrinks so that slots already moved aside (now null) are never compared again.
      inPlace = std::min(inPlace, pos);
      // Each record is taken back once: a second sibling with the same GUID gets a new one.
      auto it = std::find_if(aside.begin(), aside.end(),
                             [&](const TRef<TDaxObjectProps>& r) { return r && r->guid_ == guid; });
      if (it != aside.end()) {
        record = std::move(*it);
        aside.erase(it);
      } else {
        record = MakeRef<TDaxObjectProps>();
      }
    }
    record->guid_ = std::move(guid);
    record->BuildProps(child, timing);
    children_.push_back(std::move(record));
  }
  // What was not taken back, and surplus records, are freed with `old` and `aside`.
}

// Stable, so keyframes at equal times keep document order. Indices and the version change only
// when the order did.
void TDaxObjectProps::SortKeyFrames() {
  auto& items = keyFrames_.items_;
  bool sorted = std::is_sorted(items.begin(), items.end(),
                               [](const auto& a, const auto& b) { return a->time_ < b->time_; });
  if (sorted) return;
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a->time_ < b->time_; });
  for (size_t i = 0; i < items.size(); ++i) items[i]->index_ = static_cast<int>(i);
  ++keyFrames_.version_;
}

// first and last are the indices of the first and last keyframes defining the group, -1 when none
// does. The cursor starts at the first, with fraction and span back to 0.
void TDaxObjectProps::ResetCursors() {
  for (int g = 0; g < kGroupCount; ++g) {
    TGroupCursor c;
    for (int k = 0; k < keyFrames_.Count(); ++k) {
      if (!keyFrames_[k]->HasGroup(g)) continue;
      if (c.first < 0) c.first = k;
      c.last = k;
    }
    c.left = c.right = c.first;
    cursors_[static_cast<size_t>(g)] = c;
  }
}

// The initial {count, -1} makes the callers' loops from first to last run zero times when no chain
// exists. Groups and parameters between the ends may have empty chains, which apply nothing.
void TDaxObjectProps::ComputeModRanges() {
  modGroups_ = {kGroupCount, -1};
  modParams_ = {kParamCount, -1};
  for (int k = 0; k < keyFrames_.Count(); ++k) {
    const TDaxKeyFrame& kf = *keyFrames_[k];
    for (int g = 0; g < kGroupCount; ++g) {
      if (kf.GroupMods(g).empty()) continue;
      modGroups_[0] = std::min(modGroups_[0], g);
      modGroups_[1] = std::max(modGroups_[1], g);
    }
    for (int p = 0; p < kParamCount; ++p) {
      if (kf.ParamMods(p).empty()) continue;
      modParams_[0] = std::min(modParams_[0], p);
      modParams_[1] = std::max(modParams_[1], p);
    }
  }
}

// With no keyframes every parameter takes its table default; otherwise the first keyframe's
// values, which are themselves defaults for groups it lacks.
void TDaxObjectProps::InitValues() {
  const TDaxKeyFrame* first = keyFrames_.Count() ? keyFrames_[0] : nullptr;
  for (const auto& f : kAnimatedFields)
    values_[static_cast<size_t>(f.index)] = first ? first->KeyValue(f.index) : f.def;
}

// Times are multiplied and rounded half to even: factor 1.5 takes 1003 ms to 1504.5 and then 1504.
// Ties created by rounding keep their order through the stable sort. The version bump makes the
// next EvaluateMany recompute its ranges. Children are scaled with the same factor.
void TDaxObjectProps::ScaleTimes(const TPropsTiming& actual, double factor) {
  timing_ = actual;
  if (!(factor >= 0.0001)) factor = 1;  // NaN too
  scaled_ = true;
  auto scale = [factor](double ms) { return static_cast<double>(RoundHalfEven(ms * factor)); };
  deltaTime1_ = scale(deltaTime1_);
  deltaTime2_ = scale(deltaTime2_);
  for (auto& kf : keyFrames_.items_) kf->time_ = scale(kf->time_);
  ++keyFrames_.version_;
  SortKeyFrames();
  ResetCursors();
  for (auto& child : children_) child->ScaleTimes(actual, factor);
}

void TDaxObjectProps::SetAspect(bool enableAspect, double aspect, double width, double height) {
  aspectX_ = aspectY_ = 0.01f;
  // The negated comparisons also reject NaN sizes, leaving both factors at 0.01.
  if (!enableAspect || !(aspect > 0) || !(width > 0) || !(height > 0)) return;
  // Aspect 1 on a 200x100 image gives aspectX 0.01 * 200 / 100 = 0.02. Aspect 2 on 100x100 takes
  // the other branch and gives aspectY 0.01 * 100 * 2 / 100 = 0.02.
  if (aspect < width / height)
    aspectX_ = static_cast<float>(0.01 * width / (aspect * height));
  else
    aspectY_ = static_cast<float>(0.01 * height * aspect / width);
}

void TDaxObjectProps::CheckIndex(const TDaxKeyFrame* keyframe) const {
  int i = keyframe->index_;
  // Fails when the stored index is out of range or its slot holds another keyframe.
  if (i < 0 || i >= keyFrames_.Count() || keyFrames_[i] != keyframe)
    AssertFailed(keyframe->ClassName() + " Index mismatch", __FILE__, __LINE__);
}

void TDaxObjectProps::RemoveKeyFrame(TDaxKeyFrame* keyframe) {
  CheckIndex(keyframe);
  auto& items = keyFrames_.items_;
  items.erase(items.begin() + keyframe->index_);
  for (size_t i = 0; i < items.size(); ++i) items[i]->index_ = static_cast<int>(i);
  ++keyFrames_.version_;
  ComputeModRanges();
  // With two or more keyframes left, the next EvaluateMany sees the new version and resets the
  // cursors itself. With one or none it never runs, so the reset happens here.
  if (items.size() <= 1) ResetCursors();
}

// lastTime_ is stored even when there is no keyframe and the values stay as they were. Children
// are evaluated after this record.
void TDaxObjectProps::EvaluateAt(double t, bool recursive) {
  lastTime_ = t;
  if (keyFrames_.Count() == 1)
    EvaluateOne(t);
  else if (keyFrames_.Count() > 1)
    EvaluateMany(t);
  if (recursive)
    for (auto& child : children_) child->EvaluateAt(t, true);
}

// Values are reset to the keyframe's own each call, so parameter modifiers always start from the
// key value. Fractions are computed only for a keyframe with modifiers and a time past it.
void TDaxObjectProps::EvaluateOne(double t) {
  const TDaxKeyFrame& kf = *keyFrames_[0];
  for (int p = 0; p < kParamCount; ++p) values_[static_cast<size_t>(p)] = kf.KeyValue(p);
  if (!kf.HasMods() || !(t > kf.time_)) return;
  // Spans to the slide end, and t is not clamped here: keyframe at 2000, full 10000 and t 4000
  // give 0.25, while t past full gives more than 1.
  double span = timing_.full - kf.time_;
  for (int g = 0; g < kGroupCount; ++g) {
    TGroupCursor& c = cursors_[static_cast<size_t>(g)];
    c.fraction = 0;
    if (kf.HasGroup(g) && span > kMinSpan) c.fraction = (t - kf.time_) / span;
  }
  for (int g = modGroups_[0]; g <= modGroups_[1]; ++g)
    if (kf.HasGroup(g)) ApplyGroupMods(kf, g, *this);
  for (int p = modParams_[0]; p <= modParams_[1]; ++p) ApplyParamMods(kf, p, *this);
}

// A group without keyframes is left untouched, so its left stays -1 and its parameters take
// defaults. Before the first keyframe the cursor pins to it with fraction 0. Otherwise left
// becomes the last keyframe of the group with time at or before t.
void TDaxObjectProps::MoveCursor(int group, double t) {
  TGroupCursor& c = cursors_[static_cast<size_t>(group)];
  if (c.first < 0) return;
  auto timeOf = [this](int k) { return keyFrames_[k]->time_; };
  auto nextWith = [&](int k) {
    for (++k; k <= c.last; ++k)
      if (keyFrames_[k]->HasGroup(group)) return k;
    return -1;
  };
  auto prevWith = [&](int k) {
    for (--k; k >= c.first; --k)
      if (keyFrames_[k]->HasGroup(group)) return k;
    return -1;
  };
  if (t < timeOf(c.first)) {
    c.left = c.right = c.first;
    c.fraction = 0;
    return;
  }
  int left = c.left < 0 ? c.first : c.left;
  // Step from the previous place: frames at slowly increasing times cost constant work.
  while (left > c.first && timeOf(left) > t) left = prevWith(left);
  // Moves forward past every keyframe at or before t, so among keyframes at equal times the later
  // one becomes left.
  for (int n = nextWith(left); n >= 0 && timeOf(n) <= t; n = nextWith(n)) left = n;
  c.left = left;
  // After the group's last keyframe the span runs to the slide end, so its fraction goes from 0 to
  // 1 over the tail while the values hold.
  if (left == c.last) {
    c.right = left;
    double span = timing_.full - timeOf(left);
    c.invSpan = span > kMinSpan ? 1.0 / span : 0;
  } else {
    c.right = nextWith(left);
    double span = timeOf(c.right) - timeOf(left);
    c.invSpan = span > kMinSpan ? 1.0 / span : 0;
  }
  // Group keyframes at 1000 and 3000 with t 1500 give invSpan 1/2000 and fraction 0.25. Equal
  // times give invSpan 0 and fraction 0.
  c.fraction = (t - timeOf(left)) * c.invSpan;
}

void TDaxObjectProps::EvaluateMany(double t) {
  // Catches changes made since the last evaluation (sort, scale, removal) before any cursor is
  // used.
  if (evaluatedVersion_ != keyFrames_.version_) {
    ComputeModRanges();
    ResetCursors();
    evaluatedVersion_ = keyFrames_.version_;
  }
  // Clamped to the slide, so fractions stay within [0, 1] here, unlike EvaluateOne.
  t = std::max(0.0, std::min(t, static_cast<double>(timing_.full)));
  // Cursors move before any modifier runs, because modifiers read the fractions; group modifiers
  // then replace the fraction that the interpolation below uses.
  for (int g = 0; g < kGroupCount; ++g) MoveCursor(g, t);
  for (int g = modGroups_[0]; g <= modGroups_[1]; ++g) {
    const TGroupCursor& c = cursors_[static_cast<size_t>(g)];
    if (c.left >= 0) ApplyGroupMods(*keyFrames_[c.left], g, *this);
  }
  for (const auto& f : kAnimatedFields) {
    const TGroupCursor& c = cursors_[static_cast<size_t>(f.group)];
    float& v = values_[static_cast<size_t>(f.index)];
    if (c.left < 0) {
      v = f.def;
      continue;
    }
    const TDaxKeyFrame& l = *keyFrames_[c.left];
    float vl = l.KeyValue(f.index);
    if (c.left == c.right) {
      v = vl;
      continue;
    }
    const TDaxKeyFrame& r = *keyFrames_[c.right];
    float vr = r.KeyValue(f.index);
    double fraction = c.fraction;
    v = static_cast<float>(vl + (static_cast<double>(vr) - vl) * fraction);
    // Depends on table order: kFrameS comes before kFrameX and kFrameY, so values_[kFrameS] is
    // already interpolated for this time.
    if (f.index == kFrameX || f.index == kFrameY) {
      // Pan under zoom: the offset follows the free margin the zoom leaves.
      float zl = l.KeyValue(kFrameS), zr = r.KeyValue(kFrameS);
      if (std::fabs(vr - vl) > kMinSpan && std::fabs(zr - zl) > kMinSpan) {
        double a = f.index == kFrameX ? aspectX_ : aspectY_;
        // m is the margin left by the zoom: aspect 0.01, zoom 100 to 200 and offset 0 to 50 give
        // ml 0 and mr 1. At fraction 0.5 the zoom is 150 and m 0.5, so v = (0 + (50 - 0) * 0.5) /
        // 0.5 = 50 rather than the linear 25. A margin of 0 or less keeps the linear value.
        double ml = zl * a - 1, mr = zr * a - 1, m = values_[kFrameS] * a - 1;
        if (m > 0) v = static_cast<float>((ml * vl + (mr * vr - ml * vl) * fraction) / m);
      }
    }
  }
  // Runs last, so parameter modifiers read the interpolated values; each uses the left keyframe of
  // its parameter's group.
  for (int p = modParams_[0]; p <= modParams_[1]; ++p) {
    int left = cursors_[static_cast<size_t>(kAnimatedFields[static_cast<size_t>(p)].group)].left;
    if (left >= 0) ApplyParamMods(*keyFrames_[left], p, *this);
  }
}

}  // namespace dax::show
