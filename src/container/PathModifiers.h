// Percent-sign tokens at the start of file names ("%styles%\...") rewritten to folders, the
// known-folder macros ("%LOCALAPPDATA%" ...) mapped to XDG folders, and the temp folder. Each
// show's file source carries its own list.
#pragma once

#include <string>
#include <vector>

#include "ini/IniFile.h"

namespace dax::container {

struct TPathModifierItem {
  std::string name;    // case-folded, e.g. "%styles%"
  std::string folder;  // absolute, trailing "/"
  bool isDefault = false;
};

class TPathModifiersList {
 public:
  const std::vector<TPathModifierItem>& Items() const { return items_; }
  size_t Count() const { return items_.size(); }
  void Append(TPathModifierItem item) { items_.push_back(std::move(item)); }

 private:
  std::vector<TPathModifierItem> items_;
};

// The name is case-folded; the folder loses a trailing separator, has a leading known-folder
// macro expanded and is resolved against the program's folder ("..\" steps go up).
void AddPathModifier(TPathModifiersList& list, const std::string& name, const std::string& folder,
                     bool isDefault);
// "%styles%" -> program's "All/Themes" then the user's styles folder; "%effects%" likewise.
TPathModifiersList DefaultPathModifiers();
// A project's "PathModifiers" section; the defaults when the document has none, so that a
// show never sees another show's list.
TPathModifiersList PathModifiersOf(const ini::TIniFile& document);

// Rewrites the tokens of a name with the list: a candidate that exists is taken and ends the
// search for that token; a missing one is taken anyway from a default item.
std::string ApplyPathModifiers(const TPathModifiersList& list, const std::string& name);

// Replaces known "%TOKEN%" macros (at most 14 characters with both percent signs, letters in
// any case) and one separator after them by the folder with a trailing "/". With leadingOnly
// only a token at the very start counts.
std::string ExpandFolderMacros(const std::string& path, bool leadingOnly);

// $TMPDIR when it is an existing folder, else /tmp; with a trailing "/".
std::string SystemTempFolder();

// The folder of the running program, with a trailing "/". Tests may override it.
std::string ProgramFolder();
void SetProgramFolder(const std::string& folder);  // empty restores the real one

}  // namespace dax::container
