/*
 * Opens a show for playing: the locator reads the show document through a file accessor once,
 * parses it, and keeps the parsed document with its Main version and colour-management values. The
 * constructor then gives the document and its raw bytes back to the accessor's source, so a mapped
 * source can load its maps and a project source gets its path modifiers. OpenPackedShow and
 * OpenProjectFile differ in the source they wrap and in how they set the accessor's base folder.
 * Both treat a null Document() as failure.
 */
#include "container/ShowLocator.h"

#include "container/MappedFileSource.h"
#include "container/PathModifiers.h"
#include "container/ShowPath.h"

namespace dax::container {
namespace {
constexpr char kMainSection[] = "Main";
}  // namespace

TDaxShowLocator::TDaxShowLocator(TRef<TFileAccessor> accessor, const std::string& documentEntry,
                                 bool packed)
    : accessor_(std::move(accessor)), documentEntry_(documentEntry), packed_(packed) {
  // The bytes are kept for the name map, whose lines are read as written.
  std::string bytes;
  // Stays null unless the stream opens and its bytes are read, so a failed read leaves the locator
  // with no document.
  TRef<ini::TIniFile> document;
  if (std::unique_ptr<TStream> stream = accessor_->OpenStream(documentEntry)) {
    if (ini::TIniFile::ReadDocumentBytes(*stream, bytes)) {
      document = MakeRef<ini::TIniFile>();
      document->LoadFromBytes(bytes);
    }
  }
  // On failure version_ and colorManagement_ stay empty and nothing is loaded into the source;
  // callers test Document().
  if (!document) return;
  document_ = document;
  version_ = document->ReadString(kMainSection, "DaxVersion", "");
  colorManagement_ = document->ReadString(kMainSection, "ColorManagement", "");
  // Only a TMappedFileSource has name maps; any other source is skipped by the cast. The raw bytes
  // go along with the parsed document.
  if (auto* mapped = dynamic_cast<TMappedFileSource*>(&accessor_->Source()))
    mapped->LoadMaps(*document, bytes);
  // A packed show brings no modifier list of its own: the defaults its source started with stay.
  if (!packed_) accessor_->Source().SetPathModifiers(PathModifiersOf(*document));
}

TOpenShowResult OpenPackedShow(const std::string& fileName) {
  TOpenShowResult result;
  // The unpacker is shared with the packed file source built from it below.
  auto unpack = std::make_shared<TDaxUnpack>(fileName);
  if (!unpack->Usable()) {
    result.errorText = unpack->ErrorText();
    return result;
  }
  auto accessor = MakeRef<TFileAccessor>(MakeRef<TPackedFileSource>(unpack));
  // Relative names of a packed show start from the folder that holds the container file, made
  // absolute first.
  accessor->SetBaseFolder(FolderOf(AbsolutePath(fileName)));
  auto locator = std::make_unique<TDaxShowLocator>(accessor, kDocumentEntry, true);
  // An unusable container reports the unpacker's own error text; a container whose document entry
  // cannot be read reports kErrorOpenError.
  if (!locator->Document()) {
    result.errorText = kErrorOpenError;
    return result;
  }
  result.locator = std::move(locator);
  return result;
}

std::unique_ptr<TDaxShowLocator> OpenProjectFile(const std::string& fileName) {
  std::string path = AbsolutePath(fileName);
  std::string projectFolder = FolderOf(path);
  auto accessor = MakeRef<TFileAccessor>(MakeRef<TMappedFileSource>(projectFolder));
  auto locator = std::make_unique<TDaxShowLocator>(accessor, path, false);
  if (!locator->Document()) return nullptr;
  // An empty opt_exefn would make the file-system root the base: use the project's folder.
  std::string exeName = locator->Document()->ReadString(kMainSection, "opt_exefn", "");
  // "bin\show.exe" becomes "bin/show.exe", whose folder "bin/" is joined to the project folder; a
  // bare "show.exe" gives an empty folder and the project folder itself.
  std::string exeFolder = exeName.empty() ? std::string() : FolderOf(ShowNameToPath(exeName));
  accessor->SetBaseFolder(exeFolder.empty() ? projectFolder : JoinPath(projectFolder, exeFolder));
  return locator;
}

}  // namespace dax::container
