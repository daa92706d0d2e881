/*
 * Keeps two process-wide registries, image loaders and embedded-profile readers, each a list of
 * callbacks whose extensions are normalised on entry. Lookups copy the list under its lock and
 * call the entries without the lock. OpenImage picks loaders by the name's extension and rewinds
 * the stream to the picture's start after each loader that declines or throws.
 */
#include "image/ImageLoader.h"

#include <cstring>
#include <mutex>

#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "image/ColorProfile.h"

namespace dax::image {
namespace {

std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}

struct TProfileReaderEntry {
  TProfileReaderFn reader;
  std::vector<std::string> extensions;
};

std::vector<TProfileReaderEntry>& ProfileReaders() {
  static std::vector<TProfileReaderEntry> entries;
  return entries;
}

// ASCII letters only; other bytes pass unchanged, so extension matches ignore case just for A-Z.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

// Example: "  *.PNG" loses its blanks, then the star, keeps its dot and becomes ".png"; "jpg"
// becomes ".jpg"; an empty or all-blank input becomes ".".
std::string NormaliseExtension(const std::string& extension) {
  size_t i = 0;
  while (i < extension.size() && (extension[i] == ' ' || extension[i] == '\t')) ++i;
  std::string e = extension.substr(i);
  if (!e.empty() && e[0] == '*') e.erase(0, 1);
  if (e.empty() || e[0] != '.') e.insert(0, ".");
  return Lower(e);
}

std::string ExtensionOf(const std::string& name) {
  // The last dot anywhere counts: "archive.tar.GZ" gives ".gz"; no dot gives "", which no
  // normalised extension equals.
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  return Lower(name.substr(dot));
}

void TImageLoaderRegistry::Register(TImageLoaderFn loader,
                                    const std::vector<std::string>& extensions) {
  TEntry entry{std::move(loader), {}};
  for (const std::string& e : extensions) entry.extensions.push_back(NormaliseExtension(e));
  std::lock_guard<std::mutex> guard(lock_);
  entries_.push_back(std::move(entry));
}

void TImageLoaderRegistry::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.clear();
}

TImageLoaderRegistry& ImageLoaders() {
  // Created on first use and never destroyed, so calls made while static objects are torn down
  // still find it.
  static TImageLoaderRegistry* registry = new TImageLoaderRegistry;
  return *registry;
}

void RegisterImageLoader(TImageLoaderFn loader, const std::vector<std::string>& extensions) {
  ImageLoaders().Register(std::move(loader), extensions);
}

void RegisterProfileReader(TProfileReaderFn reader, const std::vector<std::string>& extensions) {
  TProfileReaderEntry entry{std::move(reader), {}};
  for (const std::string& e : extensions) entry.extensions.push_back(NormaliseExtension(e));
  std::lock_guard<std::mutex> guard(RegistryLock());
  ProfileReaders().push_back(std::move(entry));
}

TRef<TColorProfile> ReadEmbeddedProfile(TStream& stream, const std::string& name) {
  const std::string ext = ExtensionOf(name);
  std::vector<TProfileReaderEntry> entries;
  {
    std::lock_guard<std::mutex> guard(RegistryLock());
    entries = ProfileReaders();
  }
  // Only the first reader that lists the extension is asked; its answer is final, even when it is
  // none, and a reader that throws gives none.
  for (const TProfileReaderEntry& entry : entries) {
    bool listed = false;
    for (const std::string& e : entry.extensions) listed = listed || e == ext;
    if (!listed) continue;
    try {
      const int64_t start = stream.Position();
      TRef<TColorProfile> profile = entry.reader(stream, name);
      stream.SetPosition(start);
      return profile;
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  return nullptr;
}

void ClearProfileReaders() {
  std::lock_guard<std::mutex> guard(RegistryLock());
  ProfileReaders().clear();
}

std::vector<uint8_t> ReadRest(TStream& stream, int64_t limit) {
  // Bytes left from the current position: a 100-byte stream read up to byte 40 gives 60; nothing
  // is read when that is zero or over the limit.
  int64_t size = stream.Size() - stream.Position();
  if (size <= 0 || size > limit) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  bytes.resize(stream.ReadUpTo(bytes.data(), bytes.size()));
  return bytes;
}

TImage OpenImage(std::unique_ptr<TStream> stream, const std::string& name) {
  return ImageLoaders().Open(std::move(stream), name);
}

TImage TImageLoaderRegistry::Open(std::unique_ptr<TStream> owned, const std::string& name) const {
  if (!owned) return {};
  // Shared so that a loader may keep the stream through TLoadRequest for later decoding.
  std::shared_ptr<TStream> stream(std::move(owned));
  std::string ext = ExtensionOf(name);
  int64_t start = 0;
  try {
    start = stream->Position();
    if (ext == ".bmp") {
      uint8_t head[8] = {};
      // A ".bmp" name whose first eight bytes match the PNG signature is offered to PNG loaders;
      // either way the position goes back to the start.
      if (stream->Read(head, 8) == 8 && std::memcmp(head, kPngSignature, 8) == 0) ext = ".png";
      stream->SetPosition(start);
    }
  } catch (const std::exception&) {
    return {};
  }
  std::vector<TEntry> entries;
  {
    std::lock_guard<std::mutex> guard(lock_);
    entries = entries_;
  }
  TLoadRequest request{stream, start, name, ext};
  for (const TEntry& entry : entries) {
    // An empty name has no extension to match, so every loader is tried.
    if (!name.empty()) {
      bool listed = false;
      for (const std::string& e : entry.extensions) listed = listed || e == ext;
      if (!listed) continue;
    }
    try {
      if (TRef<TSysBitmapStore> store = entry.loader(request)) return TImage(std::move(store));
    } catch (const std::exception& e) {
      // A loader that fails while opening counts as declining.
      TLogLine("Image open failed: ").Add(name).Add(" ").Add(e.what());
    }
    try {
      // A loader that declines or fails may have moved the stream, and the next one must start at
      // the picture's beginning; if rewinding fails, no further loader is asked.
      stream->SetPosition(start);
    } catch (const std::exception&) {
      return {};
    }
  }
  return {};
}

size_t TImageLoaderRegistry::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.size();
}

TImage OpenImage(TStream& stream, const std::string& name) {
  // 2^31 bytes; a longer rest is copied as an empty stream, and that empty stream is what the
  // loaders get.
  constexpr int64_t kMaxCopy = int64_t{1} << 31;
  int64_t start = 0;
  try {
    start = stream.Position();
    auto copy = std::make_unique<TMemoryStream>(ReadRest(stream, kMaxCopy));
    // The caller's stream goes back to where it was; only the copy reaches the loaders.
    stream.SetPosition(start);
    return OpenImage(std::move(copy), name);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace dax::image
