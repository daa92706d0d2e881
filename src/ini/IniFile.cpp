/*
 * Reads and writes INI documents. Bytes are decoded to UTF-8 by their byte-order mark (UTF-8,
 * UTF-16LE, otherwise Windows-1252), and invalid UTF-8 is replaced. TIniParser then turns the text
 * into sections, keys, text lines and nested objects allocated from an arena. Every load clears
 * the file first, and every list builds its lookup table before items arrive, so sections can be
 * found by name while parsing. Saving walks the children through a text saver into a string, bytes
 * or a stream; typed reads and writes address keys by section and key name, and writes create what
 * is missing.
 */
#include "ini/IniFile.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "foundation/Stream.h"
#include "foundation/Strings.h"
#include "ini/IniParser.h"
#include "ini/ItemArena.h"

namespace dax::ini {

// Builds the tree from text, one line at a time, without recursion: open objects are a
// stack, bounded by TIniFile::kMaxObjectDepth.
class TIniParser {
 public:
  // current_ starts at the file itself, so lines before any section header land in the file's own
  // list.
  explicit TIniParser(TIniFile& file) : file_(file), current_(&file) {}

  void Parse(std::string_view text) {
    // Reserves arena space up front from the line count, one item plus one pointer per line.
    arena_.Expect(CountLines(text) * (sizeof(TIniItem) + sizeof(void*)));
    TIniParserParams params(text);
    while (!params.AtEnd()) {
      switch (ReadIniLine(params)) {
        case TIniLineKind::Text:
          Append(Make<TIniItem>(std::string_view(), params.Value()));
          break;
        case TIniLineKind::Key:
          Append(Make<TIniItem>(params.Name(), params.Value()));
          break;
        case TIniLineKind::Section:
          OpenSection(params.Name());
          break;
        case TIniLineKind::Object:
          // open_.size() is the current nesting depth; with a limit of 2, a third nested object
          // line would become text.
          if (open_.size() >= static_cast<size_t>(TIniFile::kMaxObjectDepth)) {
            // Too deep: kept as text, and its end line will be text too.
            ++suppressed_;
            Append(Make<TIniItem>(std::string_view(), WholeLine(params)));
          } else {
            auto* object = Make<TIniObject>(params.Name(), params.Value());
            // The table is built before any child is appended, so lookups stay current while the
            // object fills.
            object->BuildTable();
            Append(object, TIniItemKind::Object);
            // Later lines go into this object until its end line pops it.
            open_.push_back(object);
          }
          break;
        case TIniLineKind::End:
          // End lines are matched to suppressed objects first, which keeps open_ aligned with the
          // objects that really exist.
          if (suppressed_ > 0) {
            --suppressed_;
            Append(Make<TIniItem>(std::string_view(), WholeLine(params)));
          } else if (open_.empty()) {
            // A stray end line with no open object is kept as a text item reading end rather than
            // dropped.
            Append(Make<TIniItem>(std::string_view(), std::string_view("end")));
          } else {
            open_.pop_back();
          }
          break;
      }
    }
  }

 private:
  // About one item per line; lines ended by CR alone count once, the rest by their LF.
  static size_t CountLines(std::string_view text) {
    // Example: a CR LF b LF has two LFs and counts 3, while a CR b has no LF and counts its one CR
    // plus 1, giving 2.
    size_t lf = CountByte(text, '\n');
    return (lf ? lf : CountByte(text, '\r')) + 1;
  }

  static size_t CountByte(std::string_view text, char c) {
    // Word-at-a-time count. After the XOR, a matching byte is zero. Adding kLow7 to the low seven
    // bits sets a byte's top bit when those bits are nonzero, and the OR with x adds bytes whose
    // own top bit is set, so only zero bytes lack the top bit. No byte carries into the next,
    // since 0x7F + 0x7F fits in a byte.
    constexpr uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
    size_t n = 0, pos = 0;
    for (; pos + 8 <= text.size(); pos += 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + pos, 8);
      uint64_t x = word ^ pattern;  // zero bytes where c is
      uint64_t nonzero = ((x & kLow7) + kLow7) | x;
      uint64_t found = (~nonzero & ~kLow7) >> 7;  // one per matching byte
      // Multiplying by kOnes sums the eight 0-or-1 bytes into the top byte, and >>56 reads that
      // count. The sum is at most 8, so nothing overflows; two matches give 2.
      n += static_cast<size_t>((found * kOnes) >> 56);
    }
    // The remaining size % 8 bytes are counted one by one.
    for (; pos < text.size(); ++pos) n += text[pos] == c;
    return n;
  }

