/*
 * Shares one decoded picture among callers that open the same name under the same owner. Handles
 * sit in a global map keyed by the folded name. Each has an owner number and a reference count
 * that TDaxImage copies, moves and destructors adjust under the global lock. OpenCachedImage
 * decodes under the handle's own lock, so another caller of that handle waits while other names
 * proceed.
 */
#include "image/ImageCache.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "foundation/Strings.h"

namespace dax::image {

// Reference counts of handles change only under the cache's global lock, so a lookup never
// revives a handle that is being freed.
class TImageHandle {
 public:
  // This lock serialises the first decode of the handle; reference counting uses the global lock
  // instead.
  std::mutex lock;
  std::string key;
  uint64_t owner = 0;
  TRef<TSysBitmapStore> store;
  bool loaded = false;
  bool placeholder = false;
  int64_t references = 0;
};

namespace {

struct TImageCache {
  std::mutex lock;
  // There is one handle per owner under each folded name.
  std::unordered_map<std::string, std::vector<TImageHandle*>> keys;
  size_t live = 0;
};

// Never destroyed: handles may outlive static destruction order.
TImageCache& Cache() {
  static TImageCache* cache = new TImageCache;
  return *cache;
}

// The caller holds cache.lock. The last reference unlinks the handle, drops the key when its list
// empties, and deletes the handle.
void ReleaseLocked(TImageCache& cache, TImageHandle* handle) {
  if (--handle->references > 0) return;
  auto it = cache.keys.find(handle->key);
  if (it != cache.keys.end()) {
    std::erase(it->second, handle);
    if (it->second.empty()) cache.keys.erase(it);
  }
  --cache.live;
  delete handle;
}

std::atomic<uint64_t> gOwnerCounter{0};

}  // namespace

uint64_t NewImageCacheOwner() {
  return ++gOwnerCounter;
}

TDaxImage::TDaxImage(const TDaxImage& other) : handle_(other.handle_) {
  if (handle_) {
    std::lock_guard lock(Cache().lock);
    ++handle_->references;
  }
}

TDaxImage::TDaxImage(TDaxImage&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

// Copy-and-swap: the old handle leaves with `other` and is released by its destructor.
TDaxImage& TDaxImage::operator=(TDaxImage other) noexcept {
  std::swap(handle_, other.handle_);
  return *this;
}

TDaxImage::~TDaxImage() {
  if (!handle_) return;
  std::lock_guard lock(Cache().lock);
  ReleaseLocked(Cache(), handle_);
}

TSysBitmapStore* TDaxImage::Store() const {
  return handle_ ? handle_->store.Get() : nullptr;
}

TRef<TSysBitmapStore> TDaxImage::StoreRef() const {
  return handle_ ? handle_->store : nullptr;
}

bool TDaxImage::IsPlaceholder() const {
  return handle_ && handle_->placeholder;
}

TDaxImage OpenCachedImage(uint64_t owner, const std::string& name,
                          const std::function<TDecodedPicture()>& decode) {
  TImageCache& cache = Cache();
  std::string key = FoldUtf8(name);
  TImageHandle* handle = nullptr;
  {
    std::lock_guard lock(cache.lock);
    std::vector<TImageHandle*>& list = cache.keys[key];
    for (TImageHandle* h : list)
      if (h->owner == owner) handle = h;
    if (!handle) {
      handle = new TImageHandle;
      handle->key = key;
      handle->owner = owner;
      list.push_back(handle);
      ++cache.live;
    }
    // The reference is taken before the global lock is released, so the handle cannot be freed
    // before TDaxImage owns it.
    ++handle->references;
  }
  TDaxImage image(handle);  // owns the reference taken above
  std::lock_guard lock(handle->lock);
  // If decode throws, loaded stays false and image's destructor releases the reference; the next
  // open decodes again.
  if (!handle->loaded) {
    TDecodedPicture decoded = decode();
    handle->store = std::move(decoded.store);
    handle->placeholder = decoded.placeholder;
    handle->loaded = true;
  }
  return image;
}

size_t LiveImageHandles() {
  std::lock_guard lock(Cache().lock);
  return Cache().live;
}

}  // namespace dax::image
