/*
 * Draws through a T3DScreen. Each outermost frame sets the screen rectangle, centred on a fixed
 * area if one is set, sizes the full- and half-size render-target pools and opens the scene. A
 * stack of target frames records where drawing goes; UseCamera and UsePixels set the camera and
 * viewport for the top frame, and mode_ remembers which one was set until a push, a pop or a
 * camera change. Items with blur or sharpen are first drawn into pooled targets, then shaded back
 * through DrawShaded with the Gaussian or unsharp shaders. Boxes become colour grids with soft
 * edge ramps, and grading textures are cached per table and swept at frame end.
 */
#include "gfx/compose/Drawer3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/Assert.h"
#include "foundation/Log.h"
#include "gfx/compose/Effecter.h"
#include "gfx/compose/ImageTextures.h"
#include "gfx/device/Shaders.h"

namespace dax::gfx {

// Index i must hold the name of the shader whose TShaderId value is i; the assertion checks only
// the count, so a new id needs its name at the same position.
const char* ShaderName(TShaderId id) {
  static const char* const names[] = {"unsharp",
                                      "videomask",
                                      "color_grading",
                                      "color_grade_linear",
                                      "color_grade_video",
                                      "color_grade_deinter",
                                      "color_grade_chromakey",
                                      "color_grade_chroma_deinter",
                                      "premul",
                                      "premul2",
                                      "premul3",
                                      "gauss_blur_h7",
                                      "gauss_blur_v7",
                                      "gauss_mix"};
  static_assert(std::size(names) == static_cast<size_t>(TShaderId::Count));
  return id < TShaderId::Count ? names[static_cast<size_t>(id)] : "";
}

// The vertex list shaded quads are drawn from, made again after every new renderer.
class T3DDrawer::TQuadList : public TScreenResource {
 public:
  using TScreenResource::TScreenResource;
  // Made on first use once the renderer is ready: six vertices for two triangles. After
  // ReleaseDevice the list is made again on the next call.
  T3DVertexList* Get() {
    T3DScreen* screen = Screen();
    if (!list_ && screen && screen->RendererReady()) {
      list_ = screen->Renderer()->CreateVertexList(6, sizeof(TScreenVertex), kScreenVertexFvf);
      if (list_) list_->SetPrimitiveType(TPrimitive::TriangleList);
    }
    return list_.Get();
  }
  void ReleaseDevice() override { list_.Reset(); }

