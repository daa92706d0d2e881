/*
 * Builds a navigation bar image from a skin INI file and turns pointer input into button presses.
 * Load reads the cell grid, the cell that holds the buttons, the known actions and the per-slot
 * settings, and assigns the grid, actions and slots to members only once every read has succeeded.
 * Layout places the actions listed in buttons_ into slots, sizes the cells from their texture
 * cut-outs, widens the buttons' column and row to fit them, positions everything, allocates image_
 * and renders it. Render redraws any clipped area from scratch. Pointer and Hover change button
 * states through SetState, which redraws only that button's extent. Textures and their grey copies
 * are cached in cache_ by file name.
 */
#include "playback/NavBar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "foundation/Strings.h"
#include "playback/InputEvents.h"

namespace dax::playback {

// LoadAction sets obj.type to a name's index plus one, so "home" is 1 and "exit" is 7. Load also
// walks this list in order, so actions_ and names_ follow this order.
const std::array<const char*, 7> TNavBar::kKnownNames = {"home",  "backward", "forward", "pause",
                                                         "print", "help",     "exit"};

namespace {

// Slots past this many are never shown: there are only seven known buttons.
constexpr int kMaxSlots = 64;

// Index s of every four-piece array in a TNavObject holds the state named here. Entry 0 is the
// fallback file and bounds for the other three.
constexpr std::array<const char*, 4> kStateNames = {"Normal", "Hover", "Pressed", "Disabled"};

// Fields split at commas outside double quotes, each trimmed; an empty text has none.
std::vector<std::string> SplitFields(std::string_view text) {
  std::vector<std::string> fields;
  // A blank-only text gives no fields, so ReadBounds treats it like an absent key.
  if (TrimBlanks(text).empty()) return fields;
  bool quoted = false;
  size_t start = 0;
  // The loop runs up to i == size so that the last field is closed. For example `a, "b,c" ,d`
  // gives a, "b,c" and d with the quotes kept. "1,2," gives three fields, the last one empty.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] == '"') quoted = !quoted;
    if (i == text.size() || (text[i] == ',' && !quoted)) {
      fields.emplace_back(TrimBlanks(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  return fields;
}

// Text that does not parse gives 0, and values are clamped to ±1e9. For example "abc" gives 0 and
// "5000000000" gives 1000000000.
int FieldInt(const std::string& field) {
  const std::optional<int64_t> v = ParseInt64(field);
  if (!v) return 0;
  return static_cast<int>(std::clamp<int64_t>(*v, -1000000000, 1000000000));
}

// A bounds key: absent or empty gives `def`; any count but four is refused with `message`
// (the count appended when `withCount`).
bool ReadBounds(const ini::TIniFile& skin, std::string_view section, std::string_view key,
                const TNavBounds& def, const std::string& message, bool withCount,
                TNavBounds& out) {
  const std::vector<std::string> fields = SplitFields(skin.ReadString(section, key, ""));
  if (fields.empty()) {
    out = def;
    return true;
  }
  // For example "0,0,20" is refused. With withCount the log line reads "... found only 3 values.".
  if (fields.size() != 4) {
    TLogLine line(message);
    if (withCount) line.Int(static_cast<int64_t>(fields.size())).Add(" values.");
    return false;
  }
  // Explicit bounds always clear the whole flag, so CutOut uses left, top, width and height.
  out = {FieldInt(fields[0]), FieldInt(fields[1]), FieldInt(fields[2]), FieldInt(fields[3]), false};
  return true;
}

bool ReadPieceBounds(const ini::TIniFile& skin, const std::string& section, const std::string& key,
                     const TNavBounds& def, TNavBounds& out) {
  // Piece bounds always report the count they found. Cell bounds, read in Load, report only their
  // section.
  return ReadBounds(skin, section, key, def,
                    "Bounds should contains 4 values. For example: "
                    "BtnTextureNormalBounds=0,0,20,20. But DAX found only ",
                    true, out);
}

// The result is not normalised: disjoint inputs give right < left or bottom < top. Callers test it
// with Empty().
gfx::TIntRect Intersect(const gfx::TIntRect& a, const gfx::TIntRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

gfx::TIntRect Union(const gfx::TIntRect& a, const gfx::TIntRect& b) {
  // An empty operand is skipped, so an empty starting rectangle does not pull the union out to its
  // own corner.
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

enum class TFit { Native, Stretch, Tile };

// Source-over of `src` (straight alpha) into `dst` (the rectangle it covers), inside `clip`.
void Blend(TBitmap& image, const TCutOut& cut, const gfx::TIntRect& dst, TFit fit,
           const gfx::TIntRect& clip) {
  if (!cut || dst.Empty()) return;
  const TBitmap& src = *cut.bitmap;
  const int srcWidth = cut.Width(), srcHeight = cut.Height();
  // Pixels are written only where the destination, the clip and the image all overlap.
  const gfx::TIntRect area = Intersect(Intersect(dst, clip), {0, 0, image.Width(), image.Height()});
  if (area.Empty()) return;
  const int64_t dw = dst.Width(), dh = dst.Height();
  for (int y = area.top; y < area.bottom; ++y) {
    const int64_t oy = y - dst.top;
    // Tile wraps the offset and Stretch scales it. For example, with a 40-row destination and a
    // 20-row source, oy 30 reads row 15. Native uses the offset as it is, and rows past the source
    // are skipped by the next check.
    const int sy = static_cast<int>(fit == TFit::Tile      ? oy % srcHeight
                                    : fit == TFit::Stretch ? oy * srcHeight / dh
                                                           : oy);
    if (sy >= srcHeight) continue;
    // Source rows and columns are offset by the cut-out rectangle within its bitmap.
    const uint8_t* srcRow = src.Scanline(cut.rect.top + sy) + 4 * cut.rect.left;
    uint8_t* p = image.Scanline(y) + 4 * area.left;
    for (int x = area.left; x < area.right; ++x, p += 4) {
      const int64_t ox = x - dst.left;
      const int sx = static_cast<int>(fit == TFit::Tile      ? ox % srcWidth
                                      : fit == TFit::Stretch ? ox * srcWidth / dw
                                                             : ox);
      if (sx >= srcWidth) continue;
      // B, G, R, A in memory: the pixel's 0xAARRGGBB as a little-endian word.
      uint32_t source = 0, below = 0;
      std::memcpy(&source, srcRow + 4 * sx, 4);
      std::memcpy(&below, p, 4);
      const uint32_t blended = Over(source, below);
      std::memcpy(p, &blended, 4);
    }
  }
}

}  // namespace

bool TNavBar::Load(const ini::TIniFile& skin, const std::string& folder) {
  // Everything built from an earlier skin is discarded first, so a failed load leaves an empty
  // grid and Layout then does nothing.
  cells_.clear();
  names_.clear();
  actions_.clear();
  slots_.clear();
  objects_.clear();
  extents_.clear();
  cache_.clear();
  image_ = {};
  dirty_ = {};
  cols_ = rows_ = 0;

  // File names are appended to the folder directly, as in "skins/" + "a.png", so a non-empty
  // folder must end in a delimiter. An empty folder is accepted.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') {
    TLogLine("Path delimiter nof found!");
    return false;
  }
  folder_ = folder;
  recommendedScale_ = skin.ReadFloat("Common", "RecommendedScale", 8);

  const int cols = skin.ReadInteger("Common", "ColsCount", 0);
  const int rows = skin.ReadInteger("Common", "RowsCount", 0);
  // Both counts must lie in 1..kMaxGrid. This bounds the cols * rows cell vector below.
  if (cols <= 0 || rows <= 0 || cols > kMaxGrid || rows > kMaxGrid) {
    TLogLine("Navigation bar: a grid of ").Int(cols).Add(" x ").Int(rows).Add(" cells is refused");
    return false;
  }

  const std::vector<std::string> cell = SplitFields(skin.ReadString("CellWithObjects", "Cell", ""));
  // "Cell" must hold exactly two fields, a column and then a row.
  if (cell.size() != 2) {
    TLogLine("Incorrect number of parameters in field \"Cell\"");
    return false;
  }
  // Cells are numbered from 1, column first.
  const int objectsCol = FieldInt(cell[0]) - 1, objectsRow = FieldInt(cell[1]) - 1;
  // For example "2,1" in a 3 x 1 grid gives column 1 and row 0 counted from zero. "4,1" is
  // refused.
  if (objectsCol < 0 || objectsRow < 0 || objectsCol >= cols || objectsRow >= rows) {
    TLogLine("Navigation bar: the cell with objects (")
        .Int(objectsCol + 1)
        .Add(":")
        .Int(objectsRow + 1)
        .Add(") lies outside the grid");
    return false;
  }
  leftOffset_ = skin.ReadInteger("CellWithObjects", "LeftOffset", 0);
  topOffset_ = skin.ReadInteger("CellWithObjects", "TopOffset", 0);
  rightOffset_ = skin.ReadInteger("CellWithObjects", "RightOffset", 0);
  bottomOffset_ = skin.ReadInteger("CellWithObjects", "BottomOffset", 0);

  // Cells are stored row by row at row * cols + col. For example, with 3 columns, section
  // "Cell(2:1)" fills index 1.
  std::vector<TNavCell> cells(static_cast<size_t>(cols * rows));
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      const std::string tag = FormatInt(col + 1) + ":" + FormatInt(row + 1);
      const std::string section = "Cell(" + tag + ")";
      TNavCell& c = cells[static_cast<size_t>(row * cols + col)];
      // "repeat" is matched in any case. Any other value makes the cell stretch in Render.
      c.tiled = AsciiLower(skin.ReadString(section, "TextureType", "")) == "repeat";
      const std::string file = skin.ReadString(section, "flnm_Texture", "");
      if (!file.empty()) c.texture = folder + file;
      // Absent Bounds give the default bounds. A wrong count fails the whole load.
      if (!ReadBounds(skin, section, "Bounds", {},
                      "Incorrect number of parameters in field \"Bounds\" in [" + section + "]",
                      false, c.bounds))
        return false;
    }
  }

  std::vector<std::string> names;
  std::vector<TNavObject> actions;
  for (const char* name : kKnownNames) {
    // Only actions that have an "Action-<name>" section are kept. Layout's buttons_ indices point
    // into this vector.
    if (!skin.FindSection(std::string("Action-") + name)) continue;
    TNavObject obj;
    if (!LoadAction(skin, name, obj)) return false;
    names.emplace_back(name);
    actions.push_back(std::move(obj));
  }

  // Count is clamped to 0..kMaxSlots, so no more than that many buttons are ever placed.
  const int count = std::clamp(skin.ReadInteger("Objects", "Count", 0), 0, kMaxSlots);
  std::vector<TSlot> slots(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n) {
    const std::string section = "Object" + FormatInt(n + 1);
    TSlot& s = slots[static_cast<size_t>(n)];
    // Space is not clamped. Layout adds spaces in 64 bits and clamps the sums.
    s.space = skin.ReadInteger(section, "Space", 0);
    s.shiftPressed = std::clamp(skin.ReadInteger(section, "ShiftPressed", 0), -kMaxSide, kMaxSide);
    s.greyNormal = skin.ReadBool(section, "GrayNormal", false);
    s.greyDisabled = skin.ReadBool(section, "GrayDisabled", false);
  }

  // The grid and object members are assigned only now that every section has been read.
  cols_ = cols;
  rows_ = rows;
  objectsCol_ = objectsCol;
  objectsRow_ = objectsRow;
  cells_ = std::move(cells);
  names_ = std::move(names);
  actions_ = std::move(actions);
  slots_ = std::move(slots);
  return true;
}

// LoadAction relies on folder_, which Load sets before calling it.
bool TNavBar::LoadAction(const ini::TIniFile& skin, const std::string& name, TNavObject& obj) {
  const std::string section = "Action-" + name;
  const std::string type = AsciiLower(skin.ReadString(section, "ActionType", ""));
  for (size_t k = 0; k < kKnownNames.size(); ++k)
    if (type == kKnownNames[k]) obj.type = static_cast<int>(k) + 1;
  obj.action = skin.ReadString(section, "Action", "");

  // An absent or empty key gives def. Otherwise the file is joined to the skin folder.
  auto path = [&](const std::string& key, const std::string& def) {
    const std::string file = skin.ReadString(section, key, "");
    return file.empty() ? def : folder_ + file;
  };
  // Each state other than Normal falls back to the Normal file and bounds. For example, a skin
  // without flnm_BtnTextureHover or BtnTextureHoverBounds draws the normal piece on hover.
  auto pieces = [&](const char* kind, std::array<TNavPiece, 4>& out) {
    const std::string normalFile = path(std::string("flnm_") + kind + "Normal", "");
    TNavBounds normal;
    if (!ReadPieceBounds(skin, section, std::string(kind) + "NormalBounds", {}, normal))
      return false;
    for (size_t s = 0; s < kStateNames.size(); ++s) {
      const std::string state = kStateNames[s];
      out[s].file = s == 0 ? normalFile : path(std::string("flnm_") + kind + state, normalFile);
      if (s == 0)
        out[s].bounds = normal;
      else if (!ReadPieceBounds(skin, section, std::string(kind) + state + "Bounds", normal,
                                out[s].bounds))
        return false;
    }
    return true;
  };
  if (!pieces("BtnTexture", obj.button) || !pieces("BgTexture", obj.background)) return false;

  const std::string playNormal = path("flnm_BtnTextureNormalPlay", "");
  // A play toggle exists only when flnm_BtnTextureNormalPlay is given. Its pieces always reuse the
  // button's bounds.
  obj.hasToggle = !playNormal.empty();
  for (size_t s = 0; s < kStateNames.size(); ++s) {
    obj.toggle[s].bounds = obj.button[s].bounds;
    obj.toggle[s].file =
        s == 0 ? playNormal
               : path(std::string("flnm_BtnTexture") + kStateNames[s] + "Play", playNormal);
  }
  return true;
}

// For example, a request of 30 pixels on a 60-row image gives scale 0.5. Before the first layout,
// Layout derives the scale instead.
void TNavBar::SetHeight(int pixels) {
  requestedHeight_ = std::max(pixels, 0);
  if (requestedHeight_ > 0 && !image_.Empty())
    scale_ = static_cast<double>(requestedHeight_) / image_.Height();
}

// Clearing the requested height stops Layout from overriding this scale. A non-finite or
// non-positive scale becomes 1.
void TNavBar::SetScale(double scale) {
  requestedHeight_ = 0;
  scale_ = std::isfinite(scale) && scale > 0 ? scale : 1;
}

// Each file is loaded once. A failed load also stays cached, as an empty texture.
TBmpCacheItem& TNavBar::Texture(const std::string& file) {
  auto found = cache_.find(file);
  if (found != cache_.end()) return found->second;
  TBmpCacheItem& item = cache_[file];
  if (callbacks_.loadTexture) item.texture = callbacks_.loadTexture(file);
  // X8R8G8B8 pixels get alpha 255 so that Blend treats them as opaque. Formats other than these
  // two are dropped, so they draw nothing.
  if (item.texture.Format() == TPixelFormat::X8R8G8B8) {
    // Opaque: the fourth byte is not alpha.
    for (int y = 0; y < item.texture.Height(); ++y) {
      uint8_t* p = item.texture.Scanline(y);
      for (int x = 0; x < item.texture.Width(); ++x) p[4 * x + 3] = 255;
    }
  } else if (item.texture.Format() != TPixelFormat::A8R8G8B8) {
    item.texture = {};
  }
  return item;
}

TCutOut TNavBar::CutOut(const TNavPiece& piece, bool grey) {
  if (piece.file.empty()) return {};
  TBmpCacheItem& item = Texture(piece.file);
  const TBitmap& tex = item.texture;
  const TNavBounds& b = piece.bounds;
  // Clipped to the texture, in 64 bits: bounds are data from strangers.
  const int64_t left = b.whole ? 0 : std::max<int64_t>(b.left, 0);
  const int64_t top = b.whole ? 0 : std::max<int64_t>(b.top, 0);
  const int64_t right =
      b.whole ? tex.Width() : std::min<int64_t>(int64_t{b.left} + b.width, tex.Width());
  const int64_t bottom =
      b.whole ? tex.Height() : std::min<int64_t>(int64_t{b.top} + b.height, tex.Height());
  if (right <= left || bottom <= top) return {};
  const gfx::TIntRect rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                           static_cast<int>(bottom)};
  // A plain cut-out points into the cached texture itself.
  if (!grey) return {&tex, rect};
  // Grey copies are made once per texture rectangle and then reused from the cache entry.
  const auto key = std::make_tuple(rect.left, rect.top, rect.right, rect.bottom);
  auto found = item.greyCutOuts.find(key);
  if (found == item.greyCutOuts.end()) {
    TBitmap cut(rect.Width(), rect.Height());
    for (int y = 0; y < cut.Height(); ++y)
      std::copy_n(tex.Scanline(rect.top + y) + 4 * rect.left, 4 * cut.Width(), cut.Scanline(y));
    GreyPixels(cut);
    found = item.greyCutOuts.emplace(key, std::move(cut)).first;
  }
  return {&found->second, {0, 0, found->second.Width(), found->second.Height()}};
}

// The extent covers the background box and every button and toggle piece in all four states,
// including the pressed shift. Redrawing it therefore covers any state change.
gfx::TIntRect TNavBar::Extent(const TNavObject& obj) {
  gfx::TIntRect r{obj.left, obj.top, obj.left + obj.bgWidth, obj.top + obj.bgHeight};
  for (int s = 0; s < 4; ++s) {
    for (const auto* pieces : {&obj.button, &obj.toggle}) {
      const TCutOut b = CutOut((*pieces)[static_cast<size_t>(s)], false);
      if (!b) continue;
      const int shift = s == kNavPressed ? obj.shiftPressed : 0;
      const int x = obj.left + (obj.bgWidth - b.Width()) / 2 + shift;
      const int y = obj.top + (obj.bgHeight - b.Height()) / 2 + shift;
      r = Union(r, {x, y, x + b.Width(), y + b.Height()});
    }
  }
  return r;
}

// Press and hover tracking is reset because the objects are rebuilt.
void TNavBar::Layout() {
  objects_.clear();
  extents_.clear();
  image_ = {};
  dirty_ = {};
  pressed_ = -1;
  pressing_ = hovering_ = false;
  if (cells_.empty()) return;

  // Invalid action indices are skipped. The nth placed button takes slot n, and placing stops once
  // the slots run out.
  for (int index : buttons_) {
    if (objects_.size() >= slots_.size()) break;
    if (index < 0 || static_cast<size_t>(index) >= actions_.size()) continue;
    TNavObject obj = actions_[static_cast<size_t>(index)];
    const TSlot& slot = slots_[objects_.size()];
    obj.space = slot.space;
    obj.shiftPressed = slot.shiftPressed;
    obj.greyNormal = slot.greyNormal;
    obj.greyDisabled = slot.greyDisabled;
    // A button's box is its normal background, or its normal button piece when it has no
    // background.
    TCutOut size = CutOut(obj.background[0], false);
    if (!size) size = CutOut(obj.button[0], false);
    obj.bgWidth = size.Width();
    obj.bgHeight = size.Height();
    objects_.push_back(std::move(obj));
  }

  for (TNavCell& c : cells_) {
    const TCutOut cut = CutOut({c.texture, c.bounds}, false);
    c.width = cut.Width();
    c.height = cut.Height();
  }
  // Sums in 64 bits and clamped: offsets and spaces may be anything.
  int64_t objectsWidth = int64_t{leftOffset_} + rightOffset_;
  for (const TNavObject& o : objects_) objectsWidth += int64_t{o.bgWidth} + o.space;
  int64_t objectsHeight =
      int64_t{topOffset_} + bottomOffset_ + (objects_.empty() ? 0 : objects_[0].bgHeight);
  // The sums are clamped to kMaxSide + 1, so an oversized sum fails the size check below instead
  // of overflowing.
  objectsWidth = std::clamp<int64_t>(objectsWidth, 0, kMaxSide + 1);
  objectsHeight = std::clamp<int64_t>(objectsHeight, 0, kMaxSide + 1);
  for (int row = 0; row < rows_; ++row)
    cells_[Index(objectsCol_, row)].width = static_cast<int>(objectsWidth);
  for (int col = 0; col < cols_; ++col)
    cells_[Index(col, objectsRow_)].height = static_cast<int>(objectsHeight);

  int64_t width = 0, height = 0;
  // Each column's width comes from its row-0 cell and each row's height from its column-0 cell.
  // The loop below applies these to every cell.
  for (int col = 0; col < cols_; ++col) width += cells_[Index(col, 0)].width;
  for (int row = 0; row < rows_; ++row) height += cells_[Index(0, row)].height;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    TLogLine("Navigation bar: a bar of ")
        .Int(width)
        .Add(" x ")
        .Int(height)
        .Add(" pixels is refused");
    objects_.clear();
    return;
  }

