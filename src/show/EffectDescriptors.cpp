/*
 * Turns effect-entry text into built-in transition descriptors. ParseColorText reads a colour in
 * hex, packed-decimal or component-list form. The two kind mappers turn a kind name or kind index
 * into a descriptor type. BuildBuiltInEffect fills a descriptor of that type from the entry's keys
 * through the type's parameter table, and gives none when no variant is left.
 */
#include "show/EffectDescriptors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "foundation/Strings.h"
#include "ini/IniValue.h"

namespace dax::show {
namespace {

// Blanks around the field are trimmed before parsing; an unparsable field yields no value, which
// every caller here treats as a failed colour.
std::optional<int64_t> ParseField(std::string_view field) {
  return ini::ParseIniInt64(TrimBlanks(field));
}

uint8_t ClampByte(int64_t v) {
  return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

}  // namespace

std::optional<TColorValue> ParseColorText(std::string_view text) {
  ini::TCommaList fields{std::string(text), ','};
  const int count = fields.Count();
  TColorValue c;
  if (count == 1 || count == 2) {
    std::string_view first = TrimBlanks(fields.Field(0));
    if (!first.empty() && first.front() == '#') {
      std::string_view hex = first.substr(1);
      // Exactly six hex digits are accepted, so "#FFF" fails. Digits accumulate most significant
      // first: "#102030" gives rgb 0x102030, that is red 0x10, green 0x20 and blue 0x30.
      if (hex.size() != 6) return std::nullopt;
      uint32_t rgb = 0;
      for (char ch : hex) {
        int digit;
        if (ch >= '0' && ch <= '9')
          digit = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
          digit = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
          digit = ch - 'A' + 10;
        else
          return std::nullopt;
        rgb = rgb * 16 + static_cast<uint32_t>(digit);
      }
      c.r = static_cast<uint8_t>(rgb >> 16);
      c.g = static_cast<uint8_t>(rgb >> 8);
      c.b = static_cast<uint8_t>(rgb);
    } else {
      std::optional<int64_t> ref = ParseField(first);
      if (!ref) return std::nullopt;
      // The decimal form is packed the other way round, with red in the low byte: 255 is pure red
      // (r 255, g 0, b 0). Values below 0 or past 0xFFFFFF are clamped first.
      const uint32_t v = static_cast<uint32_t>(std::clamp<int64_t>(*ref, 0, 0xFFFFFF));
      c.r = static_cast<uint8_t>(v);
      c.g = static_cast<uint8_t>(v >> 8);
      c.b = static_cast<uint8_t>(v >> 16);
    }
    if (count == 2) {
      std::optional<int64_t> alpha = ParseField(fields.Field(1));
      if (!alpha) return std::nullopt;
      c.a = ClampByte(*alpha);
    }
    return c;
  }
  if (count == 3 || count == 4) {
    // Alpha stays 255 for three fields, because the fourth slot is overwritten only when count is
    // 4. Example: "300,-5,7" gives r 255, g 0, b 7, a 255.
    int64_t v[4] = {0, 0, 0, 255};
    for (int k = 0; k < count; ++k) {
      std::optional<int64_t> field = ParseField(fields.Field(k));
      if (!field) return std::nullopt;
      v[k] = *field;
    }
    c.r = ClampByte(v[0]);
    c.g = ClampByte(v[1]);
    c.b = ClampByte(v[2]);
    c.a = ClampByte(v[3]);
    return c;
  }
  // An empty text or more than four fields is not a colour.
  return std::nullopt;
}

uint32_t EffectTypeOfKindName(std::string_view kindName) {
  // Only the types from dissolve up to just below custom are compared, case-insensitively, with
  // their names.
  for (uint32_t type = kEffectDissolve; type < kEffectCustom; ++type)
    if (SameText(kindName, EffectTypeName(type))) return type;
  return kEffectCustom;
}

uint32_t EffectTypeOfKindIndex(int32_t kindIndex) {
  switch (kindIndex) {
    case kKindDefault:
    case kKindDefOwnTime:
    case kKindQuick:
      return 0;
    case kKindDissolve:
      return kEffectDissolve;
    default:
      // Indices from hourhand to swap map one-to-one onto consecutive types starting at
      // kEffectHourhand; any other unlisted index counts as custom.
      if (kindIndex >= kKindHourhand && kindIndex <= kKindSwap)
        return static_cast<uint32_t>(kindIndex - kKindHourhand) + kEffectHourhand;
      return kEffectCustom;
  }
}

TRef<TDaxEffect> BuildBuiltInEffect(uint32_t type, const TEffectProp& entry) {
  // Type 0 and anything past custom give no descriptor.
  if (type < kEffectDissolve || type > kEffectCustom) return nullptr;
  auto e = MakeRef<TDaxEffect>(type);
  e->name = entry.Name();
  for (const TParamSlot& at : ParamLayout(type).params) {
    // A parameter with an empty key is not read from the entry, so it keeps the descriptor's own
    // value.
    if (!at.param->key.empty()) e->ReadParam(at, entry.Value(at.param->key));
  }
  e->variantCount = e->CountVariants();
  if (e->variantCount == 0) return nullptr;
  return e;
}

}  // namespace dax::show
