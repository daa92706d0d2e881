/*
 * Keeps one transition's parameters in flat int, float and flag arrays whose slots come from the
 * type's layout (ParamLayout). It fills them from defaults or document text and reads them back by
 * name through FindParam with a type check. The set flags of the layout's action and choice slots
 * multiply into variants, and WithVariant clears all but one of each. The draw-filter maker is a
 * process-wide function guarded by one mutex.
 */
#include "show/DaxEffect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include "ini/IniValue.h"
#include "show/DaxSlide.h"
#include "show/EffectDescriptors.h"

namespace dax::show {
namespace {

using TType = TEffectParamType;

size_t SetFlagsAt(const std::vector<bool>& flags, const std::vector<size_t>& slots) {
  size_t n = 0;
  // Slots past the end of flags count as clear.
  for (size_t s : slots) n += (s < flags.size() && flags[s]) ? 1 : 0;
  return n;
}

// Clears every set flag of the slots but the one counted `ordinal` among them.
void KeepOnly(std::vector<bool>& flags, const std::vector<size_t>& slots, int64_t ordinal) {
  // Example: set flags at slots 2, 5 and 7 with ordinal 1 keep only 5. A negative or too large
  // ordinal clears them all.
  int64_t seen = 0;
  for (size_t s : slots) {
    if (s >= flags.size() || !flags[s]) continue;
    flags[s] = (seen++ == ordinal);
  }
}

// Out-of-range doubles would not convert to float.
float ToFloat(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(v, -kMax, kMax));
}

int32_t IntNumber(std::string_view text, double def) {
  std::optional<double> v = ini::ParseIniFloat(text);
  // NaN also fails this comparison. Magnitudes of 2^31 or more take the default, and the rest
  // truncate toward zero, so "-3.7" gives -3.
  if (!v || !(std::fabs(*v) < 2147483648.0)) return static_cast<int32_t>(def);
  return static_cast<int32_t>(std::trunc(*v));
}

// A value not finite takes the row's default; then clamped to the row's range, if it has one.
double InRange(const TEffectParam& p, double v) {
  if (!std::isfinite(v)) v = p.defaultValue;
  // Equal or reversed bounds mean the row has no range.
  return p.minimum < p.maximum ? std::clamp(v, p.minimum, p.maximum) : v;
}

}  // namespace

std::string_view EffectTypeName(uint32_t type) {
  static constexpr std::string_view kNames[] = {"",     "dissolve", "hourhand", "shapes", "gates",
                                                "page", "mosaic",   "push",     "slide",  "curling",
                                                "flip", "swap",     "custom"};
  // The type is the index, and 0 gives the empty name.
  return type < std::size(kNames) ? kNames[type] : std::string_view();
}

TDaxEffect::TDaxEffect(uint32_t type) : type(type) {
  const TParamLayout& layout = ParamLayout(type);
  // Resizing fills with false and zero, so flag lists start clear.
  flags_.resize(layout.flagCount);
  intParams_.resize(layout.intCount);
  floatParams_.resize(layout.floatCount);
  for (const TParamSlot& at : layout.params) {
    const TEffectParam& p = *at.param;
    switch (p.type) {
      case TType::FlagList:
        break;  // all clear
      case TType::Bool:
        flags_[at.slot] = p.defaultValue != 0;
        break;
      case TType::Int:
      case TType::Seed:
        intParams_[at.slot] = static_cast<int32_t>(p.defaultValue);
        break;
      case TType::Color:
        // The value goes through uint32_t first, so a colour default above 0x7FFFFFFF keeps its
        // bit pattern in the int slot.
        intParams_[at.slot] = static_cast<int32_t>(static_cast<uint32_t>(p.defaultValue));
        break;
      case TType::Float:
        floatParams_[at.slot] = static_cast<float>(p.defaultValue);
        break;
      case TType::Smoothness:
        // Going through SetSmoothness applies the 0.1 floor to the default too.
        SetSmoothness(p.defaultValue);
        break;
    }
  }
}