  int top = 0;
  for (int row = 0; row < rows_; ++row) {
    const int rowHeight = cells_[Index(0, row)].height;
    int left = 0;
    for (int col = 0; col < cols_; ++col) {
      const int colWidth = cells_[Index(col, 0)].width;
      TNavCell& c = cells_[Index(col, row)];
      c.left = left;
      c.top = top;
      c.width = colWidth;
      c.height = rowHeight;
      left += colWidth;
    }
    top += rowHeight;
  }

  const TNavCell& holder = cells_[Index(objectsCol_, objectsRow_)];
  int64_t x = int64_t{holder.left} + leftOffset_;
  const int y = static_cast<int>(
      std::clamp<int64_t>(int64_t{holder.top} + topOffset_, -kMaxSide, 2 * kMaxSide));
  // Disabled flags set before layout survive and decide each button's starting state.
  disabled_.resize(objects_.size(), false);
  for (size_t i = 0; i < objects_.size(); ++i) {
    TNavObject& o = objects_[i];
    o.left = static_cast<int>(std::clamp<int64_t>(x, -kMaxSide, 2 * kMaxSide));
    o.top = y;
    o.state = disabled_[i] ? kNavDisabled : kNavNormal;
    x += int64_t{o.bgWidth} + o.space;
    extents_.push_back(Extent(o));
  }