 private:
  TRef<T3DVertexList> list_;
};

// Both pools and the quad list register on the screen, so they release their device objects
// whenever the screen drops its renderer.
T3DDrawer::T3DDrawer(T3DEngine* engine)
    : engine_(engine), screen_(std::make_unique<T3DScreen>(engine)) {
  fullPool_ = std::make_unique<TRenderTargetManager>(*screen_, kTexTargetPremul);
  halfPool_ = std::make_unique<TRenderTargetManager>(*screen_, kTexTargetPremul);
  quadList_ = std::make_unique<TQuadList>(*screen_);
}

T3DDrawer::~T3DDrawer() = default;

// Runs under the draw mutex. The quad list and pools, built on the screen, go before it, so each
// still removes itself from a live resource list.
void T3DDrawer::Dispose() {
  std::lock_guard lock(DrawMutex());
  sharpenTarget_.Reset();
  gradings_.clear();
  tiles_.reset();
  effecter_.reset();
  for (TRef<TShader>& shader : shaders_) shader.Reset();
  quadList_.reset();
  fullPool_.reset();
  halfPool_.reset();
  screen_.reset();
  device_.Reset();
  TDeviceDrawer::Dispose();
}

// Shaders are made only for empty slots, so attaching again keeps those already made; a null
// device detaches the screen and returns false.
bool T3DDrawer::Attach(TDrawDevice* device) {
  std::lock_guard lock(DrawMutex());
  device_ = TRef<TDrawDevice>::Share(device);
  screen_->Attach(device);
  for (size_t i = 0; i < shaders_.size(); ++i) {
    if (shaders_[i]) continue;
    const TShaderSource* source = FindShader(ShaderName(static_cast<TShaderId>(i)));
    if (source) shaders_[i] = MakeRef<TShader>(*screen_, ShaderCode(*source));
  }
  return device != nullptr;
}

// Resources release their device objects before the renderer is dropped by attaching null; the
// grading cache and the sharpen target go as well.
void T3DDrawer::Close() {
  std::lock_guard lock(DrawMutex());
  TLogLine("T3DDrawer.Close");
  sharpenTarget_.Reset();
  gradings_.clear();
  screen_->ReleaseResources();
  screen_->Attach(nullptr);
  device_.Reset();
}

TTextureManager6& T3DDrawer::Tiles() {
  // The first use may come from the loader thread (a preload) or the drawing thread.
  std::call_once(tilesMade_, [this] { tiles_ = std::make_unique<TTextureManager6>(*this); });
  return *tiles_;
}

TCustomD3DEffecter& T3DDrawer::Effecter() {
  if (!effecter_) effecter_ = std::make_unique<TCustomD3DEffecter>(*this);
  return *effecter_;
}

bool T3DDrawer::IsReady() const {
  return screen_ && screen_->RendererReady();
}

int T3DDrawer::DeviceState() const {
  T3DRenderer* renderer = screen_ ? screen_->Renderer() : nullptr;
  return renderer ? renderer->Status() : kDxOk;
}

int T3DDrawer::GpuClass() const {
  if (!engine_ || !device_) return 0;
  return engine_->GpuClass(engine_->AdapterForRect(device_->Rect()));
}

void T3DDrawer::SetFixedArea(int width, int height) {
  // Either side at zero or below turns the fixed area off; the stored sizes never go below 0.
  fixedArea_ = width > 0 && height > 0;
  fixedWidth_ = std::max(width, 0);
  fixedHeight_ = std::max(height, 0);
}

bool T3DDrawer::BeginFrame() {
  // frameBegun_ stays false on every early return, so EndFrame then does nothing.
  frameBegun_ = false;
  if (!device_) return false;
  const TIntRect& rect = device_->Rect();
  backWidth_ = rect.Width();
  backHeight_ = rect.Height();
  screenRect_ = {0, 0, backWidth_, backHeight_};
  if (fixedArea_) {
    // Centred in the back buffer: 1920 wide with a fixed width of 1280 gives left = round((0 +
    // 1920 − 1280) / 2) = 320.
    const int left =
        static_cast<int>(std::lround((screenRect_.left + screenRect_.right - fixedWidth_) / 2.0));
    const int top =
        static_cast<int>(std::lround((screenRect_.top + screenRect_.bottom - fixedHeight_) / 2.0));
    screenRect_ = {left, top, left + fixedWidth_, top + fixedHeight_};
  }
  // The eye sits above the screen centre at a distance equal to the screen height.
  cameraPoint_ = {screenRect_.left + screenRect_.Width() / 2.0f,
                  screenRect_.top + screenRect_.Height() / 2.0f,
                  static_cast<float>(screenRect_.Height())};
  // Halved rounding up, so that a half-size texture is exactly half the full-size one and
  // both can be read with the same texture coordinates.
  fullPool_->SetSize(backWidth_, backHeight_);
  // A 1921 × 1081 back buffer gives a 961 × 541 half size.
  halfPool_->SetSize((backWidth_ + 1) / 2, (backHeight_ + 1) / 2);
  const TIntRect slide = SlideRect();
  // The effecter is sized from the slide area before the scene opens, even when BeginScene then
  // fails.
  Effecter().Resize(slide.Width(), slide.Height());
  if (!screen_->BeginScene()) return false;
  frames_.clear();
  // The bottom frame is the back buffer at scale 1; PopTarget never removes it.
  frames_.push_back({0, 0, backWidth_, backHeight_, 1.0f});
  // Unknown forces the next UseCamera or UsePixels to set the camera and viewport again.
  mode_ = TMode::Unknown;
  frameBegun_ = true;
  return true;
}

void T3DDrawer::EndFrame() {
  if (!frameBegun_) return;
  frameBegun_ = false;
  if (effecter_) effecter_->FrameEnded();
  // While capturing, the scene ends without Present; the frame counter then advances and stale
  // grading textures are swept.
  screen_->EndScene(!capturing_);
  ++frameNumber_;
  SweepGradings();
}

TCustomColoringTexture* T3DDrawer::GradingTexture(const std::shared_ptr<const TBitmap>& table) {
  if (!table || !screen_) return nullptr;
  // Keyed by the raw address; comparing the stored shared pointer tells a live table apart from a
  // new one at a reused address.
  TGradingEntry& entry = gradings_[table.get()];
  if (entry.table != table) {
    // A new table, or a freed one's address taken again: its texture is made afresh.
    entry.table = table;
    entry.texture = MakeRef<TCustomColoringTexture>(*screen_, table);
  }
  entry.lastFrame = frameNumber_;
  return entry.texture.Get();
}

// A table only the cache holds (the entry and its texture) can never be asked for again; one
// left undrawn for a few seconds of frames gives its device memory back (made again if drawn
// later).
void T3DDrawer::SweepGradings() {
  constexpr uint64_t kUnusedFrames = 300;
  for (auto it = gradings_.begin(); it != gradings_.end();) {
    const TGradingEntry& entry = it->second;
    // A use count of 2 or less means nobody outside the cache holds the table; otherwise an entry
    // goes once it has not been asked for in more than 300 frames.
    if (entry.table.use_count() <= 2 || frameNumber_ - entry.lastFrame > kUnusedFrames) {
      it = gradings_.erase(it);
    } else {
      ++it;
    }
  }
}

void T3DDrawer::SetCamera(const TIntRect& camera, float designWidth, float designHeight,
                          bool fullViewport) {
  cameraRect_ = camera;
  designWidth_ = designWidth;
  designHeight_ = designHeight;
  fullViewport_ = fullViewport;
  // A new camera invalidates the cached mode, so the next camera drawing applies it.
  mode_ = TMode::Unknown;
}

TPoint3 T3DDrawer::World(const TPoint3& p) const {
  return {p.x + offsetX_, p.y + offsetY_, p.z};
}

// The viewport is the camera rectangle, or the whole screen with a full viewport or when no camera
// is set. It is moved to the top frame's origin and multiplied by the frame's scale, so a
// half-size target pushed at scale 0.5 gets half the pixels.
void T3DDrawer::UseCamera() {
  if (mode_ == TMode::Camera || frames_.empty()) return;
  const TTargetFrame& frame = frames_.back();
  const TIntRect camera = cameraRect_.Empty() ? screenRect_ : cameraRect_;
  TIntRect viewport = fullViewport_ ? screenRect_ : camera;
  viewport = {viewport.left - frame.originX, viewport.top - frame.originY,
              viewport.right - frame.originX, viewport.bottom - frame.originY};
  const auto scaled = [&frame](int v) { return static_cast<int>(std::lround(v * frame.scale)); };
  viewport = {scaled(viewport.left), scaled(viewport.top), scaled(viewport.right),
              scaled(viewport.bottom)};
  // An empty viewport sets nothing and leaves the mode as it was.
  if (viewport.Empty()) return;
  // Without a design size the camera's pixel size stands in, one unit per pixel.
  const float designW = designWidth_ > 0 ? designWidth_ : static_cast<float>(camera.Width());
  const float designH = designHeight_ > 0 ? designHeight_ : static_cast<float>(camera.Height());
  TCameraValues values;
  TCameraPoint eye{designW / 2, designH / 2, designH};
  values.baseWidth = designW;
  values.baseHeight = designH;
  // Camera 0,0–1280,720 on a 1920 × 1080 screen with a 1920 × 1080 design: scaleX = 2/3, baseWidth
  // = 2880, dx = (1920 − 1280) / 2 = 320, offsetX = 480 design units.
  if (fullViewport_ && !(camera == screenRect_) && camera.Width() > 0 && camera.Height() > 0) {
    // The same scale as on the camera rectangle, the scene shifted to stay where it was.
    const float scaleX = static_cast<float>(camera.Width()) / designW;
    const float scaleY = static_cast<float>(camera.Height()) / designH;
    values.baseWidth = static_cast<float>(screenRect_.Width()) / scaleX;
    values.baseHeight = static_cast<float>(screenRect_.Height()) / scaleY;
    const float dx = (screenRect_.left + screenRect_.right - camera.left - camera.right) / 2.0f;
    const float dy = (screenRect_.top + screenRect_.bottom - camera.top - camera.bottom) / 2.0f;
    values.offsetX = dx / scaleX;
    values.offsetY = dy / scaleY;
  }
  screen_->SetCameraValues(values);
  screen_->SetCamera(eye);
  screen_->SetViewport(viewport, 0, 1);
  mode_ = TMode::Camera;
}

// Pixel mode puts the eye at the frame centre at a distance equal to its height, with no camera
// values and the whole target as viewport, so one unit is one target pixel.
void T3DDrawer::UsePixels() {
  if (mode_ == TMode::Pixels || frames_.empty()) return;
  const TTargetFrame& frame = frames_.back();
  if (frame.width <= 0 || frame.height <= 0) return;
  screen_->SetCameraValues({});
  screen_->SetCamera({frame.width / 2.0f, frame.height / 2.0f, static_cast<float>(frame.height)});
  screen_->SetViewport({0, 0, frame.width, frame.height}, 0, 1);
  mode_ = TMode::Pixels;
}

// UseCamera subtracts the origin and multiplies by the scale given here; on any failure nothing is
// pushed.
bool T3DDrawer::PushTarget(const TRenderTargetTexture& target, int originX, int originY,
                           float scale) {
  TRef<T3DSurface> surface = target.Texture().Surface(0);
  if (!surface) return false;
  if (!screen_->PushRenderTarget(surface.Get(), {0, 0, target.Width(), target.Height()})) {
    return false;
  }
  frames_.push_back({originX, originY, target.Width(), target.Height(), scale});
  mode_ = TMode::Unknown;
  return true;
}

void T3DDrawer::PopTarget() {
  // The back-buffer frame at the bottom always stays.
  if (frames_.size() <= 1) return;
  screen_->PopRenderTarget();
  frames_.pop_back();
  mode_ = TMode::Unknown;
}

void T3DDrawer::TrackDirty(const TPoint3* world, int count) {
  // Runs only while an item is drawn inside a blur or sharpen pass: each point is projected with
  // the camera and widens dirty_.
  if (!inPass_) return;
  UseCamera();
  for (int i = 0; i < count; ++i) {
    TPoint3 p;
    if (!screen_->Project(world[i], p)) {
      // Behind the eye: the whole screen may be touched.
      dirty_ = {0, 0, static_cast<float>(backWidth_), static_cast<float>(backHeight_)};
      return;
    }
    // A zeroed rectangle counts as unset; the first point seeds it, so the union does not stretch
    // back to the origin.
    if (dirty_.Empty() && dirty_.left == 0 && dirty_.right == 0) {
      dirty_ = {p.x, p.y, p.x, p.y};
    }
    dirty_.left = std::min(dirty_.left, p.x);
    dirty_.top = std::min(dirty_.top, p.y);
    dirty_.right = std::max(dirty_.right, p.x);
    dirty_.bottom = std::max(dirty_.bottom, p.y);
  }
}

// Corners in the order top-left, top-right, bottom-right, bottom-left, all on z = 0.
std::array<TPoint3, 4> T3DDrawer::Corners(const TFloatRect& r) {
  return {TPoint3{r.left, r.top, 0}, TPoint3{r.right, r.top, 0}, TPoint3{r.right, r.bottom, 0},
          TPoint3{r.left, r.bottom, 0}};
}

T3DShader* T3DDrawer::Shader(TShaderId id) {
  // Null for out-of-range ids, for slots no source was found for, and for shaders without a device
  // object.
  if (id >= TShaderId::Count) return nullptr;
  TShader* shader = shaders_[static_cast<size_t>(id)].Get();
  return shader ? shader->Device() : nullptr;
}

bool T3DDrawer::DrawShaded(const TShadedQuad& quad) {
  if (!IsReady() || frames_.empty()) return false;
  T3DRenderer& renderer = *Renderer();
  // Batched drawing still pending goes out first, so it lands before this quad and under the
  // earlier state.
  screen_->FlushBatch();
  UsePixels();
  T3DShader* shader = nullptr;
  // Count means no shader: the quad is drawn from its textures or its colour alone.
  if (quad.shader != TShaderId::Count) {
    shader = Shader(quad.shader);
    if (!shader) return false;
  }
  T3DVertexList* list = quadList_->Get();
  if (!list) return false;
  // Pixel mode maps target pixels to world points one to one on the plane z = 0.
  std::array<TScreenVertex, 4> v;
  // Texture coordinates follow the order of Corners: u0,v0 at the top-left round to u0,v1 at the
  // bottom-left.
  const float us[4] = {quad.uv.u0, quad.uv.u1, quad.uv.u1, quad.uv.u0};
  const float vs[4] = {quad.uv.v0, quad.uv.v0, quad.uv.v1, quad.uv.v1};
  for (size_t i = 0; i < 4; ++i) {
    v[i] = {quad.corners[i].x, quad.corners[i].y, quad.corners[i].z, quad.color, us[i], vs[i]};
  }
  uint8_t* data = list->Lock();
  if (!data) return false;
  // The two triangles 0-1-2 and 0-2-3 fill the six vertices of the list.
  const TScreenVertex triangles[6] = {v[0], v[1], v[2], v[0], v[2], v[3]};
  std::memcpy(data, triangles, sizeof(triangles));
  list->Unlock();
  bool ok = renderer.SetShader(shader);
  // Constants start at index 0, one row of four floats each.
  if (ok && shader && !quad.constants.empty()) {
    ok = renderer.SetShaderConstants(true, 0, quad.constants.front().data(),
                                     static_cast<int>(quad.constants.size()));
  }
  for (size_t stage = 0; ok && stage < quad.volumes.size(); ++stage) {
    if (quad.volumes[stage])
      ok = renderer.SetVolumeTexture(static_cast<int>(stage), quad.volumes[stage]);
  }
  uint32_t flags = quad.flags;
  if (quad.textureCount > 0) flags |= kDrawTextured;
  ok = ok && renderer.Draw(quad.textures.data(), quad.textureCount, flags, list, 2);
  // The shader and volume textures are unset afterwards whatever the result, so later drawing
  // finds neither set.
  if (shader) renderer.SetShader(nullptr);
  for (size_t stage = 0; stage < quad.volumes.size(); ++stage) {
    if (quad.volumes[stage]) renderer.SetVolumeTexture(static_cast<int>(stage), nullptr);
  }
  return ok;
}

void T3DDrawer::Clear(uint32_t argb) {
  // A render target is needed to know the surface size.
  if (!IsReady() || screen_->RenderTargets().empty()) return;
  screen_->FlushBatch();
  // The whole surface, beyond the part in use: what lies there is never read, and a whole
  // clear is the fast one.
  const T3DSurface& surface = *screen_->RenderTargets().back().surface;
  Renderer()->Clear({{0, 0, surface.Width(), surface.Height()}}, kClearTarget, argb, 1.0f);
}

void T3DDrawer::FillRect(const TIntRect& rect, uint32_t argb) {
  if (!IsReady() || rect.Empty()) return;
  TShadedQuad quad;
  quad.corners = Corners({static_cast<float>(rect.left), static_cast<float>(rect.top),
                          static_cast<float>(rect.right), static_cast<float>(rect.bottom)});
  quad.color = argb;
  DrawShaded(quad);
}

// Design units per slide pixel: a 1920 design shown on a 960-pixel slide gives 2, and blur and
// sharpen amounts are scaled by it.
float T3DDrawer::BlurScale() const {
  const TIntRect slide = SlideRect();
  if (designWidth_ <= 0 || slide.Width() <= 0) return 1.0f;
  return designWidth_ / static_cast<float>(slide.Width());
}

void T3DDrawer::DrawItem(TDrawItem& item) {
  // The same nesting as the base DrawItem, with blur and sharpen applied inside the frame.
  if (nesting_ > 0) {
    if (IsReady()) DrawItemInFrame(item);
    return;
  }
  std::lock_guard section(DrawItemSection());
  ++nesting_;
  if (BeginFrame() && IsReady()) DrawItemInFrame(item);
  EndFrame();
  --nesting_;
  item.AfterDraw(*this);
}

void T3DDrawer::DrawItemInFrame(TDrawItem& item) {
  const float v = item.BlurOrSharpen();
  const float s = BlurScale();
  // Blur starts at 0.00001 and is skipped inside another pass, where the item draws plain; 500 at
  // scale 1 gives radius 0.5. Sharpen takes −v/100, so −50 gives 0.5, and only when no sharpen
  // target is active.
  if (!inPass_ && v >= 0.00001f) {
    BlurItem(item, v / 1000.0f * s);
  } else if (v < 0 && !sharpenTarget_) {
    SharpenItem(item, -v / 100.0f * s);
  } else {
    item.Draw(*this);
  }
}

void T3DDrawer::SharpenItem(TDrawItem& item, float amount) {
  BeginSharpen();
  const bool was = inPass_;
  // inPass_ makes TrackDirty run and makes a blur inside draw plain; it is restored rather than
  // cleared, so nesting keeps the outer value.
  inPass_ = true;
  item.Draw(*this);
  inPass_ = was;
  EndSharpen(amount);
}

void T3DDrawer::BeginSharpen() {
  // Only GPU class 2 sharpens; otherwise no target is pushed, EndSharpen returns at once and the
  // item just draws.
  if (sharpenTarget_ || GpuClass() != 2 || !IsReady()) return;
  TRef<TRenderTargetTexture> target = fullPool_->Acquire();
  if (!target || !PushTarget(*target, 0, 0, 1.0f)) {
    fullPool_->Release(std::move(target));
    return;
  }
  sharpenTarget_ = std::move(target);
  // A transparent start, so only the item lands in the target.
  Clear(0x00000000);
}

void T3DDrawer::EndSharpen(float amount) {
  if (!sharpenTarget_) return;
  // Taking the target out ends the active sharpen before the quad is drawn back.
  TRef<TRenderTargetTexture> target = std::move(sharpenTarget_);
  PopTarget();
  const T3DTexture& texture = target->Texture();
  TShadedQuad quad;
  quad.shader = TShaderId::Unsharp;
  quad.textures[0] = &target->Texture();
  quad.textureCount = 1;
  // Row 0 holds the texel size and row 2 amount/100, so amount 0.5 becomes 0.005.
  quad.constants = {{1.0f / static_cast<float>(texture.Width()),
                     1.0f / static_cast<float>(texture.Height()), 0, 0},
                    {0, 0, 0, 0},
                    {amount / 100.0f, 0, 0, 0}};
  quad.corners =
      Corners({0, 0, static_cast<float>(target->Width()), static_cast<float>(target->Height())});
  // Reading stops at UMax and VMax of the target's texture.
  quad.uv = {0, 0, target->UMax(), target->VMax()};
  DrawShaded(quad);
  fullPool_->Release(std::move(target));
}

T3DDrawer::TBlurPlan T3DDrawer::PlanBlur(float radius, int halfWidth, int halfHeight) {
  // Gaussian radius g = radius / 2. Below 1 there is only a mix. Up to 7 there is one pair with
  // weight (g − 1) / 6, so g = 3 gives 1/3. Above 7 there are log2(g / 7) pairs rounded up, with
  // the fraction as final weight: radius 40 gives g = 20, l ≈ 1.51, 2 passes, weight ≈ 0.51. A
  // whole l gives weight 1.
  TBlurPlan plan;
  // A huge, infinite or NaN radius would ask for passes without end.
  if (!std::isfinite(radius) || radius <= 0) return plan;
  const float g = radius / 2.0f;
  plan.none = false;
  if (g < 1.0f) {
    plan.mixOnly = true;
    // g = 0.5 gives mixAlpha ≈ 0.5.
    plan.mixAlpha = (g - 0.00001f) / 0.99999f;
    return plan;
  }
  if (g > 7.0f) {
    const double l = std::log2(g / 7.0);
    // The pass count is capped at 30.
    plan.passes = static_cast<int>(std::min(std::ceil(l), 30.0));
    plan.finalWeight = static_cast<float>(l - std::floor(l));
    if (plan.finalWeight == 0) plan.finalWeight = 1.0f;
  } else {
    plan.finalWeight = (g - 1.0f) / 6.0f;
  }
  // No step wider than the half-size target: beyond it a pass only repeats the edge.
  const int widest = std::max({halfWidth, halfHeight, 1});
  // Steps double with each pass: with a widest side of 3, 2 passes drop to 1 since 4 > 3, and the
  // final weight becomes 1.
  while (plan.passes > 0 && (1 << plan.passes) > widest) {
    --plan.passes;
    plan.finalWeight = 1.0f;
  }
  return plan;
}

void T3DDrawer::BlurItem(TDrawItem& item, float radius) {
  const TBlurPlan plan = PlanBlur(radius, halfPool_->Width(), halfPool_->Height());
  // blurPasses_ records only the passes of this call.
  blurPasses_.clear();
  if (plan.none) {
    item.Draw(*this);
    return;
  }
  TRef<TRenderTargetTexture> full = fullPool_->Acquire();
  TRef<TRenderTargetTexture> half = halfPool_->Acquire();
  TRef<TRenderTargetTexture> other = plan.mixOnly ? nullptr : halfPool_->Acquire();
  const auto release = [&] {
    fullPool_->Release(std::move(full));
    halfPool_->Release(std::move(half));
    halfPool_->Release(std::move(other));
  };
  // If any target is missing or cannot be pushed, the item is drawn plain instead.
  if (!full || !half || (!plan.mixOnly && !other) || !PushTarget(*full, 0, 0, 1.0f)) {
    release();
    item.Draw(*this);
    return;
  }
  // 1: the item alone, noting where it drew.
  Clear(0x00000000);
  dirty_ = {};
  // BlurItem is only entered with inPass_ false, so clearing it afterwards restores the earlier
  // value.
  inPass_ = true;
  item.Draw(*this);
  inPass_ = false;
  screen_->FlushBatch();
  PopTarget();
  // The pixel bounds the item touched, rounded outwards and clipped to the full target; if nothing
  // was touched, nothing is drawn.
  TFloatRect dirty = {std::max(std::floor(dirty_.left), 0.0f),
                      std::max(std::floor(dirty_.top), 0.0f),
                      std::min(std::ceil(dirty_.right), static_cast<float>(full->Width())),
                      std::min(std::ceil(dirty_.bottom), static_cast<float>(full->Height()))};
  if (dirty.Empty()) {
    release();
    return;
  }
  const float fullW = static_cast<float>(full->Texture().Width());
  const float fullH = static_cast<float>(full->Texture().Height());
  // Divided by the texture's own size rather than the target's Width and Height.
  const TUvRect dirtyUv{dirty.left / fullW, dirty.top / fullH, dirty.right / fullW,
                        dirty.bottom / fullH};
  // 2: down to half size.
  const TFloatRect halfDirty{dirty.left / 2, dirty.top / 2, dirty.right / 2, dirty.bottom / 2};
  if (PushTarget(*half, 0, 0, 0.5f)) {
    Clear(0x00000000);
    TShadedQuad quad;
    quad.textures[0] = &full->Texture();
    quad.textureCount = 1;
    quad.corners = Corners(halfDirty);
    quad.uv = dirtyUv;
    DrawShaded(quad);
    PopTarget();
  }
  if (plan.mixOnly) {
    // 4: between the sharp and the half-size picture.
    TShadedQuad quad;
    quad.shader = TShaderId::GaussMix;
    quad.textures = {&full->Texture(), &half->Texture()};
    quad.textureCount = 2;
    quad.constants = {{plan.mixAlpha, 0, 0, 0}};
    quad.corners = Corners(dirty);
    quad.uv = dirtyUv;
    DrawShaded(quad);
    release();
    return;
  }
  // 3: pass pairs at growing steps between the two half-size targets, then the final pair;
  // its last pass draws to the screen at double size.
  const float halfW = static_cast<float>(half->Texture().Width());
  const float halfH = static_cast<float>(half->Texture().Height());
  const auto pass = [&](const TRenderTargetTexture& from, const TRenderTargetTexture* to,
                        bool horizontal, int step, float w) {
    blurPasses_.push_back({horizontal, step, w});
    // Each pass reads and writes 7 × step beyond the half-size dirty area, clipped to the source
    // target.
    const float widen = 7.0f * static_cast<float>(step);
    const TFloatRect area{std::max(halfDirty.left - widen, 0.0f),
                          std::max(halfDirty.top - widen, 0.0f),
                          std::min(halfDirty.right + widen, static_cast<float>(from.Width())),
                          std::min(halfDirty.bottom + widen, static_cast<float>(from.Height()))};
    TShadedQuad quad;
    quad.shader = horizontal ? TShaderId::GaussBlurH7 : TShaderId::GaussBlurV7;
    quad.textures[0] = &from.Texture();
    quad.textureCount = 1;
    // The four weights are scaled by w and the last also gains 1 − w; counting the first three
    // twice, they sum to 1 for any w, and w = 0 leaves only the centre weight, at 1. Row 1 is the
    // step in texels along the pass axis.
    quad.constants = {{0.065722f * w, 0.108356f * w, 0.17865f * w, 0.294544f * w + (1.0f - w)},
                      {static_cast<float>(step) / (horizontal ? halfW : halfH), 0, 0, 0}};
    quad.uv = {area.left / halfW, area.top / halfH, area.right / halfW, area.bottom / halfH};
    if (to) {
      // A failed push skips this pass only.
      if (!PushTarget(*to, 0, 0, 0.5f)) return;
      Clear(0x00000000);
      quad.corners = Corners(area);
      DrawShaded(quad);
      PopTarget();
    } else {
      // The screen pass doubles the half-size area back to full pixels.
      quad.corners = Corners({area.left * 2, area.top * 2, area.right * 2, area.bottom * 2});
      DrawShaded(quad);
    }
  };
  int step = 1;
  // With 2 passes the pairs run at steps 1 and 2, then the final pair at step 4 with finalWeight.
  for (int i = 0; i < plan.passes; ++i, step *= 2) {
    pass(*half, other.Get(), true, step, 1.0f);
    pass(*other, half.Get(), false, step, 1.0f);
  }
  pass(*half, other.Get(), true, step, plan.finalWeight);
  pass(*other, nullptr, false, step, plan.finalWeight);
  release();
}

namespace {

uint32_t ScaleAlpha(uint32_t argb, float opacity) {
  // Opacity of 100 or more keeps the colour; otherwise alpha × opacity / 100 is rounded, so alpha
  // 128 at 50 gives 64.
  if (opacity >= 100.0f) return argb;
  const float a = static_cast<float>(argb >> 24);
  const auto scaled =
      static_cast<uint32_t>(std::lround(std::clamp(opacity, 0.0f, 100.0f) * a / 100.0f));
  return (argb & 0x00FFFFFFu) | scaled << 24;
}

uint32_t MixColors(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t ca = a >> shift & 0xFF;
    const uint32_t cb = b >> shift & 0xFF;
    // A per-byte average rounded up: 0 and 255 give 128.
    out |= ((ca + cb + 1) / 2) << shift;
  }
  return out;
}

}  // namespace

