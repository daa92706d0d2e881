/*
 * Drives an OpenGL device behind the renderer interface. Open makes one vertex array, one sampler
 * per stage and the back buffer: the window's default framebuffer, or level 0 of an offscreen
 * premultiplied texture when there is no window surface. The setters mostly store target,
 * viewport, transforms, cull mode, shader and stage textures, and DoClear and DoDraw apply that
 * state to GL just before they issue their commands. Fixed-function draws use programs linked once
 * per FixedProgramKey and cached in the pipeline. Dispose hands every GL name back to the device
 * under the device mutex, and DoBeginScene deletes freed names on the drawing thread.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "foundation/Log.h"
#include "gfx/device/GlInternal.h"

namespace dax::gfx {

namespace {

// The window's default framebuffer: bottom-up rows, read back top first.
class TGlWindowSurface : public TGlTargetSurface {
 public:
  // Holds a shared reference to the device so ReadPixels can make its context current later; the
  // size is fixed when the surface is made.
  TGlWindowSurface(TGlDevice& device, int width, int height)
      : device_(TRef<TGlDevice>::Share(&device)), width_(width), height_(height) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // Name 0 is GL's default framebuffer, so binding this surface draws straight into the window;
  // IsFbo false makes TGlOrientation treat its rows as bottom-up.
  GLuint Framebuffer() override { return 0; }
  bool IsFbo() const override { return false; }

 protected:
  // Reads one row per glReadPixels call, because GL numbers the window's rows from the bottom:
  // RowOf maps the top-first row rect.top + y to GL's row, and the result lands in out's scanline
  // y. A pack alignment of 4 matches BGRA rows of 4-byte pixels. Returns false if the context
  // cannot be made current or GL reports an error.
  bool ReadPixels(const TIntRect& rect, TBitmap& out) override {
    if (!device_->Use()) return false;
    const TGlOrientation o{false, height_};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (int y = 0; y < rect.Height(); ++y) {
      glReadPixels(rect.left, o.RowOf(rect.top + y, 1), rect.Width(), 1, GL_BGRA, GL_UNSIGNED_BYTE,
                   out.Scanline(y));
    }
    return GlStatus() == kDxOk;
  }
  // Writing into the window surface is not offered; every write returns false.
  bool WritePixels(const TIntRect&, const TBitmap&) override { return false; }

 private:
  TRef<TGlDevice> device_;
  int width_;
  int height_;
};

// Any address mode other than Wrap and Mirror clamps to the edge.
GLenum WrapOf(TAddressMode mode) {
  switch (mode) {
    case TAddressMode::Wrap:
      return GL_REPEAT;
    case TAddressMode::Mirror:
      return GL_MIRRORED_REPEAT;
    default:
      return GL_CLAMP_TO_EDGE;
  }
}

// Every factor not listed here maps to one minus source alpha.
GLenum FactorOf(TBlendFactor f) {
  switch (f) {
    case TBlendFactor::Zero:
      return GL_ZERO;
    case TBlendFactor::One:
      return GL_ONE;
    case TBlendFactor::SrcAlpha:
      return GL_SRC_ALPHA;
    default:
      return GL_ONE_MINUS_SRC_ALPHA;
  }
}

// Only Max is told apart; every other blend op adds.
GLenum EquationOf(TBlendOp op) {
  return op == TBlendOp::Max ? GL_MAX : GL_FUNC_ADD;
}

// Any primitive type not listed draws as a triangle fan.
GLenum ModeOf(TPrimitive type) {
  switch (type) {
    case TPrimitive::PointList:
      return GL_POINTS;
    case TPrimitive::LineList:
      return GL_LINES;
    case TPrimitive::LineStrip:
      return GL_LINE_STRIP;
    case TPrimitive::TriangleList:
      return GL_TRIANGLES;
    case TPrimitive::TriangleStrip:
      return GL_TRIANGLE_STRIP;
    default:
      return GL_TRIANGLE_FAN;
  }
}

// Copies a stage's addressing and filtering into a GL sampler object. The R axis, used only by 3D
// textures, is always clamped. A Linear mip filter replaces the min filter with trilinear whatever
// minFilter says; any other mip filter leaves mipmaps unused. Anisotropy is raised only for an
// anisotropic min filter; otherwise 1 turns it off.
void SamplerFor(GLuint sampler, const TStageState& s) {
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(WrapOf(s.addressU)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(WrapOf(s.addressV)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  GLint min = s.minFilter == TMinFilter::Point ? GL_NEAREST : GL_LINEAR;
  if (s.mipFilter == TMipFilter::Linear) min = GL_LINEAR_MIPMAP_LINEAR;
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, min);
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                      s.magFilter == TFilter::Point ? GL_NEAREST : GL_LINEAR);
  glSamplerParameterf(
      sampler, GL_TEXTURE_MAX_ANISOTROPY,
      s.minFilter == TMinFilter::Anisotropic ? static_cast<float>(s.maxAnisotropy) : 1.0f);
  glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, s.lodBias);
}

// Linear filtering and clamping, as setting a texture outside Draw asks.
TStageState PlainStage() {
  return TStageState{};
}

}  // namespace

// GL objects made in Open and freed in Dispose: a vertex array shared by every draw, samplers
// indexed by texture unit, and the fixed-function programs linked so far.
struct TGlRenderer::TPipeline {
  GLuint vao = 0;
  // Sampler i is bound to texture unit i in DoDraw.
  GLuint samplers[kMaxSamplers] = {};
  std::map<uint32_t, GLuint> fixed;  // by FixedProgramKey
  bool anisotropy = false;
};

TGlRenderer::TGlRenderer(IClock& clock) : T3DRenderer(clock) {}

int TGlRenderer::Open(TGlDevice& device, const TRendererSetup& setup) {
  // The generation is taken before anything else so DeviceGone can tell, from then on, whether the
  // device has been remade under this renderer.
  device_ = TRef<TGlDevice>::Share(&device);
  generation_ = device.Generation();
  if (!device.Use()) return kDxFailed;
  // Drains errors left by earlier GL work so the GlStatus returned at the end reflects only what
  // Open did.
  glGetError();
  // If Use fails above, pipeline_ stays null and Usable stays false for this renderer.
  pipeline_ = std::make_unique<TPipeline>();
  glGenVertexArrays(1, &pipeline_->vao);
  glGenSamplers(kMaxSamplers, pipeline_->samplers);
  device.Context()->SetSwapInterval(setup.swapInterval);
  int width = setup.rect.Width();
  int height = setup.rect.Height();
  // With a window surface, the drawable's size replaces the setup rect, so the back buffer matches
  // what is actually on screen.
  if (device.Context()->HasWindowSurface()) {
    // No child panel window: the drawable is the window itself, so the panel's log line
    // comes where the drawable size is taken.
    device.Context()->DrawableSize(width, height);
    TLogLine("Set DxPanel bounds: ").Rect(0, 0, width, height);
    backBuffer_ = MakeRef<TGlWindowSurface>(device, width, height);
  } else {
    // Both sides are at least 1, so an empty setup rect still yields a 1×1 texture instead of a
    // zero-sized one.
    backTexture_ =
        MakeRef<TGlTexture>(device, kTexTargetPremul, std::max(1, width), std::max(1, height), 1);
    if (!backTexture_->Create()) return backTexture_->Status();
    TRef<T3DSurface> level = backTexture_->Surface(0);
    // The cast relies on the level surface of a kTexTargetPremul texture being a T3DSurfaceRT;
    // Share adds a reference so the back buffer keeps the level alive.
    backBuffer_ = TRef<T3DSurfaceRT>::Share(static_cast<T3DSurfaceRT*>(level.Get()));
  }
  // The viewport starts as the whole back buffer; DoSetViewport may change it later.
  viewport_ = {0, 0, backBuffer_->Width(), backBuffer_->Height()};
  return GlStatus();
}

// Under the device mutex, hands the vertex array, every sampler and every cached program back to
// the device tagged with the generation they were made in, instead of deleting them here, then
// drops the references to bound textures, shader, back buffer and back texture. The base Dispose
// runs after the lock is released, and device_ is reset only after it.
void TGlRenderer::Dispose() {
  {
    std::lock_guard guard(DeviceMutex());
    if (pipeline_ && device_) {
      using TName = TGlDevice::TName;
      device_->Free(TName::VertexArray, pipeline_->vao, generation_);
      for (GLuint sampler : pipeline_->samplers)
        device_->Free(TName::Sampler, sampler, generation_);
      for (auto [key, program] : pipeline_->fixed)
        device_->Free(TName::Program, program, generation_);
    }
    pipeline_.reset();
    for (auto& b : bound_) b.Reset();
    shader_.Reset();
    backBuffer_.Reset();
    backTexture_.Reset();
  }
  T3DRenderer::Dispose();
  device_.Reset();
}

// True when there is no device, when it is lost, or when its generation differs from the one taken
// in Open; in those cases the names made in Open no longer belong to the device's current state.
bool TGlRenderer::DeviceGone() const {
  return !device_ || device_->IsLost() || device_->Generation() != generation_;
}

// Returns false after Dispose (pipeline_ is null), on a gone device, or when Use fails; GL calls
// follow only when this returns true.
bool TGlRenderer::Usable() {
  return pipeline_ && !DeviceGone() && device_->Use();
}

void TGlRenderer::DrawDeviceChanged() {}

// Nothing is read from the GL device; info keeps whatever the caller put in it.
void TGlRenderer::ReadDeviceInfo(TDrawDeviceInfo& info) {
  (void)info;
}

int TGlRenderer::DoBeginScene() {
  if (!Usable()) return kDxFailed;
  // The thread that holds the main context for a scene draws; others upload on the loader.
  device_->ClaimDrawing();
  // Names handed back by Dispose and by other objects are deleted here, on the thread that has
  // just claimed drawing.
  device_->DeleteFreed();
  return kDxOk;
}

int TGlRenderer::DoEndScene() {
  // There is no GL work to finish; EndScene only reports whether the device is still usable.
  return Usable() ? kDxOk : kDxFailed;
}

// The whole back buffer is shown: a GL swap has no source or destination rectangles, and every
// caller presents the whole frame anyway (the window's client area is the back buffer).
int TGlRenderer::DoPresent(const TIntRect*, const TIntRect*) {
  if (!Usable()) return kDxFailed;
  // Drains stale errors so GlStatus reports only errors from the swap or the flush.
  glGetError();
  if (device_->Context()->HasWindowSurface()) {
    device_->Context()->SwapBuffers();
  } else {
    // With an offscreen back buffer there is nothing to swap; glFlush only sends the queued
    // commands to the driver.
    glFlush();
  }
  return GlStatus();
}

// Binds the current target's framebuffer and converts the top-first viewport for it: RowOf turns
// the viewport's top and height into GL's bottom row when the target is bottom-up. It is called
// before each clear and draw, because the setters only store state. With no GL target set it does
// nothing and leaves the previous binding in place.
void TGlRenderer::ApplyTarget() {
  auto* target = dynamic_cast<TGlTargetSurface*>(target_);
  if (!target) return;
  const TGlOrientation o{target->IsFbo(), target->Height()};
  glBindFramebuffer(GL_FRAMEBUFFER, target->Framebuffer());
  glViewport(viewport_.left, o.RowOf(viewport_.top, viewport_.Height()), viewport_.Width(),
             viewport_.Height());
  glDepthRange(minZ_, maxZ_);
}

// Finds the program by FixedProgramKey and links it on first use. A failed link is cached too, as
// 0, so every later draw with the same key fails at once in DoDraw without relinking, and the link
// log is written only once.
unsigned TGlRenderer::FixedProgram(const TDrawState& state) {
  const uint32_t key = FixedProgramKey(state);
  auto it = pipeline_->fixed.find(key);
  if (it != pipeline_->fixed.end()) return it->second;
  std::string log;
  const GLuint program = LinkDrawProgram(FixedFragmentSource(state), &log);
  if (!program) TLogLine("GL program: ").Add(log);
  pipeline_->fixed.emplace(key, program);
  return program;
}

// Clears only the colour buffer, and only when kClearTarget is set; the depth value is ignored.
// With no GL target the call returns kDxInvalidCall.
int TGlRenderer::DoClear(const std::vector<TIntRect>& rects, uint32_t flags, uint32_t argb, float) {
  if (!Usable()) return kDxFailed;
  auto* target = dynamic_cast<TGlTargetSurface*>(target_);
  if (!target) return kDxInvalidCall;
  // No depth buffer is made, so only the colour is cleared.
  if (!(flags & kClearTarget)) return kDxOk;
  glGetError();
  ApplyTarget();
  const TGlOrientation o{target->IsFbo(), target->Height()};
  // Splits ARGB into GL's RGBA order: 0x80FF0000 gives red 1.0, green 0, blue 0 and alpha 128/255
  // ≈ 0.502.
  glClearColor(static_cast<float>((argb >> 16) & 255) / 255.0f,
               static_cast<float>((argb >> 8) & 255) / 255.0f,
               static_cast<float>(argb & 255) / 255.0f,
               static_cast<float>((argb >> 24) & 255) / 255.0f);
  // An empty list clears the viewport. Empty rects are skipped, and each partial rect is scissored
  // after RowOf flips its top for bottom-up targets.
  std::vector<TIntRect> areas = rects.empty() ? std::vector<TIntRect>{viewport_} : rects;
  for (const TIntRect& r : areas) {
    if (r.Empty()) continue;
    // A clear of the whole surface goes without the scissor: drivers clear that far faster
    // (llvmpipe draws a scissored clear as a quad).
    const bool whole =
        r.left <= 0 && r.top <= 0 && r.right >= target->Width() && r.bottom >= target->Height();
    if (!whole) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(r.left, o.RowOf(r.top, r.Height()), r.Width(), r.Height());
    }
    glClear(GL_COLOR_BUFFER_BIT);
    // The scissor test is switched off after every rect, so later draws and whole-surface clears
    // are not clipped by it.
    glDisable(GL_SCISSOR_TEST);
  }
  return GlStatus();
}

// Null is accepted and leaves later clears and draws without a target, so they return
// kDxInvalidCall. A surface from another backend is refused. The target is only stored here;
// ApplyTarget binds it.
int TGlRenderer::DoSetRenderTarget(T3DSurface* surface) {
  if (!Usable()) return kDxFailed;
  if (surface && !dynamic_cast<TGlTargetSurface*>(surface)) return kDxInvalidCall;
  target_ = surface;
  return kDxOk;
}

TRef<T3DSurfaceRT> TGlRenderer::DoGetBackBuffer() {
  return backBuffer_;
}

// An empty rectangle is refused. minZ and maxZ reach glDepthRange in ApplyTarget.
int TGlRenderer::DoSetViewport(const TIntRect& rect, float minZ, float maxZ) {
  if (rect.Empty()) return kDxInvalidCall;
  viewport_ = rect;
  minZ_ = minZ;
  maxZ_ = maxZ;
  return kDxOk;
}

bool TGlRenderer::RefusedOffDrawingThread(int& code) {
  // Only managed textures can be made on the loader context: framebuffers and vertex arrays
  // are not shared, and the main context is the drawing thread's. Refused rather than made
  // in a context the drawing thread cannot use.
  if (!device_ || !device_->OffDrawingThread()) return false;
  // Callers return null with this code set, so no object is made on the wrong context.
  code = kDxInvalidCall;
  return true;
}

// Managed kinds may be made off the drawing thread, on the loader context taken with UseForUpload.
// The loader is released right after Create, whether Create succeeded or not. Any other kind off
// the drawing thread is refused, and on the drawing thread the texture is made in the main
// context. On failure, code takes the texture's own status.
TRef<T3DTexture> TGlRenderer::DoCreateTexture(int kind, int width, int height, int levels,
                                              int& code) {
  if (IsManagedKind(kind) && device_ && device_->OffDrawingThread()) {
    if (!pipeline_ || DeviceGone() || !device_->UseForUpload()) {
      code = kDxFailed;
      return nullptr;
    }
    auto texture = MakeRef<TGlTexture>(*device_, kind, width, height, levels);
    const bool made = texture->Create();
    device_->ReleaseLoader();
    if (!made) {
      code = texture->Status();
      return nullptr;
    }
    return texture;
  }
  if (RefusedOffDrawingThread(code)) return nullptr;
  if (!Usable()) {
    code = kDxFailed;
    return nullptr;
  }
  auto texture = MakeRef<TGlTexture>(*device_, kind, width, height, levels);
  if (!texture->Create()) {
    code = texture->Status();
    return nullptr;
  }
  return texture;
}

// Unlike textures, a failed Create reports kDxFailed rather than the object's status.
TRef<TVolumeTexture> TGlRenderer::DoCreateVolumeTexture(int width, int height, int depth,
                                                        int& code) {
  if (RefusedOffDrawingThread(code)) return nullptr;
  if (!Usable()) {
    code = kDxFailed;
    return nullptr;
  }
  auto volume = MakeRef<TGlVolume>(*device_, width, height, depth);
  if (!volume->Create()) {
    code = kDxFailed;
    return nullptr;
  }
  return volume;
}

TRef<T3DVertexList> TGlRenderer::DoCreateVertexList(int count, int vertexSize, uint32_t fvf,
                                                    int& code) {
  if (RefusedOffDrawingThread(code)) return nullptr;
  if (!Usable()) {
    code = kDxFailed;
    return nullptr;
  }
  auto list = MakeRef<TGlVertexList>(*device_, count, vertexSize, fvf);
  // Creation succeeds only if Unlock succeeds, called right after Lock with nothing written in
  // between.
  list->Lock();
  if (!list->Unlock()) {
    code = kDxFailed;
    return nullptr;
  }
  return list;
}

TRef<T3DShader> TGlRenderer::DoCreateShader(bool pixel, const std::string& code, int& status) {
  // Vertex work stays in the common vertex stage.
  if (!pixel) {
    status = kDxInvalidCall;
    return nullptr;
  }
  if (RefusedOffDrawingThread(status)) return nullptr;
  if (!Usable()) {
    status = kDxFailed;
    return nullptr;
  }
  auto shader = MakeRef<TGlShader>(*device_, pixel, code);
  std::string log;
  // On a failed build the build log is written and the call is reported as kDxInvalidCall.
  if (!shader->Build(&log)) {
    TLogLine("GL shader: ").Add(log);
    status = kDxInvalidCall;
    return nullptr;
  }
  return shader;
}

// Only records the texture for the stage, as a 2D texture. DoDraw binds it only for a custom pixel
// shader, and only at stages past the draw's own. The stage's sampler is reset to the plain state
// at once.
int TGlRenderer::DoSetTexture(int stage, T3DTexture* texture) {
  if (!Usable()) return kDxFailed;
  bound_[static_cast<size_t>(stage)] = TRef<TRefObject>::Share(texture);
  boundVolume_[static_cast<size_t>(stage)] = false;
  SamplerFor(pipeline_->samplers[stage], PlainStage());
  return kDxOk;
}

int TGlRenderer::DoSetVolumeTexture(int stage, TVolumeTexture* texture) {
  if (!Usable()) return kDxFailed;
  bound_[static_cast<size_t>(stage)] = TRef<TRefObject>::Share(texture);
  // Marked as a volume only when non-null; DoDraw then binds it to GL_TEXTURE_3D and reads it as a
  // TGlVolume.
  boundVolume_[static_cast<size_t>(stage)] = texture != nullptr;
  SamplerFor(pipeline_->samplers[stage], PlainStage());
  return kDxOk;
}

int TGlRenderer::DoSetShader(T3DShader* shader) {
  // Null returns draws to the fixed programs. The static_cast in DoDraw relies on this check,
  // which lets only TGlShader objects be stored.
  if (shader && !dynamic_cast<TGlShader*>(shader)) return kDxInvalidCall;
  shader_ = TRef<T3DShader>::Share(shader);
  return kDxOk;
}

// Each register holds four floats. Start 2 with count 3 copies 12 floats into pixelConstants_ from
// float 8, and a range running past the array is refused. DoDraw uploads the whole array as
// uniform c on every custom-shader draw.
int TGlRenderer::DoSetShaderConstants(bool pixel, int startRegister, const float* values,
                                      int count) {
  if (!pixel) return kDxOk;  // the common vertex stage takes no constants
  const size_t registers = pixelConstants_.size() / 4;
  if (static_cast<size_t>(startRegister) + static_cast<size_t>(count) > registers) {
    return kDxInvalidCall;
  }
  std::memcpy(pixelConstants_.data() + startRegister * 4, values,
              static_cast<size_t>(count) * 4 * sizeof(float));
  return kDxOk;
}

int TGlRenderer::DoSetTransform(TTransformKind kind, const TMatrix& matrix) {
  // Slots are indexed by the enum's value; DoDraw multiplies slots 0, 1 and 2 in that order.
  transforms_[static_cast<size_t>(kind)] = matrix;
  return kDxOk;
}

int TGlRenderer::DoSetCullMode(TCullMode mode) {
  // Only stored; DoDraw culls only for CounterClockwise.
  cull_ = mode;
  return kDxOk;
}

// Blits between two GL render targets, bound as the read and draw framebuffers. Each side's rows
// are converted with its own orientation. When only one side is bottom-up, swapping the
// destination's y bounds mirrors the blit vertically so the image keeps its orientation. Linear
// filtering is used only when the size changes, and a 1:1 copy uses nearest.
int TGlRenderer::DoStretchCopy(T3DSurface* source, const TIntRect& sourceRect, T3DSurface* dest,
                               const TIntRect& destRect) {
  if (!Usable()) return kDxFailed;
  auto* from = dynamic_cast<TGlTargetSurface*>(source);
  auto* to = dynamic_cast<TGlTargetSurface*>(dest);
  if (!from || !to || !from->IsRenderTarget() || !to->IsRenderTarget()) return kDxInvalidCall;
  glGetError();
  const TGlOrientation fo{from->IsFbo(), from->Height()};
  const TGlOrientation to2{to->IsFbo(), to->Height()};
  const int sy0 = fo.RowOf(sourceRect.top, sourceRect.Height());
  int dy0 = to2.RowOf(destRect.top, destRect.Height());
  int dy1 = dy0 + destRect.Height();
  // Between a top-first FBO and the bottom-up window the rows turn over.
  if (from->IsFbo() != to->IsFbo()) std::swap(dy0, dy1);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from->Framebuffer());
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to->Framebuffer());
  const bool scaled =
      sourceRect.Width() != destRect.Width() || sourceRect.Height() != destRect.Height();
  glBlitFramebuffer(sourceRect.left, sy0, sourceRect.right, sy0 + sourceRect.Height(),
                    destRect.left, dy0, destRect.right, dy1, GL_COLOR_BUFFER_BIT,
                    scaled ? GL_LINEAR : GL_NEAREST);
  return GlStatus();
}

int TGlRenderer::DoCopySurfaceToBitmap(T3DSurface* source, TBitmap& out) {
  if (!Usable()) return kDxFailed;
  // The whole surface is locked; source must be non-null, and a failed lock returns
  // kDxInvalidCall.
  TBitmap* bits = source->Lock({0, 0, source->Width(), source->Height()}, true);
  if (!bits) return kDxInvalidCall;
  // Locked for reading only: nothing is written back, so the pixels can be taken whole.
  out = std::move(*bits);
  source->Unlock();
  return kDxOk;
}

// Applies all stored state just before a single glDrawArrays: target and viewport, the program and
// its uniforms, per-unit samplers and textures, blending, culling, and vertex attributes laid out
// from the list's FVF. It needs a GL target and a GL vertex list, or it returns kDxInvalidCall; a
// program that failed to link gives kDxFailed.
int TGlRenderer::DoDraw(const TDrawState& state, T3DTexture* const* textures, T3DVertexList* list,
                        int primitives) {
  if (!Usable()) return kDxFailed;
  auto* target = dynamic_cast<TGlTargetSurface*>(target_);
  auto* vertices = dynamic_cast<TGlVertexList*>(list);
  if (!target || !vertices) return kDxInvalidCall;
  glGetError();
  ApplyTarget();
  const TGlOrientation o{target->IsFbo(), target->Height()};

  auto* custom = static_cast<TGlShader*>(shader_.Get());
  const GLuint program = custom ? custom->Program() : FixedProgram(state);
  if (!program) return kDxFailed;
  glUseProgram(program);
  // A row-vector product: a position is multiplied by slot 0 first, then slot 1, then slot 2.
  const TMatrix wvp = transforms_[0] * transforms_[1] * transforms_[2];
  // Row-vector matrices read column-major are the transposes GL multiplies with.
  glUniformMatrix4fv(glGetUniformLocation(program, "uWvp"), 1, GL_FALSE, wvp.m.data());
  // uRhw is 1 for lists whose positions carry an RHW, that is, four floats instead of three.
  glUniform1i(glGetUniformLocation(program, "uRhw"), (list->Fvf() & kFvfXyzRhw) ? 1 : 0);
  glUniform4f(glGetUniformLocation(program, "uViewport"), static_cast<float>(viewport_.left),
              static_cast<float>(viewport_.top), static_cast<float>(viewport_.Width()),
              static_cast<float>(viewport_.Height()));
  glUniform1f(glGetUniformLocation(program, "uFlipY"), o.FlipY());
  glUniform1i(glGetUniformLocation(program, "uLighting"), state.lighting ? 1 : 0);
  // Pixel constants go only to custom shaders; fixed programs have no c array.
  if (custom) {
    glUniform4fv(glGetUniformLocation(program, "c"),
                 static_cast<GLsizei>(pixelConstants_.size() / 4), pixelConstants_.data());
  }

  // Stages: the draw's textures, then (for pixel shaders) what SetTexture left bound.
  for (int i = 0; i < kMaxSamplers; ++i) {
    // Every unit is first emptied of both 2D and 3D textures, so nothing bound by an earlier draw
    // carries into this one.
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
    glBindSampler(static_cast<GLuint>(i), pipeline_->samplers[i]);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_3D, 0);
    // Units 0 to stageCount-1 take the draw's own textures with their stage samplers; each
    // textures[i] must be a GL texture.
    if (i < state.stageCount) {
      SamplerFor(pipeline_->samplers[i], state.stages[static_cast<size_t>(i)]);
      glBindTexture(GL_TEXTURE_2D, static_cast<TGlTexture*>(textures[i])->DrawName());
    } else if (custom && bound_[static_cast<size_t>(i)]) {
      if (boundVolume_[static_cast<size_t>(i)]) {
        glBindTexture(GL_TEXTURE_3D,
                      static_cast<TGlVolume*>(bound_[static_cast<size_t>(i)].Get())->Name());
      } else {
        glBindTexture(GL_TEXTURE_2D,
                      static_cast<TGlTexture*>(bound_[static_cast<size_t>(i)].Get())->DrawName());
      }
    }
  }

  // Blending is always enabled, so an opaque draw is expressed through factors One and Zero.
  glEnable(GL_BLEND);
  const TBlendState& b = state.blend;
  if (b.separateAlpha) {
    glBlendFuncSeparate(FactorOf(b.src), FactorOf(b.dst), FactorOf(b.srcAlpha),
                        FactorOf(b.dstAlpha));
    glBlendEquationSeparate(EquationOf(b.op), EquationOf(b.alphaOp));
  } else {
    glBlendFunc(FactorOf(b.src), FactorOf(b.dst));
    glBlendEquation(EquationOf(b.op));
  }
  glDisable(GL_DEPTH_TEST);
  // Any other cull mode draws both faces. The front face comes from the orientation, because
  // flipping Y for a bottom-up target reverses the winding on screen.
  if (cull_ == TCullMode::CounterClockwise) {
    glEnable(GL_CULL_FACE);
    glFrontFace(o.FrontFace());
    glCullFace(GL_BACK);
  } else {
    glDisable(GL_CULL_FACE);
  }

  glBindVertexArray(pipeline_->vao);
  glBindBuffer(GL_ARRAY_BUFFER, vertices->Buffer());
  const uint32_t fvf = list->Fvf();
  const GLsizei stride = list->VertexSize();
  // Attributes follow the FVF order inside each vertex: position, normal, diffuse, specular, then
  // texture sets. For XYZRHW, diffuse and one set, the position sits at 0, the colour at 16 and
  // the coordinates at 20, with a stride of 28.
  size_t offset = 0;
  auto at = [&](size_t o2) { return reinterpret_cast<const void*>(o2); };
  // All six attribute slots are disabled first, so a layout from an earlier list cannot linger.
  for (GLuint i = 0; i < 6; ++i) glDisableVertexAttribArray(i);
  if (fvf & (kFvfXyz | kFvfXyzRhw)) {
    const GLint size = (fvf & kFvfXyzRhw) ? 4 : 3;
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, size, GL_FLOAT, GL_FALSE, stride, at(offset));
    offset += static_cast<size_t>(size) * 4;
  }
  // Normal and specular data are stepped over without feeding an attribute.
  if (fvf & kFvfNormal) offset += 12;
  if (fvf & kFvfDiffuse) {
    glEnableVertexAttribArray(1);
    // Size GL_BGRA reads the packed colour's bytes in BGRA order and normalises them to 0..1.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offset));
    offset += 4;
  } else {
    // A list without colours draws as opaque white through a constant attribute.
    glVertexAttrib4f(1, 1, 1, 1, 1);
  }
  if (fvf & kFvfSpecular) offset += 4;
  const int texCount = static_cast<int>((fvf & kFvfTexCountMask) >> kFvfTexCountShift);
  const size_t texBase = offset;
  // Attributes 2 to 5 feed four stages, 8 bytes per set. With texCount 2, stages 0 and 1 read
  // texBase and texBase+8, and stages 2 and 3 read texBase. A list with no sets gives the constant
  // (0,0).
  for (int i = 0; i < 4; ++i) {
    const GLuint index = static_cast<GLuint>(2 + i);
    if (texCount > 0) {
      // Stages past the list's coordinate sets read its first set.
      const size_t set = i < texCount ? static_cast<size_t>(i) : 0;
      glEnableVertexAttribArray(index);
      glVertexAttribPointer(index, 2, GL_FLOAT, GL_FALSE, stride, at(texBase + set * 8));
    } else {
      glVertexAttrib2f(index, 0, 0);
    }
  }
  glDrawArrays(ModeOf(list->PrimitiveType()), 0,
               PrimitiveVertexCount(list->PrimitiveType(), primitives));
  // Only the units used by the draw's stages are emptied afterwards; units bound for a custom
  // shader stay bound until the next draw clears them.
  for (int i = 0; i < state.stageCount; ++i) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // Leaves unit 0 active for texture work done outside draws.
  glActiveTexture(GL_TEXTURE0);
  return GlStatus();
}

}  // namespace dax::gfx
