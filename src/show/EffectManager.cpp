/*
 * Exposes the show document's transition entries as TEffectProp views held by TDAXEffectManager.
 * The manager owns the project list (the "TheEffect" object of "Main"), makes up the three
 * built-in entries that the list may lack, and caches one entry per project object and per slide.
 * A reference entry resolves its name to a project definition or a built-in, and falls back on
 * them for keys it lacks. A custom transition's variant index is read as mixed-radix digits over
 * option strings; it names a key and then an "effect_" section. Every access takes the manager's
 * recursive lock, and after Freeze, reads that would add keys answer without writing.
 */
#include "show/EffectManager.h"

#include <algorithm>
#include <limits>

#include "foundation/Assert.h"
#include "foundation/Numbers.h"
#include "foundation/Strings.h"
#include "show/ShowOptions.h"
#include "show/SlideTimeline.h"

namespace dax::show {
namespace {

// Objects of this type are reference entries: they name another entry through "ref" instead of
// defining one.
constexpr std::string_view kReferenceType = "AnEffect";
// Built-ins that are made up when the project list lacks them; BuiltIn's index into this array
// also picks the group, so only "quick" (index 2) is basic.
constexpr std::string_view kBuiltInNames[3] = {"default", "defowntime", "quick"};

using TLock = std::lock_guard<std::recursive_mutex>;

std::vector<std::string> SplitFields(const std::string& text, char separator) {
  std::vector<std::string> fields;
  ini::TCommaList list(text, separator);
  for (int k = 0; k < list.Count(); ++k) fields.push_back(list.AsString(k));
  return fields;
}

std::string ItemValue(const ini::TIniItem* item) {
  return item ? item->Value() : std::string();
}

// Empty: 0. First "1": 2, which becomes 1 at a later "0". Otherwise 0, which becomes 1 at
// a later "1".
int32_t ClassifyChecked(std::string_view text) {
  // Example: "1101" starts with '1' and has a '0' later, so it is partly checked; "000" is off and
  // "111" is fully checked.
  if (text.empty()) return kCheckedOff;
  const bool on = text.front() == '1';
  const char other = on ? '0' : '1';
  if (text.find(other, 1) != std::string_view::npos) return kCheckedPartly;
  return on ? kCheckedFully : kCheckedOff;
}

// Clamps to the int64 maximum instead of overflowing; the callers multiply non-negative lengths,
// so only the upper bound is checked.
int64_t SaturatingMul(int64_t a, int64_t b) {
  if (a == 0 || b == 0) return 0;
  if (a > std::numeric_limits<int64_t>::max() / b) return std::numeric_limits<int64_t>::max();
  return a * b;
}

// The single empty key counts as no options at all.
bool NoOptions(const std::vector<std::string>& options) {
  return options.empty() || (options.size() == 1 && options[0].empty());
}

}  // namespace

TEffectProp::TEffectProp(TDAXEffectManager* manager, ini::TIniObject* object)
    : manager_(manager),
      object_(TRef<ini::TIniObject>::Share(object)),
      isReference_(SameText(object->Type(), kReferenceType)) {
  // A definition takes its folded name and its "key" list from itself. A reference takes the
  // folded "ref" name, designates a matching project definition or else the built-in of that name,
  // and borrows that target's "key" list, or {"checked"} when nothing is designated.
  if (!isReference_) {
    name_ = FoldUtf8(object_->Name());
    keys_ = SplitFields(ItemValue(object_->FindKey("key")), ',');
    return;
  }
  name_ = FoldUtf8(ItemValue(object_->FindKey("ref")));
  // Finding the definition may construct its cached entry. The lock is recursive, so that nested
  // construction can take it again.
  TLock lock(manager_->Lock());
  // Chains of references are not a shape the authoring tool writes; following them could
  // loop, so only definitions and built-ins are designated.
  ini::TIniObject* definition = manager_->ProjectList()->FindObject(name_);
  if (definition && !SameText(definition->Type(), kReferenceType))
    designatedDefinition_ = manager_->EntryOfProjectObject(definition);
  designated_ = designatedDefinition_ ? designatedDefinition_ : manager_->BuiltIn(name_);
  if (designated_)
    keys_ = SplitFields(designated_->Value("key"), ',');
  else
    keys_ = {"checked"};
}

std::string TEffectProp::Name() const {
  return name_;
}

TEffectProp* TEffectProp::Designated() const {
  return designated_;
}

TEffectProp* TEffectProp::DesignatedDefinition() const {
  return designatedDefinition_;
}

std::string TEffectProp::KindName() const {
  // A definition's kind is its object type. A reference takes its definition's type, or its own
  // name when it designates only a built-in or nothing.
  if (!IsReference()) return object_->Type();
  if (TEffectProp* target = DesignatedDefinition()) return target->object_->Type();
  return Name();
}

int32_t TEffectProp::KindIndex() const {
  // Definitions keep their kind index under "stdidx", -1 when absent. An unresolved reference maps
  // the three built-in names to their kinds and any other name to dissolve.
  if (!IsReference()) return ini::AsInteger(object_->FindKey("stdidx"), -1);
  if (TEffectProp* target = DesignatedDefinition()) return target->KindIndex();
  const std::string name = Name();
  if (name == "default") return kKindDefault;
  if (name == "defowntime") return kKindDefOwnTime;
  if (name == "quick") return kKindQuick;
  return kKindDissolve;
}

const ini::TIniItem* TEffectProp::Item(std::string_view key) const {
  // A definition's "time" is not its own key: it is read from the list that holds the object.
  if (!IsReference() && SameText(key, "time")) {
    const ini::TIniList* holder = object_->Owner();
    return holder ? holder->FindKey("time") : nullptr;
  }
  return object_->FindKey(key);
}

std::string TEffectProp::Value(std::string_view key) const {
  TLock lock(manager_->Lock());
  if (!IsReference()) {
    if (SameText(key, "time")) {
      // The "defowntime" definition always reports the project default text, whatever time its
      // list holds.
      if (Name() == "defowntime") return manager_->ProjectDefaultTimeText();
      return ItemValue(Item("time"));
    }
    return ItemValue(object_->FindKey(key));
  }
  // A caption never comes from the reference object itself, only from whatever it designates,
  // built-ins included.
  if (SameText(key, "caption")) {
    TEffectProp* target = Designated();
    return target ? target->Value("caption") : std::string();
  }
  // For other keys the reference's own value comes first, then its definition's, then the project
  // list's, so a slide entry inherits show-wide keys such as "time".
  if (const ini::TIniItem* own = object_->FindKey(key)) return own->Value();
  if (TEffectProp* target = DesignatedDefinition()) return target->Value(key);
  return ItemValue(manager_->ProjectList()->FindKey(key));
}

int32_t TEffectProp::CheckedState() const {
  // Without a "key" list, the entry is judged by its boolean "checked" item alone.
  if (keys_.empty()) return ini::AsBool(Item("checked"), false) ? kCheckedFully : kCheckedOff;
  bool partly = false;
  // One off key makes the whole entry off, and any partly-on key makes it partly on. Example: keys
  // a and b holding "11" and "10" are fully and partly on, so the entry is partly checked.
  for (const std::string& key : keys_) {
    int32_t state = ClassifyChecked(ItemValue(Item(key)));
    if (state == kCheckedOff) return kCheckedOff;
    partly = partly || state == kCheckedPartly;
  }
  return partly ? kCheckedPartly : kCheckedFully;
}

int32_t TEffectProp::Duration() {
  TLock lock(manager_->Lock());
  if (!IsReference()) {
    const ini::TIniItem* time = Item("time");
    // A definition whose list has no time uses the project default.
    return time ? time->AsInteger(0) : manager_->ProjectDefaultTime();
  }
  const std::string name = Name();
  // With no project entry enabled, "default" and "defowntime" last 0 ms; "quick" always does.
  if (name == "default") return manager_->AnyEnabled() ? manager_->ProjectDefaultTime() : 0;
  if (name == "quick") return 0;
  const ini::TIniItem* own = object_->FindKey("time");
  if (name == "defowntime") {
    if (!manager_->AnyEnabled()) return 0;
    if (!own) {
      // Once the show is built the document is shared: the same value, without the write.
      if (manager_->frozen_) return manager_->ProjectDefaultTime();
      // Before the freeze, the default time is written into the reference, so later reads find it
      // as the reference's own key.
      ini::TIniItem* added = object_->FindOrAddKey("time");
      added->SetValue(manager_->ProjectDefaultTimeText());
      own = added;
    }
  }
  // Any other reference uses only its own "time", 0 when absent; unlike Value, it does not fall
  // back on the project list here.
  return ini::AsInteger(own, 0);
}

std::vector<std::string> TEffectProp::OptionList() const {
  if (IsReference()) {
    TEffectProp* target = Designated();
    return target ? target->OptionList() : std::vector<std::string>();
  }
  if (!SameText(KindName(), "custom")) return {};
  const ini::TIniItem* field = object_->FindKey("sectionfield");
  // A "sectionfield" of "checked", or none at all, means the custom transition has no option
  // strings and so a single variant.
  if (!field || SameText(field->Value(), "checked")) return {};
  return SplitFields(field->Value(), ',');
}

int64_t TEffectProp::VariantCount() const {
  TLock lock(manager_->Lock());
  if (!SameText(KindName(), "custom")) return 0;
  // The count is the product of the option values' lengths; blank option names and options with no
  // item are skipped. Example: a="10" and b="011" give 2 × 3 = 6 variants, and an empty value
  // makes the count 0.
  int64_t count = 1;
  for (const std::string& option : OptionList()) {
    if (option.empty()) continue;
    const ini::TIniItem* item = Item(option);
    if (!item) continue;
    count = SaturatingMul(count, static_cast<int64_t>(item->Value().size()));
  }
  return count;
}

bool TEffectProp::VariantEnabled(int64_t i) const {
  TLock lock(manager_->Lock());
  if (i < 0 || i >= VariantCount()) return false;  // also false for other kinds (count 0)
  const std::vector<std::string> options = OptionList();
  // Without options there is only variant 0, enabled for any reference and for a definition that
  // is not checked off.
  if (NoOptions(options)) return IsReference() || CheckedState() != kCheckedOff;
  bool enabled = true;
  int64_t rest = i;
  // The last option is the least significant digit. Example with a="10", b="011" and i=4: b's
  // digit is 4%3=1 and b[1] is '1'; the rest is 1, so a's digit is 1 and a[1] is '0', which leaves
  // variant 4 disabled.
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    const ini::TIniItem* item = it->empty() ? nullptr : Item(*it);
    if (!item) {
      enabled = rest == 0;
      continue;
    }
    const std::string& value = item->Value();
    if (value.empty()) return false;
    const int64_t length = static_cast<int64_t>(value.size());
    const int64_t digit = rest % length;
    rest /= length;
    if (value[static_cast<size_t>(digit)] != '1') enabled = false;
  }
  return enabled;
}

