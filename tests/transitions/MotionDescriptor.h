// A filter made the way a show makes it: a descriptor of one kind with some options set from
// their document text, through the kind table, for a transition of one second.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

#include "show/DaxEffect.h"
#include "transitions/TransitionKinds.h"

namespace dax::transitions::test {

inline TRef<gfx::TDrawFilter> FilterFromOptions(
    uint32_t kind, std::initializer_list<std::pair<std::string_view, std::string_view>> options,
    const gfx::TIntRect& frame, int32_t seed = 0) {
  auto holder = MakeRef<show::TDaxFilter>();
  holder->duration = 1000;
  holder->effect = MakeRef<show::TDaxEffect>(kind);
  holder->effect->SetSeed(seed);
  for (const auto& [name, text] : options)
    holder->effect->ReadParam(*show::FindParam(kind, name), text);
  return MakeTransitionFilter(*holder, frame, nullptr, 0);
}

}  // namespace dax::transitions::test
