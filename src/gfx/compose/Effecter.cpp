/*
 * Renders slides into pooled render targets, optionally extends their edges, and lets a transition
 * filter emit triangles. A tile controller batches those triangles into a textured buffer and an
 * untextured buffer. An item whose changes are all reported can reuse an earlier rendering across
 * frames. Such a rendering is matched by item, slide rectangle, edge extension and a content
 * number stamped on the target. FrameEnded drops renderings that no slide used during the frame.
 * Targets handed out by DrawThrough stay held until ReleaseTargets. The crossfade filter and
 * holder supply a simple alpha-blend effect.
 */
#include "gfx/compose/Effecter.h"

#include <algorithm>
#include <cmath>

#include "gfx/compose/Drawer3D.h"

namespace dax::gfx {

// For example, 300 clamps to 255 and becomes alpha 0xFF over white RGB.
uint32_t EffectAlpha(int alpha) {
  return static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24 | 0x00FFFFFFu;
}

TD3DTriTile::TD3DTriTile(TTileController& owner, T3DTexture* texture, float uMax, float vMax)
    : owner_(&owner), texture_(TRef<T3DTexture>::Share(texture)), uMax_(uMax), vMax_(vMax) {}

void TD3DTriTile::Triangle(const TEffectVertex& a, const TEffectVertex& b, const TEffectVertex& c) {
  const TEffectVertex v[3] = {a, b, c};
  owner_->Add(*this, v, 3);
}

// Splits the quad along the tl–br diagonal into tl-tr-br and tl-br-bl.
void TD3DTriTile::Quad(const TEffectVertex& tl, const TEffectVertex& tr, const TEffectVertex& br,
                       const TEffectVertex& bl) {
  const TEffectVertex v[6] = {tl, tr, br, tl, br, bl};
  owner_->Add(*this, v, 6);
}

TTileController::TTileController(T3DDrawer& drawer)
    : drawer_(drawer),
      textured_(MakeRef<TVertexBuffer>(drawer.Screen())),
      untextured_(MakeRef<TVertexBuffer>(drawer.Screen())) {}

TTileController::~TTileController() = default;

// Whatever the screen batched before the effect is drawn first; clearing the tiles invalidates
// every reference Tile handed out.
void TTileController::Begin() {
  drawer_.Screen().FlushBatch();
  textured_->Start();
  untextured_->Start();
  tiles_.clear();
  triangles_ = 0;
  ok_ = true;
}

// Tiles are shared by texture and exact float equality of uMax and vMax; any difference in those
// gives a new tile.
TD3DTriTile& TTileController::Tile(T3DTexture* texture, float uMax, float vMax) {
  for (const auto& tile : tiles_) {
    if (tile->Texture() == texture && tile->UMax() == uMax && tile->VMax() == vMax) return *tile;
  }
  // The tile is heap-held, so references returned earlier stay valid as the vector grows.
  tiles_.push_back(std::unique_ptr<TD3DTriTile>(new TD3DTriTile(*this, texture, uMax, vMax)));
  return *tiles_.back();
}

void TTileController::Add(const TD3DTriTile& tile, const TEffectVertex* vertices, int count) {
  const bool textured = tile.Texture() != nullptr;
  TVertexBuffer& buffer = textured ? *textured_ : *untextured_;
  TVertexBuffer& other = textured ? *untextured_ : *textured_;
  // Keep the order the effect emitted in: a back side drawn after the front, a black fill
  // before the slide.
  // Positions are target pixels; the buffers may draw while gathering.
  drawer_.UsePixels();
  // Flushing the other buffer before adding keeps textured and untextured triangles in the order
  // emitted.
  if (other.Pending() > 0) ok_ = other.Flush() && ok_;
  // A negative maximum becomes 0, so the clamp below always has lo ≤ hi.
  const float uMax = std::max(tile.UMax(), 0.0f);
  const float vMax = std::max(tile.VMax(), 0.0f);
  TScreenVertex out[6];
  // Only whole triangles are taken; for example, a count of 7 gives two triangles and the last
  // vertex is ignored.
  for (int start = 0; start + 3 <= count; start += 3) {
    bool finite = true;
    for (int i = 0; i < 3; ++i) {
      const TEffectVertex& v = vertices[start + i];
      finite = finite && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
      // A coordinate that is not finite becomes 0 and keeps the triangle; a position that is not
      // finite drops it.
      const float u = std::isfinite(v.u) ? std::clamp(v.u, 0.0f, uMax) : 0.0f;
      const float w = std::isfinite(v.v) ? std::clamp(v.v, 0.0f, vMax) : 0.0f;
      out[i] = {v.x, v.y, v.z, v.color, u, w};
    }
    if (!finite) continue;
    const uint32_t flags =
        textured ? kDrawTextured | kDrawGouraud | kDrawModulateAlpha : kDrawGouraud;
    // A failure is remembered in ok_ but does not stop later adds.
    ok_ = buffer.Add(tile.Texture(), flags, out, 3) && ok_;
    ++triangles_;
  }
}

// Returns the failures gathered since the last Flush and resets them, along with the tiles.
bool TTileController::Flush() {
  if (textured_->Pending() > 0 || untextured_->Pending() > 0) {
    drawer_.UsePixels();
    // At most one of them holds triangles: Add flushes the other before switching.
    ok_ = untextured_->Flush() && ok_;
    ok_ = textured_->Flush() && ok_;
  }
  tiles_.clear();
  const bool ok = ok_;
  ok_ = true;
  return ok;
}

TCustomD3DEffecter::TCustomD3DEffecter(T3DDrawer& drawer)
    : drawer_(drawer),
      pool_(drawer.Screen(), kTexTargetRgb),
      scratch_(drawer.Screen(), kTexTargetPremul),
      tiles_(drawer) {
  scratch_.SetSize(kScratchSize, kScratchSize);
}

TCustomD3DEffecter::~TCustomD3DEffecter() = default;

void TCustomD3DEffecter::Resize(int width, int height) {
  pool_.SetSize(width, height);
}

// For example, slide {-100,0,2020,1080} on a 1920×1080 back buffer gives {100,0,2020,1080}, which
// is then clipped to the target's size.
TIntRect TCustomD3DEffecter::VisiblePart(const TRenderTargetTexture& target) const {
  const TIntRect slide = drawer_.SlideRect();
  // The back buffer is what shows; the slide rectangle may reach beyond it.
  const TIntRect screen{0, 0, drawer_.BackWidth(), drawer_.BackHeight()};
  TIntRect part{std::max(screen.left, slide.left) - slide.left,
                std::max(screen.top, slide.top) - slide.top,
                std::min(screen.right, slide.right) - slide.left,
                std::min(screen.bottom, slide.bottom) - slide.top};
  part.left = std::max(part.left, 0);
  part.top = std::max(part.top, 0);
  part.right = std::min(part.right, target.Width());
  part.bottom = std::min(part.bottom, target.Height());
  return part;
}

// The target is pushed with the slide's top-left at its origin at scale 1. The result of the edge
// extension, when it runs, becomes the result.
bool TCustomD3DEffecter::RenderInto(TRenderTargetTexture& target, TDrawItem* item, uint32_t clear,
                                    std::span<const int> steps) {
  if (!drawer_.IsReady()) return false;
  const TIntRect slide = drawer_.SlideRect();
  if (!drawer_.PushTarget(target, slide.left, slide.top, 1.0f)) return false;
  const T3DTexture& texture = target.Texture();
  // The whole texture, so that nothing outside the slide holds stale pixels.
  drawer_.Screen().FlushBatch();
  drawer_.Renderer()->Clear({{0, 0, texture.Width(), texture.Height()}}, kClearTarget, clear, 1.0f);
  if (item) drawer_.DrawItem(*item);
  drawer_.PopTarget();
  const TIntRect drawn = VisiblePart(target);
  if (steps.empty() || drawn.Empty()) return true;
  return ExtendEdges(target, drawn, steps);
}

TRef<TRenderTargetTexture> TCustomD3DEffecter::RenderSlide(TDrawItem& item, bool extendEdges) {
  TRef<TRenderTargetTexture> target = pool_.Acquire();
  if (!target) return nullptr;
  const std::span<const int> steps =
      extendEdges ? std::span<const int>(kEffectEdgeSteps) : std::span<const int>();
  // A failed rendering goes straight back to the pool, so the caller owns nothing.
  if (!RenderInto(*target, &item, kSlideBackground, steps)) {
    pool_.Release(std::move(target));
    return nullptr;
  }
  return target;
}

void TCustomD3DEffecter::Release(TRef<TRenderTargetTexture> target) {
  pool_.Release(std::move(target));
}

// A matching entry is always removed. It returns only when the target is reused, marked as used,
// so a changed item, slide or extension forces a new rendering.
TRef<TRenderTargetTexture> TCustomD3DEffecter::KeptTarget(TDrawItem& item, bool extended) {
  // Targets of a renderer that went (a lost device) hold nothing.
  if (keptRenderer_ != drawer_.Renderer()) {
    kept_.clear();
    keptRenderer_ = drawer_.Renderer();
  }
  const TIntRect slide = drawer_.SlideRect();
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->item.Get() != &item) continue;
    const TKept kept = *it;
    kept_.erase(it);
    if (!item.ReportsAllChanges() || item.Changed() || !(kept.slide == slide) ||
        kept.extended != extended) {
      return nullptr;
    }
    // Gone when the pool was resized or emptied, or handed out and drawn over meanwhile.
    TRef<TRenderTargetTexture> target = pool_.Take(kept.target);
    // A differing content number means the pool target was stamped by a later rendering.
    if (target && target->Content() != kept.content) {
      pool_.Release(std::move(target));
      return nullptr;
    }
    if (target) kept_.push_back({kept.item, slide, extended, target.Get(), kept.content, true});
    return target;
  }
  return nullptr;
}

