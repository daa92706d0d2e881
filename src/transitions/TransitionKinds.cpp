#include "transitions/TransitionKinds.h"

#include <algorithm>
#include <cmath>

#include "transitions/Families.h"

namespace dax::transitions {
namespace {

using enum gfx::TTransitionFamily;

constexpr TTransitionKind kKinds[] = {
    {show::kEffectDissolve, "dissolve", Other, false, MakeCrossfade,
     "crossfade: the incoming slide drawn over the outgoing one"},
    {show::kEffectHourhand, "hourhand", Other, false, MakeHourhand,
     "a hand sweeping round a pivot beside the slide; the centre position gives the clock wipe"},
    {show::kEffectShapes, "shapes", Other, false, MakeShapes,
     "a growing circle, rhomb or square reveals the incoming slide"},
    {show::kEffectGates, "gates", Other, false, MakeGates,
     "straight edges opening from, or closing to, the slide's centre"},
    {show::kEffectPage, "page", Other, false, MakePage,
     "a straight edge sweeping across from an edge or a corner"},
    {show::kEffectMosaic, "mosaic", Other, false, MakeMosaic, "cells fading in in random order"},
    {show::kEffectPush, "push", Push, false, MakePush,
     "the incoming slide pushes the outgoing one off"},
    {show::kEffectSlide, "slide", Other, false, MakeSlide,
     "the incoming slide slides in over the outgoing one"},
    {show::kEffectCurling, "curling", Other, true, MakeCurl, "a page curl rolling over a cylinder"},
    {show::kEffectFlip, "flip", Overturn, true, MakeFlip, "the slide turns over in 3D"},
    {show::kEffectSwap, "swap", TwoSlides, true, MakeSwap,
     "both slides move in 3D and change places"},
    {show::kEffectCustom, "custom", SlideBased, false, MakeSlideBased,
     "a slide of its own plays the transition (any other name)"},
};

}  // namespace

std::span<const TTransitionKind> TransitionKinds() {
  return kKinds;
}

const TTransitionKind* FindTransitionKind(uint32_t kind) {
  for (const TTransitionKind& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

int FirstSet(const std::vector<bool>& flags) {
  const auto at = std::find(flags.begin(), flags.end(), true);
  return at == flags.end() ? -1 : static_cast<int>(at - flags.begin());
}

int FourDirectionCode(const show::TDaxEffect& effect) {
  static constexpr int kCodes[] = {2, 4, 1, 3};
  const int k = FirstSet(effect.Flags("direction"));
  return k >= 0 && k < 4 ? kCodes[k] : 0;
}

TRef<gfx::TDrawFilter> MakeCrossfade(const TKindArgs& args) {
  return MakeRef<gfx::TCrossfadeFilter>(args.frame.slide, args.frame.duration);
}

TRef<gfx::TDrawFilter> MakeTransitionFilter(const show::TDaxFilter& holder,
                                            const gfx::TIntRect& frame, gfx::TDrawItem* previous,
                                            int gpuClass) {
  if (!holder.HasEffect() || frame.Empty()) return nullptr;
  const show::TDaxEffect& effect = *holder.effect;
  // The descriptor's smoothline: the entry's own, or its kind's default when the entry has
  // none (the holder's copy has no default), already kept as 0.001 below 0.1.
  const double softWidth = frame.Width() * effect.Smoothness();
  const TKindArgs args{effect, holder, {frame, softWidth, holder.duration}, previous, gpuClass};
  const TTransitionKind* kind = FindTransitionKind(effect.type);
  TRef<gfx::TDrawFilter> filter = kind ? kind->make(args) : nullptr;
  return filter ? filter : MakeCrossfade(args);
}

void RegisterTransitions() {
  show::SetDrawFilterMaker(MakeTransitionFilter);
}

}  // namespace dax::transitions
