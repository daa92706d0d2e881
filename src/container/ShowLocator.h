// An opened show: a packed container or a project file on disk, with its file accessor and its
// show document.
#pragma once

#include <memory>
#include <string>

#include "container/DaxUnpack.h"
#include "container/FileAccessor.h"
#include "foundation/RefObject.h"
#include "ini/IniFile.h"

namespace dax::container {

class TDaxShowLocator {
 public:
  // Opens documentEntry through the accessor and parses it; then loads the source's name map,
  // orientations and (for a project) path modifiers from the document.
  TDaxShowLocator(TRef<TFileAccessor> accessor, const std::string& documentEntry, bool packed);
  TDaxShowLocator(const TDaxShowLocator&) = delete;
  TDaxShowLocator& operator=(const TDaxShowLocator&) = delete;

  TFileAccessor& Accessor() const { return *accessor_; }
  const TRef<TFileAccessor>& AccessorRef() const { return accessor_; }
  // Null when the document could not be read. Threads share it read-only; whoever needs to
  // add to it works on a copy.
  const ini::TIniFile* Document() const { return document_.Get(); }
  const TRef<const ini::TIniFile>& DocumentRef() const { return document_; }
  const std::string& DocumentEntry() const { return documentEntry_; }
  // Main/"DaxVersion" of the document.
  const std::string& Version() const { return version_; }
  // Main/"ColorManagement" of the document: the show's choice of colour management.
  const std::string& ColorManagement() const { return colorManagement_; }
  bool Packed() const { return packed_; }

 private:
  TRef<TFileAccessor> accessor_;
  TRef<const ini::TIniFile> document_;
  std::string documentEntry_;
  std::string version_;
  std::string colorManagement_;
  bool packed_;
};

struct TOpenShowResult {
  std::unique_ptr<TDaxShowLocator> locator;
  std::string errorText;  // one of the kError* texts, or empty (no container)
};

// A container file (".dxshow", or an executable with an appended show).
TOpenShowResult OpenPackedShow(const std::string& fileName);
// A project file (".dax") whose media lie on disk; null when its document cannot be read.
std::unique_ptr<TDaxShowLocator> OpenProjectFile(const std::string& fileName);

}  // namespace dax::container