// Each kept rendering stamps a fresh content number on its target; KeptTarget compares against
// that number.
void TCustomD3DEffecter::Keep(TDrawItem& item, bool extended, TRenderTargetTexture& target) {
  if (!item.ReportsAllChanges()) return;
  target.SetContent(++lastContent_);
  kept_.push_back(
      {TRef<TDrawItem>::Share(&item), drawer_.SlideRect(), extended, &target, lastContent_, true});
}

// Entries neither kept nor reused this frame are dropped; the others are marked unused for the
// next frame.
void TCustomD3DEffecter::FrameEnded() {
  std::erase_if(kept_, [](const TKept& kept) { return !kept.used; });
  for (TKept& kept : kept_) kept.used = false;
}

// The slide is taken from a kept rendering when possible, otherwise rendered and kept. The
// filter's triangles are then emitted and flushed between Begin and Flush.
bool TCustomD3DEffecter::DrawThrough(TDrawFilter& filter, TDrawItem& item, bool next) {
  const bool extended = filter.EdgeExtension();
  TRef<TRenderTargetTexture> target = KeptTarget(item, extended);
  if (target) {
    ++reused_;
  } else {
    target = RenderSlide(item, extended);
    if (!target) return false;
    ++rendered_;
    Keep(item, extended, *target);
  }
  tiles_.Begin();
  filter.Emit(tiles_, &target->Texture(), next, target->UMax(), target->VMax());
  // A failed draw shows in the renderer's status; the slide was taken either way.
  tiles_.Flush();
  out_.push_back(std::move(target));
  return true;
}