std::array<uint32_t, 4> BoxCornerColors(const TBoxParams& box) {
  const uint32_t c1 = ScaleAlpha(box.color1, box.opacity);
  const uint32_t c2 = ScaleAlpha(box.color2, box.opacity);
  const uint32_t mid = MixColors(c1, c2);
  // Corners top-left, top-right, bottom-right, bottom-left.
  switch (box.type) {
    case 0:
      return {c1, mid, c2, mid};
    case 1:
      return {mid, c1, mid, c2};
    case 2:
      return {c2, mid, c1, mid};
    case 3:
      return {mid, c2, mid, c1};
    case 4:
      return {c1, c2, c2, c1};
    case 5:
      return {c1, c1, c2, c2};
    case 6:
      return {c2, c1, c1, c2};
    case 7:
      return {c2, c2, c1, c1};
    case 8:
      return {c1, c1, c1, c1};
    default:
      ReportAssertion("Invalid box type", __FILE__, __LINE__);
      return {c1, c1, c1, c1};
  }
}

std::vector<float> EdgeRampEdges(float pixels, bool softStart, bool softEnd) {
  // The outer cells are one screen pixel wide (the alpha ramp), the inner ones share the
  // rest evenly: 15 cells in all.
  const int cells = T3DScreen::kGridCells;
  const float ramp = pixels > 2.0f ? 1.0f / pixels : 0.25f;
  const float first = softStart ? ramp : 0.0f;
  const float last = softEnd ? ramp : 0.0f;
  std::vector<float> edges;
  edges.reserve(static_cast<size_t>(cells + 1));
  edges.push_back(0.0f);
  const int inner = cells - 2;
  for (int i = 0; i <= inner; ++i) {
    edges.push_back(first +
                    (1.0f - first - last) * static_cast<float>(i) / static_cast<float>(inner));
  }
  edges.push_back(1.0f);
  return edges;
}

