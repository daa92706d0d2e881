// A show's pictures: opened by name through the show's accessor (name map, orientation), decoded
// once into the process's cache and colour-managed for this show alone, so that two open shows
// never change each other's colours.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "container/FileAccessor.h"
#include "foundation/RefObject.h"
#include "image/BitmapStore.h"
#include "image/ColorProfile.h"
#include "image/ImageCache.h"

namespace dax::image {

class TShowPictures;

// Returns a picture store for a name, or null (slides register pictures they make themselves).
using TImageProvider = std::function<TRef<TSysBitmapStore>(const std::string& name)>;

// One registered image provider; releasing the last reference unregisters it.
class TCallbackHandle : public TRefObject {
 public:
  TCallbackHandle(TRef<TShowPictures> pictures, uint64_t id, const void* owner);
  const void* Owner() const { return owner_; }

 protected:
  void Dispose() override;

 private:
  TRef<TShowPictures> pictures_;
  uint64_t id_;
  const void* owner_;
};

class TShowPictures : public TRefObject {
 public:
  // target: the show's target profile; null keeps colours as decoded. The show's own entries
  // give profile files and precomputed colour tables.
  TShowPictures(TRef<container::TFileAccessor> accessor, TRef<TColorProfile> target);

  // Decoded once per name for this show; a placeholder store when the picture is missing or
  // cannot be decoded, never nothing.
  TDaxImage OpenImage(const std::string& name);
  // Providers are asked in registration order before any file is decoded.
  TRef<TCallbackHandle> AddImageProvider(TImageProvider provider, const void* owner);

  container::TFileAccessor& Accessor() const { return *accessor_; }
  // None when colour management is off for this show.
  const TRef<TColorProfile>& Target() const { return target_; }
  // An sRGB colour (ARGB) as this show shows it.
  uint32_t ConvertColor(uint32_t argb) const { return ConvertColorForTarget(target_, argb); }
  // Converts a freshly opened store's levels from the picture's profile (sRGB when it has
  // none) to the show's target.
  void AttachColorManagement(TSysBitmapStore& store) const;

 private:
  friend class TCallbackHandle;
  void RemoveProvider(uint64_t id);
  TRef<TSysBitmapStore> AskImageProviders(const std::string& name);
  TDecodedPicture Decode(const std::string& name);

  struct TProviderSlot {
    uint64_t id;
    std::shared_ptr<TImageProvider> provider;
  };

  TRef<container::TFileAccessor> accessor_;
  TRef<TColorProfile> target_;
  uint64_t cacheOwner_;
  std::mutex providersLock_;
  std::vector<TProviderSlot> providers_;
  uint64_t nextProviderId_ = 1;
};

// The placeholder as a store: the message ("Image not found", "Image load error:") and the file
// name in two text lines.
TRef<TSysBitmapStore> MakePlaceholderStore(const std::string& message, const std::string& fileName);

}  // namespace dax::image