void TCustomD3DEffecter::ReleaseTargets() {
  for (TRef<TRenderTargetTexture>& target : out_) pool_.Release(std::move(target));
  out_.clear();
}

// For example, a block 600 wide is copied as pieces 256, 256 and 88 wide; the copying stops at the
// first failure.
bool TCustomD3DEffecter::CopyBlock(T3DSurface& surface, const TIntRect& from, int toX, int toY) {
  // A surface cannot be both source and destination of one copy: through the scratch
  // target, a piece at a time.
  TRef<TRenderTargetTexture> scratch = scratch_.Acquire();
  TRef<T3DSurface> between = scratch ? scratch->Texture().Surface(0) : nullptr;
  if (!between) {
    scratch_.Release(std::move(scratch));
    return false;
  }
  T3DRenderer& renderer = *drawer_.Renderer();
  bool ok = true;
  for (int y = from.top; ok && y < from.bottom; y += kScratchSize) {
    for (int x = from.left; ok && x < from.right; x += kScratchSize) {
      const int w = std::min(kScratchSize, from.right - x);
      const int h = std::min(kScratchSize, from.bottom - y);
      const TIntRect piece{0, 0, w, h};
      const int dx = toX + (x - from.left);
      const int dy = toY + (y - from.top);
      ok = renderer.StretchCopy(&surface, {x, y, x + w, y + h}, between.Get(), piece) &&
           renderer.StretchCopy(between.Get(), piece, &surface, {dx, dy, dx + w, dy + h});
    }
  }
  scratch_.Release(std::move(scratch));
  return ok;
}

