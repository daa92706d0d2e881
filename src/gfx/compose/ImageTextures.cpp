/*
 * Cuts picture bitmaps into device textures of nine fixed tile sizes, each tile holding its part
 * of the image plus a one-pixel border. TTextureManager6::Find attaches a TTextureStore2 to the
 * picture's store, gets the TMultiTexture6 for the drawing key, and has Make pick a level and lay
 * out tiles with textures taken from a TTilePool. EnsureTile later copies each tile's pixels and
 * uploads them. The pool is shared by the manager and every multi texture: it keeps free textures
 * by size and the live multi textures, so a released device or a changed renderer drops all their
 * textures, and a destroyed multi texture hands its textures back.
 */
#include "gfx/compose/ImageTextures.h"

#include <algorithm>
#include <exception>

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "gfx/compose/Drawer3D.h"
#include "gfx/device/Device3D.h"

namespace dax::gfx {
namespace {

// The deepest level a store produces.
constexpr int kDeepestLevel = 31;

// The tile's texture content: its image rectangle with a one-pixel border, pixels beyond
// the image edge repeating the edge pixel so that linear filtering never reads black.
TBitmap TileBitmap(const TBitmap& level, const TTilePlace& place) {
  // The bordered tile is two pixels larger than its place on each axis; for example, a 510 × 254
  // place gives a 512 × 256 bitmap, exactly one tile size.
  const int w = place.width + 2;
  const int h = place.height + 2;
  TBitmap out(w, h, level.Format());
  const int lastX = level.Width() - 1;
  const int lastY = level.Height() - 1;
  const int x0 = place.x - 1;
  // When the whole bordered row lies within the level, each row is copied in one run; otherwise
  // each column is clamped to the edge. For example, place.x = 0 gives x0 = -1, so it is not
  // inside.
  const bool inside = x0 >= 0 && x0 + w - 1 <= lastX;
  for (int row = 0; row < h; ++row) {
    // Rows above or below the level clamp to the first or last row, repeating the edge rows
    // vertically.
    const uint8_t* src = level.Scanline(std::clamp(place.y - 1 + row, 0, lastY));
    uint8_t* dst = out.Scanline(row);
    if (inside) {
      // Four bytes per pixel, relying on PickTileLevel asking for A8R8G8B8 when a level is not
      // 32-bit.
      std::copy_n(src + static_cast<size_t>(x0) * 4, static_cast<size_t>(w) * 4, dst);
      continue;
    }
    for (int col = 0; col < w; ++col) {
      const size_t sx = static_cast<size_t>(std::clamp(x0 + col, 0, lastX)) * 4;
      std::copy_n(src + sx, 4, dst + static_cast<size_t>(col) * 4);
    }
  }
  return out;
}

void ApplySettings(T3DTexture& texture, const TImageDrawParams& params) {
  TTextureSettings& s = texture.Settings();
  // A filter of 0 means point sampling; any other value means linear.
  s.filter = params.filter == 0 ? TFilter::Point : TFilter::Linear;
  // Address values outside 0..2 are clamped to the nearest end, and both axes get the same mode.
  const TAddressMode mode = static_cast<TAddressMode>(std::clamp(params.address, 0, 2));
  s.addressU = s.addressV = mode;
  // Mips stay off whatever params.mips says.
  s.useMips = false;
  s.premultiplied = false;
}

}  // namespace

// Example: a 100 × 100 need is covered fully (10000) by 512×512, 256×256, 256×128 and 128×256.
// 256×128 has the least waste (22768), and 128×256 ties but is not strictly less, so index 4 wins.
int ChooseTileSize(int needW, int needH, const std::array<bool, kTileSizeCount>& available) {
  int best = -1;
  // Starting at -1 lets the first available size win the first comparison for any non-negative
  // need.
  int64_t bestCovered = -1;
  int64_t bestWaste = 0;
  for (int i = 0; i < kTileSizeCount; ++i) {
    if (!available[static_cast<size_t>(i)]) continue;
    const TTileSize& s = kTileSizes[static_cast<size_t>(i)];
    const int64_t covered =
        static_cast<int64_t>(std::min(needW, s.width)) * std::min(needH, s.height);
    const int64_t waste = static_cast<int64_t>(s.width) * s.height - covered;
    if (covered > bestCovered || (covered == bestCovered && waste < bestWaste)) {
      best = i;
      bestCovered = covered;
      bestWaste = waste;
    }
  }
  return best;
}

// Layout only: every size is available and accepted, and no texture is taken. PickTileLevel uses
// it to test whether a level fits in maxTiles.
bool LayTiles(int width, int height, int maxTiles, std::vector<TTilePlace>& out) {
  std::array<bool, kTileSizeCount> all;
  all.fill(true);
  return LayTiles(width, height, all, maxTiles, out, [](int) { return true; });
}

image::TLevelBitmap PickTileLevel(image::TBitmapStore& store, int requested, int maxTiles,
                                  int& level) {
  std::vector<TTilePlace> places;
  try {
    // Bounded: each level halves the picture, and a 1 x 1 level is one tile.
    for (level = std::clamp(requested, 0, kDeepestLevel);; ++level) {
      image::TLevelBitmap bitmap = store.GetMipLevel(level);
      // TileBitmap copies 4-byte pixels, so a level in another format is asked for again as
      // A8R8G8B8.
      if (bitmap && BytesPerPixel(bitmap->Format()) != 4) {
        bitmap = store.GetMipLevel(level, TPixelFormat::A8R8G8B8);
      }
      if (!bitmap || bitmap->Empty()) {
        TLogLine("MultiTexture: no bitmap at level ").Int(level);
        return nullptr;
      }
      // places is only scratch here; Make lays the level out again with real textures.
      if (LayTiles(bitmap->Width(), bitmap->Height(), maxTiles, places)) return bitmap;
      const bool smallest = bitmap->Width() <= 1 && bitmap->Height() <= 1;
      // Stops at whichever comes first, a 1 × 1 level or kDeepestLevel.
      if (smallest || level >= kDeepestLevel) return nullptr;
    }
  } catch (const std::exception& e) {
    // A throwing store is logged and gives null, the same as a missing level.
    TLogLine("MultiTexture: ").Add(e.what());
  }
  return nullptr;
}

std::string MultiTextureKey(const TImageDrawParams& params) {
  // Example: level 2, filter 1, address 0, antialiased and not mips gives "MultiTexID:
  // 2:1:0:True:False".
  const auto flag = [](bool on) { return on ? "True" : "False"; };
  return "MultiTexID: " + std::to_string(params.level) + ":" + std::to_string(params.filter) + ":" +
         std::to_string(params.address) + ":" + flag(params.antialiased) + ":" + flag(params.mips);
}

// ---- TTilePool

TRef<T3DTexture> TTilePool::Acquire(int size, T3DRenderer& renderer) {
  // Under the lock, a switch to another renderer first drops every texture, so free textures from
  // the old renderer are gone before one is reused.
  std::lock_guard guard(DeviceMutex());
  UseRenderer(&renderer);
  auto& list = free_[static_cast<size_t>(size)];
  if (!list.empty()) {
    // The most recently freed texture of that size is reused first.
    TRef<T3DTexture> texture = std::move(list.back());
    list.pop_back();
    return texture;
  }
  const TTileSize& s = kTileSizes[static_cast<size_t>(size)];
  TRef<T3DTexture> texture = renderer.CreateTexture(kTexManagedArgb, s.width, s.height, 1);
  // made_ counts only newly created textures, not reuses.
  if (texture) ++made_;
  return texture;
}

void TTilePool::Free(int size, TRef<T3DTexture> texture) {
  // Null textures are ignored; after DropTextures a dying multi texture hands back null tiles, and
  // these cost nothing.
  if (!texture || size < 0 || size >= kTileSizeCount) return;
  std::lock_guard guard(DeviceMutex());
  free_[static_cast<size_t>(size)].push_back(std::move(texture));
}

void TTilePool::ReleaseDevice() {
  std::lock_guard guard(DeviceMutex());
  for (auto& list : free_) list.clear();
  // Multi textures keep their places and level but lose their textures and uploaded flags;
  // EnsureTile acquires and uploads them again.
  for (TMultiTexture6* m : live_) m->DropTextures();
  // Cleared, so the next UseRenderer adopts whatever renderer it gets without a second release.
  renderer_ = nullptr;
}

void TTilePool::UseRenderer(const T3DRenderer* renderer) {
  std::lock_guard guard(DeviceMutex());
  // The first renderer (renderer_ null) is adopted without a release; only a change from one
  // renderer to another drops textures.
  if (renderer_ && renderer_ != renderer) ReleaseDevice();
  renderer_ = renderer;
}

int TTilePool::MultiTextures() const {
  std::lock_guard guard(DeviceMutex());
  return static_cast<int>(live_.size());
}

size_t TTilePool::FreeTiles(int size) const {
  std::lock_guard guard(DeviceMutex());
  return free_[static_cast<size_t>(size)].size();
}

// ---- TMultiTexture6

TMultiTexture6::TMultiTexture6(std::shared_ptr<TTilePool> pool, const TImageDrawParams& params)
    : pool_(std::move(pool)), params_(params) {
  // Tiles are the same however graded: keeping the tables would keep them alive.
  params_.grading = {};
  std::lock_guard guard(DeviceMutex());
  // Registering in live_ lets ReleaseDevice reach this object's tiles; the destructor unregisters
  // under the same lock.
  pool_->live_.push_back(this);
}

TMultiTexture6::~TMultiTexture6() {
  std::lock_guard guard(DeviceMutex());
  std::erase(pool_->live_, this);
  // The textures go back to the shared pool by tile size; the pool is shared, so this also works
  // after the manager is gone.
  for (TTextureTile& tile : tiles_) pool_->Free(tile.place.size, std::move(tile.texture));
}

// Called by the pool under DeviceMutex. Places and level_ stay, so EnsureTile can upload again.
void TMultiTexture6::DropTextures() {
  for (TTextureTile& tile : tiles_) {
    tile.texture.Reset();
    tile.uploaded = false;
  }
}

bool TMultiTexture6::Made() const {
  std::lock_guard guard(DeviceMutex());
  return made_;
}

size_t TMultiTexture6::TileCount() const {
  std::lock_guard guard(DeviceMutex());
  return tiles_.size();
}

TTextureTile TMultiTexture6::Tile(size_t index) const {
  std::lock_guard guard(DeviceMutex());
  return index < tiles_.size() ? tiles_[index] : TTextureTile{};
}

int TMultiTexture6::Uploads() const {
  std::lock_guard guard(DeviceMutex());
  return uploads_;
}

bool TMultiTexture6::Make(T3DRenderer& renderer, image::TBitmapStore& store) {
  // A quick check without holding the lock; made_ is checked again under the lock, because another
  // thread may finish Make while this one decodes.
  if (Made()) return true;
  // The level is decoded without the device lock: a decode may take long.
  int index = 0;
  // index receives the level actually chosen, which may be deeper than params_.level.
  image::TLevelBitmap level = PickTileLevel(store, params_.level, kMaxTilesPerPicture, index);
  if (!level) return false;
  std::vector<TTilePlace> places;

  std::lock_guard guard(DeviceMutex());
  if (made_) return true;
  // The real layout takes a texture per tile; a size whose texture cannot be made is dropped.
  std::vector<TRef<T3DTexture>> textures;
  // The callback pushes one texture per accepted tile, so textures[i] belongs to places[i].
  std::array<bool, kTileSizeCount> available;
  available.fill(true);
  const bool laid = LayTiles(level->Width(), level->Height(), available, kMaxTilesPerPicture,
                             places, [&](int size) {
                               TRef<T3DTexture> t = pool_->Acquire(size, renderer);
                               if (!t) return false;
                               textures.push_back(std::move(t));
                               return true;
                             });
  if (!laid) {
    // On failure, the textures already taken go back to the pool under their tile's size.
    for (size_t i = 0; i < textures.size() && i < places.size(); ++i) {
      pool_->Free(places[i].size, std::move(textures[i]));
    }
    TLogLine("Error: a tile cannot be made from any size, level ").Int(index);
    return false;
  }
  tiles_.clear();
  // Each tile gets the draw settings now and starts not uploaded, so EnsureTile copies its pixels
  // on first use.
  for (size_t i = 0; i < places.size(); ++i) {
    TRef<T3DTexture> t = std::move(textures[i]);
    ApplySettings(*t, params_);
    tiles_.push_back({places[i], std::move(t), false});
  }
  // Keeping the bitmap allows tiles dropped by a device release to be uploaded again without
  // another decode.
  level_ = std::move(level);
  levelIndex_ = index;
  width_ = level_->Width();
  height_ = level_->Height();
  made_ = true;
  return true;
}

bool TMultiTexture6::EnsureTile(size_t index, T3DRenderer& renderer, IClock& clock) {
  {
    std::lock_guard guard(DeviceMutex());
    // Before Make, or with an index out of range, there is nothing to upload.
    if (!made_ || index >= tiles_.size()) return false;
    pool_->UseRenderer(&renderer);
    TTextureTile& tile = tiles_[index];
    // An uploaded tile returns at once, without the sleep.
    if (tile.uploaded) return true;
    // A texture dropped by ReleaseDevice is acquired again and given the settings again.
    if (!tile.texture) {
      tile.texture = pool_->Acquire(tile.place.size, renderer);
      if (!tile.texture) return false;
      ApplySettings(*tile.texture, params_);
    }
    TRef<T3DSurface> surface = tile.texture->Surface(0);
    // A failed write leaves uploaded false, so the next call tries again with the same texture.
    if (!surface || !surface->WriteBitmap(TileBitmap(*level_, tile.place), 0, 0)) return false;
    tile.uploaded = true;
    ++uploads_;
  }
  // Uploads from the loader thread must leave the drawing thread room.
  clock.SleepMs(1);
  return true;
}

bool TMultiTexture6::UploadAll(T3DRenderer& renderer, IClock& clock) {
  bool ok = true;
  const size_t count = TileCount();
  // EnsureTile is called before the && so every tile is tried even after a failure; ok ends false
  // if any tile failed.
  for (size_t i = 0; i < count; ++i) ok = EnsureTile(i, renderer, clock) && ok;
  return ok;
}

// ---- TTextureStore2

TRef<TMultiTexture6> TTextureStore2::Get(const TImageDrawParams& params) {
  const std::string key = MultiTextureKey(params);
  std::lock_guard guard(DeviceMutex());
  for (const TTextureWrapper& e : entries_) {
    // A linear search by key: each key gets at most one multi texture per store.
    if (e.key == key) return e.texture;
  }
  // New entries are not yet laid out; Find calls Make on them.
  entries_.push_back({key, MakeRef<TMultiTexture6>(pool_, params)});
  return entries_.back().texture;
}

size_t TTextureStore2::Count() const {
  std::lock_guard guard(DeviceMutex());
  return entries_.size();
}

// ---- own textures

void TImageDeviceTexture::SetTexture(TRef<T3DTexture> texture) {
  // Guarded by its own lock, not by DeviceMutex.
  std::lock_guard guard(lock_);
  texture_ = std::move(texture);
}

TRef<T3DTexture> TImageDeviceTexture::Texture() const {
  std::lock_guard guard(lock_);
  return texture_;
}

TRef<T3DTexture> ImageOwnTexture(const image::TImage& image) {
  if (!image) return {};
  // Keyed by null, unlike a drawer's texture store, which is keyed by its pool.
  TRef<TImageDeviceTexture> own = image.Store()->FindAttachment<TImageDeviceTexture>(nullptr);
  return own ? own->Texture() : TRef<T3DTexture>();
}

void SetImageOwnTexture(const image::TImage& image, TRef<T3DTexture> texture) {
  if (!image) return;
  // A null texture removes the attachment instead of leaving an empty one.
  if (!texture) {
    image.Store()->RemoveAttachment<TImageDeviceTexture>(nullptr);
    return;
  }
  TRef<TImageDeviceTexture> own = image.Store()->FindOrAddAttachment<TImageDeviceTexture>(
      nullptr, [] { return MakeRef<TImageDeviceTexture>(); });
  own->SetTexture(std::move(texture));
}

// ---- TTextureManager6

class TTextureManager6::THook : public TScreenResource {
 public:
  THook(T3DScreen& screen, TTextureManager6& owner) : TScreenResource(screen), owner_(owner) {}
  // A device release on the screen drops every texture in this manager's pool.
  void ReleaseDevice() override { owner_.ReleaseDevice(); }

