/*
 * Numbers each source and runs raw opens one at a time under openLock_. The orientation provider
 * and path-modifier list sit under a separate stateLock_, so reading these settings never waits
 * for an open. SetPathModifiers replaces the modifier list whole, and readers get a shared,
 * immutable snapshot of it. OpenDiskName maps a show name to a disk file and backs
 * TRealFileSource.
 */
#include "container/FileSource.h"

#include <atomic>
#include <exception>

#include "container/ShowPath.h"

namespace dax::container {
namespace {
std::atomic<uint64_t> gSourceCounter{0};
}  // namespace

// Pre-incrementing the atomic makes the first source number 1 and gives each source a distinct
// number.
TFileSource::TFileSource()
    : number_(++gSourceCounter),
      modifiers_(std::make_shared<const TPathModifiersList>(DefaultPathModifiers())) {}

std::unique_ptr<TStream> TFileSource::OpenRawStream(const std::string& name) {
  std::unique_lock lock(openLock_);
  try {
    // When an override unlocks, the unique_lock no longer owns the mutex, so its destructor does
    // not unlock a second time.
    return DoOpenRawStream(name, lock);
  } catch (const std::exception&) {
    return nullptr;
  }
}

TOrientationProvider TFileSource::OrientationProvider() const {
  std::lock_guard lock(stateLock_);
  return orientation_;
}

void TFileSource::SetOrientationProvider(TOrientationProvider provider) {
  std::lock_guard lock(stateLock_);
  orientation_ = std::move(provider);
}

std::shared_ptr<const TPathModifiersList> TFileSource::PathModifiers() const {
  std::lock_guard lock(stateLock_);
  // A caller holding the returned list keeps it alive, so a later SetPathModifiers cannot change a
  // rewrite that is in progress.
  return modifiers_;
}

void TFileSource::SetPathModifiers(TPathModifiersList list) {
  // The list is built before locking so that the lock covers only the pointer swap.
  auto modifiers = std::make_shared<const TPathModifiersList>(std::move(list));
  std::lock_guard lock(stateLock_);
  modifiers_ = std::move(modifiers);
}

std::string TFileSource::ApplyPathModifiers(const std::string& name) const {
  return container::ApplyPathModifiers(*PathModifiers(), name);
}

size_t TFileStreamEx::Read(void* buffer, size_t count) {
  try {
    return TFileStream::Read(buffer, count);
  } catch (const std::exception&) {
    // A read error looks like the end of the data to the caller.
    return 0;
  }
}

std::unique_ptr<TStream> OpenDiskName(const TFileSource& source, const std::string& name,
                                      const std::string& rootFolder) {
  std::string path;
  // A part before "|" is used as written and skips the modifiers: "%styles%\a.css|x" is looked up
  // as "%styles%\a.css".
  if (size_t bar = name.find('|'); bar != std::string::npos) {
    path = name.substr(0, bar);
  } else {
    path = source.ApplyPathModifiers(name);
  }
  if (path.empty()) return nullptr;
  std::optional<std::string> resolved = ResolveShowFile(JoinPath(rootFolder, ShowNameToPath(path)));
  if (!resolved) return nullptr;
  try {
    return std::make_unique<TFileStreamEx>(*resolved);
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::unique_ptr<TStream> TRealFileSource::DoOpenRawStream(const std::string& name,
                                                          std::unique_lock<std::mutex>&) {
  return OpenDiskName(*this, name, rootFolder_);
}

}  // namespace dax::container
