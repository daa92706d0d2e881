// The table of transition kinds: each kind's name, family, edge extension and factory, and
// the maker handed to the show library, which turns a slide's transition into its filter.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "show/DaxEffect.h"
#include "show/EffectParams.h"
#include "transitions/TransitionFilter.h"

namespace dax::transitions {

// What a kind's factory is given.
struct TKindArgs {
  const show::TDaxEffect& effect;
  const show::TDaxFilter& holder;
  TFilterFrame frame;
  gfx::TDrawItem* previous = nullptr;
  int gpuClass = 0;
};

using TFilterFactory = TRef<gfx::TDrawFilter> (*)(const TKindArgs& args);

struct TTransitionKind {
  uint32_t kind;
  std::string_view name;  // the effect's type name in the document
  gfx::TTransitionFamily family;
  bool edgeExtension;
  TFilterFactory make;
  std::string_view help;
  // The document keys it reads, as the descriptor's table has them (the slide-based kind:
  // its section's keys).
  std::span<const show::TEffectParam> options;
};

// The family's name as listed: "other", "push", "overturn", "two slides", "slide-based".
std::string_view FamilyName(gfx::TTransitionFamily family);

// Kinds 1 to 12 in order.
std::span<const TTransitionKind> TransitionKinds();
const TTransitionKind* FindTransitionKind(uint32_t kind);

// The filter of a slide's transition, made for the slide rectangle `frame`. Null for a cut
// (no effect, no time) and for an empty slide rectangle, where only the incoming slide is
// drawn. Kind 1 and unknown kinds give the crossfade.
TRef<gfx::TDrawFilter> MakeTransitionFilter(const show::TDaxFilter& holder,
                                            const gfx::TIntRect& frame, gfx::TDrawItem* previous,
                                            int gpuClass);
// Hands MakeTransitionFilter to the show library.
void RegisterTransitions();

// Option decoding.
// The index of the first set flag; -1 when none is.
int FirstSet(const std::vector<bool>& flags);
// The four-direction kinds: the first set "direction" flag, in the table's order, gives the
// codes 2, 4, 1, 3; 0 when none is set.
int FourDirectionCode(const show::TDaxEffect& effect);

// The crossfade, for kind 1 and every fallback.
TRef<gfx::TDrawFilter> MakeCrossfade(const TKindArgs& args);

}  // namespace dax::transitions
