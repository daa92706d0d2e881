#include "show/EffectParams.h"

#include <array>

#include "show/DaxEffect.h"

namespace dax::show {
namespace {

using enum TEffectParamType;
using enum TVariantRole;

constexpr uint8_t kInOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr std::span<const uint8_t> FirstChars(size_t count) {
  return std::span<const uint8_t>(kInOrder, count);
}
// The four-direction kinds list their directions in the order 2nd, 1st, 3rd, 4th character.
constexpr uint8_t kFourDirections[] = {1, 0, 2, 3};
// The curl's "direction" is a bit string: its flags are taken from the last character back.
constexpr uint8_t kReversedEight[] = {7, 6, 5, 4, 3, 2, 1, 0};

// Rows: name, type, default, document key, variant role, character positions.
constexpr TEffectParam kDissolve[] = {
    {"checked", Bool, 1, "checked", Choice},
};
constexpr TEffectParam kHourhand[] = {
    {"action", FlagList, 0, "action", Action, FirstChars(2)},
    {"direction", FlagList, 0, "direction", Choice, FirstChars(9)},
    {"offset", Float, 0, "offset"},
    {"smoothline", Smoothness, 0.35, "smoothline"},
};
constexpr TEffectParam kShapes[] = {
    {"action", FlagList, 0, "action", Action, FirstChars(2)},
    {"direction", FlagList, 0, "direction", Choice, FirstChars(3)},
    {"centerx", Int, 50, "centerx"},
    {"centery", Int, 50, "centery"},
    {"smoothline", Smoothness, 0, "smoothline"},
};
// "page" reads what "gates" reads.
constexpr TEffectParam kGates[] = {
    {"direction", FlagList, 0, "direction", Choice, FirstChars(8)},
    {"smoothline", Smoothness, 0, "smoothline"},
};
constexpr TEffectParam kMosaic[] = {
    {"checked", Bool, 1, "checked", Choice},
    {"cols", Int, 1, "cols"},
    {"rows", Int, 1, "rows"},
    // The authoring tool's spelling, and the only one it writes.
    {"appearence", Int, 0, "appearence"},
    {"seed", Seed, 0, ""},
};
// "slide" reads what "push" reads.
constexpr TEffectParam kPush[] = {
    {"direction", FlagList, 0, "direction", Choice, kFourDirections},
};
constexpr TEffectParam kCurling[] = {
    {"action", FlagList, 0, "action", Action, FirstChars(2)},
    {"direction", FlagList, 0, "direction", Choice, kReversedEight},
    {"usecolor", Bool, 0, "usecolor"},
    {"usevolume", Bool, 0, "usevolume"},
    {"pipe", Int, 1, "pipe"},
    {"color", Color, 0, "color"},
    {"radius", Float, 0, "radius"},
    {"3dvolume", Float, 0.125, "3dvolume"},
};
// Only the four directions are variants: the spin and the easing apply to whichever is picked.
constexpr TEffectParam kFlip[] = {
    {"direction", FlagList, 0, "direction", Choice, kFourDirections},
    {"spin_center", Bool, 0, "spin_center"},
    {"nonlinear_speed", Bool, 0, "nonlinear_speed"},
    {"3dvolume", Float, 0.5, "3dvolume"},
};
constexpr TEffectParam kSwap[] = {
    {"direction", FlagList, 0, "direction", Choice, kFourDirections},
    {"depth", Float, 4, "depth"},
    {"distance", Float, 1, "distance"},
    {"angle", Float, 60, "angle"},
};
// The source picks one sub-effect of a custom transition before it makes the descriptor: its
// one variant is always enabled.
constexpr TEffectParam kCustom[] = {
    {"enabled", Bool, 1, "", Choice},
};

struct TKindTable {
  uint32_t type;
  std::span<const TEffectParam> params;
};
constexpr TKindTable kKindTables[] = {
    {kEffectDissolve, kDissolve}, {kEffectHourhand, kHourhand}, {kEffectShapes, kShapes},
    {kEffectGates, kGates},       {kEffectPage, kGates},        {kEffectMosaic, kMosaic},
    {kEffectPush, kPush},         {kEffectSlide, kPush},        {kEffectCurling, kCurling},
    {kEffectFlip, kFlip},         {kEffectSwap, kSwap},         {kEffectCustom, kCustom},
};
constexpr size_t kTypeCount = kEffectCustom + 1;

TParamLayout MakeLayout(std::span<const TEffectParam> table) {
  TParamLayout layout;
  for (const TEffectParam& p : table) {
    TParamSlot at{&p, 0};
    switch (p.type) {
      case FlagList:
      case Bool: {
        at.slot = layout.flagCount;
        const size_t count = p.type == FlagList ? p.positions.size() : 1;
        layout.flagCount += count;
        std::vector<size_t>* roleFlags = p.role == Action   ? &layout.actionFlags
                                         : p.role == Choice ? &layout.choiceFlags
                                                            : nullptr;
        for (size_t k = 0; roleFlags && k < count; ++k) roleFlags->push_back(at.slot + k);
        break;
      }
      case Int:
      case Color:
      case Seed:
        at.slot = layout.intCount++;
        break;
      case Float:
        at.slot = layout.floatCount++;
        break;
      case Smoothness:
        break;
    }
    layout.params.push_back(at);
  }
  return layout;
}

}  // namespace

std::span<const TEffectParam> EffectParams(uint32_t type) {
  for (const TKindTable& kind : kKindTables)
    if (kind.type == type) return kind.params;
  return {};
}

const TParamLayout& ParamLayout(uint32_t type) {
  static const std::array<TParamLayout, kTypeCount> kLayouts = [] {
    std::array<TParamLayout, kTypeCount> layouts;
    for (uint32_t t = 0; t < kTypeCount; ++t) layouts[t] = MakeLayout(EffectParams(t));
    return layouts;
  }();
  return type < kTypeCount ? kLayouts[type] : kLayouts[0];
}

const TParamSlot* FindParam(uint32_t type, std::string_view name) {
  for (const TParamSlot& at : ParamLayout(type).params)
    if (at.param->name == name) return &at;
  return nullptr;
}

}  // namespace dax::show
