// Picture textures: tiles of nine sizes shared by all pictures, and per picture the tiled
// textures of each drawing key.
//
// Every tile, free list and texture store is guarded by DeviceMutex(): a tile is claimed,
// made and uploaded in one hold, so that the loader thread preloading a picture and the
// drawing thread drawing it upload each tile once and never draw one half made.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/RefObject.h"
#include "gfx/compose/DeviceDrawer.h"
#include "gfx/device/Screen3D.h"
#include "image/BitmapStore.h"

namespace dax {
class IClock;
}

namespace dax::gfx {

class T3DDrawer;
class T3DRenderer;
class T3DTexture;

struct TTileSize {
  int width;
  int height;
};
constexpr int kTileSizeCount = 9;
constexpr std::array<TTileSize, kTileSizeCount> kTileSizes{{{512, 512},
                                                            {512, 256},
                                                            {256, 512},
                                                            {256, 256},
                                                            {256, 128},
                                                            {128, 256},
                                                            {256, 64},
                                                            {64, 256},
                                                            {64, 64}}};
// A picture needing more tiles is drawn from its next level.
constexpr int kMaxTilesPerPicture = 1024;

// The tile size for a remaining area of needW × needH pixels (image plus border) among the
// sizes still available: the largest covered area, ties to the smallest waste; -1 for none.
int ChooseTileSize(int needW, int needH, const std::array<bool, kTileSizeCount>& available);

// One tile's place: the size it uses and the image rectangle it covers (level pixels); the
// texture's pixel (0, 0) stands for image pixel (x − 1, y − 1).
struct TTilePlace {
  int size = -1;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
// Cuts a width × height bitmap into tiles from the top-left corner, each row filled to the
// right before the one below. Stops (returning false) beyond `maxTiles` tiles or when no size
// is available. `accept(size)` may refuse a size (its texture cannot be made): that size is
// dropped and the choice made again.
template <class Accept>
bool LayTiles(int width, int height, std::array<bool, kTileSizeCount> available, int maxTiles,
              std::vector<TTilePlace>& out, Accept&& accept);
bool LayTiles(int width, int height, int maxTiles, std::vector<TTilePlace>& out);

// The bitmap drawn for level `requested` (32-bit, the store's own format when it is one):
// that level, or a deeper one while more than `maxTiles` tiles would be needed; `level` says
// which. Null (logged) when the store gives none.
image::TLevelBitmap PickTileLevel(image::TBitmapStore& store, int requested, int maxTiles,
                                  int& level);

// "MultiTexID: level:filter:address:True|False:True|False".
std::string MultiTextureKey(const TImageDrawParams& params);

class TTilePool;
class TMultiTexture6;

// One tile of a picture: its place, the shared level it copies from and, once uploaded, a
// texture taken from the pool.
struct TTextureTile {
  TTilePlace place;
  TRef<T3DTexture> texture;
  bool uploaded = false;
};

// A picture's bitmap at one level cut into tiles.
class TMultiTexture6 : public TRefObject {
 public:
  TMultiTexture6(std::shared_ptr<TTilePool> pool, const TImageDrawParams& params);
  ~TMultiTexture6() override;

  // Chooses the level (the requested one, or deeper while more than kMaxTilesPerPicture
  // tiles would be needed) and lays its tiles out, taking a texture per tile. False when a
  // tile could not be made from any size (logged; tried again on the next call).
  bool Make(T3DRenderer& renderer, image::TBitmapStore& store);
  bool Made() const;
  // Uploads tile `index` when it is not yet; true once it may be drawn. Sleeps 1 ms on
  // `clock` after an upload.
  bool EnsureTile(size_t index, T3DRenderer& renderer, IClock& clock);
  bool UploadAll(T3DRenderer& renderer, IClock& clock);

  // Read under DeviceMutex() or by the thread that made it.
  int Level() const { return levelIndex_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  size_t TileCount() const;
  TTextureTile Tile(size_t index) const;
  int Uploads() const;

 private:
  friend class TTilePool;
  void DropTextures();

  std::shared_ptr<TTilePool> pool_;
  TImageDrawParams params_;
  image::TLevelBitmap level_;
  int levelIndex_ = -1;
  int width_ = 0;
  int height_ = 0;
  std::vector<TTextureTile> tiles_;
  int uploads_ = 0;
  bool made_ = false;
};

// The key -> multi texture map one drawer keeps with each picture.
struct TTextureWrapper {
  std::string key;
  TRef<TMultiTexture6> texture;
};
class TTextureStore2 : public image::TBitmapAttachment {
 public:
  explicit TTextureStore2(std::shared_ptr<TTilePool> pool) : pool_(std::move(pool)) {}
  // Found or made (not yet laid out) for the key of `params`.
  TRef<TMultiTexture6> Get(const TImageDrawParams& params);
  size_t Count() const;

