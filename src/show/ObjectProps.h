// Property records of slide objects: keyframes and the fifteen animated parameters they
// interpolate, built from the show document and evaluated at slide times.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/RefObject.h"
#include "ini/CommaList.h"
#include "ini/IniList.h"
#include "show/ObjectFilter.h"

namespace dax::show {

class TDaxObject;
class TDaxObjectMod;
class TDaxObjectProps;

constexpr int kGroupCount = 8;
constexpr int kParamCount = 15;
constexpr int kColorGroup = 6;  // named, carries no parameter
constexpr int kFrameGroup = 7;

// One animated parameter. A pair parameter shares its keyframe key with its partner and
// takes field pairPos (0 or 1) of it; the others have pairPos -1.
struct TAnimatedFieldDesk {
  int group;
  int index;
  const char* name;
  const char* key;
  int pairPos;
  float def;
  float multiplier;
};

enum TParam : int {
  kOpacity,
  kPosX,
  kPosY,
  kPosZ,
  kScaleX,
  kScaleY,
  kAngle,
  kAngleX,
  kAngleY,
  kCenterX,
  kCenterY,
  kBlur,
  kFrameS,
  kFrameX,
  kFrameY
};

extern const std::array<TAnimatedFieldDesk, kParamCount> kAnimatedFields;
extern const std::array<const char*, kGroupCount> kGroupNames;

// The start-up check of the table: empty when sound, else the failure's text.
std::string CheckAnimatedFields(const TAnimatedFieldDesk* fields, size_t count);
// Index of a parameter or group by name (any case); -1 when unknown.
int FindParam(std::string_view name);
int FindGroup(std::string_view name);

// Object kind numbers of the slide tree (0: no drawable object).
int KindNumber(const ini::TIniObject& object);
// Bit g set: keyframes of an object of this kind may animate group g.
uint32_t GroupsAllowed(int kind);

// Time origins of keyframes and objects.
enum class TTimeOrigin : int {
  SlideBegin = 0,
  PrevEffectEnd = 1,
  NextEffectBegin = 2,
  SlideEnd = 3
};

// Timing a record's keyframe times refer to, in whole ms.
struct TPropsTiming {
  int32_t full = 0;       // slide length including the next transition
  int32_t transIn = 0;    // transition into the slide
  int32_t transNext = 0;  // transition to the next slide
};

// The place of a keyframe's origin relative to the slide begin.
double OriginOffset(TTimeOrigin origin, const TPropsTiming& timing);

// A GUID text ("{8-4-4-4-12}") derived from an object's place in the document, so that an
// object without its own "GUID" is found again when the slide is rebuilt.
std::string PlaceGuid(const ini::TIniObject& object);
// The object's "GUID", or the place GUID (reported) when it has none.
std::string ObjectGuid(const ini::TIniObject& object);

// Builds object filters from "Filter" children of keyframes. Null until filters exist:
// such children are then skipped. `previous` is the filter built from the same document
// object last time, to be reused when unchanged.
using TFilterLoader = TRef<TObjectFilter> (*)(const ini::TIniObject& object,
                                              const TRef<TObjectFilter>& previous);
void SetFilterLoader(TFilterLoader loader);
TFilterLoader FilterLoader();

class TDaxKeyFrame : public TRefObject {
 public:
  TDaxKeyFrame(TDaxObjectProps* owner, int index);
  ~TDaxKeyFrame() override;

  TDaxObjectProps* Owner() const { return owner_; }
  int Index() const { return index_; }
  const ini::TIniObject* Object() const { return object_; }
  uint32_t Groups() const { return groups_; }
  bool HasGroup(int group) const { return (groups_ >> group) & 1u; }
  TTimeOrigin Origin() const { return origin_; }
  double Time() const { return time_; }
  const ini::TCommaList& Position() const { return position_; }
  const ini::TCommaList& CenterPos() const { return centerPos_; }

  // The parameter's value here, and whether this keyframe defines it (else the default).
  float KeyValue(int param, bool* defined = nullptr) const;

  const std::vector<TRef<TDaxObjectMod>>& Mods() const { return mods_; }
  // The enabled modifiers of a target in document order: each runs before the later ones,
  // which read its result.
  std::span<TDaxObjectMod* const> GroupMods(int group) const { return Chain(group); }
  std::span<TDaxObjectMod* const> ParamMods(int param) const { return Chain(kGroupCount + param); }
  bool HasMods() const { return !mods_.empty(); }
  const TRef<TObjectFilter>& Filters() const { return filters_; }

 private:
  friend class TDaxObjectProps;
  void Load(const ini::TIniObject& object, uint32_t allowedGroups, const TPropsTiming& timing);
  void LoadMods(const ini::TIniObject& object);
  void LoadFilters(const ini::TIniObject& object);

