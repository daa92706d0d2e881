// Colour filters of keyframes: the registry, the seven filters, and the look-up tables a
// chain of them becomes for grading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Bitmap.h"
#include "show/ObjectFilter.h"

namespace dax::show {

using TFilterFactory = TRef<TObjectFilter> (*)();

// One registry entry; the registry is a singly linked list in registration order.
struct TFilterInfo {
  TFilterFactory create = nullptr;
  std::string name;
  std::string displayName;
  const TFilterInfo* next = nullptr;
};

// The first entry: "Levels", "Colorization", "BrightContrast", "HSL", "Colorisation2",
// "Colorisation3", "Invert".
const TFilterInfo* FilterRegistry();
// The entry named `name` in any case; null when none.
const TFilterInfo* FindFilterInfo(std::string_view name);

// The registered filter named like `object`, loaded from it; null for unknown names or
// when loading fails.
TRef<TObjectFilter> CreateFilter(const ini::TIniObject& object);
// The keyframe loader: `previous` when it matches the object's "id" and "$rev", else a
// new filter.
TRef<TObjectFilter> LoadFilter(const ini::TIniObject& object, const TRef<TObjectFilter>& previous);

// A filter whose keys are described by its option table. Values live in the filter: the
// editor operations never write the document.
class TTableFilter : public TObjectFilter {
 public:
  bool Load(const ini::TIniObject& object, const std::string& id) override;
  int ParamCount() const override;
  const TFilterParamInfoArray& ParamTable() const override;
  std::string ParamText(int index) const override;
  bool SetParamText(int index, std::string_view text) override;

  // The value of row `index` (a colour as 0xAARRGGBB); 0 when out of range.
  double Param(int index) const;
  // The text of a choice row.
  const std::string& ParamChoice(int index) const;

 protected:
  explicit TTableFilter(const TFilterParamInfoArray& infos);
  ~TTableFilter() override = default;
  // Called after the values changed, to derive working constants.
  virtual void Prepare() {}

 private:
  const TFilterParamInfoArray& infos_;
  std::vector<double> values_;
  std::vector<std::string> choices_;
};

class TLinearGenerator : public TTableFilter {
 protected:
  using TTableFilter::TTableFilter;
  ~TLinearGenerator() override = default;
};

class TBrightContrastGenerator : public TLinearGenerator {
 public:
  TBrightContrastGenerator();
  void Apply(uint8_t* const* rows, int width, int rowCount) override;
  std::string DisplayText() const override;
  // The per-channel table.
  uint8_t Map(int v) const { return map_[v]; }

 protected:
  void Prepare() override;

 private:
  uint8_t map_[256] = {};
};

class TInvertColor : public TLinearGenerator {
 public:
  TInvertColor();
  void Apply(uint8_t* const* rows, int width, int rowCount) override;
};

class TLevelsGenerator : public TTableFilter {
 public:
  TLevelsGenerator();
  void Apply(uint8_t* const* rows, int width, int rowCount) override;
  std::string DisplayText() const override;
  uint8_t Map(int v) const { return map_[v]; }

 protected:
  void Prepare() override;

 private:
  uint8_t map_[256] = {};
};

class TColorizationGenerator : public TTableFilter {
 public:
  TColorizationGenerator();
  TFilterKind Kind() const override;
  void Apply(uint8_t* const* rows, int width, int rowCount) override;
  std::string DisplayText() const override;

 protected:
  // The target of channel value `v` for colour component `c` and luminance `l`.
  virtual int Target(int l, int c, int v) const;
  void Prepare() override;

 private:
  int amount_ = 256;
  int color_[3] = {};  // r, g, b
};

class TColorMultiply : public TColorizationGenerator {
 public:
  TColorMultiply() = default;
  // Per channel: the target depends on the channel's own value only.
  TFilterKind Kind() const override;

 protected:
  int Target(int l, int c, int v) const override;
};

class TDoubleColorMultiply : public TColorizationGenerator {
 public:
  TDoubleColorMultiply() = default;
  // Per channel: the target depends on the channel's own value only.
  TFilterKind Kind() const override;

 protected:
  int Target(int l, int c, int v) const override;
};

class THSLGenerator : public TTableFilter {
 public:
  THSLGenerator();
  TFilterKind Kind() const override;
  void Apply(uint8_t* const* rows, int width, int rowCount) override;
  std::string DisplayText() const override;

 protected:
  void Prepare() override;

 private:
  int hue_ = 0;
  int saturation_ = 0;
  int lightness_ = 0;
};

// The 0...255 HSL model of "HSL" (hue 42.5 units per sixth of the circle).
struct THsl {
  double h = 0, s = 0, l = 0;
};
THsl RgbToHsl(int r, int g, int b);
// Rounded to nearest, so that a round trip is the identity.
void HslToRgb(const THsl& hsl, uint8_t& r, uint8_t& g, uint8_t& b);

// The largest kind among the chain's enabled filters (ending at the first cross-channel
// one); a value filter followed by a larger kind is logged and the walk goes on.
TFilterKind ChainKind(const TObjectFilter* chain);

// A grading table as CPU data: a 32 × 1024 A8R8G8B8 volume table (lattice colour (r, g, b)
// at pixel (r, b × 32 + g)) or a 256 × 16 strip. The drawer makes its textures.
struct TGradeTable {
  bool volume = false;
  std::shared_ptr<const TBitmap> bitmap;
};

// The filter chain of a keyframe and the table made from it.
class TColorGradeWrapper {
 public:
  TColorGradeWrapper() = default;
  explicit TColorGradeWrapper(TRef<TObjectFilter> chain) : chain_(std::move(chain)) {}

  const TRef<TObjectFilter>& Chain() const { return chain_; }
  // A different chain object makes the table dirty.
  void SetChain(TRef<TObjectFilter> chain);
  // The sum of the chain's "$rev" values (unsigned, wrapping), in decimal.
  std::string Signature() const;
  // True when the table is to be rebuilt (new chain or signature).
  bool Dirty() const;
  const TGradeTable& Table() const { return table_; }

 private:
  friend const TGradeTable& BuildLookup(TColorGradeWrapper&, TFilterKind,
                                        std::shared_ptr<const TBitmap>);
  TRef<TObjectFilter> chain_;
  const TObjectFilter* builtChain_ = nullptr;
  std::string builtSignature_;
  const TBitmap* builtSource_ = nullptr;
  bool built_ = false;
  TGradeTable table_;
};

// The wrapper's table for `kind` (cross-channel: the volume, else the strip), rebuilt when
// the chain, its signature or the shape changed. `source`, when given, replaces the
// identity content (same size as the shape's table, else ignored).
const TGradeTable& BuildLookup(TColorGradeWrapper& wrapper, TFilterKind kind,
                               std::shared_ptr<const TBitmap> source = nullptr);

// The identity tables.
TBitmap IdentityVolume();
TBitmap IdentityStrip();

}  // namespace dax::show