 private:
  std::shared_ptr<TTilePool> pool_;
  std::vector<TTextureWrapper> entries_;
};

// A device texture of its own a picture carries (a rendered slide during a slide-based
// transition); the drawer draws it instead of tiles while one is set.
class TImageDeviceTexture : public image::TBitmapAttachment {
 public:
  void SetTexture(TRef<T3DTexture> texture);
  TRef<T3DTexture> Texture() const;

 private:
  mutable std::mutex lock_;
  TRef<T3DTexture> texture_;
};
// The picture's own texture, if one is attached and set.
TRef<T3DTexture> ImageOwnTexture(const image::TImage& image);
// Attaches (or replaces) the picture's own texture; null removes it.
void SetImageOwnTexture(const image::TImage& image, TRef<T3DTexture> texture);

// Free tiles by size and the multi textures alive; shared by the manager and every multi
// texture it made, so that a picture outliving its drawer frees its tiles safely.
class TTilePool {
 public:
  // A texture of size `size` from the free list or made; null when it cannot be made.
  TRef<T3DTexture> Acquire(int size, T3DRenderer& renderer);
  void Free(int size, TRef<T3DTexture> texture);
  // Drops every device texture: free lists and tiles (uploaded again when next drawn).
  void ReleaseDevice();
  // A different renderer than the textures were made with: drop them first.
  void UseRenderer(const T3DRenderer* renderer);
  int MultiTextures() const;
  size_t FreeTiles(int size) const;
  int TexturesMade() const { return made_; }

 private:
  friend class TMultiTexture6;
  std::array<std::vector<TRef<T3DTexture>>, kTileSizeCount> free_;
  std::vector<TMultiTexture6*> live_;
  const T3DRenderer* renderer_ = nullptr;
  int made_ = 0;
};

class TTextureManager6 {
 public:
  explicit TTextureManager6(T3DDrawer& drawer);
  ~TTextureManager6();
  TTextureManager6(const TTextureManager6&) = delete;
  TTextureManager6& operator=(const TTextureManager6&) = delete;
  // Every device texture goes (a lost device, Close); tiles are uploaded again when drawn.
  void ReleaseDevice();
  // Called on the drawing thread, which owns the screen's resource list: from then on a
  // lost device or Close releases the tiles' textures at once. (A renderer change noticed
  // on any call does it too.)
  void HookScreen();

  // The picture's multi texture for `params`, laid out; null when it cannot be made now.
  TRef<TMultiTexture6> Find(const image::TImage& image, const TImageDrawParams& params,
                            T3DRenderer& renderer);
  // Frees every texture this drawer keeps with the picture.
  void Release(const image::TImage& image);
  const std::shared_ptr<TTilePool>& Pool() const { return pool_; }
  int MultiTextures() const { return pool_->MultiTextures(); }

 private:
  class THook;
  T3DDrawer& drawer_;
  std::shared_ptr<TTilePool> pool_ = std::make_shared<TTilePool>();
  std::unique_ptr<THook> hook_;
};

template <class Accept>
bool LayTiles(int width, int height, std::array<bool, kTileSizeCount> available, int maxTiles,
              std::vector<TTilePlace>& out, Accept&& accept) {
  out.clear();
  if (width <= 0 || height <= 0) return false;
  struct TArea {
    int x, y, w, h;
  };
  // The rest of a row is filled before the rows below: the right part is pushed last.
  std::vector<TArea> todo{{0, 0, width, height}};
  while (!todo.empty()) {
    const TArea a = todo.back();
    todo.pop_back();
    if (static_cast<int>(out.size()) >= maxTiles) return false;
    int size = -1;
    for (;;) {
      size = ChooseTileSize(a.w + 2, a.h + 2, available);
      if (size < 0) return false;
      if (accept(size)) break;
      available[static_cast<size_t>(size)] = false;
    }
    const TTileSize& s = kTileSizes[static_cast<size_t>(size)];
    const int cw = std::min(a.w, s.width - 2);
    const int ch = std::min(a.h, s.height - 2);
    out.push_back({size, a.x, a.y, cw, ch});
    if (a.h > ch) todo.push_back({a.x, a.y + ch, a.w, a.h - ch});
    if (a.w > cw) todo.push_back({a.x + cw, a.y, a.w - cw, ch});
  }
  return true;
}

}  // namespace dax::gfx