  template <class T, class... Args>
  T* Make(Args&&... args) {
    static_assert(alignof(T) <= 8, "block storage is 8-byte aligned");
    // Storage comes from the arena, and the item is placement-constructed in it.
    void* storage = arena_.Allocate(sizeof(T));
    try {
      return ::new (storage) T(std::forward<Args>(args)...);
    } catch (...) {
      FreeIniItem(storage);  // a name or value that could not be copied
      throw;
    }
  }

  static std::string_view WholeLine(const TIniParserParams& p) {
    // Runs from the first character after the indent to the end of the parsed value, so the text
    // keeps no leading indentation.
    size_t start = p.lineStart + static_cast<size_t>(p.indent);
    return p.text.substr(start, p.valueStart + p.valueLength - start);
  }

  // Plain items are told apart here, where their class is known, not by a virtual call.
  void Append(TIniItem* item, TIniItemKind kind = TIniItemKind::Item) {
    // Items go to the innermost open object, otherwise to the current section, which is the file
    // itself before any header.
    TIniList* target = open_.empty() ? current_ : open_.back();
    target->AppendNew(item, kind);
  }

  void OpenSection(std::string_view name) {
    // A header closes every open object; repeated headers continue the earlier section.
    open_.clear();
    // Suppressed objects are forgotten too, since their end lines can no longer match after a
    // header.
    suppressed_ = 0;
    TIniSection* section;
    if (name.empty()) {
      // A header with an empty name reuses the empty-named section made earlier in this parse
      // instead of a table lookup.
      section = emptySection_;
    } else {
      section = static_cast<TIniSection*>(file_.Find(name, TIniItemKind::Section));
    }
    if (!section) {
      section = Make<TIniSection>(name);
      section->BuildTable();
      // New sections are appended in the order their first header appears.
      file_.AppendNew(section, TIniItemKind::Section);
      if (name.empty()) emptySection_ = section;
    }
    current_ = section;
  }

  TIniFile& file_;
  TIniList* current_;
  std::vector<TIniList*> open_;
  size_t suppressed_ = 0;
  TIniSection* emptySection_ = nullptr;
  TIniItemArena arena_;
};

namespace {

// The three bytes written in place of each invalid sequence.
constexpr unsigned char kReplacementBytes[] = {0xEF, 0xBF, 0xBD};

}  // namespace

// Position of the first invalid UTF-8 sequence at or after pos, or text.size().
static size_t FindInvalidUtf8(std::string_view text, size_t pos) {
  while (pos < text.size()) {
    // Runs of ASCII, eight bytes at a time.
    while (pos + 8 <= text.size()) {
      uint64_t word;
      std::memcpy(&word, text.data() + pos, 8);
      // Any byte with its top bit set stops the fast scan, and the byte-by-byte path below takes
      // over.
      if (word & 0x8080808080808080ull) break;
      pos += 8;
    }
    if (pos == text.size()) break;
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    size_t start = pos;
    char32_t cp = DecodeUtf8(text, pos);
    // DecodeUtf8 gives 0xFFFD for invalid input and advances pos past it. A replacement character
    // already encoded in the text decodes to the same value, so that exact three-byte form is not
    // reported.
    if (cp == 0xFFFD && !(pos - start == 3 && text.compare(start, 3, "\xEF\xBF\xBD") == 0))
      return start;
  }
  return text.size();
}

static bool IsAscii(std::string_view text) {
  size_t pos = 0;
  for (; pos + 8 <= text.size(); pos += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + pos, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; pos < text.size(); ++pos)
    if (static_cast<unsigned char>(text[pos]) >= 0x80) return false;
  return true;
}

std::string SanitizeUtf8(std::string_view text) {
  // Valid text comes back as an unchanged copy. Otherwise scanning starts at the first bad
  // position, since everything before it is valid.
  size_t bad = FindInvalidUtf8(text, 0);
  if (bad == text.size()) return std::string(text);
  std::string out;
  // Leaves room for a few replacements beyond the original size.
  out.reserve(text.size() + 16);
  size_t copied = 0;  // text before this is already in out
  for (size_t pos = bad; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    size_t start = pos;
    char32_t cp = DecodeUtf8(text, pos);
    // Example: a, 0xFF, b becomes a, the replacement bytes, b. Each sequence DecodeUtf8 rejects
    // becomes one replacement, however many bytes it consumed.
    if (cp == 0xFFFD && !(pos - start == 3 && text.compare(start, 3, "\xEF\xBF\xBD") == 0)) {
      out.append(text.substr(copied, start - copied));
      out.append(reinterpret_cast<const char*>(kReplacementBytes), 3);
      copied = pos;
    }
  }
  // Appends the valid tail after the last replacement.
  out.append(text.substr(copied));
  return out;
}