void TDaxEffect::SetSmoothness(double value) {
  // NaN needs its own test because NaN < 0.1 is false. Example: 0.05 becomes 0.001, and 0.5 stays.
  smoothness_ = (std::isnan(value) || value < 0.1) ? kDefaultSmoothness : value;
}

TRef<TDaxEffect> TDaxEffect::Copy() const {
  auto c = MakeRef<TDaxEffect>(type);
  c->variantCount = variantCount;
  c->intParams_ = intParams_;
  c->floatParams_ = floatParams_;
  c->flags_ = flags_;
  c->name = name;
  c->description = description;
  c->smoothness_ = smoothness_;
  return c;
}

int32_t TDaxEffect::CountVariants() const {
  const TParamLayout& layout = ParamLayout(type);
  const size_t choices = SetFlagsAt(flags_, layout.choiceFlags);
  if (layout.actionFlags.empty()) return static_cast<int32_t>(choices);
  // Example: 2 actions and 3 choices set give 6 variants.
  return static_cast<int32_t>(SetFlagsAt(flags_, layout.actionFlags) * choices);
}

TRef<TDaxEffect> TDaxEffect::WithVariant(int32_t v) const {
  TRef<TDaxEffect> c = Copy();
  const TParamLayout& layout = ParamLayout(type);
  if (layout.actionFlags.empty()) {
    // A negative or too large v clears every choice flag, since no ordinal matches.
    KeepOnly(c->flags_, layout.choiceFlags, v);
    return c;
  }
  // Actions outer, choices inner.
  const size_t choices = SetFlagsAt(c->flags_, layout.choiceFlags);
  // With no choices set, or a negative v, the copy keeps every flag.
  if (choices == 0 || v < 0) return c;
  // Example: with 3 choices, v = 4 keeps action ordinal 1 and choice ordinal 1.
  KeepOnly(c->flags_, layout.actionFlags, static_cast<int64_t>(static_cast<size_t>(v) / choices));
  KeepOnly(c->flags_, layout.choiceFlags, static_cast<int64_t>(static_cast<size_t>(v) % choices));
  return c;
}

const TParamSlot* TDaxEffect::Find(std::string_view paramName,
                                   std::initializer_list<TEffectParamType> types) const {
  const TParamSlot* at = FindParam(type, paramName);
  if (!at) return nullptr;
  // A name found under another parameter type is treated as absent.
  for (TEffectParamType t : types)
    if (at->param->type == t) return at;
  return nullptr;
}

std::vector<bool> TDaxEffect::Flags(std::string_view paramName) const {
  std::vector<bool> out;
  if (const TParamSlot* at = Find(paramName, {TType::FlagList})) {
    for (size_t k = 0; k < at->param->positions.size(); ++k)
      out.push_back(at->slot + k < flags_.size() && flags_[at->slot + k]);
  }
  return out;
}

bool TDaxEffect::Bool(std::string_view paramName) const {
  const TParamSlot* at = Find(paramName, {TType::Bool});
  return at && at->slot < flags_.size() && flags_[at->slot];
}

int32_t TDaxEffect::Int(std::string_view paramName) const {
  const TParamSlot* at = Find(paramName, {TType::Int, TType::Seed});
  return at && at->slot < intParams_.size() ? intParams_[at->slot] : 0;
}

float TDaxEffect::Float(std::string_view paramName) const {
  const TParamSlot* at = Find(paramName, {TType::Float});
  return at && at->slot < floatParams_.size() ? floatParams_[at->slot] : 0.0f;
}

uint32_t TDaxEffect::Color(std::string_view paramName) const {
  const TParamSlot* at = Find(paramName, {TType::Color});
  return at && at->slot < intParams_.size() ? static_cast<uint32_t>(intParams_[at->slot]) : 0;
}