  TDaxObjectProps* owner_;
  int index_;
  const ini::TIniObject* object_ = nullptr;
  uint32_t groups_ = 0;
  TTimeOrigin origin_ = TTimeOrigin::SlideBegin;
  double time_ = 0;
  ini::TCommaList position_;
  ini::TCommaList centerPos_;
  std::array<float, kParamCount> values_{};  // read once at load
  std::vector<TRef<TDaxObjectMod>> mods_;
  std::span<TDaxObjectMod* const> Chain(int target) const {
    return {chains_.data() + chainStart_[static_cast<size_t>(target)],
            chains_.data() + chainStart_[static_cast<size_t>(target) + 1]};
  }
  // Every target's chain in one array (groups, then parameters), kept small because it is
  // read on every frame: chainStart_[i] is where target i begins.
  std::vector<TDaxObjectMod*> chains_;
  std::array<uint32_t, kGroupCount + kParamCount + 1> chainStart_{};
  TRef<TObjectFilter> filters_;
};

class TDaxKeyFrameList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TDaxKeyFrame* operator[](int i) const { return items_[static_cast<size_t>(i)].Get(); }
  // Changes whenever the list changes.
  uint32_t Version() const { return version_; }

 private:
  friend class TDaxObjectProps;
  std::vector<TRef<TDaxKeyFrame>> items_;
  uint32_t version_ = 0;
};

// Where a group stands between its keyframes at the last evaluation.
struct TGroupCursor {
  int first = -1;
  int last = -1;
  int left = -1;
  int right = -1;
  double invSpan = 0;
  double fraction = 0;
};

class TDaxObjectProps;
using TDaxObjectPropsList = std::vector<TRef<TDaxObjectProps>>;

// The run-time variables modifiers of one record read, shared by all its modifiers.
struct TModVariables;

class TDaxObjectProps : public TRefObject {
 public:
  TDaxObjectProps();
  ~TDaxObjectProps() override;

  // Builds or updates this record and its children from a document object. The document
  // is only read, never written; it must outlive the record.
  void BuildProps(const ini::TIniObject& object, const TPropsTiming& timing);
  // Scales keyframe and visibility times from the designed timing to `actual`.
  void ScaleTimes(const TPropsTiming& actual, double factor);
  // Brings the current values to time t (ms from the slide begin).
  void EvaluateAt(double t, bool recursive);
  // Sets the aspect factors from an image's size.
  void SetAspect(bool enableAspect, double aspect, double width, double height);
  void RemoveKeyFrame(TDaxKeyFrame* keyframe);

  TDaxObject* BoundObject() const { return object_; }
  // One record belongs to one object: binding a second one is a programming error.
  void BindObject(TDaxObject* object);
  void UnbindObject(const TDaxObject* object);

  const ini::TIniObject* Object() const { return docObject_; }
  const std::string& Name() const { return name_; }
  int Kind() const { return kind_; }
  const std::string& Guid() const { return guid_; }
  const TDaxObjectPropsList& Children() const { return children_; }
  const TDaxKeyFrameList& KeyFrames() const { return keyFrames_; }
  const TPropsTiming& Timing() const { return timing_; }
  bool Scaled() const { return scaled_; }
  double DeltaTime1() const { return deltaTime1_; }
  double DeltaTime2() const { return deltaTime2_; }
  bool TreeNode() const { return treeNode_; }
  float AspectX() const { return aspectX_; }
  float AspectY() const { return aspectY_; }
  double LastTime() const { return lastTime_; }

  float Value(int param) const { return values_[static_cast<size_t>(param)]; }
  void SetValue(int param, float v) { values_[static_cast<size_t>(param)] = v; }
  double GroupFraction(int group) const { return cursors_[static_cast<size_t>(group)].fraction; }
  void SetGroupFraction(int group, double f) { cursors_[static_cast<size_t>(group)].fraction = f; }
  const TGroupCursor& Cursor(int group) const { return cursors_[static_cast<size_t>(group)]; }

  // Made on first use by the modifiers of this record.
  TModVariables& ModVariables();

  // Groups and parameters whose chains some keyframe fills (first > last: none).
  int FirstModGroup() const { return modGroups_[0]; }
  int LastModGroup() const { return modGroups_[1]; }
  int FirstModParam() const { return modParams_[0]; }
  int LastModParam() const { return modParams_[1]; }

 private:
  void BuildChildren(const ini::TIniObject& object, const TPropsTiming& timing);
  void SortKeyFrames();
  void ResetCursors();
  void ComputeModRanges();
  void InitValues();
  void MoveCursor(int group, double t);
  void EvaluateOne(double t);
  void EvaluateMany(double t);
  void CheckIndex(const TDaxKeyFrame* keyframe) const;

  TDaxObject* object_ = nullptr;
  const ini::TIniObject* docObject_ = nullptr;
  std::string name_;
  int kind_ = 0;
  std::string guid_;
  TDaxObjectPropsList children_;
  TDaxKeyFrameList keyFrames_;
  uint32_t evaluatedVersion_ = ~0u;
  std::array<TGroupCursor, kGroupCount> cursors_;
  std::array<float, kParamCount> values_{};
  TPropsTiming timing_;
  bool scaled_ = false;
  double deltaTime1_ = 0;
  double deltaTime2_ = 0;
  bool treeNode_ = true;
  float aspectX_ = 0.01f;
  float aspectY_ = 0.01f;
  std::array<int, 2> modGroups_{kGroupCount, -1};
  std::array<int, 2> modParams_{kParamCount, -1};
  double lastTime_ = 0;
  std::unique_ptr<TModVariables> modVariables_;
};

}  // namespace dax::show
