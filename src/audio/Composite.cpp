/*
 * Reads and writes composite sound descriptions and computes their volume envelopes. A description
 * is kCompositeMarker followed by INI text with one numbered section per item (file, time line,
 * begin, duration) and Vol_ sections holding envelope points. Several marked pieces can follow one
 * another, each shifted by the durations before it. Each envelope's points, with times in ms and
 * 1000 as unity volume, are built into segments keyed by byte position at four bytes per frame.
 * SetExact, Step and Fill walk those segments to give a gain per frame, and a list multiplies its
 * envelopes' levels.
 */
#include "audio/Composite.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "foundation/Numbers.h"
#include "ini/IniFile.h"

namespace dax::audio {
namespace {

// Beyond any show; keeps ms × 176 400 inside 64 bits.
constexpr double kMaxMs = 1e13;
// A larger FadeCount is read as no envelopes at all.
constexpr int64_t kMaxFadeCount = 1000000;
// This is the ramp length of the guard envelope at each end; for sounds under 20 ms it is half the
// duration.
constexpr double kGuardFadeMs = 10;
// kSamplesPerSec and kUnityFixed convert sample:fixed pairs to ms and to the volume scale where
// 1000 is unity.
constexpr double kSamplesPerSec = 44100;
constexpr double kUnityFixed = 65536;
constexpr const char* kMainSection = "Main";
constexpr const char* kMainVolumeOwner = "MainVolume";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool Finite(double v) {
  return std::isfinite(v);
}

std::string Lower(std::string_view text) {
  std::string s(text);
  // Only ASCII letters change; other bytes stay as they are.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Decimal digits as the writer prints an index: no sign, no leading zero.
std::optional<int64_t> ParseIndex(std::string_view text) {
  // At most 18 digits keeps the value below INT64_MAX. "07" is refused and "0" is read.
  if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The point sections of one document: owner (item index or "mainvolume", lower case) ->
// envelope index -> point index -> section. One pass over the sections, so a large
// "FadeCount" costs nothing where no envelope was written.
using TPointSections = std::map<int64_t, const ini::TIniSection*>;
using TEnvelopeSections = std::map<int64_t, TPointSections>;
using TVolumeSections = std::map<std::string, TEnvelopeSections>;

TVolumeSections IndexVolumeSections(const ini::TIniFile& doc) {
  TVolumeSections index;
  for (const ini::TIniSection* section : doc.Sections()) {
    const std::string& name = section->Name();
    // Names take the form Vol_<owner>_<envelope>_<point>, with the prefix in any case. Splitting
    // from the right lets an owner hold underscores, so Vol_a_b_1_3 gives owner "a_b", envelope 1,
    // point 3.
    if (name.size() < 4 || Lower(name.substr(0, 4)) != "vol_") continue;
    std::string_view rest(name);
    rest.remove_prefix(4);
    size_t last = rest.rfind('_');
    // A last underscore at position 0 would leave no room for an envelope index before it.
    if (last == std::string_view::npos || last == 0) continue;
    size_t middle = rest.rfind('_', last - 1);
    if (middle == std::string_view::npos) continue;
    auto envelope = ParseIndex(rest.substr(middle + 1, last - middle - 1));
    auto point = ParseIndex(rest.substr(last + 1));
    if (!envelope || !point) continue;
    // The last section of a name wins, as a look-up by name finds it.
    index[Lower(rest.substr(0, middle))][*envelope][*point] = section;
  }
  return index;
}

void ReadEnvelopes(const TVolumeSections& index, const std::string& owner, int64_t fadeCount,
                   TVolumeParamsList& list) {
  if (fadeCount < 0 || fadeCount > kMaxFadeCount) return;
  auto found = index.find(Lower(owner));
  if (found == index.end()) return;
  for (const auto& [envelopeIndex, points] : found->second) {
    // Envelope indexes may skip numbers, and reading ends at the first index that is not below
    // FadeCount.
    if (envelopeIndex >= fadeCount) break;
    TVolumeParams* envelope = nullptr;
    int64_t expected = 0;
    for (const auto& [pointIndex, section] : points) {
      // Points must run 0, 1, 2 without a gap, and a gap or a missing or negative volume ends that
      // envelope. An envelope with no valid first point adds nothing, so later envelopes move down
      // in the list.
      if (pointIndex != expected++) break;
      double volume = section->ReadFloat("1", -1);
      if (volume < 0) break;
      if (!envelope) envelope = &list.Add();
      envelope->AddPoint(section->ReadFloat("0", 0), volume);
    }
  }
}

void WriteEnvelopes(ini::TIniFile& doc, const std::string& section, const std::string& owner,
                    const TVolumeParamsList& list) {
  doc.WriteInteger(section, "FadeCount", static_cast<int32_t>(list.WrittenCount()));
  size_t e = 0;
  for (const auto& envelope : list.Items()) {
    // Guard envelopes are not written, and e counts only the written ones, so the indexes match
    // FadeCount.
    if (envelope->Guard()) continue;
    const auto& points = envelope->Points();
    for (size_t p = 0; p < points.size(); ++p) {
      std::string name = "Vol_" + owner + "_" + std::to_string(e) + "_" + std::to_string(p);
      doc.WriteFloat(name, "0", points[p].time);
      doc.WriteFloat(name, "1", points[p].volume);
    }
    ++e;
  }
}

// Where the next piece starts: a marker at the start of a line. A marker inside a value (a
// file name that is itself a description) does not cut the text.
size_t NextPiece(std::string_view text, size_t from) {
  for (size_t at = text.find(kCompositeMarker, from); at != std::string_view::npos;
       at = text.find(kCompositeMarker, at + 1)) {
    // at is never 0 here, because the search starts after a marker.
    if (text[at - 1] == '\n' || text[at - 1] == '\r') return at;
  }
  return std::string_view::npos;
}

}  // namespace

int64_t CompositeBytes(double ms) {
  if (std::isnan(ms)) return 0;
  ms = std::clamp(ms, -kMaxMs, kMaxMs);
  // The result is rounded down to whole 4-byte frames. At 176 400 bytes per second, 1.01 ms is
  // 178.164 bytes, which gives 44 frames, or 176 bytes.
  return static_cast<int64_t>(std::floor(ms * kCompositeBytesPerSec / 4000.0)) * 4;
}

bool IsCompositeDescription(std::string_view text) {
  return text.starts_with(kCompositeMarker);
}

void TVolumeParams::Shift(double ms) {
  for (TVolumeItem& p : points_) p.time += ms;
}

void TVolumeParams::SetLevel(double level) {
  level_ = level;
  // A level within 1% of 1 counts as unity, and Gain skips it.
  unity_ = level > 0.99 && level < 1.01;
}

void TVolumeParams::Build(double d) {
  std::vector<TVolumeItem> points;
  points.reserve(points_.size() + 1);
  for (const TVolumeItem& p : points_)
    if (Finite(p.time) && Finite(p.volume)) points.push_back(p);
  if (!Finite(d)) d = 0;
  // Before the first point the level is the first point's volume. A closing point at d repeats the
  // last volume, and with no points the envelope stays at 1000 up to d.
  double first = points.empty() ? 1000 : points.front().volume;
  points.push_back({d, points.empty() ? 1000 : points.back().volume});
  // The sort is stable, so of points sharing a time, the one added later stays later and wins
  // below.
  std::stable_sort(points.begin(), points.end(),
                   [](const TVolumeItem& a, const TVolumeItem& b) { return a.time < b.time; });
  built_.clear();
  built_.reserve(points.size());
  int64_t previousPosition = 0;
  double previousVolume = first;
  for (size_t k = 0; k < points.size(); ++k) {
    // Of two points at one time the later one counts.
    if (k + 1 < points.size() && points[k + 1].time == points[k].time) continue;
    TVolumeItem2 b;
    b.position = CompositeBytes(points[k].time);
    double volume = points[k].volume;
    if (b.position == previousPosition) {
      b.slope = 0;
      b.flat = true;
    } else {
      // The slope is the level change per 4-byte frame: Δvolume / 1000 over Δbytes / 4, which
      // equals Δvolume / (Δbytes × 250).
      b.slope =
          (volume - previousVolume) / (static_cast<double>(b.position - previousPosition) * 250.0);
      b.flat = volume == previousVolume;
    }
    b.level = volume / 1000.0;
    built_.push_back(b);
    previousPosition = b.position;
    previousVolume = volume;
  }
  built_.back().last = true;
  cached_ = 0;
  SetLevel(1);
}

size_t TVolumeParams::SegmentAt(int64_t p) const {
  size_t k = cached_;
  // Returns the first segment that ends after p, trying the cached one first; past the last
  // segment it returns built_.size().
  if (k < built_.size() && built_[k].position > p && (k == 0 || built_[k - 1].position <= p))
    return k;
  auto it = std::upper_bound(built_.begin(), built_.end(), p,
                             [](int64_t v, const TVolumeItem2& b) { return v < b.position; });
  return static_cast<size_t>(it - built_.begin());
}

void TVolumeParams::SetExact(int64_t p) {
  size_t k = SegmentAt(p);
  cached_ = k;
  if (k == built_.size()) {
    SetLevel(0);
    return;
  }
  const TVolumeItem2& b = built_[k];
  // The level is worked back from the segment's end. For a segment ending at byte 1764 at level
  // 1.0 with slope 0.002, byte 1364 is 100 frames earlier and gets 0.8.
  SetLevel(b.level - static_cast<double>(b.position - p) / 4.0 * b.slope);
}

bool TVolumeParams::Step(int64_t p) {
  if (built_.empty() || p >= built_.back().position) {
    // Past the last point the exact level is 0 as well.
    SetLevel(0);
    return false;
  }
  size_t k = SegmentAt(p);
  cached_ = k;
  // Moves the level one frame on by adding the segment's slope; a flat segment leaves it
  // unchanged.
  if (!built_[k].flat) SetLevel(level_ + built_[k].slope);
  return true;
}

size_t TVolumeParams::Fill(int64_t p0, size_t frames, double* gains) {
  SetExact(p0);
  size_t j = 0;
  int64_t end = built_.empty() ? INT64_MIN : built_.back().position;
  while (j < frames) {
    int64_t p = p0 + 4 * static_cast<int64_t>(j);
    if (p >= end) break;
    size_t k = SegmentAt(p);
    cached_ = k;
    const TVolumeItem2& b = built_[k];
    // Covers the frames up to the segment's end, rounded up: 10 bytes left give 3 frames.
    size_t n = std::min<size_t>(frames - j, static_cast<size_t>((b.position - p + 3) / 4));
    if (b.flat) {
      double e = Effective(level_);
      for (size_t i = 0; i < n; ++i) gains[j + i] *= e;
    } else {
      double level = level_;
      for (size_t i = 0; i < n; ++i) {
        level += b.slope;
        gains[j + i] *= Effective(level);
      }
      level_ = level;
    }
    j += n;
  }
  size_t finished = j;
  // Frames past the last point get gain 0, and the return value counts only the frames before that
  // point.
  if (j < frames) {
    level_ = 0;
    std::fill(gains + j, gains + frames, 0.0);
  }
  SetLevel(level_);
  return finished;
}

double TVolumeParams::FlatLevel(int64_t from, int64_t to) const {
  size_t k = SegmentAt(from);
  // Returns -1 unless a single flat segment covers the whole range from `from` up to and including
  // `to`.
  if (k == built_.size() || !built_[k].flat || built_[k].position <= to) return -1;
  return built_[k].level;
}

TVolumeParams& TVolumeParamsList::Add() {
  items_.push_back(MakeRef<TVolumeParams>());
  return *items_.back();
}

size_t TVolumeParamsList::WrittenCount() const {
  return static_cast<size_t>(
      std::count_if(items_.begin(), items_.end(), [](const auto& e) { return !e->Guard(); }));
}

void TVolumeParamsList::Build(double d) {
  // Old guards are removed first so that repeated builds do not pile them up.
  std::erase_if(items_, [](const auto& e) { return e->Guard(); });
  if (addGuard_) {
    // Example: d = 12 gives a 6 ms fade, so the guard rises from 0 to 1000 over 0–6 ms and falls
    // back to 0 at 12 ms.
    double fade = std::min(kGuardFadeMs, std::max(d, 0.0) / 2);
    auto guard = MakeRef<TVolumeParams>();
    guard->SetGuard(true);
    guard->AddPoint(0, 0);
    guard->AddPoint(fade, 1000);
    guard->AddPoint(d - fade, 1000);
    guard->AddPoint(d, 0);
    items_.push_back(guard);
  }
  for (auto& envelope : items_) envelope->Build(d);
}

void TVolumeParamsList::SetExact(int64_t p) {
  for (auto& envelope : items_) envelope->SetExact(p);
}

bool TVolumeParamsList::Step(int64_t p) {
  bool any = false;
  for (auto& envelope : items_) any = envelope->Step(p) || any;
  return any;
}

double TVolumeParamsList::Gain() const {
  double gain = 1;
  for (const auto& envelope : items_)
    if (!envelope->AtUnity()) gain *= envelope->Level();
  return gain;
}

TCompositeItem::TCompositeItem(std::string fileName, double timeLine)
    : fileName(std::move(fileName)),
      timeLine(timeLine),
      volumes_(MakeRef<TVolumeParamsList>(true)) {}

TCompositeItem& TCompositeParams::Add(const std::string& fileName, double timeLine) {
  items_.push_back(MakeItem(fileName, timeLine));
  return *items_.back();
}

void TCompositeParams::Remove(const TCompositeItem& item) {
  std::erase_if(items_, [&](const auto& i) { return i.Get() == &item; });
}

TRef<TCompositeItem> TCompositeParams::MakeItem(const std::string& fileName, double timeLine) {
  return MakeRef<TCompositeItem>(fileName, timeLine);
}

std::string TCompositeParams::Serialize() const {
  try {
    auto doc = MakeRef<ini::TIniFile>();
    doc->WriteFloat(kMainSection, "Duration", duration);
    for (size_t i = 0; i < items_.size(); ++i) {
      const TCompositeItem& item = *items_[i];
      std::string section = std::to_string(i);
      doc->WriteString(section, "FileName", item.fileName);
      doc->WriteFloat(section, "TimeLine", item.timeLine);
      doc->WriteFloat(section, "BeginTime", item.beginTime);
      doc->WriteFloat(section, "Duration", item.duration);
      WriteEnvelopes(*doc, section, section, item.Volumes());
    }
    // Main envelopes are written only when at least one of them is not a guard.
    if (main_->WrittenCount() > 0) WriteEnvelopes(*doc, kMainVolumeOwner, kMainVolumeOwner, *main_);
    return std::string(kCompositeMarker) + doc->SaveToBytes(false);
  } catch (const std::exception&) {
    return "";
  }
}

TRef<TCompositeParams> TCompositeParams::Parse(std::string_view text) {
  auto params = MakeRef<TCompositeParams>();
  params->Read(text);
  return params;
}

void TCompositeParams::Read(std::string_view text) {
  items_.clear();
  main_->Clear();
  double shift = 0;
  size_t at = 0;
  // Text that does not begin with the marker reads as empty, with a duration of 0.
  while (text.substr(at).starts_with(kCompositeMarker)) {
    size_t begin = at + kCompositeMarker.size();
    size_t next = NextPiece(text, begin);
    std::string_view piece =
        text.substr(begin, next == std::string_view::npos ? next : next - begin);
    if (piece.starts_with(kUtf8Bom)) piece.remove_prefix(kUtf8Bom.size());
    auto doc = MakeRef<ini::TIniFile>();
    doc->LoadFromText(piece);
    TVolumeSections volumes = IndexVolumeSections(*doc);
    for (int64_t i = 0;; ++i) {
      std::string name = std::to_string(i);
      const ini::TIniSection* section = doc->FindSection(name);
      // Items run from section "0" up to the first missing section or empty FileName.
      if (!section) break;
      std::string fileName = section->ReadString("FileName", "");
      if (fileName.empty()) break;
      TCompositeItem& item = Add(fileName, section->ReadFloat("TimeLine", 0) + shift);
      item.beginTime = section->ReadFloat("BeginTime", 0);
      item.duration = section->ReadFloat("Duration", 0);
      ReadEnvelopes(volumes, name, section->ReadInt64("FadeCount", 0), item.Volumes());
    }
    // Each piece's mix envelopes replace what an earlier piece gave, unshifted.
    if (const ini::TIniSection* mix = doc->FindSection(kMainVolumeOwner)) {
      main_->Clear();
      ReadEnvelopes(volumes, kMainVolumeOwner, mix->ReadInt64("FadeCount", 0), *main_);
    }
    // Example: if the first piece has a Main Duration of 5000, an item at TimeLine 1000 in the
    // second piece moves to 6000.
    shift += doc->ReadFloat(kMainSection, "Duration", 0);
    if (next == std::string_view::npos) break;
    at = next;
  }
  duration = shift;
}

// Reads comma-separated "sample:fixed" pairs into one new envelope of the item, relative to
// startTime; for example, 22050:32768 becomes 500 ms at volume 500. Pairs without a colon or a
// number are skipped.
void AddVolumeParams(TCompositeItem& item, std::string_view text, double startTime) {
  TVolumeParams* envelope = nullptr;
  bool havePrevious = false;
  double previous = 0;
  const double duration = item.duration;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view pair = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    size_t colon = pair.find(':');
    if (colon == std::string_view::npos) continue;
    auto sample = ini::ParseIniFloat(Trim(pair.substr(0, colon)));
    auto fixed = ini::ParseIniFloat(Trim(pair.substr(colon + 1)));
    if (!sample || !fixed) continue;
    // Round half to even, the format's rounding, kept in doubles for any magnitude.
    double time = std::nearbyint(*sample * 1000.0 / kSamplesPerSec);
    double volume = std::nearbyint(*fixed * 1000.0 / kUnityFixed);
    if (!Finite(time) || !Finite(volume)) continue;
    // Times must rise, so a time at or before the previous one moves to 1 ms after it.
    if (havePrevious && time <= previous) time = previous + 1;
    havePrevious = true;
    previous = time;
    double relative = time - startTime;
    // The first point at or past the item's duration ends the envelope at exactly the duration,
    // with its volume interpolated from the last point. For example, (0, 1000) then (2000, 0) with
    // a duration of 1000 gives 500.
    if (duration > 0 && relative >= duration) {
      if (envelope) {
        const TVolumeItem& last = envelope->Points().back();
        volume =
            last.volume + (volume - last.volume) * (duration - last.time) / (relative - last.time);
      } else {
        envelope = &item.Volumes().Add();
      }
      envelope->AddPoint(duration, volume);
      return;
    }
    if (!envelope) envelope = &item.Volumes().Add();
    envelope->AddPoint(relative, volume);
  }
}

}  // namespace dax::audio
