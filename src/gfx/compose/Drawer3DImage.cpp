/*
 * Draws pictures for T3DDrawer: preloading and releasing their tile textures, and drawing a
 * picture either from a texture of its own or tile by tile through the screen's batch. Each drawn
 * part is one textured quad, or, when antialiased, a grid whose outermost vertices on the
 * picture's edges carry zero alpha so the edge fades over about one screen pixel. Colour grading
 * is bound around the drawing by BindGrading and UnbindGrading, which flush the batch so only this
 * picture's quads are drawn with the grading shader and its two tables.
 */
#include <algorithm>
#include <cmath>

#include "foundation/Log.h"
#include "gfx/compose/Drawer3D.h"
#include "gfx/compose/ImageTextures.h"

namespace dax::gfx {
namespace {

// The vertex colour: the tint as RGB, the opacity as alpha.
uint32_t TintWithOpacity(uint32_t tint, float opacity) {
  // Opacity runs 0 to 100 and is scaled to an 8-bit alpha: 100 gives 255, 0 gives 0, and values
  // outside the range are clamped first. The tint's own alpha byte is dropped.
  const long alpha = std::lround(std::clamp(opacity, 0.0f, 100.0f) * 2.55f);
  return static_cast<uint32_t>(alpha) << 24 | (tint & 0x00FFFFFFu);
}

// A source part (in picture pixels) drawn: where it lies, its texture coordinates, which
// of its sides are the drawn picture's edges.
struct TPart {
  TFloatRect rect;
  TUvRect uv;
  // Bits of kEdge* flags; zero means the part is drawn as a single tile with no ramp.
  uint32_t softEdges = 0;
};

}  // namespace

bool T3DDrawer::PreloadImage(const image::TImage& image, const TImageDrawParams& params) {
  std::lock_guard lock(DrawMutex());
  // False with no engine, a screen that is not ready or an empty picture.
  if (!image || !engine_ || !IsReady()) return false;
  TRef<T3DRenderer> renderer = TRef<T3DRenderer>::Share(Renderer());
  TRef<TMultiTexture6> texture = Tiles().Find(image, params, *renderer);
  // True only when the picture's tile texture was found and all its tiles uploaded.
  return texture && texture->UploadAll(*renderer, engine_->Clock());
}

void T3DDrawer::ReleaseImage(const image::TImage& image) {
  std::lock_guard lock(DrawMutex());
  if (!image) return;
  Tiles().Release(image);
}

void T3DDrawer::DrawImage(const image::TImage& image, const TPlacement& placement,
                          const TImageDrawParams& params) {
  // Nothing is drawn without a target frame on the stack or with an empty source rectangle.
  if (!image || !engine_ || !IsReady() || frames_.empty() || placement.source.Empty()) return;
  const TFloatRect& r = placement.source;
  const std::array<TPoint3, 4> world = {World(PlacementPoint(placement, r.left, r.top)),
                                        World(PlacementPoint(placement, r.right, r.top)),
                                        World(PlacementPoint(placement, r.right, r.bottom)),
                                        World(PlacementPoint(placement, r.left, r.bottom))};
  // The four corners widen the dirty rectangle of an off-screen pass before any drawing.
  TrackDirty(world.data(), 4);
  UseCamera();
  const uint32_t color = TintWithOpacity(params.tint, params.opacity);
  const uint32_t flags = kDrawGouraud | kDrawModulateAlpha;
  const uint32_t allEdges = kEdgeLeft | kEdgeTop | kEdgeRight | kEdgeBottom;

  // Screen length of the part's sides, for the one-pixel alpha ramp.
  const auto sideLengths = [&](const TFloatRect& p, float& width, float& height) {
    TPoint3 a, b, c;
    width = height = 0;
    // Screen lengths come from projecting three corners; if any projection fails both stay 0 and
    // are passed to EdgeRampEdges as is.
    if (screen_->Project(World(PlacementPoint(placement, p.left, p.top)), a) &&
        screen_->Project(World(PlacementPoint(placement, p.right, p.top)), b) &&
        screen_->Project(World(PlacementPoint(placement, p.left, p.bottom)), c)) {
      width = std::hypot(b.x - a.x, b.y - a.y);
      height = std::hypot(c.x - a.x, c.y - a.y);
    }
  };
  const auto drawPart = [&](T3DTexture* texture, const TPart& part) {
    const TFloatRect& p = part.rect;
    const auto surface = [&](float s, float t) {
      return World(PlacementPoint(placement, p.left + s * p.Width(), p.top + t * p.Height()));
    };
    // Without soft edges the part needs no grid, so it goes to the batch as one tile.
    if (part.softEdges == 0) {
      screen_->DrawTile(texture, surface, part.uv, color, flags, false);
      return;
    }
    float width = 0, height = 0;
    sideLengths(p, width, height);
    const std::vector<float> sEdges =
        EdgeRampEdges(width, part.softEdges & kEdgeLeft, part.softEdges & kEdgeRight);
    const std::vector<float> tEdges =
        EdgeRampEdges(height, part.softEdges & kEdgeTop, part.softEdges & kEdgeBottom);
    const int lastS = static_cast<int>(sEdges.size()) - 1;
    const int lastT = static_cast<int>(tEdges.size()) - 1;
    const uint32_t edges = part.softEdges;
    const uint32_t outerColor = color & 0x00FFFFFFu;
    // A vertex on the first or last column or row of a softened side gets the tint with zero
    // alpha, so alpha ramps from 0 to full across the one-pixel outer cell.
    const auto vertexColor = [&](int i, int j) {
      const bool outer = (i == 0 && edges & kEdgeLeft) || (i == lastS && edges & kEdgeRight) ||
                         (j == 0 && edges & kEdgeTop) || (j == lastT && edges & kEdgeBottom);
      return outer ? outerColor : color;
    };
    screen_->DrawGrid(texture, surface, part.uv, sEdges, tEdges, vertexColor, flags);
  };

  // A texture of its own (a rendered slide): the picture's pixels are its top-left part.
  if (TRef<T3DTexture> own = ImageOwnTexture(image)) {
    TPart part;
    part.rect = r;
    const float tw = static_cast<float>(own->Width());
    const float th = static_cast<float>(own->Height());
    part.uv = {r.left / tw, r.top / th, r.right / tw, r.bottom / th};
    part.softEdges = params.antialiased ? allEdges : 0;
    const bool graded = BindGrading(params.grading);
    UseCamera();
    drawPart(own.Get(), part);
    // Flushing before unbinding makes the queued quads draw with the grading still bound.
    screen_->FlushBatch();
    if (graded) UnbindGrading(params.grading);
    return;
  }

  // A zero-sized picture would make the level scale factors below divide by zero.
  if (image.Width() <= 0 || image.Height() <= 0) return;
  TTextureManager6& tiles = Tiles();
  tiles.HookScreen();
  T3DRenderer& renderer = *Renderer();
  TRef<TMultiTexture6> texture = tiles.Find(image, params, renderer);
  if (!texture) return;  // logged; tried again next frame
  // Tile rectangles are in level pixels; the source rectangle in picture pixels.
  const float sx = static_cast<float>(texture->Width()) / static_cast<float>(image.Width());
  const float sy = static_cast<float>(texture->Height()) / static_cast<float>(image.Height());
  const float imageW = static_cast<float>(image.Width());
  const float imageH = static_cast<float>(image.Height());
  // The source rectangle clipped to the picture; only this part is drawn.
  const TFloatRect visible{std::max(r.left, 0.0f), std::max(r.top, 0.0f), std::min(r.right, imageW),
                           std::min(r.bottom, imageH)};
  if (visible.Empty()) return;

  const bool graded = BindGrading(params.grading);
  const size_t count = texture->TileCount();
  for (size_t i = 0; i < count; ++i) {
    const TTilePlace place = texture->Tile(i).place;
    const TFloatRect tileRect{static_cast<float>(place.x) / sx, static_cast<float>(place.y) / sy,
                              static_cast<float>(place.x + place.width) / sx,
                              static_cast<float>(place.y + place.height) / sy};
    TPart part;
    part.rect = {std::max(tileRect.left, visible.left), std::max(tileRect.top, visible.top),
                 std::min(tileRect.right, visible.right),
                 std::min(tileRect.bottom, visible.bottom)};
    // Tiles outside the visible part are skipped before any upload is asked for.
    if (part.rect.Empty()) continue;
    // Drawn only once uploaded, by whichever thread got to it first.
    if (!texture->EnsureTile(i, renderer, engine_->Clock())) continue;
    const TTextureTile tile = texture->Tile(i);
    if (!tile.uploaded || !tile.texture) continue;
    const float tw = static_cast<float>(tile.texture->Width());
    const float th = static_cast<float>(tile.texture->Height());
    // Texture pixel 0 is level pixel place.x − 1.
    const auto u = [&](float x) { return (x * sx - static_cast<float>(place.x - 1)) / tw; };
    const auto v = [&](float y) { return (y * sy - static_cast<float>(place.y - 1)) / th; };
    part.uv = {u(part.rect.left), v(part.rect.top), u(part.rect.right), v(part.rect.bottom)};
    // Only sides that reach the source rectangle's edge are softened, so seams between
    // neighbouring tiles stay opaque.
    if (params.antialiased) {
      if (part.rect.left <= r.left) part.softEdges |= kEdgeLeft;
      if (part.rect.top <= r.top) part.softEdges |= kEdgeTop;
      if (part.rect.right >= r.right) part.softEdges |= kEdgeRight;
      if (part.rect.bottom >= r.bottom) part.softEdges |= kEdgeBottom;
    }
    UseCamera();
    drawPart(tile.texture.Get(), part);
  }
  // A released picture's tiles may serve another picture at once: draw before returning.
  screen_->FlushBatch();
  if (graded) UnbindGrading(params.grading);
}

// Graded tiles go through the batch like plain ones (world-space grids: the same edge ramp
// and perspective-correct mapping), with the shader and the two tables bound around them.
bool T3DDrawer::BindGrading(const TGrading& grading) {
  // Mode 1 uses volume tables and mode 2 strip tables; any other mode, or a missing table, draws
  // the picture plain.
  if ((grading.mode != 1 && grading.mode != 2) || !grading.first || !grading.second) return false;
  TCustomColoringTexture* first = GradingTexture(grading.first);
  TCustomColoringTexture* second = GradingTexture(grading.second);
  if (!first || !second) return false;
  const bool volume = grading.mode == 1;
  T3DShader* shader = Shader(volume ? TShaderId::ColorGrading : TShaderId::ColorGradeLinear);
  if (!shader) return false;
  // Quads already in the batch must be drawn before the shader and tables change.
  screen_->FlushBatch();
  T3DRenderer& renderer = *Renderer();
  bool ok = false;
  if (volume) {
    TVolumeTexture* a = first->Volume();
    TVolumeTexture* b = second->Volume();
    ok = a && b && renderer.SetVolumeTexture(1, a) && renderer.SetVolumeTexture(2, b);
  } else {
    T3DTexture* a = first->Strip();
    T3DTexture* b = second->Strip();
    ok = a && b && renderer.SetTexture(1, a) && renderer.SetTexture(2, b);
  }
  // The blend goes to constant register 0 as its first float; NaN or infinity becomes 0, other
  // values are clamped to 0..1.
  const float blend = std::isfinite(grading.blend) ? std::clamp(grading.blend, 0.0f, 1.0f) : 0;
  const float constants[4] = {blend, 0, 0, 0};
  ok = ok && renderer.SetShader(shader) && renderer.SetShaderConstants(true, 0, constants, 1);
  if (ok) return true;
  // Tables of the other shape draw the picture plain.
  UnbindGrading(grading);
  return false;
}

// Flushes the graded quads first, then clears the shader and stages 1 and 2, as volumes for mode 1
// and as plain textures otherwise.
void T3DDrawer::UnbindGrading(const TGrading& grading) {
  screen_->FlushBatch();
  T3DRenderer& renderer = *Renderer();
  renderer.SetShader(nullptr);
  for (int stage = 1; stage <= 2; ++stage) {
    if (grading.mode == 1) {
      renderer.SetVolumeTexture(stage, nullptr);
    } else {
      renderer.SetTexture(stage, nullptr);
    }
  }
}

}  // namespace dax::gfx