// Slots are indexed without bounds checks, so at must come from this type's layout, whose sizes
// the constructor used.
void TDaxEffect::ReadParam(const TParamSlot& at, std::string_view text) {
  const TEffectParam& p = *at.param;
  switch (p.type) {
    case TType::FlagList:
      for (size_t k = 0; k < p.positions.size(); ++k) {
        const size_t pos = p.positions[k];
        // Flag k is the character at positions[k]: positions {0, 2} with text "10" give true,
        // false, because a position past the text reads false.
        flags_[at.slot + k] = pos < text.size() && text[pos] == '1';
      }
      break;
    case TType::Bool:
      flags_[at.slot] = ini::ParseIniBool(text).value_or(p.defaultValue != 0);
      break;
    case TType::Int:
      // IntNumber gives the default when parsing fails; InRange then clamps the result to the
      // row's bounds.
      intParams_[at.slot] = static_cast<int32_t>(InRange(p, IntNumber(text, p.defaultValue)));
      break;
    case TType::Float:
      floatParams_[at.slot] =
          ToFloat(InRange(p, ini::ParseIniFloat(text).value_or(p.defaultValue)));
      break;
    case TType::Color: {
      std::optional<TColorValue> color = ParseColorText(text);
      // Colour text that does not parse falls back to the row's default.
      const uint32_t ref = color ? ColorRef(*color) : static_cast<uint32_t>(p.defaultValue);
      intParams_[at.slot] = static_cast<int32_t>(ref);
      break;
    }
    case TType::Smoothness:
      SetSmoothness(InRange(p, ini::ParseIniFloat(text).value_or(p.defaultValue)));
      break;
    case TType::Seed:
      break;  // the source's, for each slide
  }
}

void TDaxEffect::SetSeed(int32_t seed) {
  for (const TParamSlot& at : ParamLayout(type).params) {
    if (at.param->type != TType::Seed) continue;
    // The array grows to reach a Seed slot beyond its end, and every Seed row gets the same seed.
    if (intParams_.size() <= at.slot) intParams_.resize(at.slot + 1, 0);
    intParams_[at.slot] = seed;
  }
}

std::string TDaxEffect::FlagsText(std::string_view paramName) const {
  std::string text;
  for (bool f : Flags(paramName)) text += f ? '1' : '0';
  return text;
}

std::string TDaxEffect::FlagsText() const {
  std::string text;
  for (const TParamSlot& at : ParamLayout(type).params) {
    const TEffectParam& p = *at.param;
    if (p.type != TType::FlagList && p.type != TType::Bool) continue;
    const size_t count = p.type == TType::FlagList ? p.positions.size() : 1;
    for (size_t k = 0; k < count; ++k)
      text += at.slot + k < flags_.size() && flags_[at.slot + k] ? '1' : '0';
  }
  return text;
}

namespace {

std::mutex& MakerLock() {
  static std::mutex lock;
  return lock;
}

TDrawFilterMaker& Maker() {
  static TDrawFilterMaker maker;
  return maker;
}

}  // namespace

void SetDrawFilterMaker(TDrawFilterMaker maker) {
  std::lock_guard guard(MakerLock());
  Maker() = std::move(maker);
}

TDaxFilter::TDaxFilter() = default;
TDaxFilter::~TDaxFilter() = default;

TRef<gfx::TDrawFilter> TDaxFilter::MakeFilter(const gfx::TIntRect& frame, gfx::TDrawItem* previous,
                                              int gpuClass) {
  TDrawFilterMaker maker;
  {
    std::lock_guard guard(MakerLock());
    // The maker is copied under the lock and called outside it, so a slow maker does not block
    // SetDrawFilterMaker, and a replacement during the call does not destroy the function being
    // run.
    maker = Maker();
  }
  // With no maker registered the filter is null.
  return maker ? maker(*this, frame, previous, gpuClass) : nullptr;
}

}  // namespace dax::show