void T3DDrawer::DrawBox(const TPlacement& placement, const TBoxParams& box) {
  if (!IsReady() || placement.source.Empty()) return;
  const std::array<uint32_t, 4> colors = BoxCornerColors(box);
  const TFloatRect& r = placement.source;
  std::array<TPoint3, 4> world;
  const float xs[4] = {r.left, r.right, r.right, r.left};
  const float ys[4] = {r.top, r.top, r.bottom, r.bottom};
  // World corners in the order of Corners feed dirty tracking and the measure of the edge widths.
  for (size_t i = 0; i < 4; ++i) world[i] = World(PlacementPoint(placement, xs[i], ys[i]));
  TrackDirty(world.data(), 4);
  UseCamera();
  // Maps grid fractions (s, t) of the source rectangle to world points.
  const auto surface = [&](float s, float t) {
    return World(PlacementPoint(placement, r.left + s * r.Width(), r.top + t * r.Height()));
  };
  // Bilinear colour at (s, t) from the four corners, channel by channel.
  const auto colorAt = [&colors](float s, float t, float alphaScale) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const auto ch = [&](size_t i) { return static_cast<float>(colors[i] >> shift & 0xFF); };
      float v = (1 - t) * ((1 - s) * ch(0) + s * ch(1)) + t * ((1 - s) * ch(3) + s * ch(2));
      if (shift == 24) v *= alphaScale;
      out |= static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 255.0f))) << shift;
    }
    return out;
  };
  std::vector<float> sEdges{0.0f, 1.0f};
  std::vector<float> tEdges{0.0f, 1.0f};
  // Edge lengths in screen pixels come from the projected corners; if a corner is behind the eye
  // the length stays 0 and the ramp falls back to 0.25.
  if (box.edges != 0) {
    TPoint3 a, b, c;
    float width = 0, height = 0;
    if (screen_->Project(world[0], a) && screen_->Project(world[1], b) &&
        screen_->Project(world[3], c)) {
      width = std::hypot(b.x - a.x, b.y - a.y);
      height = std::hypot(c.x - a.x, c.y - a.y);
    }
    sEdges = EdgeRampEdges(width, box.edges & kEdgeLeft, box.edges & kEdgeRight);
    tEdges = EdgeRampEdges(height, box.edges & kEdgeTop, box.edges & kEdgeBottom);
  }
  const int lastS = static_cast<int>(sEdges.size()) - 1;
  const int lastT = static_cast<int>(tEdges.size()) - 1;
  // Vertices on a softened edge get alpha 0, so the outer ramp cell fades from nothing to the box
  // colour.
  const auto vertexColor = [&](int i, int j) {
    const bool outer = (i == 0 && box.edges & kEdgeLeft) ||
                       (i == lastS && box.edges & kEdgeRight) || (j == 0 && box.edges & kEdgeTop) ||
                       (j == lastT && box.edges & kEdgeBottom);
    return colorAt(sEdges[static_cast<size_t>(i)], tEdges[static_cast<size_t>(j)],
                   outer ? 0.0f : 1.0f);
  };
  screen_->DrawGrid(nullptr, surface, {}, sEdges, tEdges, vertexColor, kDrawGouraud);
}

