/*
 * Packs a show into a container and unpacks one to a folder. Collection yields a TPackInput: the
 * document path, name and disk-path pairs, and warnings. It takes the pairs from a project
 * document's values or from every file below a folder. WritePackedShow writes the document entry
 * and then each file through TContainerWriter into a temporary file, optionally after an
 * executable's bytes. The temporary file replaces the output only when every step succeeded.
 * ExtractShow turns each entry name into a relative path without drive letters, dot parts or
 * control characters. It creates each file below one opened root folder with O_NOFOLLOW on every
 * component.
 */
#include "container/ShowPacker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "container/InflateStream.h"
#include "container/MappedFileSource.h"
#include "container/ShowPath.h"
#include "container/UserTexts.h"
#include "foundation/Exceptions.h"
#include "foundation/Strings.h"
#include "ini/IniFile.h"

namespace dax::container {
namespace {
namespace fs = std::filesystem;
constexpr size_t kMaxNameLength = 4096;
constexpr char kDefaultVersion[] = "daxpack";

// Write-only stream over a descriptor it owns and closes on destruction; Read always returns 0
// bytes.
class TFdStream : public TStream {
 public:
  explicit TFdStream(int fd) : fd_(fd) {}
  ~TFdStream() override {
    if (fd_ >= 0) ::close(fd_);
  }
  size_t Read(void*, size_t) override { return 0; }
  size_t Write(const void* buffer, size_t count) override {
    for (;;) {
      // A write interrupted by a signal (EINTR) is retried; any other failure throws. A short
      // write returns the count actually written.
      ssize_t n = ::write(fd_, buffer, count);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR)
        throw EStreamWriteError(std::string("write failed: ") + std::strerror(errno));
    }
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    // Begin maps to SEEK_SET, Current to SEEK_CUR, and any other origin to SEEK_END; a negative
    // result from lseek throws.
    int whence = origin == TSeekOrigin::Begin     ? SEEK_SET
                 : origin == TSeekOrigin::Current ? SEEK_CUR
                                                  : SEEK_END;
    off_t pos = ::lseek(fd_, offset, whence);
    if (pos < 0) throw EStreamError("seek failed");
    return pos;
  }
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// Any exception thrown while opening or reading becomes false, so callers only see a failed read.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  try {
    TFileStream file(path, TFileMode::Read);
    return ini::TIniFile::ReadDocumentBytes(file, bytes);
  } catch (const std::exception&) {
    return false;
  }
}

// Depth-first over the ini tree: nested lists are recursed into in item order, and each non-empty
// value of a non-list item is appended.
void CollectValues(const ini::TIniList& list, std::vector<std::string>& values) {
  for (int i = 0; i < list.Count(); ++i) {
    const ini::TIniItem* item = list.Item(i);
    if (item->IsKind(ini::TIniItemKind::List)) {
      CollectValues(static_cast<const ini::TIniList&>(*item), values);
    } else if (!item->Value().empty()) {
      values.push_back(item->Value());
    }
  }
}

// Every value in the project, and the right side of each file-map line as written, is a candidate
// file name. Only those naming an existing regular file next to the project are packed.
std::optional<TPackInput> CollectFromProject(const std::string& projectPath, std::string& error) {
  std::string bytes;
  auto document = MakeRef<ini::TIniFile>();
  if (!ReadWholeFile(projectPath, bytes)) {
    error = std::string(kErrorCannotLoadProject) + "\r\"" + projectPath + "\"";
    return std::nullopt;
  }
  document->LoadFromBytes(bytes);
  TPackInput input;
  input.documentPath = projectPath;
  std::string folder = FolderOf(projectPath);
  std::vector<std::string> values;
  CollectValues(*document, values);
  if (document->FindSection(kFileMapSection)) {
    for (const std::string& line : FileMapLines(bytes)) {
      if (auto pair = SplitFileMapLine(line)) values.push_back(pair->second);
    }
  }
  // Holds case-folded encoded entry names, seeded with the document entry so no file can take its
  // name; of names differing only in letter case the first one wins, silently.
  std::set<std::string> seen{FoldUtf8(kDocumentEntry)};
  std::error_code ec;
  fs::path projectCanonical = fs::weakly_canonical(projectPath, ec);
  std::set<std::string> refused;
  for (const std::string& value : values) {
    // Each value is tried whole and up to its first "|": "pics\a.jpg|1" tries "pics\a.jpg|1" and
    // then "pics\a.jpg". A value without "|" is tried twice, and the second try is dropped by
    // seen.
    for (std::string name : {value, value.substr(0, value.find('|'))}) {
      // refused makes a name that NameProblem rejected warn only once.
      if (name.empty() || name.size() > kMaxNameLength || refused.count(name)) continue;
      std::optional<std::string> path = ResolveShowFile(JoinPath(folder, ShowNameToPath(name)));
      // Most values are settings, not files, and are dropped here without a warning; so is a value
      // that resolves to the project file itself.
      if (!path || fs::weakly_canonical(*path, ec) == projectCanonical) continue;
      if (std::string problem = TContainerWriter::NameProblem(name); !problem.empty()) {
        refused.insert(name);
        input.warnings.push_back("skipped: " + problem);
        continue;
      }
      if (!seen.insert(FoldUtf8(EncodeEntryName(name))).second) continue;
      input.files.emplace_back(name, *path);
    }
  }
  return input;
}

