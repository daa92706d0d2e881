/*
 * Turns folder tokens in show names into real folders. Known-folder macros such as
 * "%LOCALAPPDATA%" expand to XDG or fixed folders. AddPathModifier resolves a token's folder
 * against the program folder, which comes from /proc/self/exe unless SetProgramFolder sets an
 * override kept under a mutex. Lists come from the built-in defaults or a project's PathModifiers
 * section, and ApplyPathModifiers rewrites each token of a name, preferring a candidate that
 * exists on disk.
 */
#include "container/PathModifiers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "container/ShowPath.h"
#include "foundation/Strings.h"

namespace dax::container {
namespace {
// The longest known macro, "%LOCALAPPDATA%", is 14 characters.
constexpr size_t kMaxMacroLength = 14;

constexpr char kPathModifiersSection[] = "PathModifiers";

std::mutex gProgramFolderLock;
std::string gProgramFolderOverride;

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string EnvValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string HomeFolder() {
  std::string home = EnvValue("HOME");
  // An unset or empty HOME falls back to "/".
  return home.empty() ? std::string("/") : home;
}

// XDG base folders: an unset or relative value means the default.
std::string XdgFolder(const char* variable, const char* fallbackUnderHome) {
  std::string v = EnvValue(variable);
  if (!v.empty() && v[0] == '/') return WithSlash(v);
  // With XDG_CONFIG_HOME unset and HOME=/home/u, %APPDATA% gives the .config folder under /home/u,
  // ending in "/".
  return WithSlash(JoinPath(HomeFolder(), fallbackUnderHome));
}

// Tokens are compared in upper case; an empty result tells ExpandFolderMacros that the token is no
// macro.
std::string KnownFolder(const std::string& upperToken) {
  if (upperToken == "%APPDATA%") return XdgFolder("XDG_CONFIG_HOME", ".config");
  if (upperToken == "%LOCALAPPDATA%") return XdgFolder("XDG_DATA_HOME", ".local/share");
  if (upperToken == "%PROGRAMDATA%") {
    std::string dirs = EnvValue("XDG_DATA_DIRS");
    // Only the first colon-separated entry counts, so "/usr/share:/opt" gives "/usr/share/"; an
    // unset or relative value falls back to /usr/local/share.
    std::string first = dirs.substr(0, dirs.find(':'));
    return WithSlash(!first.empty() && first[0] == '/' ? first : "/usr/local/share");
  }
  if (upperToken == "%SYSTEMROOT%") {
    std::string v = EnvValue("SYSTEMROOT");
    return WithSlash(!v.empty() && v[0] == '/' ? v : "/");
  }
  if (upperToken == "%TEMP%") return SystemTempFolder();
  return {};
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

bool CandidateExists(const std::string& candidate) {
  // Only the part before "|" has to exist.
  std::string file = candidate.substr(0, candidate.find('|'));
  return ResolveShowFile(file).has_value();
}
}  // namespace

std::string SystemTempFolder() {
  std::string tmp = EnvValue("TMPDIR");
  // TMPDIR is used only when it is absolute and names an existing folder.
  if (!tmp.empty() && tmp[0] == '/' && IsFolder(tmp)) return WithSlash(tmp);
  return "/tmp/";
}

std::string ProgramFolder() {
  {
    std::lock_guard lock(gProgramFolderLock);
    // The override already carries the trailing "/" added by SetProgramFolder.
    if (!gProgramFolderOverride.empty()) return gProgramFolderOverride;
  }
  char buf[4096];
  // readlink writes no terminating zero, so the string is built from the returned length; a
  // failure gives "./".
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  return FolderOf(std::string(buf, static_cast<size_t>(n)));
}

void SetProgramFolder(const std::string& folder) {
  std::lock_guard lock(gProgramFolderLock);
  gProgramFolderOverride = folder.empty() ? std::string() : WithSlash(ShowNameToPath(folder));
}

std::string ExpandFolderMacros(const std::string& path, bool leadingOnly) {
  std::string out;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t open = path.find('%', pos);
    // With leadingOnly, a first "%" past position 0 ends the scan and the path comes back
    // unchanged.
    if (open == std::string::npos || (leadingOnly && open != 0)) break;
    size_t close = path.find('%', open + 1);
    if (close == std::string::npos) break;
    size_t length = close - open + 1;
    std::string folder;
    // Longer tokens are never looked up.
    if (length <= kMaxMacroLength) folder = KnownFolder(AsciiUpper(path.substr(open, length)));
    if (folder.empty()) {
      // Not a macro: keep the first percent sign and look again from the second.
      out += path.substr(pos, close - pos);
      // For "50%off%TEMP%", "%OFF%" is no macro, so "50%off" is kept and the scan resumes at index
      // 6, whose "%" opens "%TEMP%".
      pos = close;
      if (leadingOnly) break;
      continue;
    }
    out += path.substr(pos, open - pos);
    out += folder;
    pos = close + 1;
    // The folder already ends in "/", so one separator after the token is dropped: "%TEMP%\x"
    // becomes "/tmp/x" when the temp folder is /tmp.
    if (pos < path.size() && IsSeparator(path[pos])) ++pos;
    if (leadingOnly) break;
  }
  out += path.substr(pos);
  return out;
}

void AddPathModifier(TPathModifiersList& list, const std::string& name, const std::string& folder,
                     bool isDefault) {
  // Only a leading macro is expanded; the loop below trims trailing slashes but keeps a lone "/".
  std::string f = ShowNameToPath(ExpandFolderMacros(folder, true));
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  // A relative folder is taken from the program folder before NormalizePath resolves it.
  if (f.empty() || f[0] != '/') f = ProgramFolder() + f;
  list.Append({FoldUtf8(name), WithSlash(NormalizePath(f)), isDefault});
}

TPathModifiersList DefaultPathModifiers() {
  TPathModifiersList list;
  // The order matters: the program's folder is tried first, and the user's folder, the default
  // item, is taken when the file exists in neither.
  AddPathModifier(list, "%styles%", "All\\Themes", false);
  AddPathModifier(list, "%styles%", "%LOCALAPPDATA%\\Korvex\\Styles", true);
  AddPathModifier(list, "%effects%", "All\\Effects", false);
  AddPathModifier(list, "%effects%", "%LOCALAPPDATA%\\Korvex\\Effects", true);
  return list;
}

TPathModifiersList PathModifiersOf(const ini::TIniFile& document) {
  const ini::TIniSection* section = document.FindSection(kPathModifiersSection);
  if (!section) return DefaultPathModifiers();
  // Bounded by the lines the section really holds.
  int count = std::clamp(section->ReadInteger("Count", 0), 0, section->Count());
  TPathModifiersList list;
  for (int i = 0; i < count; ++i) {
    std::string name = ini::AsString(section->FindIndexed("Env", i), "");
    std::string folder = ini::AsString(section->FindIndexed("Path", i), "");
    bool isDefault = ini::AsBool(section->FindIndexed("Def", i), false);
    // An incomplete entry is skipped without stopping the later indexes.
    if (name.empty() || folder.empty()) continue;
    AddPathModifier(list, name, folder, isDefault);
  }
  return list;
}

std::string ApplyPathModifiers(const TPathModifiersList& list, const std::string& name) {
  // An empty list or a name without "%" returns the name untouched.
  if (list.Count() == 0 || name.find('%') == std::string::npos) return name;
  std::string result = name;
  size_t pos = 0;
  while (pos < result.size()) {
    size_t open = result.find('%', pos);
    if (open == std::string::npos) break;
    size_t close = result.find('%', open + 1);
    if (close == std::string::npos) break;
    // The token is folded so that "%STYLES%" matches the stored "%styles%".
    std::string token = FoldUtf8(result.substr(open, close - open + 1));
    std::string prefix = result.substr(0, open);
    std::string rest = result.substr(close + 1);
    std::string taken;
    size_t takenEnd = 0;
    for (const TPathModifierItem& item : list.Items()) {
      if (item.name != token) continue;
      std::string tail = rest;
      // Folders end in "/", so one separator after the token is dropped.
      if (!tail.empty() && IsSeparator(tail[0])) tail.erase(0, 1);
      std::string candidate = prefix + item.folder + tail;
      if (CandidateExists(candidate)) {
        taken = candidate;
        takenEnd = prefix.size() + item.folder.size();
        break;
      }
      // A default candidate is kept while the search goes on for one that exists; a later default
      // replaces an earlier one.
      if (item.isDefault) {
        taken = candidate;
        takenEnd = prefix.size() + item.folder.size();
      }
    }
    if (taken.empty()) {
      pos = close;  // the closing sign may open the next token
      continue;
    }
    result = taken;
    // Scanning resumes after the inserted folder, so "%" signs inside the folder are never
    // rewritten.
    pos = takenEnd;
  }
  return result;
}

}  // namespace dax::container
