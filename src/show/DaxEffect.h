// Transition descriptors: TDaxEffect describes one transition for the renderer, TDaxFilter
// is the transition attached to one prepared slide.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/RefObject.h"
#include "gfx/compose/TransitionDrawing.h"
#include "ini/IniFile.h"
#include "show/EffectParams.h"

namespace dax::show {

// Transition types executed by the renderer.
enum : uint32_t {
  kEffectDissolve = 1,
  kEffectHourhand = 2,
  kEffectShapes = 3,
  kEffectGates = 4,
  kEffectPage = 5,
  kEffectMosaic = 6,
  kEffectPush = 7,
  kEffectSlide = 8,
  kEffectCurling = 9,
  kEffectFlip = 10,
  kEffectSwap = 11,
  kEffectCustom = 12,
};

// The kind name of a type ("dissolve" ... "swap", "custom"); empty for unknown types.
std::string_view EffectTypeName(uint32_t type);

// One transition for the renderer. Its parameters are the ones its type's table names (see
// EffectParams.h); read them by name.
class TDaxEffect : public TRefObject {
 public:
  static constexpr double kDefaultSmoothness = 0.001;

  TDaxEffect() = default;
  // Every parameter of the type's table at its default.
  explicit TDaxEffect(uint32_t type);

  // Values below 0.1 (and NaN) are stored as 0.001.
  void SetSmoothness(double value);
  double Smoothness() const { return smoothness_; }

  // A copy of every array, the name and the smoothness; the description section is shared.
  TRef<TDaxEffect> Copy() const;

  // The number of variants the flags enable, by the roles in the type's table.
  int32_t CountVariants() const;
  // A copy in which only variant v (0 <= v < variant count) stays enabled.
  TRef<TDaxEffect> WithVariant(int32_t v) const;

  // The type's parameter table, in order.
  std::span<const TEffectParam> Params() const { return EffectParams(type); }
  // Values by name. A name the type does not have, or a parameter of another type, reads as
  // empty, false or 0.
  std::vector<bool> Flags(std::string_view name) const;
  bool Bool(std::string_view name) const;
  // An Int or the Seed.
  int32_t Int(std::string_view name) const;
  float Float(std::string_view name) const;
  // A COLORREF.
  uint32_t Color(std::string_view name) const;
  // The mosaic's seed, set for each slide; kinds without a seed ignore it.
  void SetSeed(int32_t seed);
  // Sets one row of the table from its document text; a text that does not convert gives the
  // row's default.
  void ReadParam(const TParamSlot& at, std::string_view text);

  // One flag list as "0" and "1".
  std::string FlagsText(std::string_view name) const;
  // The flag lists and booleans in table order, as "0" and "1": for curling "action(2)
  // direction(8) usecolor usevolume".
  std::string FlagsText() const;

  uint32_t type = 0;
  int32_t variantCount = 0;
  std::string name;
  // A custom transition's own description (type 12 only).
  TRef<ini::TIniSection> description;

 private:
  // The row of that name and type; null otherwise.
  const TParamSlot* Find(std::string_view name,
                         std::initializer_list<TEffectParamType> types) const;

  double smoothness_ = kDefaultSmoothness;
  // Each value sits in the slot its table row gives it (ParamLayout).
  std::vector<int32_t> intParams_;
  std::vector<float> floatParams_;
  std::vector<bool> flags_;
};

class TDaxFilter;
class TDaxSlide;

// Makes the drawing side's filter of a transition. The transitions library, above this one,
// registers it; until then transitions are cuts.
using TDrawFilterMaker = std::function<TRef<gfx::TDrawFilter>(
    const TDaxFilter& filter, const gfx::TIntRect& frame, gfx::TDrawItem* previous, int gpuClass)>;
void SetDrawFilterMaker(TDrawFilterMaker maker);

// The transition attached to one prepared slide by the slide producer: the holder the drawer
// asks for the filter, which it keeps.
class TDaxFilter : public gfx::TTransitionHolder {
 public:
  TDaxFilter();
  ~TDaxFilter() override;

  TRef<TDaxEffect> effect;
  double duration = 0;
  float smoothness = 0;
  double producerValue = 0;
  // A slide-based transition's own slide, made by the producer with the container and
  // prepared with it; none for every other kind.
  TRef<TDaxSlide> effectSlide;

  bool HasEffect() const override { return effect && duration > 0; }
  TRef<gfx::TDrawFilter> MakeFilter(const gfx::TIntRect& frame, gfx::TDrawItem* previous,
                                    int gpuClass) override;
};

}  // namespace dax::show