bool TEffectProp::VariantDigits(int64_t i, const std::vector<std::string>& options,
                                std::vector<int64_t>& digits) const {
  // The same decomposition as in VariantEnabled, except that a missing or empty option makes the
  // index undecodable.
  digits.assign(options.size(), 0);
  int64_t rest = i;
  for (size_t k = options.size(); k-- > 0;) {
    const ini::TIniItem* item = options[k].empty() ? nullptr : Item(options[k]);
    if (!item || item->Value().empty()) return false;
    const int64_t length = static_cast<int64_t>(item->Value().size());
    digits[k] = rest % length;
    rest /= length;
  }
  return true;
}

const ini::TIniItem* TEffectProp::VariantKey(int64_t i) {
  TLock lock(manager_->Lock());
  if (IsReference()) {
    TEffectProp* target = Designated();
    return target ? target->VariantKey(i) : nullptr;
  }
  if (i < 0) return nullptr;
  const std::vector<std::string> options = OptionList();
  // Without options only variant 0 exists. Its key is "slide_1", holding the entry's name when the
  // document lacks that key.
  if (NoOptions(options)) {
    if (i != 0) return nullptr;
    if (const ini::TIniItem* key = object_->FindKey("slide_1")) return key;
    if (!manager_->frozen_) {
      ini::TIniItem* added = object_->FindOrAddKey("slide_1");
      added->SetValue(Name());
      return added;
    }
    // Once the show is built the document is shared: the entry keeps the key beside it.
    if (!defaultSlideKey_) defaultSlideKey_ = MakeRef<ini::TIniItem>("slide_1", Name());
    return defaultSlideKey_.Get();
  }
  std::vector<int64_t> digits;
  if (!VariantDigits(i, options, digits)) return nullptr;
  // The key name joins each option's one-hot string with '_'. Example with a="10", b="011" and
  // i=4: digits a 1 and b 1 give "slide_01_010".
  std::string name = "slide_";
  for (size_t k = 0; k < options.size(); ++k) {
    if (k > 0) name += '_';
    std::string oneHot(Item(options[k])->Value().size(), '0');
    oneHot[static_cast<size_t>(digits[k])] = '1';
    name += oneHot;
  }
  return object_->FindKey(name);
}

