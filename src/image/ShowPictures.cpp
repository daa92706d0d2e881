/*
 * Serves a show's pictures through the process cache, under an owner number that belongs only to
 * this instance. On a cache miss, Decode asks the registered providers first. If none gives a
 * store, it opens the file from the show's source, lets the loaders decode it and applies
 * orientation and colour management. When that fails it falls back to a placeholder. Providers are
 * removed when their handle is disposed.
 */
#include "image/ShowPictures.h"

#include <algorithm>
#include <exception>

#include "container/PartialStream.h"
#include "container/ShowPath.h"
#include "container/UserTexts.h"
#include "foundation/Assert.h"
#include "foundation/Progress.h"
#include "image/ImageLoader.h"
#include "image/Placeholder.h"

namespace dax::image {

TRef<TSysBitmapStore> MakePlaceholderStore(const std::string& message,
                                           const std::string& fileName) {
  return MakeRef<TWrapperBitmapStore>(fileName, RenderPlaceholder(message, fileName));
}

TCallbackHandle::TCallbackHandle(TRef<TShowPictures> pictures, uint64_t id, const void* owner)
    : pictures_(std::move(pictures)), id_(id), owner_(owner) {}

void TCallbackHandle::Dispose() {
  if (pictures_) pictures_->RemoveProvider(id_);
  // Cleared so that a second Dispose removes nothing.
  pictures_.Reset();
  TRefObject::Dispose();
}

TShowPictures::TShowPictures(TRef<container::TFileAccessor> accessor, TRef<TColorProfile> target)
    : accessor_(std::move(accessor)),
      target_(std::move(target)),
      cacheOwner_(NewImageCacheOwner()) {
  DAX_ASSERT(accessor_, "TShowPictures needs the show's file accessor");
}

TRef<TCallbackHandle> TShowPictures::AddImageProvider(TImageProvider provider, const void* owner) {
  uint64_t id;
  {
    std::lock_guard lock(providersLock_);
    id = nextProviderId_++;
    providers_.push_back({id, std::make_shared<TImageProvider>(std::move(provider))});
  }
  // The handle holds a reference on these pictures until it is disposed.
  return MakeRef<TCallbackHandle>(TRef<TShowPictures>::Share(this), id, owner);
}

void TShowPictures::RemoveProvider(uint64_t id) {
  std::lock_guard lock(providersLock_);
  std::erase_if(providers_, [id](const TProviderSlot& s) { return s.id == id; });
}

TRef<TSysBitmapStore> TShowPictures::AskImageProviders(const std::string& name) {
  std::vector<std::shared_ptr<TImageProvider>> providers;
  {
    std::lock_guard lock(providersLock_);
    // The loop copies the shared pointers, so a provider removed during the calls stays alive
    // until this method is done with it.
    for (const TProviderSlot& slot : providers_) providers.push_back(slot.provider);
  }
  // Called without the lock: a provider may register or drop providers itself.
  for (const auto& provider : providers) {
    if (!*provider) continue;
    try {
      // A provider that throws counts as declining, and the next one is asked.
      if (TRef<TSysBitmapStore> store = (*provider)(name)) return store;
    } catch (const std::exception&) {
    }
  }
  return nullptr;
}

void TShowPictures::AttachColorManagement(TSysBitmapStore& store) const {
  if (!target_) return;
  TRef<TColorProfile> source = store.Profile();
  // A store with no profile of its own is treated as sRGB.
  if (!source) source = BuiltinSrgbProfile();
  TRef<container::TFileAccessor> accessor = accessor_;
  TShowOpener opener = [accessor](const std::string& name) { return accessor->OpenStream(name); };
  TRef<TColorTransform> transform = MakeColorTransform(source, target_, opener);
  if (!transform) return;
  // With no transform the store is left unchanged; otherwise the store keeps the transform as its
  // post-process.
  store.SetPostProcess([transform](TBitmap& bitmap) { transform->Apply(bitmap); });
}

TDecodedPicture TShowPictures::Decode(const std::string& name) {
  // Stores from providers get no orientation and no colour management.
  if (TRef<TSysBitmapStore> store = AskImageProviders(name)) return {store, false};
  container::TFileSource& source = accessor_->Source();
  std::unique_ptr<TStream> raw = source.OpenRawStream(name);
  const bool found = raw != nullptr;
  if (raw) {
    try {
      auto stream = std::make_unique<container::TPartialStream>(std::move(raw));
      stream->SetProgressHook(&LoadProgress, container::TPartialStream::kDefaultChunk);
      if (TImage image = image::OpenImage(std::move(stream), name)) {
        TRef<TSysBitmapStore> store = image.StoreRef();
        // Orientation is set only when the source offers a provider for it.
        if (container::TOrientationProvider orientation = source.OrientationProvider())
          store->SetOrientation(orientation(name));
        AttachColorManagement(*store);
        return {store, false};
      }
    } catch (const std::exception&) {
    }
  }
  // `found` tells a missing file from one that no loader accepted or that threw; either way a
  // placeholder, flagged as one, is returned.
  const char* message = found ? container::kImageLoadError : container::kImageNotFound;
  return {MakePlaceholderStore(message, container::FileNamePart(name)), true};
}

TDaxImage TShowPictures::OpenImage(const std::string& name) {
  DAX_ASSERT(ImageLoaders().Count() > 0,
             "Image loaders not registered: the program's set-up (SetUpRuntime) did not run");
  // Decode runs within OpenCachedImage, so capturing `name` by reference holds; cacheOwner_ keeps
  // this show's entries apart from other shows' pictures of the same name.
  return OpenCachedImage(cacheOwner_, name, [this, &name] { return Decode(name); });
}

}  // namespace dax::image
