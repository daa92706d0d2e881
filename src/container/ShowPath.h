// The one mapping from a show's file names ("\" separators, any letter case) to disk paths, and
// the name parts every library takes apart the same way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dax::container {

// "\" -> "/".
std::string ShowNameToPath(std::string_view name);

// Turns "a/b/../c" into "a/c" and removes "." components and doubled "/"; leading ".." of
// relative paths stay, ".." above the root of an absolute path is dropped.
std::string NormalizePath(std::string_view path);

// The disk path a show name means: "\" becomes "/"; when that path does not exist, each
// component is matched without regard to case, taking the smallest matching name in byte
// order so that the choice never depends on the order a folder lists. Nothing when no such
// path exists.
std::optional<std::string> ResolveShowPath(std::string_view name);
// ResolveShowPath, and the result is a regular file (links followed).
std::optional<std::string> ResolveShowFile(std::string_view name);

// A show name taken from `folder` when relative ("..\" steps go up from it), normalised, and
// resolved as ResolveShowPath does; a path that does not exist keeps the components that do
// match and the rest as written.
std::string ResolveAgainstFolder(std::string_view folder, std::string_view name);

// The absolute form of a path (relative ones from the working folder), not normalised.
std::string AbsolutePath(std::string_view path);

// The folder part of a path, with a trailing "/" ("" for a bare name).
std::string FolderOf(std::string_view path);
// The part after the last "/" or "\".
std::string FileNamePart(std::string_view path);
// The extension of the file-name part, with its dot, as written ("" when none).
std::string ExtensionOf(std::string_view path);
// The path with its extension replaced (or added).
std::string ChangeExtension(std::string_view path, std::string_view extension);
// Joins a folder and a name with exactly one "/" between them; an absolute name stays as is.
std::string JoinPath(std::string_view folder, std::string_view name);
// The relative path from folder `base` to folder `target` ("" when equal), components compared
// without regard to case.
std::string RelativeFolder(std::string_view base, std::string_view target);

// The file that holds the show a name means: an ".app" bundle's "slideshow.dat" (or the
// ".dxshow" beside the bundle when it has none); any other name as it is.
std::string BundleShowFile(std::string_view name);

// A project file: the name ends in ".dax", in any letter case.
bool IsProjectFile(std::string_view name);
// An existing regular file (links followed).
bool FileExists(const std::string& path);

}  // namespace dax::container