ini::TIniSection* TEffectProp::VariantSection(int64_t i, bool create) {
  TLock lock(manager_->Lock());
  if (IsReference()) {
    TEffectProp* target = Designated();
    return target ? target->VariantSection(i, create) : nullptr;
  }
  // The section is named "effect_" plus the value of the variant's key; creating it goes through
  // WritableDocument, which asserts that the show is not frozen yet.
  const std::optional<std::string> name = VariantSectionName(i);
  if (!name) return nullptr;
  if (ini::TIniSection* section = manager_->document_->FindSection(*name)) return section;
  return create ? manager_->WritableDocument().AddSection(*name) : nullptr;
}

bool TEffectProp::VariantUsable(int64_t i) {
  // A variant counts as usable only when its section already exists; nothing is created.
  return VariantSection(i, false) != nullptr;
}

std::optional<std::string> TEffectProp::VariantSectionName(int64_t i) {
  TLock lock(manager_->Lock());
  const ini::TIniItem* key = VariantKey(i);
  if (!key) return std::nullopt;
  return "effect_" + key->Value();
}

TRef<ini::TIniSection> TEffectProp::VariantSlideSection(int64_t i) {
  TLock lock(manager_->Lock());
  const std::optional<std::string> name = VariantSectionName(i);
  return name ? CompletedSlideSection(*name) : nullptr;
}