 private:
  TTextureManager6& owner_;
};

TTextureManager6::TTextureManager6(T3DDrawer& drawer) : drawer_(drawer) {}

void TTextureManager6::HookScreen() {
  // Only the first call makes a hook; later calls keep it.
  if (!hook_) hook_ = std::make_unique<THook>(drawer_.Screen(), *this);
}

TTextureManager6::~TTextureManager6() {
  hook_.reset();
  const int count = pool_->MultiTextures();
  // Multi textures still alive belong to pictures that outlive this manager; the count is only
  // logged.
  if (count != 0) TLogLine("Error: Multi Textures Count = ").Int(count);
  // Pictures outliving the drawer keep their tiles' places, not its device textures.
  pool_->ReleaseDevice();
}

void TTextureManager6::ReleaseDevice() {
  pool_->ReleaseDevice();
}

TRef<TMultiTexture6> TTextureManager6::Find(const image::TImage& image,
                                            const TImageDrawParams& params, T3DRenderer& renderer) {
  if (!image) return {};
  // Keyed by this manager's pool, so each manager keeps its own store with a picture.
  TRef<TTextureStore2> store = image.Store()->FindOrAddAttachment<TTextureStore2>(
      pool_.get(), [this] { return MakeRef<TTextureStore2>(pool_); });
  TRef<TMultiTexture6> texture = store->Get(params);
  // Make can fail (no bitmap, or no texture of any size) and is tried again on the next Find.
  if (!texture->Make(renderer, *image.Store())) return {};
  return texture;
}

void TTextureManager6::Release(const image::TImage& image) {
  // Dropping the store drops its references; each multi texture hands its tiles back to the pool
  // when its last reference goes.
  if (image) image.Store()->RemoveAttachment<TTextureStore2>(pool_.get());
}

}  // namespace dax::gfx