void T3DDrawer::DrawFrame(const TPlacement& placement, float width, uint32_t argb, float opacity) {
  const TFloatRect& r = placement.source;
  if (r.Empty() || !(width > 0)) return;
  // The band width is at most half of each side: a 100 × 40 rectangle with width 30 uses 20, so
  // bands never overlap. Top and bottom span the full width, and the sides fit between them.
  const float w = std::min({width, r.Width() / 2, r.Height() / 2});
  TBoxParams box;
  box.type = 8;
  box.color1 = box.color2 = argb;
  box.opacity = opacity;
  const TFloatRect bands[4] = {{r.left, r.top, r.right, r.top + w},
                               {r.left, r.bottom - w, r.right, r.bottom},
                               {r.left, r.top + w, r.left + w, r.bottom - w},
                               {r.right - w, r.top + w, r.right, r.bottom - w}};
  for (const TFloatRect& band : bands) {
    TPlacement part = placement;
    part.source = band;
    DrawBox(part, box);
  }
}

void T3DDrawer::DrawColorQuad(const TPoint3& a, const TPoint3& b, uint32_t argb) {
  if (!IsReady()) return;
  // The corners take a's z on the top edge and b's z on the bottom edge.
  std::array<TPoint3, 4> world = {World(a), World({b.x, a.y, a.z}), World(b),
                                  World({a.x, b.y, b.z})};
  TrackDirty(world.data(), 4);
  UseCamera();
  screen_->DrawQuad(nullptr, world, {}, argb, kDrawGouraud);
}

