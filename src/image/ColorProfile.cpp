/*
 * Builds, compares and applies ICC colour profiles through LittleCMS. Profiles carry their raw
 * bytes. The built-in sRGB and Adobe RGB profiles are made once and shared. The display profile
 * sits behind its own mutex. Embedded or file profiles that name sRGB are mapped back to the
 * built-in one. MakeColorTransform prefers a precomputed 32x1024 lattice image opened through the
 * show and otherwise falls back to LittleCMS. Single colours go through each profile's own lattice
 * table, built once and read with trilinear interpolation in LookupLattice.
 */
#include "image/ColorProfile.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>

#include "image/ImageLoader.h"

namespace dax::image {
namespace {

constexpr char kSrgbMarker[] = "sRGB IEC61966-2.1";
constexpr size_t kSrgbMarkerWindow = 512;

// Takes the handle and closes it in every case. The first save call only asks for the size and the
// second fills the buffer. A null handle or any failure yields an empty vector, which SameAs and
// Apply treat as unusable bytes.
std::vector<uint8_t> SaveProfile(cmsHPROFILE profile) {
  std::vector<uint8_t> bytes;
  cmsUInt32Number size = 0;
  if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  if (profile) cmsCloseProfile(profile);
  return bytes;
}

std::vector<uint8_t> MakeAdobeRgbBytes() {
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  // One curve serves all three channels.
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(gamma);
  if (profile) {
    // The description tag is written before saving, so the stored bytes carry the name.
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", "Adobe RGB (1998)");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
  }
  return SaveProfile(profile);
}

// Null means no platform profile; DisplayProfile then answers with the built-in sRGB.
std::mutex gDisplayLock;
TRef<TColorProfile> gDisplay;

// Pointer identity is tested first, so two nulls count as the same; otherwise both must exist and
// hold equal non-empty bytes.
bool SameProfile(const TRef<TColorProfile>& a, const TRef<TColorProfile>& b) {
  return a.Get() == b.Get() || (a && b && a->SameAs(*b));
}

}  // namespace

TColorProfile::TColorProfile(std::string name, std::vector<uint8_t> bytes)
    : name_(std::move(name)), bytes_(std::move(bytes)) {}

bool TColorProfile::SameAs(const TColorProfile& other) const {
  return this == &other || (!bytes_.empty() && bytes_ == other.bytes_);
}

const TBitmap* TColorProfile::ColorTable() {
  // Concurrent first callers wait for a single build; after that, table_ is read without a lock.
  std::call_once(tableOnce_, [this] {
    auto table = std::make_unique<TBitmap>(kLatticeSteps, kLatticeSteps * kLatticeSteps,
                                           TPixelFormat::A8R8G8B8);
    // In the lattice, x is the red step and y is the blue step times 32 plus the green step. For
    // example, steps r=1, g=2, b=3 sit at (1, 98) and hold 0xFF081018.
    for (int b = 0; b < kLatticeSteps; ++b)
      for (int g = 0; g < kLatticeSteps; ++g)
        for (int r = 0; r < kLatticeSteps; ++r)
          table->SetPixel(
              r, b * kLatticeSteps + g,
              0xFF000000u | LatticeValue(r) << 16 | LatticeValue(g) << 8 | LatticeValue(b));
    // The transform takes counted references, so one is shared from the raw pointer.
    TRef<TColorProfile> self = TRef<TColorProfile>::Share(this);
    TICCColorTransform transform(BuiltinSrgbProfile(), self);
    // A profile with the same bytes as sRGB keeps the untransformed lattice as its table. The byte
    // comparison below could otherwise take an unchanged lattice for a failed transform.
    if (SameAs(*BuiltinSrgbProfile())) {
      table_ = std::move(table);
      return;
    }
    TBitmap before = *table;
    transform.Apply(*table);
    // A transform that could not be made leaves the lattice as it was: no table then.
    if (table->Bytes() != before.Bytes()) table_ = std::move(table);
  });
  return table_.get();
}

uint32_t TColorProfile::ConvertColor(uint32_t argb) {
  const TBitmap* table = ColorTable();
  return table ? LookupLattice(*table, argb) : argb;
}

// Falls back to the input colour when the table is not a 32x1024 bitmap of 4-byte pixels, so a
// malformed precomputed table leaves colours unchanged.
uint32_t LookupLattice(const TBitmap& table, uint32_t argb) {
  if (table.Width() != kLatticeSteps || table.Height() != kLatticeSteps * kLatticeSteps ||
      BytesPerPixel(table.Format()) != 4)
    return argb;
  int index[3];
  int64_t frac[3];
  const int channel[3] = {static_cast<int>(argb >> 16 & 255), static_cast<int>(argb >> 8 & 255),
                          static_cast<int>(argb & 255)};
  for (int c = 0; c < 3; ++c) {
    int64_t coord = static_cast<int64_t>(channel[c]) * 7967;  // 255 maps to just under 31.0
    // The index is capped at 30 so that its upper neighbour stays on the lattice. For example, 255
    // gives coord 2031585, index 30 and frac 65505, close to the last step; 128 gives index 15 and
    // frac 36736.
    index[c] = std::min<int>(static_cast<int>(coord >> 16), kLatticeSteps - 2);
    frac[c] = coord - (static_cast<int64_t>(index[c]) << 16);
  }
  auto at = [&](int dr, int dg, int db, int shift) -> int64_t {
    // Neighbour (dr, dg, db) is read at x = red index and y = blue index times 32 plus green
    // index, the layout ColorTable writes.
    uint32_t p = table.Pixel(index[0] + dr, (index[2] + db) * kLatticeSteps + index[1] + dg);
    return p >> shift & 255;
  };
  auto lerp = [](int64_t a, int64_t b, int64_t f) {
    // This is a 16.16 blend rounded to nearest, with exact halves going down.
    return (a * (65536 - f) + b * f + 0x7FFF) >> 16;
  };
  // Alpha is copied from the input; only the three colour bytes are looked up.
  uint32_t out = argb & 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    // Each channel (shift 16, 8, 0) is interpolated on its own: first along red on four edges,
    // then along green, then along blue.
    int64_t c00 = lerp(at(0, 0, 0, shift), at(1, 0, 0, shift), frac[0]);
    int64_t c10 = lerp(at(0, 1, 0, shift), at(1, 1, 0, shift), frac[0]);
    int64_t c01 = lerp(at(0, 0, 1, shift), at(1, 0, 1, shift), frac[0]);
    int64_t c11 = lerp(at(0, 1, 1, shift), at(1, 1, 1, shift), frac[0]);
    int64_t c0 = lerp(c00, c10, frac[1]);
    int64_t c1 = lerp(c01, c11, frac[1]);
    int64_t v = std::clamp<int64_t>(lerp(c0, c1, frac[2]), 0, 255);
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

TRef<TColorProfile> BuiltinSrgbProfile() {
  // Every call returns the same object, so SameProfile's pointer test recognises it.
  static TColorProfile* profile = new TColorProfile("sRGB", SaveProfile(cmsCreate_sRGBProfile()));
  return TRef<TColorProfile>::Share(profile);
}

TRef<TColorProfile> BuiltinAdobeRgbProfile() {
  static TColorProfile* profile = new TColorProfile("AdobeRGB", MakeAdobeRgbBytes());
  return TRef<TColorProfile>::Share(profile);
}

TRef<TColorProfile> DisplayProfile() {
  std::lock_guard<std::mutex> guard(gDisplayLock);
  // Returning a counted copy lets callers keep their profile even after SetDisplayProfile replaces
  // it.
  return gDisplay ? gDisplay : BuiltinSrgbProfile();
}

void SetDisplayProfile(std::vector<uint8_t> bytes) {
  TRef<TColorProfile> profile;
  // The bytes are parsed before the lock is taken. Empty bytes leave the profile null, which
  // restores the sRGB fallback.
  if (!bytes.empty()) profile = ProfileFromEmbedded(std::move(bytes), "Display");
  std::lock_guard<std::mutex> guard(gDisplayLock);
  gDisplay = profile;
}

TRef<TColorProfile> ProfileFromEmbedded(std::vector<uint8_t> bytes, const std::string& fileName) {
  if (bytes.empty()) return nullptr;
  // Only the first 512 bytes are searched, or fewer for a short profile. The marker length leaves
  // out its terminating NUL.
  const size_t window = std::min(bytes.size(), kSrgbMarkerWindow);
  const size_t markerLen = sizeof(kSrgbMarker) - 1;
  auto end = bytes.begin() + static_cast<ptrdiff_t>(window);
  if (std::search(bytes.begin(), end, kSrgbMarker, kSrgbMarker + markerLen) != end)
    return BuiltinSrgbProfile();
  // Bytes identical to the built-in sRGB also map to the shared object rather than a duplicate.
  if (BuiltinSrgbProfile()->Bytes() == bytes) return BuiltinSrgbProfile();
  return MakeRef<TColorProfile>(fileName, std::move(bytes));
}

TRef<TColorProfile> ProfileForSetting(const std::string& value, const TShowOpener& opener) {
  if (value.empty()) return nullptr;
  if (value == "sRGB") return BuiltinSrgbProfile();
  if (value == "AdobeRGB") return BuiltinAdobeRgbProfile();
  if (value == "ZedidUZE" || value == "?") return DisplayProfile();
  if (!opener) return nullptr;
  std::unique_ptr<TStream> stream = opener(value);
  if (!stream) return nullptr;
  constexpr int64_t kMaxProfileBytes = 64 << 20;
  // The size counts from the current position to the end. Zero, negative or more than 64 MiB gives
  // no profile.
  int64_t size = stream->Size() - stream->Position();
  if (size <= 0 || size > kMaxProfileBytes) return nullptr;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (stream->Read(bytes.data(), bytes.size()) != bytes.size()) return nullptr;
  // LittleCMS parses the bytes only to reject invalid data; the handle is closed at once and the
  // bytes are kept.
  cmsHPROFILE check =
      cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  if (!check) return nullptr;
  cmsCloseProfile(check);
  // A file that names sRGB resolves to the built-in profile; any other is named after the setting
  // value.
  return ProfileFromEmbedded(std::move(bytes), value);
}

void TICCColorTransform::Apply(TBitmap& bitmap) {
  if (BytesPerPixel(bitmap.Format()) != 4 || bitmap.Empty() || !Source() || !Destination()) return;
  const auto& src = Source()->Bytes();
  const auto& dst = Destination()->Bytes();
  if (src.empty() || dst.empty()) return;
  // Process-wide in LittleCMS: set once rather than raced on by every transform.
  static std::once_flag adaptation;
  std::call_once(adaptation, [] { cmsSetAdaptationState(0); });
  // Both profiles are reopened from their bytes on every Apply. Each handle is closed at the end
  // whether or not the transform was built.
  cmsHPROFILE in = cmsOpenProfileFromMem(src.data(), static_cast<cmsUInt32Number>(src.size()));
  cmsHPROFILE out = cmsOpenProfileFromMem(dst.data(), static_cast<cmsUInt32Number>(dst.size()));
  cmsHTRANSFORM transform = nullptr;
  if (in && out)
    transform = cmsCreateTransform(in, TYPE_BGRA_8, out, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
  if (transform) {
    for (int y = 0; y < bitmap.Height(); ++y) {
      uint8_t* row = bitmap.Scanline(y);
      // Converts one scanline per call, in place, covering Width() pixels of the row.
      cmsDoTransform(transform, row, row, static_cast<cmsUInt32Number>(bitmap.Width()));
    }
    cmsDeleteTransform(transform);
  }
  if (in) cmsCloseProfile(in);
  if (out) cmsCloseProfile(out);
}

TDaxViewerColorTransform::TDaxViewerColorTransform(TRef<TColorProfile> source,
                                                   TRef<TColorProfile> destination, TBitmap table)
    : TColorTransform(std::move(source), std::move(destination)), table_(std::move(table)) {}

void TDaxViewerColorTransform::Apply(TBitmap& bitmap) {
  if (BytesPerPixel(bitmap.Format()) != 4) return;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      bitmap.SetPixel(x, y, LookupLattice(table_, bitmap.Pixel(x, y)));
}

std::string PrecomputedTableName(const TColorProfile& source) {
  // For example, a source named "sRGB" looks for "ColorSpaceExe_sRGB].KVGFX".
  return "ColorSpaceExe_" + source.Name() + "].KVGFX";
}

TRef<TColorTransform> MakeColorTransform(const TRef<TColorProfile>& source,
                                         const TRef<TColorProfile>& destination,
                                         const TShowOpener& opener) {
  if (!source || !destination || SameProfile(source, destination)) return nullptr;
  if (opener) {
    std::string name = PrecomputedTableName(*source);
    if (std::unique_ptr<TStream> stream = opener(name)) {
      TImage table = OpenImage(std::move(stream), name);
      // Only a 32x1024 image is taken as a table; anything else falls back to LittleCMS.
      if (table && table.Width() == kLatticeSteps &&
          table.Height() == kLatticeSteps * kLatticeSteps) {
        try {
          TLevelBitmap level = table.Store()->GetMipLevel(0, TPixelFormat::A8R8G8B8);
          // The level bitmap is copied into the transform, which keeps it for every later Apply.
          return MakeRef<TDaxViewerColorTransform>(source, destination, *level);
        } catch (const std::exception&) {
          // An unreadable table falls through to LittleCMS.
        }
      }
    }
  }
  return MakeRef<TICCColorTransform>(source, destination);
}

uint32_t ConvertColorForTarget(const TRef<TColorProfile>& target, uint32_t argb) {
  // A null or sRGB target returns the colour at once, without building the lattice table.
  if (!target || target->SameAs(*BuiltinSrgbProfile())) return argb;
  return target->ConvertColor(argb);
}

}  // namespace dax::image
