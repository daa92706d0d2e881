/*
 * Holds the fixed table of transition kinds and turns a slide's transition into a draw filter.
 * MakeTransitionFilter looks up the effect's type in the table and calls that kind's factory with
 * the slide rectangle, soft width and duration. It falls back to the crossfade when the kind is
 * unknown or its factory returns null. RegisterTransitions installs that function as the show
 * library's filter maker. The option helpers decode the direction flags for the four-direction
 * kinds.
 */
#include "transitions/TransitionKinds.h"

#include <algorithm>
#include <cmath>

#include "transitions/Families.h"

namespace dax::transitions {
namespace {

using enum gfx::TTransitionFamily;
using enum show::TEffectParamType;

// Read from the slide-based transition's own section.
constexpr show::TEffectParam kSlideBasedOptions[] = {
    {"TransparentBg", Bool, 0, "TransparentBg", 0, 0, "no background of its own"},
    {"CustomEffBg", Int, 0, "CustomEffBg", 0, 3,
     "background: 0 its own, 1 the outgoing slide's, 2 the incoming one's, 3 both blended"},
    {"CoverMode", Bool, 1, "CoverMode", 0, 0, "cover the slide area (else fit inside it)"},
    {"opt_scr_width", Int, 1920, "opt_scr_width", 1, 16384, "its design width"},
    {"opt_scr_height", Int, 1080, "opt_scr_height", 1, 16384, "its design height"},
    {"CustomEffTime", Int, 2000, "CustomEffTime", 0, 86400000, "the length of its slide, ms"},
};

// Made at start-up: the descriptor tables hand out their rows by kind.
const TTransitionKind kKinds[] = {
    {show::kEffectDissolve, "dissolve", Other, false, MakeCrossfade,
     "crossfade: the incoming slide drawn over the outgoing one",
     show::EffectParams(show::kEffectDissolve)},
    {show::kEffectHourhand, "hourhand", Other, false, MakeHourhand,
     "a hand sweeping round a pivot beside the slide; the centre position gives the clock wipe",
     show::EffectParams(show::kEffectHourhand)},
    {show::kEffectShapes, "shapes", Other, false, MakeShapes,
     "a growing circle, rhomb or square reveals the incoming slide",
     show::EffectParams(show::kEffectShapes)},
    {show::kEffectGates, "gates", Other, false, MakeGates,
     "straight edges opening from, or closing to, the slide's centre",
     show::EffectParams(show::kEffectGates)},
    {show::kEffectPage, "page", Other, false, MakePage,
     "a straight edge sweeping across from an edge or a corner",
     show::EffectParams(show::kEffectPage)},
    {show::kEffectMosaic, "mosaic", Other, false, MakeMosaic, "cells fading in in random order",
     show::EffectParams(show::kEffectMosaic)},
    {show::kEffectPush, "push", Push, false, MakePush,
     "the incoming slide pushes the outgoing one off", show::EffectParams(show::kEffectPush)},
    {show::kEffectSlide, "slide", Other, false, MakeSlide,
     "the incoming slide slides in over the outgoing one", show::EffectParams(show::kEffectSlide)},
    {show::kEffectCurling, "curling", Other, true, MakeCurl, "a page curl rolling over a cylinder",
     show::EffectParams(show::kEffectCurling)},
    {show::kEffectFlip, "flip", Overturn, true, MakeFlip, "the slide turns over in 3D",
     show::EffectParams(show::kEffectFlip)},
    {show::kEffectSwap, "swap", TwoSlides, true, MakeSwap,
     "both slides move in 3D and change places", show::EffectParams(show::kEffectSwap)},
    {show::kEffectCustom, "custom", SlideBased, false, MakeSlideBased,
     "a slide of its own plays the transition (any other name)", kSlideBasedOptions},
};

}  // namespace

// Returns the whole array as a span, in table order, which is the same order the lookup scans.
std::span<const TTransitionKind> TransitionKinds() {
  return kKinds;
}

// A linear scan: if two rows share a kind value, the first one wins. An unmatched kind gives null,
// which MakeTransitionFilter turns into the crossfade.
const TTransitionKind* FindTransitionKind(uint32_t kind) {
  for (const TTransitionKind& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

// Other breaks out to the shared return after the switch, so any value not listed also gets
// "other".
std::string_view FamilyName(gfx::TTransitionFamily family) {
  switch (family) {
    case Overturn:
      return "overturn";
    case TwoSlides:
      return "two slides";
    case Push:
      return "push";
    case SlideBased:
      return "slide-based";
    case Other:
      break;
  }
  return "other";
}

int FirstSet(const std::vector<bool>& flags) {
  // For {false, true, true} this gives 1; an empty vector gives -1.
  const auto at = std::find(flags.begin(), flags.end(), true);
  return at == flags.end() ? -1 : static_cast<int>(at - flags.begin());
}

int FourDirectionCode(const show::TDaxEffect& effect) {
  // Maps the flag's index to a code: index 0 gives 2, 1 gives 4, 2 gives 1 and 3 gives 3. A first
  // set flag at index 4 or beyond gives 0, the same as none set, and the flip and swap factories
  // return null for 0.
  static constexpr int kCodes[] = {2, 4, 1, 3};
  const int k = FirstSet(effect.Flags("direction"));
  return k >= 0 && k < 4 ? kCodes[k] : 0;
}

TRef<gfx::TDrawFilter> MakeCrossfade(const TKindArgs& args) {
  // Only the frame's slide rectangle and duration are passed; the soft width is not.
  return MakeRef<gfx::TCrossfadeFilter>(args.frame.slide, args.frame.duration);
}

TRef<gfx::TDrawFilter> MakeTransitionFilter(const show::TDaxFilter& holder,
                                            const gfx::TIntRect& frame, gfx::TDrawItem* previous,
                                            int gpuClass) {
  // No effect, or an empty rectangle, returns null before anything else is read, which is what
  // lets the next line dereference holder.effect.
  if (!holder.HasEffect() || frame.Empty()) return nullptr;
  const show::TDaxEffect& effect = *holder.effect;
  // The descriptor's smoothline: the entry's own, or its kind's default when the entry has
  // none (the holder's copy has no default), already kept as 0.001 below 0.1.
  const double softWidth = frame.Width() * effect.Smoothness();
  // The frame takes the holder's duration. A frame 1920 wide with a smoothness of 0.05 gives a
  // soft width of 96 pixels.
  const TKindArgs args{effect, holder, {frame, softWidth, holder.duration}, previous, gpuClass};
  const TTransitionKind* kind = FindTransitionKind(effect.type);
  // A kind that is found but whose factory returns null also ends in the crossfade. Flip or swap
  // with no direction flag set is one such case.
  TRef<gfx::TDrawFilter> filter = kind ? kind->make(args) : nullptr;
  return filter ? filter : MakeCrossfade(args);
}

void RegisterTransitions() {
  // After this call, the show library reaches every kind through MakeTransitionFilter.
  show::SetDrawFilterMaker(MakeTransitionFilter);
}

}  // namespace dax::transitions