// The folder must hold the document entry, matched without regard to case. Every other regular,
// non-link file below it becomes an entry.
std::optional<TPackInput> CollectFromFolder(const std::string& folder, std::string& error) {
  TPackInput input;
  std::optional<std::string> document = ResolveShowFile(JoinPath(folder, kDocumentEntry));
  if (!document) {
    error = std::string(kErrorCannotLoadProject) + "\r\"" + JoinPath(folder, kDocumentEntry) + "\"";
    return std::nullopt;
  }
  input.documentPath = *document;
  std::error_code ec;
  fs::path root = fs::path(folder);
  fs::path documentCanonical = fs::weakly_canonical(*document, ec);
  std::set<std::string> seen{FoldUtf8(kDocumentEntry)};
  std::vector<std::pair<std::string, std::string>> files;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    if (fs::weakly_canonical(it->path(), ec) == documentCanonical) continue;
    std::string relative = fs::relative(it->path(), root, ec).generic_string();
    std::string name;
    // "pics/a.jpg" becomes "pics\a.jpg", the form show names use.
    for (char c : relative) name += c == '/' ? '\\' : c;
    if (std::string problem = TContainerWriter::NameProblem(name); !problem.empty()) {
      input.warnings.push_back("skipped: " + problem);
      continue;
    }
    // Unlike the project path, a name clash by letter case here gets a warning.
    if (!seen.insert(FoldUtf8(EncodeEntryName(name))).second) {
      input.warnings.push_back("skipped (same name in another letter case): " + name);
      continue;
    }
    files.emplace_back(name, it->path().string());
  }
  if (ec) {
    error = "cannot read folder \"" + folder + "\": " + ec.message();
    return std::nullopt;
  }
  // Directory order is arbitrary; a sorted show packs the same every time.
  std::sort(files.begin(), files.end());
  input.files = std::move(files);
  return input;
}