std::string DecodeIniBytes(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    return SanitizeUtf8(bytes.substr(3));
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) {
    // UTF-16LE follows the mark, and an odd trailing byte is dropped by the division; 7 bytes give
    // (7 - 2) / 2 = 2 units.
    std::u16string wide((bytes.size() - 2) / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
      wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                      (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
    }
    return WideToUtf8(wide);
  }
  // Without a recognised mark, the bytes are read as Windows-1252.
  return Cp1252ToUtf8(bytes);
}

TIniFile::~TIniFile() {
  Clear();
}

void TIniFile::Clear() {
  TIniList::Clear();
  sections_.clear();
}

TRef<TIniList> TIniFile::CreateEmpty() const {
  return MakeRef<TIniFile>();
}

void TIniFile::LoadFromText(std::string_view utf8) {
  // A non-empty file reloads from a copy of the text, so the recursion reaches the empty case on
  // its second call.
  if (Count() > 0) {
    // The text may lie in one of the items about to be freed.
    std::string copy(utf8);
    Clear();
    LoadFromText(copy);
    return;
  }
  // Invalid UTF-8 is replaced first; the recursive call then finds valid text and parses it.
  if (FindInvalidUtf8(utf8, 0) != utf8.size()) {
    std::string valid = SanitizeUtf8(utf8);
    LoadFromText(valid);
    return;
  }
  Clear();
  // Every list gets its table when it is made and keeps it filled as lines arrive, while
  // the items are still in cache; the parser also finds sections by name as it goes.
  BuildTable();
  TIniParser(*this).Parse(utf8);
}

void TIniFile::LoadFromBytes(std::string_view bytes) {
  // UTF-8 text and plain ASCII (the same in Windows-1252) are parsed where they lie;
  // LoadFromText still replaces invalid sequences.
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    LoadFromText(bytes.substr(3));
  } else if (!(bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) && IsAscii(bytes)) {
    LoadFromText(bytes);
  } else {
    // Non-ASCII bytes without a UTF-8 mark, and UTF-16LE, are converted into a new string first.
    LoadFromText(DecodeIniBytes(bytes));
  }
}

bool TIniFile::ReadDocumentBytes(TStream& stream, std::string& bytes) {
  try {
    // Only the bytes from the current position to the end are read.
    int64_t size = stream.Size() - stream.Position();
    // Negative or oversized lengths fail before anything is allocated.
    if (size < 0 || size >= kMaxStreamSize) return false;
    bytes.resize(static_cast<size_t>(size));
    if (stream.ReadUpTo(bytes.data(), bytes.size()) < bytes.size()) return false;  // cut short
  } catch (const std::exception&) {
    // Exceptions from the stream become a false result, and bytes may be left partly filled.
    return false;
  }
  return true;
}

bool TIniFile::LoadFromStream(TStream& stream) {
  // The file is cleared before reading, so a failed read leaves it empty.
  Clear();
  std::string bytes;
  if (!ReadDocumentBytes(stream, bytes)) return false;
  LoadFromBytes(bytes);
  return true;
}

bool TIniFile::LoadFromFile(const std::string& path) {
  // An unopenable path returns false with the file already empty.
  Clear();
  std::unique_ptr<TStream> stream;
  try {
    stream = OpenFile(path, TFileMode::Read);
  } catch (const std::exception&) {
    return false;
  }
  if (!stream) return false;
  return LoadFromStream(*stream);
}

bool TIniFile::LoadFromValueText(std::string_view text) {
  // Unescaped before clearing: the text may lie in one of the items about to be freed.
  std::string plain;
  plain.reserve(text.size());
  // Example: a, backslash, n, b becomes a, CR, LF, b, and a doubled backslash becomes one
  // backslash.
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      plain += c;
      continue;
    }
    // The ++i steps onto the escaped character. A lone trailing backslash leaves i at the end and
    // falls through to the error branch.
    if (++i < text.size() && text[i] == '\\') {
      plain += '\\';
    } else if (i < text.size() && text[i] == 'n') {
      plain += "\r\n";
    } else {
      // Any other escape empties the file and fails, so no half-loaded content remains.
      Clear();
      return false;
    }
  }
  Clear();
  LoadFromText(plain);
  return true;
}