TRef<ini::TIniSection> TEffectProp::CompletedSlideSection(const std::string& name) {
  TLock lock(manager_->Lock());
  // Built on a copy, so the document is not written. A missing source section yields a section
  // holding only the keys added below.
  auto copy = MakeRef<ini::TIniSection>(name);
  if (const ini::TIniSection* source = manager_->Document()->FindSection(name))
    copy->Assign(*source);

  // User properties are gathered into the "Container"/"Root" object, which is added when the copy
  // has none.
  ini::TIniObject* root = copy->FindObject("Container", "Root");
  if (!root) root = copy->AddObject("Container", "Root");

  const std::vector<std::string> excluded = SplitFields(Value("sectionfield"), ',');
  auto isExcluded = [&excluded](std::string_view id) {
    for (const std::string& e : excluded)
      if (SameText(e, id)) return true;
    return false;
  };
  // At most kMaxUserProps properties, named prop1, prop2 and so on. Each is a ';' list whose "id:"
  // field names the key that holds its current value. Example: prop1 "id:speed;min:0" copies prop1
  // and the entry's "speed" value into Root.
  const int32_t userProps = std::min(ini::AsInteger(Item("userprops"), 0), kMaxUserProps);
  for (int32_t k = 1; k <= userProps; ++k) {
    const std::string propKey = "prop" + FormatInt(k);
    const std::string text = ItemValue(Item(propKey));
    if (text.empty()) continue;
    std::string id;
    ini::TCommaList fields(text, ';');
    for (int f = 0; f < fields.Count(); ++f) {
      std::string_view field = fields.Field(f);
      size_t colon = field.find(':');
      if (colon != std::string_view::npos && SameText(field.substr(0, colon), "id"))
        id = std::string(field.substr(colon + 1));
    }
    // Properties without an id, or whose id is among the "sectionfield" options, are skipped.
    if (id.empty() || isExcluded(id)) continue;
    root->FindOrAddKey(propKey)->SetValue(text);
    root->FindOrAddKey(id)->SetValue(Value(id));
  }

  auto set = [&copy](std::string_view k, std::string_view v) {
    copy->FindOrAddKey(k)->SetValue(v);
  };
  auto copyKey = [&](std::string_view k, std::string_view def) {
    const ini::TIniItem* item = Item(k);
    set(k, item ? std::string_view(item->Value()) : def);
  };
  set("CustomEffBg", "0");
  switch (ini::AsInteger(Item("bstyle"), 0)) {
    case 1:
      set("bstyle", "1");
      copyKey("bcolor", "0");
      break;
    case 2:
      set("bstyle", "2");
      // An image file name is copied only when the entry has one, so a missing "bfn" stays
      // missing.
      if (Item("bfn")) copyKey("bfn", "");
      copyKey("bsize", "100");
      break;
    case 3:
      set("bstyle", "3");
      copyKey("bcolor1", "16711680");
      copyKey("bcolor2", "0");
      copyKey("bcolorStyle", "1");
      break;
    case 4:
      set("bstyle", "4");
      // Style 4 overwrites the "CustomEffBg" set above, with "3" as its default.
      copyKey("CustomEffBg", "3");
      break;
    default:
      break;
  }
  // After the background keys, every copy gets cover mode and the manager's frame size.
  copyKey("TransparentBg", "0");
  set("CoverMode", "1");
  set("opt_scr_width", FormatInt(manager_->FrameWidth()));
  set("opt_scr_height", FormatInt(manager_->FrameHeight()));
  return copy;
}