// The error from create_directories is ignored; success means the folder is a directory
// afterwards, including when it already existed.
bool MakeDirectoryChain(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens (creating) the folders of a relative path below rootFd without following links, and
// creates the file. Returns the file descriptor or -1 with the reason.
int CreateBelow(int rootFd, const std::string& relative, std::string& reason) {
  // A duplicate lets the loop close dirFd at every step without closing the caller's rootFd.
  int dirFd = ::dup(rootFd);
  size_t pos = 0;
  for (;;) {
    size_t slash = relative.find('/', pos);
    if (slash == std::string::npos) break;
    std::string part = relative.substr(pos, slash - pos);
    pos = slash + 1;
    // An existing folder is accepted; whether it is a real folder is checked by the openat that
    // follows.
    if (::mkdirat(dirFd, part.c_str(), 0755) != 0 && errno != EEXIST) {
      reason = std::strerror(errno);
      ::close(dirFd);
      return -1;
    }
    // With O_NOFOLLOW a component that is a symlink fails with ELOOP, and a plain file fails with
    // ENOTDIR.
    int next = ::openat(dirFd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dirFd);
    if (next < 0) {
      reason = errno == ELOOP || errno == ENOTDIR ? "a link or file is in the way"
                                                  : std::strerror(errno);
      return -1;
    }
    dirFd = next;
  }
  // "a/b/c.jpg" opens "a" and then "b", and creates "c.jpg" inside "b".
  std::string file = relative.substr(pos);
  int fd =
      ::openat(dirFd, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  // An existing file is truncated; a link at the final name is refused.
  if (fd < 0) reason = errno == ELOOP ? "a link is in the way" : std::strerror(errno);
  ::close(dirFd);
  return fd;
}
}  // namespace

// A folder is packed from its files, a regular file as a project; anything else is refused before
// it is read.
std::optional<TPackInput> CollectPackInput(const std::string& source, std::string& error) {
  struct stat st;
  if (::stat(source.c_str(), &st) != 0) {
    error = std::string(kErrorFileNotFound) + "\r\"" + source + "\"";
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) return CollectFromFolder(source, error);
  if (!S_ISREG(st.st_mode)) {
    // A FIFO or device would block the read or never end.
    error = std::string(kErrorCannotLoadProject) + "\r\"" + source + "\"";
    return std::nullopt;
  }
  return CollectFromProject(source, error);
}

// Only Deflate is downgraded, to Stored, and only when the size is strictly above
// InflatedEntryLimit(); a file exactly at the limit is still deflated.
TPackMethod EntryPackMethod(TPackMethod requested, int64_t size) {
  if (requested == TPackMethod::Deflate && size > InflatedEntryLimit()) return TPackMethod::Stored;
  return requested;
}

std::string WritePackedShow(const TPackInput& input, const TPackOptions& options,
                            const std::string& outPath, std::vector<std::string>* notes) {
  // Output "show.dxshow" under process 1234 is written first as "show.dxshow.tmp1234". An empty
  // return means success; otherwise the return is the error text.
  std::string tempPath = outPath + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tempPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot create \"" + tempPath + "\": " + std::strerror(errno);
  std::string error;
  try {
    TFdStream out(fd);
    // The executable's bytes come first, and the writer is told the container follows them.
    if (!options.appendTo.empty()) {
      TFileStream exe(options.appendTo, TFileMode::Read);
      out.CopyFrom(exe, 0);
    }
    auto document = MakeRef<ini::TIniFile>();
    document->LoadFromFile(input.documentPath);
    // The container carries the project's DaxVersion, or kDefaultVersion when it is empty.
    std::string version = document->ReadString("Main", "DaxVersion", "");
    TContainerWriter writer(out, !options.appendTo.empty());
    auto add = [&](const std::string& name, const std::string& path) {
      TFileStream data(path, TFileMode::Read);
      TPackMethod method = EntryPackMethod(options.method, data.Size());
      if (method != options.method && notes) {
        notes->push_back("stored, too large to deflate: " + name);
      }
      writer.AddEntry(name, data, method);
    };
    // The document is always the first entry, under kDocumentEntry, whatever its file name on
    // disk.
    add(kDocumentEntry, input.documentPath);
    for (const auto& [name, path] : input.files) add(name, path);
    writer.Finish(options.allowModify, version.empty() ? kDefaultVersion : version);
    // The file mode is 0755 when an executable was copied in and 0644 otherwise; out closes the
    // descriptor when the try block ends, before the rename.
    if (::fchmod(out.Fd(), options.appendTo.empty() ? 0644 : 0755) != 0) {
      error = std::string("cannot set the file mode: ") + std::strerror(errno);
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Only a fully written file replaces outPath; rename replaces an existing output in one step.
  if (error.empty() && ::rename(tempPath.c_str(), outPath.c_str()) != 0) {
    error = "cannot write \"" + outPath + "\": " + std::strerror(errno);
  }
  // On any failure the temporary file is removed and outPath is left as it was.
  if (!error.empty()) ::unlink(tempPath.c_str());
  return error;
}

// Splits at "/" or "\", strips a drive prefix from the first part, drops empty, "." and ".."
// parts, and replaces bytes below 32 with "_". "C:\..\pics\a.jpg" gives "pics/a.jpg"; a name made
// only of separators and dots gives "".
std::string SafeExtractPath(std::string_view entryName) {
  std::string out;
  size_t pos = 0;
  bool first = true;
  // The condition uses <= so the part after the last separator is read, even when it is empty.
  while (pos <= entryName.size()) {
    size_t sep = entryName.find_first_of("/\\", pos);
    if (sep == std::string_view::npos) sep = entryName.size();
    std::string part(entryName.substr(pos, sep - pos));
    pos = sep + 1;
    // "C:" and "C:name" of Windows paths.
    if (first && part.size() >= 2 && part[1] == ':' &&
        std::isalpha(static_cast<unsigned char>(part[0])))
      part.erase(0, 2);
    first = false;
    if (part.empty() || part == "." || part == "..") continue;
    for (char& c : part)
      if (static_cast<unsigned char>(c) < 32) c = '_';
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

// Returns the number of files written; every skipped entry adds one line to problems, and the
// remaining entries are still tried.
int ExtractShow(const TDaxUnpack& unpack, const std::string& folder,
                std::vector<std::string>& problems) {
  if (!MakeDirectoryChain(folder)) {
    problems.push_back("cannot create folder \"" + folder + "\"");
    return 0;
  }
  int rootFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) {
    problems.push_back("cannot open folder \"" + folder + "\"");
    return 0;
  }
  int written = 0;
  // Entries such as "a\b" and "a/b" map to the same path; only the first is written. The
  // comparison is case-sensitive.
  std::set<std::string> used;
  for (const TEntryInfo& info : unpack.Entries()) {
    std::string relative = SafeExtractPath(info.name);
    if (relative.empty()) {
      problems.push_back("no safe name for entry \"" + info.name + "\"");
      continue;
    }
    if (!used.insert(relative).second) {
      problems.push_back("entry \"" + info.name + "\" would overwrite \"" + relative + "\"");
      continue;
    }
    std::unique_ptr<TStream> data = unpack.OpenEntry(info.name, false);
    if (!data) {
      problems.push_back("entry \"" + info.name + "\" cannot be read");
      continue;
    }
    std::string reason;
    int fd = CreateBelow(rootFd, relative, reason);
    if (fd < 0) {
      problems.push_back("cannot write \"" + relative + "\": " + reason);
      continue;
    }
    try {
      TFdStream out(fd);
      // The stream is rewound before copying, since OpenEntry may leave it elsewhere.
      data->SetPosition(0);
      out.CopyFrom(*data, 0);
      ++written;
    } catch (const std::exception& e) {
      problems.push_back("cannot write \"" + relative + "\": " + e.what());
    }
  }
  ::close(rootFd);
  return written;
}

}  // namespace dax::container
