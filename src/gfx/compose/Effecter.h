// Rendering slides into targets for transition effects, the tiles that draw the effects'
// triangles, and the crossfade (the effect every unknown kind falls back to).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gfx/compose/RenderTargets.h"
#include "gfx/compose/TransitionDrawing.h"

namespace dax::gfx {

class T3DDrawer;
class TTileController;

// One corner of an effect's triangle.
// Positions are pixels of the target being drawn on; during a transition that is the screen
// (or a full-size target standing for it), so effects place the slide at the slide
// rectangle they were made with. x grows right, y down, z into the screen; the pixel camera
// over the target's centre projects them, so z = 0 maps one to one and depth gives
// perspective. u and v index the slide's texture: 0..uMax and 0..vMax cover the rendered
// slide. `color` is ARGB: alpha is the vertex alpha, RGB tints the texture (white: none).
struct TEffectVertex {
  float x = 0;
  float y = 0;
  float z = 0;
  float u = 0;
  float v = 0;
  uint32_t color = 0xFFFFFFFF;
};

// White with the given alpha (clamped to 0..255).
uint32_t EffectAlpha(int alpha);

// The triangles of one texture (or of colour alone), gathered by its controller.
class TD3DTriTile {
 public:
  T3DTexture* Texture() const { return texture_.Get(); }
  float UMax() const { return uMax_; }
  float VMax() const { return vMax_; }
  // Texture coordinates are kept inside the rendered slide; a triangle with a position
  // that is not finite is dropped.
  void Triangle(const TEffectVertex& a, const TEffectVertex& b, const TEffectVertex& c);
  // Corners clockwise from the top-left, as two triangles.
  void Quad(const TEffectVertex& tl, const TEffectVertex& tr, const TEffectVertex& br,
            const TEffectVertex& bl);

 private:
  friend class TTileController;
  TD3DTriTile(TTileController& owner, T3DTexture* texture, float uMax, float vMax);

  TTileController* owner_;
  TRef<T3DTexture> texture_;
  float uMax_;
  float vMax_;
};

// Turns an effect's triangles into batched vertex-buffer draws on the current target:
// textured triangles in one buffer, untextured ones in a second, in the order emitted.
class TTileController {
 public:
  explicit TTileController(T3DDrawer& drawer);
  ~TTileController();
  TTileController(const TTileController&) = delete;
  TTileController& operator=(const TTileController&) = delete;

  // Starts an effect's draw: what the screen gathered before is drawn first.
  void Begin();
  // The tile of `texture` (null: colour only); valid until the next Begin.
  TD3DTriTile& Tile(T3DTexture* texture, float uMax, float vMax);
  TD3DTriTile& Untextured() { return Tile(nullptr, 1, 1); }
  // Draws what is gathered; false when a draw failed.
  bool Flush();
  // Triangles taken since Begin.
  int Triangles() const { return triangles_; }

 private:
  friend class TD3DTriTile;
  void Add(const TD3DTriTile& tile, const TEffectVertex* vertices, int count);

  T3DDrawer& drawer_;
  TRef<TVertexBuffer> textured_;
  TRef<TVertexBuffer> untextured_;
  std::vector<std::unique_ptr<TD3DTriTile>> tiles_;
  int triangles_ = 0;
  bool ok_ = true;
};

// Renders slides for effects: into pooled targets of the slide area's size, the slide
// rectangle at the target's origin, and lets a filter emit its geometry with them.
class TCustomD3DEffecter {
 public:
  // Behind a slide for an effect: grey, so that filtering at an unextended border stays
  // neutral, with alpha 0.
  static constexpr uint32_t kSlideBackground = 0x00808080;
  static constexpr int kScratchSize = 256;

  explicit TCustomD3DEffecter(T3DDrawer& drawer);
  ~TCustomD3DEffecter();
  TCustomD3DEffecter(const TCustomD3DEffecter&) = delete;
  TCustomD3DEffecter& operator=(const TCustomD3DEffecter&) = delete;

  // The slide area's size: the pool of slide targets follows it.
  void Resize(int width, int height);
  TRenderTargetManager& Pool() { return pool_; }
  TRenderTargetManager& ScratchPool() { return scratch_; }
  TTileController& Tiles() { return tiles_; }

