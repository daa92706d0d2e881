// The standard navigation bar: a grid of stretched or tiled skin cells with a row of buttons in
// one of them, rendered into one bitmap where only the changed part is redrawn.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "playback/CustomNavBar.h"

namespace dax::playback {

// A cut-out of a texture: left, top, width, height; `whole` takes the full texture.
struct TNavBounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool whole = true;
};

// One texture file with its grey cut-outs, each made once per bounds. Plain cut-outs are
// drawn straight from the texture: a skin of many cells costs no copies.
struct TBmpCacheItem {
  TBitmap texture;
  std::map<std::tuple<int, int, int, int>, TBitmap> greyCutOuts;
};

// A part of a bitmap, already clipped to it; empty when nothing is left.
struct TCutOut {
  const TBitmap* bitmap = nullptr;
  gfx::TIntRect rect;
  int Width() const { return rect.Width(); }
  int Height() const { return rect.Height(); }
  explicit operator bool() const { return bitmap && !rect.Empty(); }
};

struct TNavCell {
  std::string texture;
  TNavBounds bounds;
  bool tiled = false;
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
};

// A texture file and its cut-out; an empty file draws nothing.
struct TNavPiece {
  std::string file;
  TNavBounds bounds;
};

enum : int { kNavNormal = 0, kNavHover = 1, kNavPressed = 2, kNavDisabled = 3 };

struct TNavObject {
  int type = 0;
  std::string action;
  int left = 0;
  int top = 0;
  int bgWidth = 0;
  int bgHeight = 0;
  int space = 0;
  int shiftPressed = 0;
  bool greyNormal = false;
  bool greyDisabled = false;
  int state = kNavNormal;
  std::array<TNavPiece, 4> button;
  std::array<TNavPiece, 4> background;
  // Shown instead of `button` while the show is paused.
  std::array<TNavPiece, 4> toggle;
  bool hasToggle = false;
};

class TNavBar : public TCustomNavBar {
 public:
  // Known button names in their order, and their "ActionType" values from 1.
  static const std::array<const char*, 7> kKnownNames;
  // Larger grids and bars are refused: a skin is data from strangers.
  static constexpr int kMaxGrid = 64;
  static constexpr int kMaxSide = 8192;

  bool Load(const ini::TIniFile& skin, const std::string& folder) override;
  void SetHeight(int pixels) override;
  void SetScale(double scale) override;
  void Layout() override;
  void SetTime(double ms) override;
  void Pointer(int button, uint32_t shift, int type, int y, int x) override;
  std::vector<gfx::TIntRect> ButtonRects() const override;
  double ImageScale() const override { return scale_; }

  double RecommendedScale() const { return recommendedScale_; }
  // A disabled button keeps its look and takes no pointer.
  void SetDisabled(int shown, bool disabled);
  int ButtonState(int shown) const;
  int ColsCount() const { return cols_; }
  int RowsCount() const { return rows_; }
  const TNavCell& Cell(int col, int row) const { return cells_[Index(col, row)]; }

 protected:
  ~TNavBar() override = default;

 private:
  size_t Index(int col, int row) const { return static_cast<size_t>(row * cols_ + col); }
  bool LoadAction(const ini::TIniFile& skin, const std::string& name, TNavObject& obj);
  TBmpCacheItem& Texture(const std::string& file);
  // The cut-out clipped to its texture.
  TCutOut CutOut(const TNavPiece& piece, bool grey);
  gfx::TIntRect Extent(const TNavObject& obj);
  int ObjectAt(int x, int y) const;
  void SetState(int index, int state);
  void Hover(int x, int y, bool leftHeld);
  void Render(const gfx::TIntRect& area);
  void DrawObject(const TNavObject& obj, const gfx::TIntRect& clip);

  // Per slot ("Object" + n): the slot's settings in a TNavObject.
  struct TSlot {
    int space = 0;
    int shiftPressed = 0;
    bool greyNormal = false;
    bool greyDisabled = false;
  };

  std::string folder_;
  double recommendedScale_ = 8;
  int requestedHeight_ = 0;
  double scale_ = 1;
  int cols_ = 0;
  int rows_ = 0;
  std::vector<TNavCell> cells_;
  int objectsCol_ = 0;
  int objectsRow_ = 0;
  int leftOffset_ = 0;
  int topOffset_ = 0;
  int rightOffset_ = 0;
  int bottomOffset_ = 0;
  std::vector<TSlot> slots_;
  // The textures and type of each provided name, in Names() order.
  std::vector<TNavObject> actions_;
  std::vector<TNavObject> objects_;
  std::vector<bool> disabled_;
  // Each shown button's area in every state: background and the button with its shift.
  std::vector<gfx::TIntRect> extents_;
  std::map<std::string, TBmpCacheItem> cache_;
  int pressed_ = -1;
  bool pressing_ = false;
  bool hovering_ = false;
  std::optional<bool> paused_;
};

}  // namespace dax::playback