bool TCustomD3DEffecter::ExtendEdges(TRenderTargetTexture& target, const TIntRect& drawn,
                                     std::span<const int> steps) {
  // An empty drawn part counts as success; a drawer that is not ready fails any other part.
  if (drawn.Empty() || !drawer_.IsReady()) return drawn.Empty();
  TRef<T3DSurface> surface = target.Texture().Surface(0);
  if (!surface) return false;
  drawer_.Screen().FlushBatch();
  const int textureWidth = surface->Width();
  const int textureHeight = surface->Height();
  bool ok = true;
  int right = drawn.right;
  for (const int step : steps) {
    // For example, with drawn.right at 1000, a texture 1010 wide and steps 1,2,4,8,16: right grows
    // to 1001, 1003, 1007, then a step of 3 reaches 1010, and the next step is 0, which ends the
    // loop.
    const int n = std::min({step, textureWidth - right, right - drawn.left});
    if (n <= 0) break;
    ok = CopyBlock(*surface, {right - n, drawn.top, right, drawn.bottom}, right, drawn.top) && ok;
    right += n;
  }
  int bottom = drawn.bottom;
  for (const int step : steps) {
    const int n = std::min({step, textureHeight - bottom, bottom - drawn.top});
    if (n <= 0) break;
    // The rows span up to the widened right edge, so the corner is filled too.
    ok = CopyBlock(*surface, {drawn.left, bottom - n, right, bottom}, drawn.left, bottom) && ok;
    bottom += n;
  }
  return ok;
}

TCrossfadeFilter::TCrossfadeFilter(const TIntRect& slide, double lengthMs)
    : slide_(slide), length_(std::isfinite(lengthMs) && lengthMs > 0 ? lengthMs : 0) {}

void TCrossfadeFilter::Update(double time) {
  // A time that is not finite counts as 0, and any other time is held within 0..length.
  time_ = std::isfinite(time) ? std::clamp(time, 0.0, length_) : 0.0;
}

double TCrossfadeFilter::Position() const {
  // A length of 0 gives position 0 rather than a division by zero.
  return length_ > 0 ? time_ * (1.0 / length_) : 0.0;
}

void TCrossfadeFilter::Emit(TTileController& tiles, T3DTexture* texture, bool next, float uMax,
                            float vMax) {
  if (!texture || slide_.Empty()) return;
  // For example, position 0.25 gives the incoming slide alpha 64 (63.75 rounded) and the outgoing
  // one alpha 191.
  const double p = next ? Position() : 1.0 - Position();
  const uint32_t color = EffectAlpha(static_cast<int>(std::lround(p * 255.0)));
  const auto x0 = static_cast<float>(slide_.left), y0 = static_cast<float>(slide_.top);
  const auto x1 = static_cast<float>(slide_.right), y1 = static_cast<float>(slide_.bottom);
  tiles.Tile(texture, uMax, vMax)
      .Quad({x0, y0, 0, 0, 0, color}, {x1, y0, 0, uMax, 0, color}, {x1, y1, 0, uMax, vMax, color},
            {x0, y1, 0, 0, vMax, color});
}

TCrossfadeHolder::TCrossfadeHolder(double lengthMs)
    : length_(std::isfinite(lengthMs) && lengthMs > 0 ? lengthMs : 0) {}

TRef<TDrawFilter> TCrossfadeHolder::MakeFilter(const TIntRect& frame, TDrawItem* previous,
                                               int gpuClass) {
  (void)previous, (void)gpuClass;
  // A length of 0 makes no filter, and the previous item and GPU class play no part.
  if (!HasEffect()) return nullptr;
  return MakeRef<TCrossfadeFilter>(frame, length_);
}

}  // namespace dax::gfx