void T3DDrawer::DrawMasked(TDrawItem& mask, TDrawItem& content, float opacity,
                           const image::TImage* pattern) {
  // Masks need render targets and shaders: lower classes leave them out.
  if (!IsReady() || GpuClass() < 1) return;
  // Target a gets the pattern and content on transparent, b the mask on opaque black; both go back
  // to the pool on every path.
  TRef<TRenderTargetTexture> a = fullPool_->Acquire();
  TRef<TRenderTargetTexture> b = fullPool_->Acquire();
  if (a && b && PushTarget(*a, 0, 0, 1.0f)) {
    Clear(0x00000000);
    if (pattern && *pattern) TilePattern(*pattern);
    drawingMaskContent_ = true;
    content.Draw(*this);
    drawingMaskContent_ = false;
    PopTarget();
    if (PushTarget(*b, 0, 0, 1.0f)) {
      Clear(0xFF000000);
      drawingMask_ = true;
      mask.Draw(*this);
      drawingMask_ = false;
      PopTarget();
      T3DRenderer& renderer = *Renderer();
      // The blend mode is switched to separate alpha only for the combining quad and restored
      // after it.
      const TBlendMode was = renderer.BlendMode();
      screen_->FlushBatch();
      renderer.SetBlendMode(TBlendMode::SeparateAlpha);
      TShadedQuad quad;
      quad.shader = TShaderId::Premul3;
      // The mask is texture 0 and the content texture 1; opacity scales the alpha of the quad
      // colour.
      quad.textures = {&b->Texture(), &a->Texture()};
      quad.textureCount = 2;
      quad.color = ScaleAlpha(0xFFFFFFFF, opacity);
      quad.flags = kDrawModulateAlpha;
      quad.corners =
          Corners({0, 0, static_cast<float>(a->Width()), static_cast<float>(a->Height())});
      quad.uv = {0, 0, a->UMax(), a->VMax()};
      DrawShaded(quad);
      renderer.SetBlendMode(was);
    }
  }
  fullPool_->Release(std::move(a));
  fullPool_->Release(std::move(b));
}

