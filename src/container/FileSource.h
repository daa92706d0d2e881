// Where a show's files come from: the source base class (packed container, project on disk,
// plain disk) with the show's path modifiers, and the disk variant.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "container/PathModifiers.h"
#include "foundation/RefObject.h"
#include "foundation/Stream.h"

namespace dax::container {

// EXIF orientation of a picture by name: 1 (none), 3 (180°), 6 or 8 (90°, width and height
// exchanged).
using TOrientationProvider = std::function<int(const std::string& name)>;

inline bool OrientationSwapsSize(int orientation) {
  return orientation == 6 || orientation == 8;
}

class TFileSource : public TRefObject {
 public:
  TFileSource();

  // The raw stream of a name, or null. Serialised by the source's lock (a source may release
  // it for work that needs none); never throws.
  std::unique_ptr<TStream> OpenRawStream(const std::string& name);

  // Unique in the process.
  uint64_t SourceNumber() const { return number_; }

  // Empty when the source has no orientation information.
  TOrientationProvider OrientationProvider() const;
  void SetOrientationProvider(TOrientationProvider provider);

  // The show's path modifiers: the defaults until the show's own list replaces them.
  std::shared_ptr<const TPathModifiersList> PathModifiers() const;
  void SetPathModifiers(TPathModifiersList list);
  // A name after this source's path modifiers.
  std::string ApplyPathModifiers(const std::string& name) const;

 protected:
  // Called holding openLock, which the override may unlock.
  virtual std::unique_ptr<TStream> DoOpenRawStream(const std::string& name,
                                                   std::unique_lock<std::mutex>& openLock) = 0;

 private:
  uint64_t number_;
  std::mutex openLock_;
  mutable std::mutex stateLock_;
  TOrientationProvider orientation_;
  std::shared_ptr<const TPathModifiersList> modifiers_;
};

// A disk file whose reads give 0 bytes instead of raising on a read error.
class TFileStreamEx : public TFileStream {
 public:
  explicit TFileStreamEx(const std::string& path) : TFileStream(path, TFileMode::Read) {}
  size_t Read(void* buffer, size_t count) override;
};

// Opens a show name on disk: the part before "|" when there is one, else the name after the
// source's path modifiers; relative names count from rootFolder (the working folder when
// empty). Null when it cannot be opened.
std::unique_ptr<TStream> OpenDiskName(const TFileSource& source, const std::string& name,
                                      const std::string& rootFolder);

// Plain disk files.
class TRealFileSource : public TFileSource {
 public:
  explicit TRealFileSource(std::string rootFolder = {}) : rootFolder_(std::move(rootFolder)) {}
  const std::string& RootFolder() const { return rootFolder_; }

 protected:
  std::unique_ptr<TStream> DoOpenRawStream(const std::string& name,
                                           std::unique_lock<std::mutex>& openLock) override;

 private:
  std::string rootFolder_;
};

}  // namespace dax::container
