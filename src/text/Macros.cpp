#include "text/Macros.h"

#include <algorithm>
#include <optional>

namespace dax::text {
namespace {

constexpr std::string_view kPathMacro = "<%MainImg.PathNameExt%>";
constexpr std::string_view kMacroOpen = "<%";
constexpr size_t kMacroCount = kOwnerMacros.size() + kDerivedMacros.size();

enum TDerived : size_t {
  kFileName,
  kPathName,
  kFileNameExt,
  kFolderPath,
  kFolderName,
  kDate,
  kTime
};

constexpr std::string_view MacroName(size_t index) {
  return index < kOwnerMacros.size() ? kOwnerMacros[index]
                                     : kDerivedMacros[index - kOwnerMacros.size()];
}

constexpr size_t PathMacroIndex() {
  for (size_t i = 0; i < kOwnerMacros.size(); ++i)
    if (kOwnerMacros[i] == kPathMacro) return i;
  return kOwnerMacros.size();
}
static_assert(PathMacroIndex() < kOwnerMacros.size());

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Macro names are ASCII, so ASCII folding is all "any case" needs.
bool StartsWithAnyCase(std::string_view text, std::string_view name) {
  if (text.size() < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (LowerAscii(text[i]) != LowerAscii(name[i])) return false;
  return true;
}

// The index of the macro text starts with, in list order, or kMacroCount.
size_t MatchMacro(std::string_view text) {
  for (size_t i = 0; i < kMacroCount; ++i)
    if (StartsWithAnyCase(text, MacroName(i))) return i;
  return kMacroCount;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The derived parts of a path, which may use either separator. The folder path has no
// trailing separator except at a root ("/", "C:\"), so that it still reads as a folder; a
// name starting with its only full stop (".profile") has no extension.
std::string DerivePathPart(std::string_view path, size_t part) {
  const size_t slash = path.find_last_of("\\/");
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view nameExt = path.substr(nameStart);
  size_t dot = nameExt.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) dot = nameExt.size();
  std::string_view folder = path.substr(0, slash == std::string_view::npos ? 0 : slash);
  switch (part) {
    case kFileName:
      return std::string(nameExt.substr(0, dot));
    case kPathName:
      return std::string(path.substr(0, nameStart + dot));
    case kFileNameExt:
      return std::string(nameExt);
    case kFolderPath:
      if (slash != std::string_view::npos && (folder.empty() || folder.back() == ':'))
        return std::string(path.substr(0, slash + 1));
      return std::string(folder);
    default: {
      while (!folder.empty() && IsSeparator(folder.back())) folder.remove_suffix(1);
      const size_t last = folder.find_last_of("\\/");
      return std::string(folder.substr(last == std::string_view::npos ? 0 : last + 1));
    }
  }
}

std::string DeriveDateTimePart(std::string_view dateTime, size_t part) {
  const size_t space = dateTime.find(' ');
  if (part == kDate) return std::string(dateTime.substr(0, space));
  return space == std::string_view::npos ? std::string() : std::string(dateTime.substr(space + 1));
}

// Values asked of the owner once each, and only when the text holds a macro needing them.
class TMacroValues {
 public:
  explicit TMacroValues(const TMacroValue& value) : value_(value) {}

  const std::string& Get(size_t index) {
    std::optional<std::string>& slot = values_[index];
    if (slot) return *slot;
    if (index < kOwnerMacros.size()) {
      slot = Ask(kOwnerMacros[index]);
    } else {
      const size_t part = index - kOwnerMacros.size();
      if (part == kDate || part == kTime) {
        if (!dateTime_) dateTime_ = Ask(kDateTimeMacro);
        slot = DeriveDateTimePart(*dateTime_, part);
      } else {
        slot = DerivePathPart(Get(PathMacroIndex()), part);
      }
    }
    return *slot;
  }

 private:
  std::string Ask(std::string_view macro) const { return value_ ? value_(macro) : std::string(); }

  const TMacroValue& value_;
  std::optional<std::string> values_[kMacroCount];
  std::optional<std::string> dateTime_;
};

// Appends no more than one byte past the cap: enough to see whether the cap splits a
// character.
void AppendCapped(std::string& out, std::string_view text) {
  const size_t room = kMaxExpandedText + 1 - std::min(out.size(), kMaxExpandedText + 1);
  out.append(text.substr(0, room));
}

}  // namespace

std::string Dax_MacrosToTextParser(std::string_view text, const TMacroValue& value) {
  TMacroValues values(value);
  std::string out;
  size_t at = 0;
  // One pass over the text: a value is copied out and never looked at again, so a value
  // holding a macro name stays as it is.
  while (at < text.size() && out.size() <= kMaxExpandedText) {
    const size_t open = text.find(kMacroOpen, at);
    if (open == std::string_view::npos) {
      AppendCapped(out, text.substr(at));
      break;
    }
    AppendCapped(out, text.substr(at, open - at));
    const size_t macro = MatchMacro(text.substr(open));
    if (macro == kMacroCount) {
      AppendCapped(out, text.substr(open, 1));
      at = open + 1;
      continue;
    }
    AppendCapped(out, values.Get(macro));
    at = open + MacroName(macro).size();
  }
  if (out.size() > kMaxExpandedText) {
    // Cut before the character the cap falls in, never inside its UTF-8 bytes.
    size_t cut = kMaxExpandedText;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  if (out.empty()) out.push_back(' ');
  return out;
}

}  // namespace dax::text
