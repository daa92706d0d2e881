// The named parameters of each transition kind: one table per kind says what each parameter
// is, which document key it is read from and what it is when that key is missing or
// malformed. A descriptor keeps the values in the slots the table's order gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace dax::show {

enum class TEffectParamType : uint8_t {
  FlagList,    // a text of "0" and "1": flag k from character positions[k], missing ones "0"
  Bool,        // "1" or "0"
  Int,         // a decimal number, truncated
  Float,       // a decimal number
  Color,       // a colour text, kept as a COLORREF (red in the low byte)
  Seed,        // not read: the source sets it for each slide
  Smoothness,  // the descriptor's smoothness: values below 0.1 are kept as 0.001
};

// How a flag takes part in the variants: the variants of a kind are its enabled choices, times
// its enabled actions when it has actions.
enum class TVariantRole : uint8_t { None, Action, Choice };

struct TEffectParam {
  std::string_view name;
  TEffectParamType type;
  double defaultValue;   // Bool: 0 or 1; Color: a COLORREF; FlagList: unused (all "0")
  std::string_view key;  // empty: not read from the document
  // Int, Float and Smoothness: what a document value is clamped to (a value that is not a
  // finite number takes the default). Equal bounds: no range.
  double minimum = 0;
  double maximum = 0;
  std::string_view help = {};
  TVariantRole role = TVariantRole::None;
  std::span<const uint8_t> positions = {};  // FlagList only; its size is the flag count
};

// The table of a type 1...12; empty for any other type.
std::span<const TEffectParam> EffectParams(uint32_t type);

// Where one parameter sits in a descriptor: its first index in the flags (FlagList, Bool), the
// integer parameters (Int, Color, Seed) or the float parameters (Float), in table order.
// Smoothness has no slot of its own.
struct TParamSlot {
  const TEffectParam* param = nullptr;
  size_t slot = 0;
};

struct TParamLayout {
  std::vector<TParamSlot> params;  // table order
  size_t flagCount = 0, intCount = 0, floatCount = 0;
  // The flags of the rows with the role Action, and with the role Choice, in table order.
  std::vector<size_t> actionFlags, choiceFlags;
};

// Worked out once per type; an unknown type has an empty layout.
const TParamLayout& ParamLayout(uint32_t type);
// Null when the type has no parameter of that name.
const TParamSlot* FindParam(uint32_t type, std::string_view name);

}  // namespace dax::show
