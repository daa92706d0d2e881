/*
 * Implements the keyframe colour filters and turns a chain of them into a grading table. A static
 * registry maps object names to factories; CreateFilter and LoadFilter look up an entry and then
 * either keep a matching previous filter or create and load a new one. TTableFilter reads and
 * edits its parameters through a per-class option table, and calls Prepare after every change so
 * that subclasses can rebuild their maps or constants. BuildLookup runs the chain's enabled
 * filters over an identity strip or volume. It caches the result in the wrapper until the chain,
 * its revision sum or the source changes.
 */
#include "show/ObjectFilters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "show/EffectDescriptors.h"

namespace dax::show {
namespace {

using enum TFilterParamType;

int Clamp255(int v) {
  return std::clamp(v, 0, 255);
}

// Truncation after a small lift, so that neutral settings give back every value whose
// float image lands a hair below it.
uint8_t TruncToByte(double v) {
  // The clamp keeps the cast defined for out-of-range sums. The lift turns 199.9999999 into 200,
  // while 199.5 still truncates to 199.
  v = std::clamp(v + 1e-6, 0.0, 255.0);
  return static_cast<uint8_t>(v);
}

uint32_t ColorArgb(const TColorValue& c) {
  // Packs alpha, red, green and blue from the high byte to the low one: grey 128 with alpha 255
  // gives 0xFF808080. A double holds any such value exactly.
  return (static_cast<uint32_t>(c.a) << 24) | (static_cast<uint32_t>(c.r) << 16) |
         (static_cast<uint32_t>(c.g) << 8) | c.b;
}

std::string ColorText(uint32_t argb) {
  char text[8];
  // Alpha is masked off, so 0xFF808080 prints as "#808080"; eight bytes hold the hash, six digits
  // and the terminator.
  std::snprintf(text, sizeof text, "#%06X", argb & 0xFFFFFFu);
  return text;
}

std::string NumberText(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// Applies a per-channel table to B, G, R and writes alpha 255.
void ApplyMap(const uint8_t (&map)[256], uint8_t* const* rows, int width, int rowCount) {
  for (int y = 0; y < rowCount; ++y) {
    uint8_t* p = rows[y];
    for (int x = 0; x < width; ++x, p += 4) {
      p[0] = map[p[0]];
      p[1] = map[p[1]];
      p[2] = map[p[2]];
      p[3] = 255;
    }
  }
}

// TTableFilter keeps a reference to its table, so the tables are namespace-scope constants that
// outlive every filter.
const TFilterParamInfoArray kBrightContrastParams = {
    {"bright", "Brightness", Number, -100, 100, 0},
    {"contrast", "Contrast", Number, -100, 100, 0},
};
const TFilterParamInfoArray kInvertParams = {};
const TFilterParamInfoArray kLevelsParams = {
    {"Min", "Input black", Number, 0, 255, 0},
    {"Med", "Midtones", Number, -100, 100, 0},
    {"Max", "Input white", Number, 0, 255, 255},
};
// A grey colour by default: "Colorization" then only desaturates.
const TFilterParamInfoArray kColorizationParams = {
    {"Amount", "Amount", Number, 0, 100, 100},
    {"Color", "Colour", Color, 0, 0xFFFFFFFF, 0xFF808080},
    {"Preset", "Preset", Choice, 0, 0, 0},
};
const TFilterParamInfoArray kHslParams = {
    {"Hue", "Hue", Number, -180, 180, 0},
    {"Saturation", "Saturation", Number, -100, 100, 0},
    {"Lightness", "Lightness", Number, -100, 100, 0},
};

template <class T>
TRef<TObjectFilter> Make() {
  return MakeRef<T>();
}

struct TRegistry {
  std::vector<TFilterInfo> entries;
  TRegistry() {
    // This order is the walking order of the registry, and lookups match these names, not the
    // display names.
    entries = {
        {&Make<TLevelsGenerator>, "Levels", "Levels"},
        {&Make<TColorizationGenerator>, "Colorization", "Colorization"},
        {&Make<TBrightContrastGenerator>, "BrightContrast", "Brightness and contrast"},
        {&Make<THSLGenerator>, "HSL", "Hue, saturation and lightness"},
        {&Make<TColorMultiply>, "Colorisation2", "Colour multiply"},
        {&Make<TDoubleColorMultiply>, "Colorisation3", "Double colour multiply"},
        {&Make<TInvertColor>, "Invert", "Invert"},
    };
    // The links are set only after the vector is filled, and the vector never grows afterwards, so
    // the pointers stay valid. The last entry keeps next null, which ends each walk.
    for (size_t i = 0; i + 1 < entries.size(); ++i) entries[i].next = &entries[i + 1];
  }
};

const TRegistry& Registry() {
  static const TRegistry registry;
  return registry;
}

}  // namespace

// ---- Registry and loading

const TFilterInfo* FilterRegistry() {
  return &Registry().entries.front();
}

const TFilterInfo* FindFilterInfo(std::string_view name) {
  for (const TFilterInfo* info = FilterRegistry(); info; info = info->next)
    if (SameText(info->name, name)) return info;
  return nullptr;
}

TRef<TObjectFilter> CreateFilter(const ini::TIniObject& object) {
  const TFilterInfo* info = FindFilterInfo(object.Name());
  if (!info) return nullptr;
  TRef<TObjectFilter> filter = info->create();
  // The display name is set before Load; LoadFilter compares it later to tell whether a previous
  // filter belongs to the same registered class.
  filter->SetDisplayName(info->displayName);
  if (!filter->Load(object, FilterId(object))) return nullptr;
  return filter;
}

TRef<TObjectFilter> LoadFilter(const ini::TIniObject& object, const TRef<TObjectFilter>& previous) {
  const TFilterInfo* info = FindFilterInfo(object.Name());
  if (!info) return nullptr;
  // Reuse needs the same class, id and "$rev". A filter edited to "$rev" 5 that meets an object
  // still at 4 is replaced by a fresh filter loaded from the document.
  if (previous && previous->DisplayName() == info->displayName &&
      previous->Matches(object, FilterId(object))) {
    previous->Rebind(object);
    return previous;
  }
  return CreateFilter(object);
}

// ---- Option tables

TTableFilter::TTableFilter(const TFilterParamInfoArray& infos)
    : infos_(infos), values_(infos.size()), choices_(infos.size()) {
  // Values start at each row's default, so the Prepare called by subclass constructors works from
  // defaults before any Load.
  for (size_t i = 0; i < infos.size(); ++i) values_[i] = infos[i].def;
}

bool TTableFilter::Load(const ini::TIniObject& object, const std::string& id) {
  if (!TObjectFilter::Load(object, id)) return false;
  for (size_t i = 0; i < infos_.size(); ++i) {
    const TFilterParamInfo& info = infos_[i];
    switch (info.type) {
      case Number: {
        double v = object.ReadFloat(info.key, info.def);
        // NaN and infinities fall back to the default. Finite values are truncated toward zero and
        // then clamped, so a "bright" of 150.7 becomes 100 and -3.9 becomes -3.
        values_[i] = std::isfinite(v) ? std::clamp(std::trunc(v), info.min, info.max) : info.def;
        break;
      }
      case Color: {
        std::optional<TColorValue> c = ParseColorText(object.ReadString(info.key, ""));
        values_[i] = c ? ColorArgb(*c) : info.def;
        break;
      }
      case Choice:
        choices_[i] = object.ReadString(info.key, "");
        break;
    }
  }
  Prepare();
  return true;
}

int TTableFilter::ParamCount() const {
  return static_cast<int>(infos_.size());
}

const TFilterParamInfoArray& TTableFilter::ParamTable() const {
  return infos_;
}

double TTableFilter::Param(int index) const {
  return index >= 0 && index < ParamCount() ? values_[index] : 0;
}

const std::string& TTableFilter::ParamChoice(int index) const {
  static const std::string none;
  return index >= 0 && index < ParamCount() ? choices_[index] : none;
}

std::string TTableFilter::ParamText(int index) const {
  if (index < 0 || index >= ParamCount()) return {};
  switch (infos_[index].type) {
    case Number:
      return NumberText(values_[index]);
    case Color:
      return ColorText(static_cast<uint32_t>(values_[index]));
    case Choice:
      return choices_[index];
  }
  return {};
}

bool TTableFilter::SetParamText(int index, std::string_view text) {
  if (index < 0 || index >= ParamCount()) return false;
  const TFilterParamInfo& info = infos_[index];
  switch (info.type) {
    case Number: {
      // from_chars accepts no leading blanks, so the text is trimmed first. The number must then
      // use up the whole text and be finite, so "12abc" and "inf" are rejected while " 42.9 "
      // becomes 42.
      std::string_view t = TrimBlanks(text);
      double v = 0;
      auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
      if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return false;
      values_[index] = std::clamp(std::trunc(v), info.min, info.max);
      break;
    }
    case Color: {
      std::optional<TColorValue> c = ParseColorText(text);
      if (!c) return false;
      values_[index] = ColorArgb(*c);
      break;
    }
    case Choice:
      choices_[index] = std::string(text);
      break;
  }
  // Prepare rebuilds the derived values, then BumpRev raises "$rev". The raised revision changes
  // the wrapper's Signature, which makes BuildLookup rebuild the table.
  Prepare();
  BumpRev();
  return true;
}

// ---- The filters

TBrightContrastGenerator::TBrightContrastGenerator() : TLinearGenerator(kBrightContrastParams) {
  // A virtual call made in a base constructor would not reach this override, so each subclass
  // constructor calls Prepare itself to fill map_ from the defaults.
  Prepare();
}

void TBrightContrastGenerator::Prepare() {
  double bright = Param(0);
  double contrast = Param(1);
  // Contrast -100...100 becomes an angle of pi/2...0. Contrast 0 gives pi/4, a slope near 1;
  // contrast 100 gives 0, a steep slope; contrast -100 gives pi/2, a slope near 0.
  double angle = (100 - contrast) * std::numbers::pi * 0.0025;
  double k =
      std::abs(angle) <= 0.001 ? 10000 : std::min(10000.0, std::max(0.0, 1 / std::tan(angle)));
  // Equals 127.5 (1 - k) + k × bright, which pivots on mid-grey. With k = 1 every value shifts by
  // bright. With k = 2 and bright 0, value 100 maps to 72.5 (stored as 72) and 200 maps to 272.5
  // (stored as 255).
  double d = ((1 - k) * 0.5 + k * bright / 255) * 255;
  for (int v = 0; v < 256; ++v) map_[v] = TruncToByte(v * k + d);
}

void TBrightContrastGenerator::Apply(uint8_t* const* rows, int width, int rowCount) {
  ApplyMap(map_, rows, width, rowCount);
}

std::string TBrightContrastGenerator::DisplayText() const {
  return DisplayName() + " " + ParamText(0) + ", " + ParamText(1);
}

TInvertColor::TInvertColor() : TLinearGenerator(kInvertParams) {}

void TInvertColor::Apply(uint8_t* const* rows, int width, int rowCount) {
  for (int y = 0; y < rowCount; ++y) {
    uint8_t* p = rows[y];
    for (int x = 0; x < width; ++x, p += 4) {
      p[0] = static_cast<uint8_t>(255 - p[0]);
      p[1] = static_cast<uint8_t>(255 - p[1]);
      p[2] = static_cast<uint8_t>(255 - p[2]);
      p[3] = 255;
    }
  }
}

TLevelsGenerator::TLevelsGenerator() : TTableFilter(kLevelsParams) {
  Prepare();
}

void TLevelsGenerator::Prepare() {
  double lo = Param(0);
  double med = Param(1);
  double hi = Param(2);
  // Equal Max and Min would divide by zero, so s = 1 turns the map into a step: with both at 100,
  // value 100 maps to 0 and 101 maps to 255.
  double s = hi == lo ? 1 : 1 / (hi - lo);
  // Midtones 0 gives gamma 1, 50 gives 1/3 (brighter) and -50 gives 3 (darker). -100 would divide
  // by zero and takes 10 instead; the clamp turns the 0 that 100 gives into 0.1.
  double gamma = med == -100 ? 10 : (100 - med) / (med + 100);
  gamma = std::clamp(gamma, 0.1, 10.0);
  for (int v = 0; v < 256; ++v) {
    // Clamped: with Max below Min, s is negative and the power would be NaN.
    double x = std::clamp(std::max(0.0, v - lo) * s, 0.0, 1.0);
    // At the defaults x is v / 255 and gamma is 1, so 128 maps back to 128 thanks to TruncToByte's
    // lift.
    map_[v] = TruncToByte(std::pow(x, gamma) * 255);
  }
}

void TLevelsGenerator::Apply(uint8_t* const* rows, int width, int rowCount) {
  ApplyMap(map_, rows, width, rowCount);
}

std::string TLevelsGenerator::DisplayText() const {
  return DisplayName() + " " + ParamText(0) + ", " + ParamText(1) + ", " + ParamText(2);
}

TColorizationGenerator::TColorizationGenerator() : TTableFilter(kColorizationParams) {
  Prepare();
}

TFilterKind TColorizationGenerator::Kind() const {
  // When enabled, the filter mixes channels through luminance and needs the volume table; when
  // disabled it reports per-channel so that it forces no volume.
  return Disabled() ? TFilterKind::PerChannel : TFilterKind::CrossChannel;
}

void TColorizationGenerator::Prepare() {
  // Amount becomes a fixed-point factor out of 256: 100 gives 256 and 50 gives 128.
  amount_ = static_cast<int>(std::lround(Param(0) / 100 * 256));
  uint32_t argb = static_cast<uint32_t>(Param(1));
  color_[0] = static_cast<int>((argb >> 16) & 0xFF);
  color_[1] = static_cast<int>((argb >> 8) & 0xFF);
  color_[2] = static_cast<int>(argb & 0xFF);
}

int TColorizationGenerator::Target(int l, int c, int) const {
  // Luminance scaled by the component over 128: the default grey 128 targets l itself, which is
  // pure desaturation.
  return (l * c) >> 7;
}

void TColorizationGenerator::Apply(uint8_t* const* rows, int width, int rowCount) {
  for (int y = 0; y < rowCount; ++y) {
    uint8_t* p = rows[y];
    for (int x = 0; x < width; ++x, p += 4) {
      int b = p[0], g = p[1], r = p[2];
      int l = (r * 13933 + g * 46871 + b * 7471) >> 16;
      // The values are ordered r, g, b to match color_, and results go back to p[2 - ch] because
      // memory holds B, G, R.
      int in[3] = {r, g, b};
      for (int ch = 0; ch < 3; ++ch) {
        int v = in[ch];
        int delta = amount_ * (Target(l, color_[ch], v) - v);
        // Adding 255 before the arithmetic shift makes negative deltas round toward zero: amount
        // 128 with a difference of -1 gives -128, which shifts to 0 rather than -1.
        if (delta < 0) delta += 255;
        delta >>= 8;
        p[2 - ch] = static_cast<uint8_t>(Clamp255(v + delta));
      }
      p[3] = 255;
    }
  }
}

std::string TColorizationGenerator::DisplayText() const {
  const std::string& preset = ParamChoice(2);
  return DisplayName() + " " + (preset.empty() ? ParamText(1) : preset) + ", " + ParamText(0);
}

TFilterKind TColorMultiply::Kind() const {
  return TFilterKind::PerChannel;
}

int TColorMultiply::Target(int, int c, int v) const {
  return (c * v) / 256;
}

TFilterKind TDoubleColorMultiply::Kind() const {
  return TFilterKind::PerChannel;
}

int TDoubleColorMultiply::Target(int, int c, int v) const {
  // Doubled: component 128 gives v back unchanged, and 255 nearly doubles v, capped at 255.
  return std::min(255, (c * v) >> 7);
}

// ---- HSL

THsl RgbToHsl(int r, int g, int b) {
  int mx = std::max({r, g, b});
  int mn = std::min({r, g, b});
  THsl hsl;
  hsl.l = (mx + mn) / 2.0;
  if (mx == mn) return hsl;  // grey: hue and saturation 0
  double delta = mx - mn;
  // Saturation on 0...255: pure red (255, 0, 0) has l 127.5, which is below 128, so s = 255 × 255
  // / 255 = 255.
  hsl.s = hsl.l < 128 ? delta * 255 / (mx + mn) : delta * 255 / (511 - mx - mn);
  double h;
  if (r == mx)
    h = (g - b) / delta;
  else if (g == mx)
    h = (b - r) / delta + 2;
  else
    h = (r - g) / delta + 4;
  // Each sixth becomes 42.5 units: pure red gives 0, and pure green gives (0 - 0) / 255 + 2 = 2,
  // which is 85.
  h *= 42.5;
  if (h < 0) h += 255;
  if (h >= 255) h -= 255;
  hsl.h = h;
  return hsl;
}

namespace {

// One channel of the reverse conversion; `x` is the hue in sixths of the circle.
double HueChannel(double lo, double hi, double x) {
  x = std::fmod(x, 6);
  if (x < 0) x += 6;
  // A trapezoid: rising over 0...1, high over 1...3, falling over 3...4 and low over 4...6.
  if (x < 1) return lo + (hi - lo) * x;
  if (x < 3) return hi;
  if (x < 4) return lo + (hi - lo) * (4 - x);
  return lo;
}

uint8_t RoundToByte(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

void HslToRgb(const THsl& hsl, uint8_t& r, uint8_t& g, uint8_t& b) {
  double l = hsl.l;
  // The inverse of the forward saturation, on the same scale (its 511 included).
  double half = l < 128 ? l * hsl.s / 255 : hsl.s * (511 - 2 * l) / 510;
  double hi = l + half;
  double lo = l - half;
  double x = hsl.h / 42.5;
  // Red reads the curve two sixths ahead and blue two behind: hue 0 puts red at 2 (high), and
  // green at 0 and blue at 4 (both low).
  r = RoundToByte(HueChannel(lo, hi, x + 2));
  g = RoundToByte(HueChannel(lo, hi, x));
  b = RoundToByte(HueChannel(lo, hi, x - 2));
}

THSLGenerator::THSLGenerator() : TTableFilter(kHslParams) {
  Prepare();
}

TFilterKind THSLGenerator::Kind() const {
  return Disabled() ? TFilterKind::PerChannel : TFilterKind::CrossChannel;
}

void THSLGenerator::Prepare() {
  hue_ = static_cast<int>(std::lround(Param(0) / 360 * 256));
  // Percent becomes units out of 256: 100 gives 256, enough to push any value to 255 after the
  // clamp in Apply.
  saturation_ = static_cast<int>(std::lround(Param(1) * 2.56));
  lightness_ = static_cast<int>(std::lround(Param(2) * 2.56));
}

void THSLGenerator::Apply(uint8_t* const* rows, int width, int rowCount) {
  for (int y = 0; y < rowCount; ++y) {
    uint8_t* p = rows[y];
    for (int x = 0; x < width; ++x, p += 4) {
      THsl hsl = RgbToHsl(p[2], p[1], p[0]);
      if (hue_ != 0) {
        hsl.h = std::fmod(hsl.h + hue_, 255);
        if (hsl.h < 0) hsl.h += 255;
      }
      hsl.s = std::clamp(hsl.s + saturation_, 0.0, 255.0);
      hsl.l = std::clamp(hsl.l + lightness_, 0.0, 255.0);
      HslToRgb(hsl, p[2], p[1], p[0]);
      p[3] = 255;
    }
  }
}

std::string THSLGenerator::DisplayText() const {
  return DisplayName() + " " + ParamText(0) + ", " + ParamText(1) + ", " + ParamText(2);
}

// ---- Chains and tables

TFilterKind ChainKind(const TObjectFilter* chain) {
  TFilterKind kind = TFilterKind::PerChannel;
  bool valueSeen = false;
  bool any = false;
  for (const TObjectFilter* f = chain; f; f = f->Next().Get()) {
    if (f->Disabled()) continue;
    TFilterKind k = f->Kind();
    if (valueSeen && k > TFilterKind::Value) Log().Write("Error: Value filters can`t be combined");
    if (k == TFilterKind::Value) valueSeen = true;
    // Relies on the enum order Value < PerChannel < CrossChannel: a value filter followed by a
    // per-channel filter gives PerChannel.
    kind = any ? std::max(kind, k) : k;
    any = true;
    if (k == TFilterKind::CrossChannel) break;
  }
  return kind;
}

TBitmap IdentityVolume() {
  // There are 32 lattice steps per channel, and i × 8 + i / 4 spreads 0...31 over 0...255: 16
  // gives 132 and 31 gives 255.
  constexpr int n = 32;
  TBitmap table(n, n * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      uint8_t* p = table.Scanline(i * n + j);
      for (int k = 0; k < n; ++k, p += 4) {
        p[0] = static_cast<uint8_t>(i * 8 + i / 4);
        p[1] = static_cast<uint8_t>(j * 8 + j / 4);
        p[2] = static_cast<uint8_t>(k * 8 + k / 4);
        p[3] = 255;
      }
    }
  return table;
}

TBitmap IdentityStrip() {
  TBitmap table(256, 16);
  for (int y = 0; y < 16; ++y) {
    uint8_t* p = table.Scanline(y);
    for (int x = 0; x < 256; ++x, p += 4) {
      p[0] = p[1] = p[2] = static_cast<uint8_t>(x);
      p[3] = 255;
    }
  }
  return table;
}

void TColorGradeWrapper::SetChain(TRef<TObjectFilter> chain) {
  chain_ = std::move(chain);
}

std::string TColorGradeWrapper::Signature() const {
  // Untrusted 64-bit revisions: summed as unsigned so that overflow wraps.
  uint64_t sum = 0;
  for (const TObjectFilter* f = chain_.Get(); f; f = f->Next().Get())
    sum += static_cast<uint64_t>(f->Rev());
  return std::to_string(sum);
}

bool TColorGradeWrapper::Dirty() const {
  // The table is rebuilt when it was never built, when the chain head is another object, or when
  // the revision sum has moved.
  return !built_ || chain_.Get() != builtChain_ || Signature() != builtSignature_;
}

namespace {

bool FitsTable(const TBitmap& source, bool volume) {
  int w = volume ? 32 : 256;
  int h = volume ? 1024 : 16;
  return source.Width() == w && source.Height() == h &&
         (source.Format() == TPixelFormat::A8R8G8B8 || source.Format() == TPixelFormat::X8R8G8B8);
}

}  // namespace

const TGradeTable& BuildLookup(TColorGradeWrapper& wrapper, TFilterKind kind,
                               std::shared_ptr<const TBitmap> source) {
  bool volume = kind == TFilterKind::CrossChannel;
  if (source && !FitsTable(*source, volume)) source.reset();
  // A cached table is returned only when it is clean, has the requested shape and was made from
  // the same source pointer.
  if (!wrapper.Dirty() && wrapper.table_.bitmap && wrapper.table_.volume == volume &&
      wrapper.builtSource_ == source.get())
    return wrapper.table_;

  auto table = std::make_shared<TBitmap>(volume ? IdentityVolume() : IdentityStrip());
  if (source) {
    for (int y = 0; y < table->Height(); ++y) {
      std::memcpy(table->Scanline(y), source->Scanline(y), static_cast<size_t>(table->Width()) * 4);
    }
  }
  std::vector<TObjectFilter*> filters;
  for (TObjectFilter* f = wrapper.chain_.Get(); f; f = f->Next().Get())
    if (!f->Disabled()) filters.push_back(f);

  std::vector<uint8_t*> rows(static_cast<size_t>(table->Height()));
  for (int y = 0; y < table->Height(); ++y) rows[static_cast<size_t>(y)] = table->Scanline(y);
  // Tail first: the last filter of the chain sees the identity.
  for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
    TObjectFilter& f = **it;
    if (volume) {
      f.Apply(rows.data(), table->Width(), table->Height());
    } else {
      // Strip rows are identical, so only row 0 is filtered, then copied to the other 15 rows.
      f.Apply(rows.data(), table->Width(), 1);
      for (int y = 1; y < table->Height(); ++y)
        std::memcpy(rows[static_cast<size_t>(y)], rows[0], static_cast<size_t>(table->Width()) * 4);
    }
  }
  for (TObjectFilter* f = wrapper.chain_.Get(); f; f = f->Next().Get()) {
    f->SetBuiltRev(f->Rev());
    f->SetDirty(false);
  }

  wrapper.table_ = {volume, std::move(table)};
  wrapper.builtChain_ = wrapper.chain_.Get();
  wrapper.builtSignature_ = wrapper.Signature();
  wrapper.builtSource_ = source.get();
  wrapper.built_ = true;
  return wrapper.table_;
}

}  // namespace dax::show
