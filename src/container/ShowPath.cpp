/*
 * Maps show names, which use "\" separators and any letter case, to disk paths. It turns
 * separators into "/", and when the path does not exist it matches each component without regard
 * to case against the folder's listing. The remaining functions split, join, normalise and compare
 * path strings without touching the disk, and check existence with lstat or stat.
 */
#include "container/ShowPath.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "foundation/Strings.h"

namespace dax::container {
namespace {
// lstat does not follow links, so a dangling link counts as existing here; FileExists follows
// links and needs a regular file.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `component` without regard to case; the smallest
// such name when several match, so the choice does not depend on directory order.
std::optional<std::string> MatchInFolder(const std::string& folder, const std::string& component) {
  // An empty folder means the working folder.
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    // "Smallest" is byte order of the names, so the pick is the same whatever order readdir lists
    // them in.
    if (SameText(name, component) && (!best || name < *best)) best = std::string(name);
  }
  ::closedir(dir);
  return best;
}

// Empty parts are dropped, so "/a//b/" gives "a" and "b"; the leading "/" is lost and callers put
// it back.
std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (!part.empty()) parts.emplace_back(part);
  }
  return parts;
}

// Walks the components of `path` from the left, replacing each that does not exist by its
// case-insensitive match. With keepMissing a component without a match is kept as written
// (and so is everything after it); otherwise the walk fails there.
std::optional<std::string> MatchComponents(const std::string& path, bool keepMissing) {
  std::string resolved = !path.empty() && path[0] == '/' ? "/" : "";
  const std::vector<std::string> parts = Components(path);
  bool missing = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string candidate = resolved + parts[i];
    // "." and ".." are never matched. Once a component is missing, the rest are taken as written.
    // For "Pics/A.JPG" on a disk holding "pics/a.jpg", "Pics" matches "pics" and "A.JPG" matches
    // "a.jpg".
    if (!missing && parts[i] != "." && parts[i] != ".." && !Exists(candidate)) {
      std::optional<std::string> match = MatchInFolder(resolved, parts[i]);
      if (match) {
        candidate = resolved + *match;
      } else if (keepMissing) {
        missing = true;
      } else {
        return std::nullopt;
      }
    }
    resolved = candidate;
    if (i + 1 < parts.size()) resolved += '/';
  }
  return resolved;
}
}  // namespace

std::string ShowNameToPath(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

// "../a/./b/../c" gives "../a/c", "a/../.." gives "..", and "/../a" gives "/a".
std::string NormalizePath(std::string_view path) {
  const bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string> parts;
  for (std::string& part : Components(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(std::move(part));
      }
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

std::optional<std::string> ResolveShowPath(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string path = ShowNameToPath(name);
  // An exact path is used as is; case matching runs only when it does not exist.
  if (Exists(path)) return path;
  std::optional<std::string> resolved = MatchComponents(path, false);
  if (!resolved || resolved->empty() || !Exists(*resolved)) return std::nullopt;
  return resolved;
}

std::optional<std::string> ResolveShowFile(std::string_view name) {
  std::optional<std::string> path = ResolveShowPath(name);
  if (!path || !FileExists(*path)) return std::nullopt;
  return path;
}

std::string ResolveAgainstFolder(std::string_view folder, std::string_view name) {
  std::string path = NormalizePath(JoinPath(ShowNameToPath(folder), ShowNameToPath(name)));
  // A path that normalises to nothing, such as "a/..", means the working folder.
  if (path.empty()) path = ".";
  if (Exists(path)) return path;
  return MatchComponents(path, true).value_or(path);
}

std::string AbsolutePath(std::string_view path) {
  std::string p = ShowNameToPath(path);
  if (!p.empty() && p[0] == '/') return p;
  char buf[4096];
  // When the working folder cannot be read, the relative path is returned unchanged.
  if (!::getcwd(buf, sizeof buf)) return p;
  return JoinPath(buf, p);
}

std::string FolderOf(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos) return {};
  // Only the trailing separator is turned into "/": "a\b\c.jpg" gives "a\b/".
  std::string folder(path.substr(0, slash + 1));
  if (folder.back() == '\\') folder.back() = '/';
  return folder;
}

std::string FileNamePart(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtensionOf(std::string_view path) {
  std::string name = FileNamePart(path);
  // Only the last dot of the file-name part counts: "x.tar.gz" gives ".gz", and ".hidden" is all
  // extension.
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeExtension(std::string_view path, std::string_view extension) {
  std::string ext = ExtensionOf(path);
  return std::string(path.substr(0, path.size() - ext.size())) + std::string(extension);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  // A name starting with either separator is returned as is; a "/" is added only when the folder
  // does not already end in one.
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return std::string(name);
  if (folder.empty()) return std::string(name);
  std::string out(folder);
  if (out.back() != '/' && out.back() != '\\') out += '/';
  out += name;
  return out;
}

std::string RelativeFolder(std::string_view base, std::string_view target) {
  // Base "a/b/c" and target "a/d" share one component, giving "../../d".
  const std::vector<std::string> from = Components(NormalizePath(ShowNameToPath(base)));
  const std::vector<std::string> to = Components(NormalizePath(ShowNameToPath(target)));
  size_t common = 0;
  while (common < from.size() && common < to.size() && SameText(from[common], to[common])) ++common;
  std::string rel;
  for (size_t i = common; i < from.size(); ++i) rel += rel.empty() ? ".." : "/..";
  for (size_t i = common; i < to.size(); ++i) rel += (rel.empty() ? "" : "/") + to[i];
  return rel;
}

std::string BundleShowFile(std::string_view name) {
  // ".app" matches in any letter case.
  if (!SameText(ExtensionOf(name), ".app")) return std::string(name);
  std::string candidate = std::string(name) + "/Contents/Resources/slideshow.dat";
  if (FileExists(candidate)) return candidate;
  return ChangeExtension(name, ".dxshow");
}

bool IsProjectFile(std::string_view name) {
  return SameText(ExtensionOf(ShowNameToPath(name)), ".dax");
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace dax::container
