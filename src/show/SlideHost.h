// What all slides of one show share: the file accessor and pictures, the producers of object
// content, and a cache of named bitmap resources that live while some slide holds them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "container/FileAccessor.h"
#include "foundation/Bitmap.h"
#include "foundation/RefObject.h"
#include "image/BitmapStore.h"
#include "image/ShowPictures.h"
#include "show/ShadowTasks.h"

namespace dax::show {

class TDaxObject;

// Makes the bitmap of an object whose content is not a picture file (texts, buttons, masks).
class TObjectContentProducer : public TRefObject {
 public:
  virtual TRef<image::TSysBitmapStore> Produce(const TDaxObject& object) = 0;

 protected:
  ~TObjectContentProducer() override = default;
};

// Names of shared resources: a prefix and the resource's parameters, or one fixed name.
constexpr const char* kResourcePrefixes[] = {
    "Button: ", "Shadow: ", "Text: ", "Mask: ", "PresetedMask:", "TextWithSize:"};
constexpr const char* kResourceNames[] = {"SlideEffectBuffer", "EffectResource"};
bool IsResourceName(std::string_view name);

class TDaxSlideHost : public TRefObject {
 public:
  using TResourceMaker = std::function<TRef<image::TSysBitmapStore>()>;

  // pictures may be null: objects then load no pictures and colours stay as read.
  TDaxSlideHost(TRef<container::TFileAccessor> accessor, TRef<image::TShowPictures> pictures);

  container::TFileAccessor& Accessor() const { return *accessor_; }
  image::TShowPictures* Pictures() const { return pictures_.Get(); }
  // An sRGB colour (ARGB) as the show shows it.
  uint32_t ConvertColor(uint32_t argb) const;
  bool ColorManaged() const { return pictures_ && pictures_->Target(); }
  // Slide space: the show's design size.
  int32_t DesignWidth() const { return designWidth_; }
  int32_t DesignHeight() const { return designHeight_; }
  void SetDesignSize(int32_t width, int32_t height) {
    designWidth_ = width;
    designHeight_ = height;
  }
  // The show's "ExeGUID" entry, the font cache's key; empty when the show has none.
  const std::string& FontCacheKey() const { return fontCacheKey_; }

  // Producers stay empty until their kind of content can be drawn: such objects keep their
  // data and draw nothing.
  void SetTextProducer(TRef<TObjectContentProducer> p) { textProducer_ = std::move(p); }
  void SetButtonProducer(TRef<TObjectContentProducer> p) { buttonProducer_ = std::move(p); }
  void SetMaskProducer(TRef<TObjectContentProducer> p) { maskProducer_ = std::move(p); }
  TObjectContentProducer* TextProducer() const { return textProducer_.Get(); }
  TObjectContentProducer* ButtonProducer() const { return buttonProducer_.Get(); }
  TObjectContentProducer* MaskProducer() const { return maskProducer_.Get(); }

  // The resource of that name, made by `maker` when no holder keeps one; null for a name that
  // is no resource name or when the maker gives nothing. Callers hold the reference while
  // they use it; unheld entries are dropped by the next request or Sweep.
  TRef<image::TSysBitmapStore> Resource(const std::string& name, const TResourceMaker& maker);
  // Drops entries nobody holds any more, and cancels shadow work nobody waits for; returns
  // how many resources are left.
  size_t Sweep();
  size_t ResourceCount() const;

  // Where shadows are made in the background, lent by the player; none (the default): they
  // are made at once, on the caller's thread.
  void SetShadowTasks(TRef<TShadowTasks> tasks);
  // The shadow named `name` (a "Shadow: " name): done at once when the cache holds it or when
  // there are no tasks (`work` runs now); else the pending job of that name, submitted once.
  // Null for a name that is no shadow name.
  TRef<TShadowJob> Shadow(const std::string& name, const TShadowWork& work);
  // Shadows submitted and not yet taken into the cache.
  size_t PendingShadows() const;

 private:
  void SweepLocked();

  TRef<container::TFileAccessor> accessor_;
  TRef<image::TShowPictures> pictures_;
  std::string fontCacheKey_;
  int32_t designWidth_ = 1920;
  int32_t designHeight_ = 1080;
  TRef<TObjectContentProducer> textProducer_;
  TRef<TObjectContentProducer> buttonProducer_;
  TRef<TObjectContentProducer> maskProducer_;
  mutable std::mutex lock_;
  std::map<std::string, TRef<image::TSysBitmapStore>> resources_;
  TRef<TShadowTasks> shadowTasks_;
  std::map<std::string, TRef<TShadowJob>> pendingShadows_;
};

// A bitmap assembled from pieces placed at offsets; nothing is copied until rows are read.
class TCompoundBitmap {
 public:
  TCompoundBitmap(int width, int height) : width_(width), height_(height) {}
  int Width() const { return width_; }
  int Height() const { return height_; }
  void AddPiece(const TBitmap& piece, int left, int top);
  // Rows first..first+count-1 into `out` (A8R8G8B8, width × count; transparent where no
  // piece lies). Rows outside the bitmap stay transparent.
  void ReadRows(int first, int count, TBitmap& out) const;

 private:
  struct TPiece {
    const TBitmap* bitmap;
    int left;
    int top;
  };
  int width_;
  int height_;
  std::vector<TPiece> pieces_;
};

}  // namespace dax::show
