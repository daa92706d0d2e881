/*
 * Turns an opened show document into the timing and transition data that playback asks for. The
 * constructor copies the shared document, forces the screen-saver options or turns them off, and
 * reads the show options. It then builds the effect manager, a shuffled pool of transitions for
 * "default" slides, per-slide timing records and each custom slide's first usable variant, and
 * finally freezes the manager so that later reads from other threads need no writes. Afterwards
 * SlideTransition, TransitionDuration and the end-action queries answer per slide index, wrapping
 * indices round the slide count. Picks from the pool share pickLock_, order_, the counter and the
 * parity.
 */
#include "show/DaxSource.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>

#include "foundation/Assert.h"
#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "foundation/Random.h"
#include "foundation/Strings.h"
#include "ini/IniValue.h"
#include "show/EffectDescriptors.h"
#include "show/SlideOrder.h"

namespace dax::show {
namespace {

bool IsScreenSaverProgram(const std::string& path) {
  // Both separators are accepted, and the extension is compared after AsciiLower, so
  // "C:\\Show.SCR" counts.
  size_t slash = path.find_last_of("/\\");
  std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && AsciiLower(name.substr(dot)) == ".scr";
}

// The bare file name of a picture path: after the last "\" (a trailing one ignored), without
// its extension. Show names separate folders with "\" only; a "/" is part of the name.
std::string PictureStem(std::string_view path) {
  // "Pics\\Beach.jpg" gives "Beach"; "Pics\\Sea\\" gives "Sea"; a dot only in an earlier folder is
  // never reached, because the folders are cut off first.
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  size_t slash = path.rfind('\\');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  size_t dot = path.rfind('.');
  if (dot != std::string_view::npos) path = path.substr(0, dot);
  return std::string(path);
}

double DecimalOr(const std::string& text, double def) {
  // Text that does not parse gives def.
  return ini::ParseIniFloat(text).value_or(def);
}

int64_t PositiveMod(int64_t a, int64_t n) {
  // C++ % keeps the sign of a, so −1 % 5 is −1 and becomes 4; callers in this file check that n is
  // nonzero first.
  int64_t r = a % n;
  return r < 0 ? r + n : r;
}

// Every item of a section, nested objects included.
int64_t CountItems(const ini::TIniList& list) {
  // Uses an explicit stack instead of recursion: each list adds its own count, and every non-Item
  // entry is pushed to be counted as a list.
  int64_t count = 0;
  std::vector<const ini::TIniList*> pending{&list};
  while (!pending.empty()) {
    const ini::TIniList* l = pending.back();
    pending.pop_back();
    count += l->Count();
    for (int k = 0; k < l->Count(); ++k) {
      const ini::TIniItem* item = l->Item(k);
      if (item->Kind() != ini::TIniItemKind::Item)
        pending.push_back(static_cast<const ini::TIniList*>(item));
    }
  }
  return count;
}

}  // namespace

TRef<TDaxSource> TDaxSource::TryCreate(TRef<container::TFileAccessor> accessor,
                                       TRef<const ini::TIniFile> document,
                                       const std::string& programPath, std::string& error,
                                       bool* alreadyReported) {
  // On failure it returns null with error set; only assertion failures set *alreadyReported, and
  // exceptions not derived from std::exception pass through.
  if (alreadyReported) *alreadyReported = false;
  try {
    return MakeRef<TDaxSource>(std::move(accessor), std::move(document), programPath);
  } catch (const EAssertionFailed& e) {
    error = e.what();
    if (alreadyReported) *alreadyReported = true;
  } catch (const std::exception& e) {
    error = e.what();
  }
  return nullptr;
}

TDaxSource::TDaxSource(TRef<container::TFileAccessor> accessor, TRef<const ini::TIniFile> document,
                       const std::string& programPath)
    : accessor_(std::move(accessor)) {
  // Both are needed before anything is copied or read.
  DAX_ASSERT(accessor_ && document, "TDaxSource needs a file accessor and a document");
  // The opened show's document is shared read-only; what building adds goes into this copy.
  document_ = MakeRef<ini::TIniFile>();
  document_->Assign(*document);
  ini::TIniFile& doc = *document_;
  // As the document came: the forced options below may add a "Main" of their own.
  main_ = doc.FindSection("Main");
  times_ = doc.FindSection("Times");

  if (ini::TIniSection* main = doc.FindSection("Main")) {
    // The design size keys exist afterwards, as later readers of the document expect.
    main->FindOrAddKey("opt_scr_width");
    main->FindOrAddKey("opt_scr_height");
  }
  screenSaver_ = IsScreenSaverProgram(programPath);
  // A ".scr" program gets the forced option values; any other gets opt_ssaver set to "0".
  if (screenSaver_) {
    for (const TForcedOption& forced : kScreenSaverOptions)
      doc.ResolvePath("Main:" + std::string(forced.key))->SetValue(forced.value);
  } else {
    doc.ResolvePath("Main:opt_ssaver")->SetValue("0");
  }
  // Read after forcing, so the options reflect the forced values.
  options_ = TShowOptions::Read(doc);

  const auto hider = static_cast<uint32_t>(options_.hiderColor);
  // The low byte is red, the next green, the third blue.
  hiderColor_.red = static_cast<uint8_t>(hider);
  hiderColor_.green = static_cast<uint8_t>(hider >> 8);
  hiderColor_.blue = static_cast<uint8_t>(hider >> 16);
  // slideOrder_ stays null without a project file path.
  if (!options_.projectFilePath.empty())
    slideOrder_ = MakeRef<TSlideRandomList>(options_.slideCount);

  effects_ =
      MakeRef<TDAXEffectManager>(&doc, options_.designHeight, options_.designWidth, slideOrder_);
  // The pool and slide infos need effects_, and the infos also need slideOrder_ through
  // SlideSection, so this order is required.
  BuildRandomPool();
  BuildSlideInfos();

  const int64_t slideCount = options_.slideCount;
  customEffects_.resize(static_cast<size_t>(slideCount));
  // One slot per slide; pool kinds and "quick" stay null, and custom kinds get their first usable
  // variant.
  for (int64_t i = 0; i < slideCount; ++i) {
    TEffectProp* entry = effects_->SlideEntry(i);
    if (!entry) continue;
    const std::string kind = entry->KindName();
    if (SameText(kind, "default") || SameText(kind, "defowntime") || SameText(kind, "quick"))
      continue;
    if (EffectTypeOfKindName(kind) == kEffectCustom)
      customEffects_[static_cast<size_t>(i)] = FirstCustomVariant(*entry);
  }
  // Everything the entries add to the document is in place now; a later write would race with
  // the threads that read the show.
  effects_->Freeze();
}

const ini::TIniSection* TDaxSource::SlideSection(int64_t i) const {
  return show::SlideSection(*document_, slideOrder_.Get(), i);
}

std::vector<int32_t> TDaxSource::PoolOrder() {
  std::lock_guard guard(pickLock_);
  // Returns a copy under the lock, so it cannot change under the caller during a pick.
  return order_;
}

void TDaxSource::BuildRandomPool() {
  pool_.clear();
  // An unparseable project default time gives 0, which later makes "default" slides play without a
  // transition.
  defaultDuration_ = DecimalOr(effects_->ProjectDefaultTimeText(), 0);
  int64_t copiedItems = 0;
  bool limitLogged = false;
  for (int32_t i = 0, n = effects_->ProjectEntryCount(); i < n; ++i) {
    TEffectProp* entry = effects_->ProjectEntry(i);
    if (!entry || entry->CheckedState() == kCheckedOff) continue;
    if (!SameText(entry->KindName(), "custom")) {
      const uint32_t type = EffectTypeOfKindIndex(entry->KindIndex());
      // Built-in kinds of type 0 are left out of the pool.
      if (type == 0) continue;
      if (TRef<TDaxEffect> effect = BuildBuiltInEffect(type, *entry)) pool_.push_back(effect);
      continue;
    }
    // Variants of one definition often name one section, and every completed copy carries all
    // of the definition's user properties: one copy per section serves all its variants (the
    // descriptors share their description section anyway).
    std::map<std::string, TRef<ini::TIniSection>> copies;
    // The copies map is per entry, so sections are shared only between variants of one definition.
    const int64_t variants = std::min(entry->VariantCount(), kMaxVariantSearch);
    for (int64_t v = 0; v < variants; ++v) {
      if (!entry->VariantEnabled(v) || !entry->VariantUsable(v)) continue;
      const std::optional<std::string> name = entry->VariantSectionName(v);
      if (!name) continue;
      auto copy = copies.find(*name);
      if (copy == copies.end()) {
        // The limit is checked before a copy, so the last copy may overrun it; variants whose
        // section is already copied are still added, and the log line is written once.
        if (copiedItems >= kMaxPoolSectionItems) {
          if (!limitLogged)
            TLogLine("Custom transitions of the random pool limited to ")
                .Int(kMaxPoolSectionItems)
                .Add(" items");
          limitLogged = true;
          continue;
        }
        TRef<ini::TIniSection> made = entry->CompletedSlideSection(*name);
        copiedItems += CountItems(*made);
        copy = copies.emplace(*name, std::move(made)).first;
      }
      auto effect = MakeRef<TDaxEffect>(kEffectCustom);
      effect->name = entry->Name();
      effect->description = copy->second;
      effect->variantCount = 1;
      pool_.push_back(effect);
    }
  }
  // The order starts as 0..n−1 and is shuffled right away.
  order_.resize(pool_.size());
  std::iota(order_.begin(), order_.end(), 0);
  ShuffleOrder();
}

void TDaxSource::ShuffleOrder() {
  // The swap partner is drawn from 0...n-1-i, not from i...n-1: the order is knowingly not
  // uniform, and shows rely on the familiar sequence of picks.
  const int32_t n = static_cast<int32_t>(order_.size());
  for (int32_t i = 0; i + 1 < n; ++i) {
    // For n=3: i=0 draws from 0..2 and i=1 from 0..1, so the partner may be an earlier slot.
    const int32_t r = Random().Uniform(n - i);
    std::swap(order_[static_cast<size_t>(i)], order_[static_cast<size_t>(r)]);
  }
}

TRef<TDaxEffect> TDaxSource::PickFromPool(int64_t slideIndex) {
  std::lock_guard guard(pickLock_);
  const int64_t n = static_cast<int64_t>(pool_.size());
  if (n == 0) return nullptr;
  int64_t k;
  // Repeatable picks depend only on the slide index: slide −1 with 5 effects uses slot 4.
  // Otherwise a counter cycles the order, reshuffling whenever it wraps to 0, the first pick
  // included.
  if (repeatable_) {
    k = PositiveMod(slideIndex, n);
  } else {
    k = static_cast<int64_t>(pickCounter_ % static_cast<uint64_t>(n));
    ++pickCounter_;
    if (k == 0) ShuffleOrder();
  }
  const TDaxEffect& effect = *pool_[static_cast<size_t>(order_[static_cast<size_t>(k)])];
  const int32_t count = std::max(effect.variantCount, 1);
  int32_t v;
  if (repeatable_) {
    const uint32_t mixed = static_cast<uint32_t>(slideIndex) ^ effectSeed_;
    v = static_cast<int32_t>(mixed % static_cast<uint32_t>(count));
    // The variant is nudged by one so that its parity matches the slide's parity flipped by
    // parity_; with count 1 it stays 0.
    const bool slideOdd = ((static_cast<uint32_t>(slideIndex) & 1u) != 0) != parity_;
    if (slideOdd != ((v & 1) != 0)) v = (v + 1) % count;
  } else {
    v = Random().Uniform(count);
    // Random picks alternate parity: with count 4 and parity_ false, v=2 becomes 3; the next pick,
    // with parity_ true, turns 1 into 2.
    if (((v % 2) == 0) != parity_) v = (v + 1) % count;
    parity_ = !parity_;
  }
  return effect.WithVariant(v);
}

TRef<TDaxEffect> TDaxSource::FirstCustomVariant(TEffectProp& entry) {
  // Unlike the pool, this needs no section name and takes the first enabled, usable variant among
  // the first kMaxVariantSearch; it returns null if there is none.
  const int64_t variants = std::min(entry.VariantCount(), kMaxVariantSearch);
  for (int64_t v = 0; v < variants; ++v) {
    if (!entry.VariantEnabled(v) || !entry.VariantUsable(v)) continue;
    auto effect = MakeRef<TDaxEffect>(kEffectCustom);
    effect->name = entry.Name();
    effect->description = entry.VariantSlideSection(v);
    effect->variantCount = 1;
    return effect;
  }
  return nullptr;
}

int64_t TDaxSource::WrapSlide(int64_t i) const {
  return PositiveMod(i, options_.slideCount);
}

TSlideTransition TDaxSource::SlideTransition(int64_t i) {
  TSlideTransition result;
  // An empty show is reported as an assertion, and the call returns the empty result instead of
  // failing.
  if (options_.slideCount == 0) {
    ReportAssertion("SlideTransition of a show without slides", __FILE__, __LINE__);
    return result;
  }
  i = WrapSlide(i);
  TEffectProp* entry = effects_->SlideEntry(i);
  if (!entry) return result;
  // The timeline's reading decides whether the slide comes in through a transition (its
  // transition-in and the previous slide's end with next come from it): value("time") may
  // name the project time where the entry's duration is 0 (a reference to a definition
  // without a "time" of its own), and a descriptor there would never be played.
  if (!(effects_->SlideDuration(i) > 0)) return result;

  // Values that do not parse read as 0.
  double duration = DecimalOr(entry->Value("time"), 0);
  double smoothness = DecimalOr(entry->Value("smoothline"), 0);
  TRef<TDaxEffect> effect;
  const std::string kind = entry->KindName();
  // "default" takes the project's duration and "defowntime" the entry's own; both take the
  // smoothness from the picked effect.
  if (SameText(kind, "default") || SameText(kind, "defowntime")) {
    effect = PickFromPool(i);
    if (SameText(kind, "default")) duration = defaultDuration_;
    smoothness = effect ? effect->Smoothness() : 0;
  } else if (SameText(kind, "quick")) {
    effect = nullptr;
  } else {
    const uint32_t type = EffectTypeOfKindName(kind);
    if (type != kEffectCustom)
      effect = BuildBuiltInEffect(type, *entry);
    else if (const TRef<TDaxEffect>& custom = customEffects_[static_cast<size_t>(i)])
      effect = custom->Copy();
  }
  // A missing effect or a duration that is not positive (NaN included) means no transition.
  if (!effect || !(duration > 0)) return result;

  if (effect->type == kEffectMosaic) {
    int32_t seed;
    if (repeatable_) {
      seed = static_cast<int32_t>(static_cast<uint32_t>(i) ^ effectSeed_);
    } else {
      // Two 12-bit draws make a seed from 0 to 4095·4096 + 4095 = 16777215.
      seed = Random().Uniform(4096) * 4096 + Random().Uniform(4096);
    }
    effect->SetSeed(seed);
  }
  result.effect = effect;
  result.duration = duration;
  // A value beyond float range, or NaN (whose comparison fails), becomes 0.
  result.smoothness = std::fabs(smoothness) < 3.0e38 ? static_cast<float>(smoothness) : 0.0f;
  return result;
}

double TDaxSource::TransitionDuration(int64_t i) {
  if (options_.slideCount == 0) return 0;
  // Past the last slide only Repeat wraps: with 5 slides, i=5 gives slide 0's duration, otherwise
  // 0.
  if (options_.endMode != TEndMode::Repeat && i >= options_.slideCount) return 0;
  return effects_->SlideDuration(WrapSlide(i));
}

void TDaxSource::BuildSlideInfos() {
  const int64_t n = options_.slideCount;
  std::vector<double> durations(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) durations[static_cast<size_t>(i)] = TransitionDuration(i);
  const double afterLast = TransitionDuration(n);

  std::vector<TSlideInfo> infos(static_cast<size_t>(n));
  double prev = 0;
  for (int64_t i = 0; i < n; ++i) {
    const ini::TIniItem* sync = times_ ? times_->FindIndexed("opt_synchpos", i + 1) : nullptr;
    // The sync position is read as an integer; without a Times section every slide gets length 0.
    const double s = ini::AsInteger(sync, 0);
    if (s < prev) AssertFailed("Incorrect time", __FILE__, __LINE__);
    TSlideInfo& info = infos[static_cast<size_t>(i)];
    info.start = prev;
    info.end = s;
    info.transitionIn = durations[static_cast<size_t>(i)];
    info.nextTransition = i + 1 < n ? durations[static_cast<size_t>(i + 1)] : afterLast;
    // The transition is clipped to the slide's length, NaN included: a 4000 transition on slide
    // 0..3000 becomes 3000.
    if (!(info.end - info.start >= info.transitionIn)) info.transitionIn = info.end - info.start;
    info.endWithNext = s + info.nextTransition;
    if (const ini::TIniSection* section = SlideSection(i)) {
      info.slideId = section->ReadString("slideid", "");
      // An empty "slideid" falls back to the picture's bare name.
      if (info.slideId.empty()) info.slideId = PictureStem(section->ReadString("Picture", ""));
    }
    prev = s;
  }
  slides_.Assign(std::move(infos));
}

TSlideEndAction TDaxSource::SlideEndActionKind(int64_t i) {
  // Negative indices never wrap here; they give None.
  if (options_.slideCount == 0 || i < 0) return TSlideEndAction::None;
  const ini::TIniSection* section = SlideSection(WrapSlide(i));
  const ini::TIniItem* action = section ? section->FindKey("Pers_EndAction") : nullptr;
  if (!action) return TSlideEndAction::None;
  // A key present but empty pauses only a manual show; a missing key or an unlisted value gives
  // None.
  switch (action->ValueIndex({"pause", "loop", ""}, -1, true)) {
    case 0:
      return TSlideEndAction::Pause;
    case 1:
      return TSlideEndAction::Loop;
    case 2:
      return options_.manualShow ? TSlideEndAction::Pause : TSlideEndAction::None;
    default:
      return TSlideEndAction::None;
  }
}

bool TDaxSource::SlideEndAction(int64_t i, double& loopPeriod) {
  const TSlideEndAction kind = SlideEndActionKind(i);
  if (kind == TSlideEndAction::Loop) {
    const TSlideInfo& info = slides_[static_cast<size_t>(WrapSlide(i))];
    // Only set for Loop, as the part of the slide after its transition-in; otherwise loopPeriod is
    // left untouched.
    loopPeriod = info.end - info.start - info.transitionIn;
  }
  return kind != TSlideEndAction::None;
}

bool TDaxSource::SlideRunApp(int64_t i, std::string& fileName) {
  // Cleared first, so a false result always leaves the name empty.
  fileName.clear();
  if (options_.slideCount == 0 || i < 0) return false;
  const ini::TIniSection* section = SlideSection(WrapSlide(i));
  // Pers_RunApp must be exactly "1", and the result is true only when a file name is given.
  if (!section || section->ReadString("Pers_RunApp", "") != "1") return false;
  fileName = section->ReadString("RunAppFN", "");
  return !fileName.empty();
}

}  // namespace dax::show