  // The part of a target (slide rectangle at its origin) that lies on the screen.
  TIntRect VisiblePart(const TRenderTargetTexture& target) const;
  // Clears `target` to `clear`, draws `item` (may be null) into it with the slide
  // rectangle at its origin, then extends the drawn part's edges by `steps` (each step
  // repeats that many of the last columns and rows outward). False when the target could
  // not be drawn on.
  bool RenderInto(TRenderTargetTexture& target, TDrawItem* item, uint32_t clear,
                  std::span<const int> steps);
  // A slide target from the pool with `item` rendered for an effect; null when none could
  // be made. Give it back with Release.
  TRef<TRenderTargetTexture> RenderSlide(TDrawItem& item, bool extendEdges);
  void Release(TRef<TRenderTargetTexture> target);
  // `item` rendered and drawn through the filter's triangles; the target stays out until
  // ReleaseTargets, since the frame may still read it. False when no target could be had.
  // An item that reports all its changes (TDrawItem::ReportsAllChanges) and reports none
  // is drawn from the target it was rendered into before, when that is still in the pool
  // untouched and the slide rectangle and edge extension are the same.
  bool DrawThrough(TDrawFilter& filter, TDrawItem& item, bool next);
  void ReleaseTargets();
  int TargetsOut() const { return static_cast<int>(out_.size()); }
  // Forgets the kept renderings (the transition ended); their targets stay in the pool.
  void ForgetKept() { kept_.clear(); }
  // At the end of a frame: forgets the renderings no slide of this frame was drawn from.
  void FrameEnded();
  // Slides rendered, and slides drawn from a kept rendering, since the effecter was made.
  int SlidesRendered() const { return rendered_; }
  int SlidesReused() const { return reused_; }

  // Repeats the last column and row of `drawn` (target pixels) outward: for each step n the
  // last n columns are copied past the edge, then the last n rows (across the widened
  // columns), never beyond the texture. Copies go through a scratch target in pieces of at
  // most kScratchSize pixels a side.
  bool ExtendEdges(TRenderTargetTexture& target, const TIntRect& drawn, std::span<const int> steps);

 private:
  bool CopyBlock(T3DSurface& surface, const TIntRect& from, int toX, int toY);

  // A slide rendered in an earlier frame, in a target of the pool numbered `content`.
  struct TKept {
    TRef<TDrawItem> item;  // held, so that no other item can take its address
    TIntRect slide;
    bool extended = false;
    const TRenderTargetTexture* target = nullptr;  // compared only, never read
    uint64_t content = 0;
    bool used = false;
  };
  TRef<TRenderTargetTexture> KeptTarget(TDrawItem& item, bool extended);
  void Keep(TDrawItem& item, bool extended, TRenderTargetTexture& target);

  T3DDrawer& drawer_;
  TRenderTargetManager pool_;
  TRenderTargetManager scratch_;
  TTileController tiles_;
  std::vector<TRef<TRenderTargetTexture>> out_;
  std::vector<TKept> kept_;
  uint64_t lastContent_ = 0;
  const T3DRenderer* keptRenderer_ = nullptr;
  int rendered_ = 0;
  int reused_ = 0;
};

// Edge extension steps: once for effects that ask for it; doubling up to 31 pixels for the
// slides of a slide-based transition.
inline constexpr int kEffectEdgeSteps[] = {1};
inline constexpr int kSlideBasedEdgeSteps[] = {1, 2, 4, 8, 16};

// The incoming slide drawn over the outgoing one with alpha = position × 255.
class TCrossfadeFilter : public TDrawFilter {
 public:
  // `slide`: where the slide lies on the screen; `lengthMs` below 0 or not finite counts
  // as 0 (no transition).
  TCrossfadeFilter(const TIntRect& slide, double lengthMs);
  double Length() const override { return length_; }
  void Update(double time) override;
  double Position() const override;
  TTransitionFamily Family() const override { return TTransitionFamily::Other; }
  void Emit(TTileController& tiles, T3DTexture* texture, bool next, float uMax,
            float vMax) override;

 private:
  TIntRect slide_;
  double length_;
  double time_ = 0;
};

// A transition holder whose effect is the crossfade (or a cut when its length is 0).
class TCrossfadeHolder : public TTransitionHolder {
 public:
  explicit TCrossfadeHolder(double lengthMs);
  bool HasEffect() const override { return length_ > 0; }
  TRef<TDrawFilter> MakeFilter(const TIntRect& frame, TDrawItem* previous, int gpuClass) override;

 private:
  double length_;
};

}  // namespace dax::gfx
