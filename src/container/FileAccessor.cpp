/*
 * Opens show names through a shared TFileSource. The raw stream is wrapped in a TPartialStream
 * that reports load progress, a filter may replace it, and a fallback opener is asked when nothing
 * came back. FindFile and OpenFile look for real disk files instead, trying the name, then its
 * path-modified form, then the base folder in turn. DefaultAccessor gives one accessor on plain
 * disk files for the whole process.
 */
#include "container/FileAccessor.h"

#include <exception>

#include "container/PartialStream.h"
#include "container/ShowPath.h"
#include "foundation/Progress.h"

namespace dax::container {

TFileAccessor::TFileAccessor(TRef<TFileSource> source) : source_(std::move(source)) {}

TRef<TFileAccessor> TFileAccessor::Copy() const {
  // The fallback, filter and image level are not carried over; the copy starts with their
  // defaults.
  auto copy = MakeRef<TFileAccessor>(source_);
  copy->baseFolder_ = baseFolder_;
  return copy;
}

void TFileAccessor::SetBaseFolder(const std::string& folder) {
  baseFolder_ = ShowNameToPath(folder);
  // An empty folder stays empty, which turns off the base-folder try in FindFile; "a\b" becomes
  // "a/b/".
  if (!baseFolder_.empty() && baseFolder_.back() != '/') baseFolder_ += '/';
}

std::unique_ptr<TStream> TFileAccessor::OpenStream(const std::string& name) {
  std::unique_ptr<TStream> stream;
  try {
    if (std::unique_ptr<TStream> raw = source_->OpenRawStream(name)) {
      // The wrapper reports progress; a window that already did would only report twice.
      if (auto* window = dynamic_cast<TPartialStream*>(raw.get()))
        window->SetProgressHook(nullptr, TPartialStream::kDefaultChunk);
      auto wrapped = std::make_unique<TPartialStream>(std::move(raw));
      wrapped->SetProgressHook(&LoadProgress, TPartialStream::kDefaultChunk);
      stream = std::move(wrapped);
      // The filter sees only streams that came from the source; when it returns null, the fallback
      // is asked as well.
      if (filter_) stream = filter_(name, std::move(stream));
    }
    if (!stream && fallback_) stream = fallback_(name);
  } catch (const std::exception&) {
    // An exception from the source, the filter or the fallback ends as null.
    return nullptr;
  }
  return stream;
}

bool TFileAccessor::FindFile(std::string& name) const {
  if (name.empty()) return false;
  // Anything after "|" is dropped, so "pic.png|2" looks for "pic.png"; a name without "|" is kept
  // whole.
  std::string plain = name.substr(0, name.find('|'));
  if (auto path = ResolveShowFile(plain)) {
    name = *path;
    return true;
  }
  std::string modified = source_->ApplyPathModifiers(plain);
  if (modified != plain) {
    if (auto path = ResolveShowFile(modified)) {
      name = *path;
      return true;
    }
  }
  if (!baseFolder_.empty()) {
    if (auto path = ResolveShowFile(baseFolder_ + FileNamePart(plain))) {
      name = *path;
      return true;
    }
  }
  return false;
}

std::unique_ptr<TStream> TFileAccessor::OpenFile(const std::string& name) const {
  std::string path = name;
  // FindFile works on a copy, so the caller's name is left as given.
  if (!FindFile(path)) return nullptr;
  try {
    return std::make_unique<TFileStreamEx>(path);
  } catch (const std::exception&) {
    return nullptr;
  }
}

int TFileAccessor::Orientation(const std::string& name) const {
  TOrientationProvider provider = source_->OrientationProvider();
  // Both a missing provider and one that throws give 1, the no-rotation value.
  if (!provider) return 1;
  try {
    return provider(name);
  } catch (const std::exception&) {
    return 1;
  }
}

TRef<TFileAccessor> DefaultAccessor() {
  // The heap object is never deleted, so it outlives static destruction; the local static is
  // initialised once even with concurrent callers.
  static TRef<TFileAccessor>* accessor =
      new TRef<TFileAccessor>(MakeRef<TFileAccessor>(MakeRef<TRealFileSource>()));
  return *accessor;
}

}  // namespace dax::container