std::string TIniFile::SaveToValueText() const {
  auto saver = MakeRef<TValueTextSaver>();
  Write(*saver, 0);
  saver->Finish();
  return saver->Bytes();
}

std::string TIniFile::SaveToBytes(bool withByteOrderMark) const {
  auto saver = MakeRef<TBytesTextSaver>();
  // When wanted, the byte-order mark is written before any content.
  if (withByteOrderMark) saver->WriteByteOrderMark();
  Write(*saver, 0);
  saver->Finish();
  return saver->Bytes();
}

bool TIniFile::SaveToStream(TStream& stream, bool withByteOrderMark) const {
  try {
    auto saver = MakeRef<TStreamTextSaver>(&stream, false);
    try {
      if (withByteOrderMark) saver->WriteByteOrderMark();
      Write(*saver, 0);
      saver->Finish();
    } catch (...) {
      saver->Finish();  // marks it finished, so its release does not write again
      throw;
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool TIniFile::SaveToFile(const std::string& path) const {
  std::unique_ptr<TStream> stream;
  try {
    stream = OpenFile(path, TFileMode::Create);
    if (!stream) return false;
    // Files saved this way always get a byte-order mark.
    if (!SaveToStream(*stream, true)) return false;
    // Cuts the stream at the written end, so no bytes from earlier, longer content remain after
    // it.
    stream->SetSize(stream->Position());
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void TIniFile::Assign(const TIniList& source) {
  // Assigning a file to itself leaves it unchanged.
  if (&source == this) return;
  TIniList::Assign(source);
  // Tables are rebuilt after the copy, so lookups by name work on the copied items.
  BuildTables();
}

void TIniFile::Assign(const TTextWriter& source) {
  // Lists are copied item by item; any other writer makes the trip through its text form.
  if (auto* list = dynamic_cast<const TIniList*>(&source)) {
    Assign(*list);
    return;
  }
  auto saver = MakeRef<TBytesTextSaver>();
  source.WriteTo(*saver);
  saver->Finish();
  // The saver still holds the text while LoadFromText parses it.
  LoadFromText(saver->View());
}

const TIniSection* TIniFile::FindSection(std::string_view name) const {
  // An empty name means the file itself, which holds the keys that come before any header.
  if (name.empty()) return this;
  return static_cast<const TIniSection*>(Find(name, TIniItemKind::Section));
}

TIniSection* TIniFile::AddSection(std::string_view name) {
  // An existing section is returned unchanged, and an empty name returns the file itself.
  if (TIniSection* found = FindSection(name)) return found;
  auto section = MakeRef<TIniSection>(name);
  // A new section starts with one default item before its table is built.
  section->AppendNew(new TIniItem());
  section->BuildTable();
  TIniSection* raw = section.Get();
  // A file filled only by writes may have no table yet. It gets one before the insert so the new
  // section can be found by name.
  if (!HasTable()) BuildTable();
  // Appended at the end, so sections keep their creation order.
  Insert(Count(), std::move(section));
  return raw;
}

const TIniItem* TIniFile::FindKey(std::string_view section, std::string_view key) const {
  const TIniSection* list = FindSection(section);
  // A missing section gives null, which the typed readers below pass on together with their
  // default.
  return list ? list->FindKey(key) : nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const {
  return AsString(FindKey(section, key), def);
}
int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
  return ini::AsInteger(FindKey(section, key), def);
}
int64_t TIniFile::ReadInt64(std::string_view section, std::string_view key, int64_t def) const {
  return ini::AsInt64(FindKey(section, key), def);
}
double TIniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
  return ini::AsFloat(FindKey(section, key), def);
}
bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ini::AsBool(FindKey(section, key), def);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // Writes create the section when it is missing. WriteString goes through the section, and the
  // typed writers go through FindOrAddKey.
  AddSection(section)->WriteString(key, value);
}
void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  AddSection(section)->FindOrAddKey(key)->SetInteger(value);
}
void TIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  AddSection(section)->FindOrAddKey(key)->SetFloat(value);
}
void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  AddSection(section)->FindOrAddKey(key)->SetBool(value);
}

void TIniFile::Write(TTextSaver& saver, int indent) const {
  // Only the children are written; the file has no header line of its own.
  WriteChildren(saver, indent);
}

}  // namespace dax::ini
