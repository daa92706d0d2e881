// The process-wide decoded-image cache: one decode per (name, show), shared afterwards. Shows
// reach it through their TShowPictures.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/RefObject.h"
#include "image/BitmapStore.h"

namespace dax::image {

class TImageHandle;

// What a decode gives the cache: never a null store.
struct TDecodedPicture {
  TRef<TSysBitmapStore> store;
  bool placeholder = false;
};

// A cached picture: holds one reference on its cache handle; copies share the handle.
class TDaxImage {
 public:
  TDaxImage() = default;
  TDaxImage(const TDaxImage& other);
  TDaxImage(TDaxImage&& other) noexcept;
  TDaxImage& operator=(TDaxImage other) noexcept;
  ~TDaxImage();

  explicit operator bool() const { return handle_ != nullptr; }
  // The decoded store (the placeholder's when the picture is missing or undecodable).
  TSysBitmapStore* Store() const;
  TRef<TSysBitmapStore> StoreRef() const;
  bool IsPlaceholder() const;
  // Same handle: same name, same show.
  bool SharesHandleWith(const TDaxImage& other) const {
    return handle_ && handle_ == other.handle_;
  }

 private:
  friend TDaxImage OpenCachedImage(uint64_t owner, const std::string& name,
                                   const std::function<TDecodedPicture()>& decode);
  explicit TDaxImage(TImageHandle* adoptedHandle) : handle_(adoptedHandle) {}

  TImageHandle* handle_ = nullptr;
};

// The picture cached under (name without regard to case, owner); `decode` makes it on the first
// request, under the entry's own lock, while other pictures decode in parallel.
TDaxImage OpenCachedImage(uint64_t owner, const std::string& name,
                          const std::function<TDecodedPicture()>& decode);

// A new owner number for the cache, unique in the process.
uint64_t NewImageCacheOwner();

// Handles alive now (tests).
size_t LiveImageHandles();

}  // namespace dax::image