  image_ = TBitmap(static_cast<int>(width), static_cast<int>(height));
  // A requested height takes precedence and rescales to the new image.
  if (requestedHeight_ > 0) scale_ = static_cast<double>(requestedHeight_) / image_.Height();
  Render({0, 0, image_.Width(), image_.Height()});
}

void TNavBar::DrawObject(const TNavObject& obj, const gfx::TIntRect& clip) {
  const size_t s = static_cast<size_t>(obj.state);
  // The background is drawn at the button's corner at its own size.
  if (const TCutOut bg = CutOut(obj.background[s], false))
    Blend(image_, bg, {obj.left, obj.top, obj.left + bg.Width(), obj.top + bg.Height()},
          TFit::Native, clip);
  // The play toggle is used only once the pause state is known and true.
  const bool toggled = obj.hasToggle && paused_.value_or(false);
  const bool grey = (obj.state == kNavNormal && obj.greyNormal) ||
                    (obj.state == kNavDisabled && obj.greyDisabled);
  const TCutOut button = CutOut(toggled ? obj.toggle[s] : obj.button[s], grey);
  if (!button) return;
  // Pieces are centred in the background box. For example, a 16-wide piece in a 20-wide box sits 2
  // pixels in, plus the shift when pressed.
  const int shift = obj.state == kNavPressed ? obj.shiftPressed : 0;
  const int x = obj.left + (obj.bgWidth - button.Width()) / 2 + shift;
  const int y = obj.top + (obj.bgHeight - button.Height()) / 2 + shift;
  Blend(image_, button, {x, y, x + button.Width(), y + button.Height()}, TFit::Native, clip);
}

void TNavBar::Render(const gfx::TIntRect& area) {
  const gfx::TIntRect clip = Intersect(area, {0, 0, image_.Width(), image_.Height()});
  if (clip.Empty()) return;
  // The area is cleared to transparent first, because Blend composites over what is already there.
  for (int y = clip.top; y < clip.bottom; ++y)
    std::fill_n(image_.Scanline(y) + 4 * clip.left, 4 * clip.Width(), uint8_t{0});
  for (const TNavCell& c : cells_) {
    const gfx::TIntRect r{c.left, c.top, c.left + c.width, c.top + c.height};
    if (Intersect(r, clip).Empty()) continue;
    // An empty cut-out draws nothing, tiled or not.
    if (const TCutOut cut = CutOut({c.texture, c.bounds}, false))
      Blend(image_, cut, r, c.tiled ? TFit::Tile : TFit::Stretch, clip);
  }
  // Buttons are drawn after the cells, and only those whose extent meets the clip.
  for (size_t i = 0; i < objects_.size(); ++i)
    if (!Intersect(extents_[i], clip).Empty()) DrawObject(objects_[i], clip);
  // The hue shift, dirty mark and callback apply to the whole clipped area.
  ShiftHue(image_, clip, hue_);
  MarkDirty(clip);
  if (callbacks_.imageChanged) callbacks_.imageChanged();
}

int TNavBar::ObjectAt(int x, int y) const {
  for (size_t i = 0; i < objects_.size(); ++i) {
    const TNavObject& o = objects_[i];
    // The first button whose background box contains the point wins. The subtractions keep the
    // comparison within the box's width and height.
    if (x >= o.left && y >= o.top && x - o.left < o.bgWidth && y - o.top < o.bgHeight)
      return static_cast<int>(i);
  }
  return -1;
}

// The index must be valid. A disabled button keeps its state here; only SetDisabled changes it.
void TNavBar::SetState(int index, int state) {
  TNavObject& o = objects_[static_cast<size_t>(index)];
  if (o.state == kNavDisabled || o.state == state) return;
  o.state = state;
  Render(extents_[static_cast<size_t>(index)]);
}

void TNavBar::SetDisabled(int shown, bool disabled) {
  if (shown < 0) return;
  // A flag may be set for a button not yet placed. Layout applies it later.
  if (static_cast<size_t>(shown) >= disabled_.size())
    disabled_.resize(static_cast<size_t>(shown) + 1, false);
  disabled_[static_cast<size_t>(shown)] = disabled;
  if (static_cast<size_t>(shown) >= objects_.size()) return;
  TNavObject& o = objects_[static_cast<size_t>(shown)];
  const int state = disabled ? kNavDisabled : kNavNormal;
  if (o.state == state) return;
  o.state = state;
  // A button that becomes disabled while pressed cannot fire on release.
  if (pressed_ == shown) pressed_ = -1;
  Render(extents_[static_cast<size_t>(shown)]);
}

int TNavBar::ButtonState(int shown) const {
  if (shown < 0 || static_cast<size_t>(shown) >= objects_.size()) return -1;
  return objects_[static_cast<size_t>(shown)].state;
}

void TNavBar::Hover(int x, int y, bool leftHeld) {
  const bool inside = x >= 0 && y >= 0 && x < image_.Width() && y < image_.Height();
  const int n = static_cast<int>(objects_.size());
  // Leaving the bar with no press resets every button that is not disabled.
  if (!inside && !pressing_) {
    hovering_ = false;
    for (int i = 0; i < n; ++i) SetState(i, kNavNormal);
    return;
  }
  // A drag that began elsewhere does not light the buttons it crosses.
  if (leftHeld && !pressing_) return;
  hovering_ = true;
  const int under = ObjectAt(x, y);
  for (int i = 0; i < n; ++i) {
    // During a press only the pressed button is shown pressed, and only while the pointer is over
    // it.
    if (pressing_)
      SetState(i, i == pressed_ && under == pressed_ ? kNavPressed : kNavNormal);
    else
      SetState(i, i == under ? kNavHover : kNavNormal);
  }
}

// The coordinates arrive as y, then x. Input is ignored until Layout has built an image.
void TNavBar::Pointer(int button, uint32_t shift, int type, int y, int x) {
  if (image_.Empty()) return;
  const bool left = button == 1;
  if (type == kNavDown) {
    if (!left || x < 0 || y < 0 || x >= image_.Width() || y >= image_.Height()) return;
    pressing_ = hovering_ = true;
    pressed_ = ObjectAt(x, y);
    // Pressing a disabled button still sets pressing_, but records no target.
    if (pressed_ >= 0 && objects_[static_cast<size_t>(pressed_)].state == kNavDisabled)
      pressed_ = -1;
    for (int i = 0; i < static_cast<int>(objects_.size()); ++i)
      SetState(i, i == pressed_ ? kNavPressed : kNavNormal);
  } else if (type == kNavUp) {
    if (!left) return;
    // The button fires only when the release lands on the same button that was pressed.
    const int fire = pressing_ && pressed_ >= 0 && ObjectAt(x, y) == pressed_ ? pressed_ : -1;
    pressing_ = false;
    pressed_ = -1;
    // Hover is recomputed after the release so that the button under the pointer lights up.
    Hover(x, y, false);
    // Last: the owner may act on the press at once.
    if (fire >= 0 && callbacks_.fired) callbacks_.fired(fire);
  } else if (type == kNavMove) {
    Hover(x, y, (shift & shift::kLeft) != 0);
  }
}

// The time is unused. The pause state is polled, and the first call always redraws because paused_
// is still empty.
void TNavBar::SetTime(double ms) {
  (void)ms;
  const bool paused = callbacks_.paused ? callbacks_.paused() : false;
  if (paused_ && *paused_ == paused) return;
  paused_ = paused;
  // Only buttons with a play toggle depend on the pause state.
  for (size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i].hasToggle) Render(extents_[i]);
}

// The rectangles are background boxes in unscaled image pixels, in shown order.
std::vector<gfx::TIntRect> TNavBar::ButtonRects() const {
  std::vector<gfx::TIntRect> rects;
  for (const TNavObject& o : objects_)
    rects.push_back({o.left, o.top, o.left + o.bgWidth, o.top + o.bgHeight});
  return rects;
}

}  // namespace dax::playback