TDAXEffectManager::TDAXEffectManager(ini::TIniFile* document, int32_t frameHeight,
                                     int32_t frameWidth, TRef<TSlideRandomList> order)
    : document_(document),
      order_(std::move(order)),
      frameWidth_(frameWidth),
      frameHeight_(frameHeight) {
  DAX_ASSERT(document != nullptr, "There is no IniFile for EffectRuller");
  const TShowOptions options = TShowOptions::Read(*document_);
  // The show's own size (never zero or less) stands in: it is written into every slide-based
  // transition.
  if (frameWidth_ <= 0) frameWidth_ = options.designWidth;
  if (frameHeight_ <= 0) frameHeight_ = options.designHeight;
  slideCount_ = options.slideCount;
  // Building the project list here, while the document may still be written, means it never has to
  // be added after Freeze.
  ProjectList();
}

void TDAXEffectManager::Freeze() {
  // From here on, reads that would add keys answer from defaults or side copies, and
  // WritableDocument asserts.
  TLock lock(lock_);
  frozen_ = true;
}

ini::TIniFile& TDAXEffectManager::WritableDocument() {
  DAX_ASSERT(!frozen_, "Show document written after the show was built");
  return *document_;
}

ini::TIniObject* TDAXEffectManager::ProjectList() {
  TLock lock(lock_);
  // The list is cached after the first call. A "Main" section or "TheEffect" object missing from
  // the document is added, with "time" set to 2000.
  if (projectList_) return projectList_;
  ini::TIniSection* main = document_->FindSection("Main");
  if (main) projectList_ = main->FindObject("TheEffect");
  if (!projectList_) {
    ini::TIniFile& document = WritableDocument();
    if (!main) main = document.AddSection("Main");
    projectList_ = main->AddObject("TheEffect", kReferenceType);
    projectList_->WriteString("time", "2000");
  }
  return projectList_;
}

std::string TDAXEffectManager::ProjectDefaultTimeText() {
  return ItemValue(ProjectList()->FindKey("time"));
}

int32_t TDAXEffectManager::ProjectDefaultTime() {
  return ini::AsInteger(ProjectList()->FindKey("time"), 0);
}

std::vector<std::string_view> TDAXEffectManager::MissingBuiltIns() {
  // The built-in names that the project list does not define itself, in kBuiltInNames order.
  std::vector<std::string_view> missing;
  for (std::string_view name : kBuiltInNames)
    if (!ProjectList()->FindObject(name)) missing.push_back(name);
  return missing;
}

int32_t TDAXEffectManager::ProjectEntryCount() {
  TLock lock(lock_);
  // The entries are the list's objects followed by the built-ins it lacks. Example: 3 objects, one
  // of them "quick", give 5 entries, with indices 3 and 4 being "default" and "defowntime".
  return ProjectList()->ObjectCount() + static_cast<int32_t>(MissingBuiltIns().size());
}

TEffectProp* TDAXEffectManager::ProjectEntry(int32_t i) {
  TLock lock(lock_);
  if (i < 0) return nullptr;
  const int32_t objects = ProjectList()->ObjectCount();
  if (i < objects) return EntryOfProjectObject(ProjectList()->Object(i));
  const auto missing = MissingBuiltIns();
  const size_t k = static_cast<size_t>(i - objects);
  return k < missing.size() ? BuiltIn(missing[k]) : nullptr;
}

