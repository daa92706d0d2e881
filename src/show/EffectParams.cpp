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

// Rows: name, type, default, document key, range, help, variant role, character positions.
// The ranges are ours: wide enough for every show an author makes, narrow enough that no
// value puts a vertex out of reach or a loop out of bounds.
constexpr std::string_view kSmoothHelp =
    "width of the soft edge, as a fraction of the slide's width";
constexpr TEffectParam kDissolve[] = {
    {"checked", Bool, 1, "checked", 0, 0, "enabled", Choice},
};
constexpr TEffectParam kHourhand[] = {
    {"action", FlagList, 0, "action", 0, 0, "sweep forward, sweep backward", Action, FirstChars(2)},
    {"direction", FlagList, 0, "direction", 0, 0,
     "pivot: the 3 x 3 positions row by row; the centre gives the clock wipe", Choice,
     FirstChars(9)},
    {"offset", Float, 0, "offset", 0, 100,
     "how far the pivot lies outside the slide, in half its width plus height"},
    {"smoothline", Smoothness, 0.35, "smoothline", 0, 1, kSmoothHelp},
};
constexpr TEffectParam kShapes[] = {
    {"action", FlagList, 0, "action", 0, 0, "shrinking, growing", Action, FirstChars(2)},
    {"direction", FlagList, 0, "direction", 0, 0, "circle, rhomb, square", Choice, FirstChars(3)},
    {"centerx", Int, 50, "centerx", -200, 300, "centre, percent of the slide's width"},
    {"centery", Int, 50, "centery", -200, 300, "centre, percent of the slide's height"},
    {"smoothline", Smoothness, 0, "smoothline", 0, 1, kSmoothHelp},
};
// "page" reads what "gates" reads.
constexpr TEffectParam kGates[] = {
    {"direction", FlagList, 0, "direction", 0, 0, "the eight shapes or starting places", Choice,
     FirstChars(8)},
    {"smoothline", Smoothness, 0, "smoothline", 0, 1, kSmoothHelp},
};
constexpr TEffectParam kMosaic[] = {
    {"checked", Bool, 1, "checked", 0, 0, "enabled", Choice},
    {"cols", Int, 1, "cols", 1, 4096, "cells across"},
    {"rows", Int, 1, "rows", 1, 4096, "cells down"},
    // The authoring tool's spelling, and the only one it writes.
    {"appearence", Int, 0, "appearence", 0, 100,
     "how far apart the cells start: 0 all at once, 100 one by one"},
    {"seed", Seed, 0, "", 0, 0, "random order, set for each slide"},
};
// "slide" reads what "push" reads.
constexpr TEffectParam kPush[] = {
    {"direction", FlagList, 0, "direction", 0, 0, "from the right, left, top, bottom", Choice,
     kFourDirections},
};
constexpr TEffectParam kCurling[] = {
    {"action", FlagList, 0, "action", 0, 0, "unroll the incoming page, roll the outgoing away",
     Action, FirstChars(2)},
    {"direction", FlagList, 0, "direction", 0, 0, "the eight edges and corners, bit string", Choice,
     kReversedEight},
    {"usecolor", Bool, 0, "usecolor", 0, 0, "the back of the page in a colour"},
    {"usevolume", Bool, 0, "usevolume", 0, 0, "the roll in perspective"},
    {"pipe", Int, 1, "pipe", 0, 1, "1: the page wraps three quarters round the roll"},
    {"color", Color, 0, "color", 0, 0, "the back's colour"},
    {"radius", Float, 0, "radius", 0, 1, "roll radius, as a fraction of the slide's width"},
    {"3dvolume", Float, 0.125, "3dvolume", 0, 4, "depth of the roll in perspective"},
};
// Only the four directions are variants: the spin and the easing apply to whichever is picked.
constexpr TEffectParam kFlip[] = {
    {"direction", FlagList, 0, "direction", 0, 0, "the four directions", Choice, kFourDirections},
    {"spin_center", Bool, 0, "spin_center", 0, 0, "turn about the centre line"},
    {"nonlinear_speed", Bool, 0, "nonlinear_speed", 0, 0, "ease in and out"},
    {"3dvolume", Float, 0.5, "3dvolume", 0, 1, "depth of the turn in perspective"},
};
constexpr TEffectParam kSwap[] = {
    {"direction", FlagList, 0, "direction", 0, 0, "the four directions", Choice, kFourDirections},
    {"depth", Float, 4, "depth", 0, 16, "how far back the slides move, in slide heights"},
    {"distance", Float, 1, "distance", 0, 4, "how far aside the slides move, in slide sizes"},
    {"angle", Float, 60, "angle", 0, 180, "how far the slides swing, degrees"},
};
// The source picks one sub-effect of a custom transition before it makes the descriptor: its
// one variant is always enabled.
constexpr TEffectParam kCustom[] = {
    {"enabled", Bool, 1, "", 0, 0, "enabled", Choice},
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