void T3DDrawer::TilePattern(const image::TImage& pattern) {
  // Repeated at its own size in screen pixels from the target's top-left corner; a pattern
  // so small that it needs more than this many copies is left out.
  constexpr int64_t kMaxCopies = 4096;
  const TTargetFrame& frame = frames_.back();
  const float pw = static_cast<float>(pattern.Width());
  const float ph = static_cast<float>(pattern.Height());
  if (!(pw > 0 && ph > 0)) return;
  // 1920 × 1080 with a 16 × 16 pattern needs 120 × 68 = 8160 copies, so it is skipped.
  const int64_t across = static_cast<int64_t>(std::ceil(frame.width / pw));
  const int64_t down = static_cast<int64_t>(std::ceil(frame.height / ph));
  if (across * down > kMaxCopies) {
    TLogLine("Mask pattern too small to tile: ")
        .Int(pattern.Width())
        .Add("x")
        .Int(pattern.Height());
    return;
  }
  UseCamera();
  TImageDrawParams params;
  for (int64_t j = 0; j < down; ++j) {
    for (int64_t i = 0; i < across; ++i) {
      TPoint3 topLeft, bottomRight;
      const float x = static_cast<float>(i) * pw;
      const float y = static_cast<float>(j) * ph;
      // Each copy's screen corners are unprojected onto z = 0; if either fails, the remaining
      // copies are left out.
      if (!screen_->Unproject(x, y, 0, topLeft) ||
          !screen_->Unproject(x + pw, y + ph, 0, bottomRight)) {
        return;
      }
      TPlacement placement;
      placement.position = topLeft;
      placement.xAxis = {(bottomRight.x - topLeft.x) / pw, 0, 0};
      placement.yAxis = {0, (bottomRight.y - topLeft.y) / ph, 0};
      placement.source = {0, 0, pw, ph};
      // The offset is cleared around each draw because the unprojected points are already world
      // positions, and DrawImage would otherwise shift them.
      const float ox = offsetX_, oy = offsetY_;
      offsetX_ = offsetY_ = 0;
      DrawImage(pattern, placement, params);
      offsetX_ = ox;
      offsetY_ = oy;
    }
  }
}

bool T3DDrawer::ReadFrame(TBitmap& out) {
  // Only while capturing, and batched drawing is flushed first so the back buffer holds the whole
  // frame.
  if (!capturing_ || !IsReady()) return false;
  screen_->FlushBatch();
  TRef<T3DSurfaceRT> back = Renderer()->GetBackBuffer();
  if (!back || !Renderer()->CopySurfaceToBitmap(back.Get(), out)) return false;
  // The screen is opaque: what blending left in its alpha channel is no part of the picture.
  if (BytesPerPixel(out.Format()) == 4) {
    for (int y = 0; y < out.Height(); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(out.Scanline(y));
      for (int x = 0; x < out.Width(); ++x) row[x] |= 0xFF000000u;
    }
  }
  return true;
}

TBitmap T3DDrawer::Screenshot() {
  TBitmap bitmap;
  // An empty bitmap when reading fails.
  if (!ReadFrame(bitmap)) return {};
  return bitmap;
}

}  // namespace dax::gfx