TEffectProp* TDAXEffectManager::EntryOfProjectObject(ini::TIniObject* object) {
  TLock lock(lock_);
  // Entries are cached by the object's index within its list; an object outside a list gets no
  // entry.
  const int index = object->ObjectIndex();
  if (index < 0) return nullptr;
  if (projectEntries_.size() < static_cast<size_t>(ProjectList()->ObjectCount()))
    projectEntries_.resize(static_cast<size_t>(ProjectList()->ObjectCount()));
  const size_t k = static_cast<size_t>(index);
  // A slot is remade when it is empty or now holds a different object, so the cached entry always
  // matches the object at that index.
  if (!projectEntries_[k] || projectEntries_[k]->Object() != object) {
    // Making a reference entry looks up other entries; keep no reference into the cache
    // across it.
    TRef<TEffectProp> made = MakeRef<TEffectProp>(this, object);
    projectEntries_[k] = made;
  }
  return projectEntries_[k].Get();
}

TEffectProp* TDAXEffectManager::BuiltIn(std::string_view name) {
  TLock lock(lock_);
  for (size_t k = 0; k < std::size(kBuiltInNames); ++k) {
    if (!SameText(name, kBuiltInNames[k])) continue;
    // Each built-in is made once, from a standalone object that is not placed in the document; the
    // manager keeps that object as well.
    if (!builtIns_[k]) {
      auto object = MakeRef<ini::TIniObject>(kBuiltInNames[k], kBuiltInNames[k]);
      object->WriteString("caption", kBuiltInNames[k]);
      object->WriteString("islocal", "1");
      object->WriteString("group", k == 2 ? "GroupBasic" : "GroupFromProjectOptions");
      builtInObjects_[k] = object;
      builtIns_[k] = MakeRef<TEffectProp>(this, object.Get());
    }
    return builtIns_[k].Get();
  }
  return nullptr;
}

TEffectProp* TDAXEffectManager::EntryByName(std::string_view name) {
  TLock lock(lock_);
  // A project object wins over a built-in of the same name.
  if (ini::TIniObject* object = ProjectList()->FindObject(name))
    return EntryOfProjectObject(object);
  return BuiltIn(name);
}

TEffectProp* TDAXEffectManager::SlideEntry(int64_t i) {
  TLock lock(lock_);
  const int32_t count = SlideCount();
  // Indices outside 0...slideCount-1 get no entry.
  if (i < 0 || i >= count) return nullptr;
  // The caches follow the current slide count: a change resizes them and keeps the earlier slots.
  if (slideEntries_.size() != static_cast<size_t>(count)) {
    slideEntries_.resize(static_cast<size_t>(count));
    slideEntryMade_.resize(static_cast<size_t>(count), false);
  }
  const size_t k = static_cast<size_t>(i);
  if (!slideEntryMade_[k]) {
    // The slot is marked before the lookup, so a slide without a section is looked up only once
    // and stays null.
    slideEntryMade_[k] = true;
    // The section the source shows as slide i: the same lookup, by the slide order. It lies
    // in document_, which the manager may write.
    if (auto* section = const_cast<ini::TIniSection*>(SlideSection(*document_, order_.Get(), i))) {
      ini::TIniObject* object = section->FindObject("TheEffect");
      // A slide without an effect object gets a reference to "default"; the WritableDocument call
      // asserts if the show is already frozen.
      if (!object) {
        WritableDocument();
        object = section->AddObject("TheEffect", kReferenceType);
        object->WriteString("ref", "default");
      }
      slideEntries_[k] = MakeRef<TEffectProp>(this, object);
    }
  }
  return slideEntries_[k].Get();
}

int32_t TDAXEffectManager::SlideDuration(int64_t i) {
  TLock lock(lock_);
  TEffectProp* entry = SlideEntry(i);
  // A slide without an entry has no transition time.
  return entry ? entry->Duration() : 0;
}

bool TDAXEffectManager::AnyEnabled() {
  TLock lock(lock_);
  // Computed on the first call and kept: -1 means not yet known, 1 means some project entry or
  // missing built-in is at least partly checked, and 0 means none is.
  if (anyEnabled_ < 0) {
    anyEnabled_ = 0;
    for (int32_t i = 0, n = ProjectEntryCount(); i < n; ++i) {
      TEffectProp* entry = ProjectEntry(i);
      if (entry && entry->CheckedState() != kCheckedOff) {
        anyEnabled_ = 1;
        break;
      }
    }
  }
  return anyEnabled_ == 1;
}

}  // namespace dax::show
