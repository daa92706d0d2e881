/*
 * Adds a project's file map and picture rotations to a file source. FileMapLines pulls the raw
 * lines of the file-map section, SplitFileMapLine cuts each one at its first unquoted "=", and the
 * pairs are stored under the case-folded source name. Rotation lines of the form ;"name"=n fill a
 * map that becomes the orientation provider. DoOpenRawStream follows mapped names to the end of
 * their chain and hands the last name to OpenUnmapped, which reads a disk file here and a
 * container entry in TPackedFileSource; opens made before LoadMaps see no mapping.
 */
#include "container/MappedFileSource.h"

#include <set>

#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "foundation/Strings.h"
#include "ini/IniParser.h"

namespace dax::container {
namespace {
std::string_view Unquote(std::string_view s) {
  // Quotes are removed only when they stand at both ends; a lone quote character is kept.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}
}  // namespace

std::vector<std::string> FileMapLines(std::string_view documentBytes) {
  std::vector<std::string> lines;
  const std::string text = ini::DecodeIniBytes(documentBytes);
  ini::TIniParserParams p(text);
  bool inMap = false;
  int objectDepth = 0;  // lines inside an object block are not the section's own
  while (!p.AtEnd()) {
    // A section line resets the depth, and End lines never take it below zero.
    switch (ini::ReadIniLine(p)) {
      case ini::TIniLineKind::Section:
        inMap = ini::SameIniName(p.Name(), kFileMapSection);
        objectDepth = 0;
        break;
      case ini::TIniLineKind::Object:
        if (inMap) ++objectDepth;
        break;
      case ini::TIniLineKind::End:
        if (inMap && objectDepth > 0) --objectDepth;
        break;
      case ini::TIniLineKind::Key:
        // The whole span from the start of the name to the end of the value is copied, so quotes
        // around names and "=" inside them reach SplitFileMapLine as written.
        if (inMap && objectDepth == 0)
          lines.emplace_back(text, p.nameStart, p.valueStart + p.valueLength - p.nameStart);
        break;
      case ini::TIniLineKind::Text:
        if (inMap && objectDepth == 0 && p.valueLength > 0) lines.emplace_back(p.Value());
        break;
    }
  }
  return lines;
}

std::optional<std::pair<std::string, std::string>> SplitFileMapLine(std::string_view line) {
  line = TrimBlanks(line);
  // A leading ";" is dropped once, so ";a=b" gives the same pair as "a=b".
  if (!line.empty() && line.front() == ';') line.remove_prefix(1);
  bool quoted = false;
  size_t split = std::string_view::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    // Each quote toggles the flag and an "=" inside quotes is passed over, so "x=y"=z in quotes
    // splits at its second "=" into x=y and z.
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == '=' && !quoted) {
      split = i;
      break;
    }
  }
  if (split == std::string_view::npos) return std::nullopt;
  std::string_view left = Unquote(TrimBlanks(line.substr(0, split)));
  std::string_view right = Unquote(TrimBlanks(line.substr(split + 1)));
  // A side that is empty after trimming and unquoting rejects the line, so "a=" gives nothing.
  if (left.empty() || right.empty()) return std::nullopt;
  return std::make_pair(std::string(left), std::string(right));
}

TMappedFileSource::TMappedFileSource(std::string rootFolder) : rootFolder_(std::move(rootFolder)) {}

void TMappedFileSource::AddFileMapLine(std::string_view line) {
  // A repeated source name adds another target; MappedName uses only the first.
  if (auto pair = SplitFileMapLine(line))
    fileMap_.FindOrAdd(FoldUtf8(pair->first)).push_back({std::move(pair->second)});
}

void TMappedFileSource::AddRotationLine(std::string_view line) {
  line = TrimBlanks(line);
  // For ;"pic.jpg"=6 the closing quote is at index 9, giving the name pic.jpg and the number 6.
  // Values other than 1, 3, 6 and 8 are ignored, and a later line for the same name overwrites an
  // earlier one.
  if (line.size() < 2 || line[0] != ';' || line[1] != '"') return;
  size_t close = line.find("\"=", 2);
  if (close == std::string_view::npos) return;
  std::string_view name = line.substr(2, close - 2);
  std::optional<int64_t> n = ParseInt64(TrimBlanks(line.substr(close + 2)));
  if (name.empty() || !n || (*n != 1 && *n != 3 && *n != 6 && *n != 8)) return;
  rotation_->FindOrAdd(FoldUtf8(name)) = static_cast<int>(*n);
}

void TMappedFileSource::LoadMaps(const ini::TIniFile& document, std::string_view documentBytes) {
  if (document.FindSection(kFileMapSection)) {
    for (const std::string& line : FileMapLines(documentBytes)) AddFileMapLine(line);
  }
  if (const ini::TIniSection* rotation = document.FindSection(kRotationStateSection)) {
    for (int i = 0; i < rotation->Count(); ++i) {
      const ini::TIniItem* item = rotation->Item(i);
      // Only items without a name are passed on as rotation lines.
      if (item->Kind() == ini::TIniItemKind::Item && !item->HasName())
        AddRotationLine(item->Value());
    }
  }
  // With no valid rotation the provider is left unchanged, so Orientation keeps its default of 1
  // for a fresh source.
  if (rotation_->Count() > 0) {
    SetOrientationProvider(
        [map = std::shared_ptr<const THashList<int>>(rotation_)](const std::string& name) {
          const int* n = map->Find(FoldUtf8(name));
          return n ? *n : 1;
        });
  }
}

std::optional<std::string> TMappedFileSource::MappedName(const std::string& name) const {
  const std::vector<TMappingStr>* targets = fileMap_.Find(FoldUtf8(name));
  if (!targets || targets->empty()) return std::nullopt;
  return targets->front().target;
}

int TMappedFileSource::RotationOf(const std::string& name) const {
  const int* n = rotation_->Find(FoldUtf8(name));
  return n ? *n : 1;
}

std::unique_ptr<TStream> TMappedFileSource::DoOpenRawStream(
    const std::string& name, std::unique_lock<std::mutex>& openLock) {
  std::string current = name;
  std::set<std::string> seen;
  // Each step records the folded name it leaves. For a→b→a the third lookup finds a already seen
  // and stops with null; a chain longer than kMaxFileMapDepth stops the same way.
  for (int depth = 0;; ++depth) {
    std::optional<std::string> target = MappedName(current);
    if (!target) return OpenUnmapped(current, openLock);
    if (depth >= kMaxFileMapDepth || !seen.insert(FoldUtf8(current)).second) {
      TLogLine("FileMap loop at: ").Add(name);
      return nullptr;
    }
    current = *target;
  }
}

std::unique_ptr<TStream> TMappedFileSource::OpenUnmapped(const std::string& name,
                                                         std::unique_lock<std::mutex>&) {
  return OpenDiskName(*this, name, rootFolder_);
}

TPackedFileSource::TPackedFileSource(std::shared_ptr<TDaxUnpack> unpack)
    : unpack_(std::move(unpack)) {}

std::unique_ptr<TStream> TPackedFileSource::OpenUnmapped(const std::string& name,
                                                         std::unique_lock<std::mutex>& openLock) {
  // The lock is released before reading the container so that other opens on this source can run
  // meanwhile; OpenRawStream's lock then no longer owns the mutex.
  openLock.unlock();
  return unpack_->OpenEntry(name);
}

}  // namespace dax::container
