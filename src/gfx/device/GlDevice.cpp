/*
 * Owns one OpenGL device: a main context, an optional loader context sharing its objects for
 * uploads from other threads, and every resource registered against it. Each resource registers in
 * its constructor; on a loss `Lose` has every resource forget its names and drops both contexts,
 * and the next `Open` makes new contexts, takes a fresh generation and has every registered
 * resource `Remake` itself. GL names are stamped with the generation they were made in, and
 * `Free`/`FreeSync` queue only names of the current generation for deletion, so a name from a dead
 * context never deletes a new object that reuses its number. Managed textures keep a CPU copy of
 * every level so a remade texture gets its content back; loader uploads end in a fence that the
 * main context waits on before it uses the texture.
 */
#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include "foundation/Log.h"
#include "gfx/device/GlInternal.h"

namespace dax::gfx {

namespace {

// Every live device, for the loss test hook.
std::vector<TGlDevice*>& LiveDevices() {
  // Constructed on first use; callers hold DeviceMutex while they read or change it.
  static std::vector<TGlDevice*> devices;
  return devices;
}

// Counts across all devices and starts at 1, so a resource stamp left at its default 0 never
// matches, and a generation from one `Open` never matches a later one.
uint64_t NextGeneration() {
  static uint64_t generation = 0;
  return ++generation;
}

// One mip level of a texture as a surface; the reference keeps the texture alive while the surface
// exists.
class TGlLevelSurface : public TGlTargetSurface {
 public:
  TGlLevelSurface(TRef<TGlTexture> texture, int level)
      : texture_(std::move(texture)), level_(level) {}
  // A level is the base size shifted down, never below 1: width 100 gives 12 at level 3 and 1 at
  // level 7.
  int Width() const override { return std::max(1, texture_->Width() >> level_); }
  int Height() const override { return std::max(1, texture_->Height() >> level_); }
  bool IsRenderTarget() const override { return IsRenderTargetKind(texture_->Kind()); }
  TPixelFormat LockFormat() const override { return texture_->NaturalFormat(); }
  GLuint Framebuffer() override { return texture_->Framebuffer(); }
  bool IsFbo() const override { return true; }

 protected:
  bool ReadPixels(const TIntRect& rect, TBitmap& out) override {
    return texture_->ReadLevel(level_, rect, out);
  }
  bool WritePixels(const TIntRect& rect, const TBitmap& in) override {
    return texture_->WriteLevel(level_, rect, in);
  }

 private:
  TRef<TGlTexture> texture_;
  int level_;
};

// The internal format, client format and client type passed to glTexImage2D and its relatives.
struct TGlFormat {
  GLint internal;
  GLenum format;
  GLenum type;
};

// Every other format, including the 32-bit ones, travels as four bytes per pixel in BGRA order.
TGlFormat FormatOf(TPixelFormat format) {
  switch (format) {
    case TPixelFormat::L8:
      return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    // 565 data fills an RGB8 texture; GL unpacks the bits.
    case TPixelFormat::R5G6B5:
      return {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    default:
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
  }
}

// Alignment 1 lets rows start on any byte; the row length is the stride in pixels, so a 256-byte
// stride of 4-byte pixels gives 64. Strides must be a multiple of the pixel size.
void SetRowLength(const TBitmap& b, bool pack) {
  const int bpp = BytesPerPixel(b.Format());
  glPixelStorei(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH, b.Stride() / bpp);
}

// Puts back tight rows for later transfers; the alignments stay at 1.
void ResetRowLength() {
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Copies w × h pixels row by row with no bounds checks: both rects must lie inside their bitmaps,
// and bytes per pixel come from `from` alone.
void CopyRect(const TBitmap& from, int fx, int fy, TBitmap& to, int tx, int ty, int w, int h) {
  const size_t bpp = static_cast<size_t>(BytesPerPixel(from.Format()));
  for (int y = 0; y < h; ++y) {
    std::memcpy(to.Scanline(ty + y) + static_cast<size_t>(tx) * bpp,
                from.Scanline(fy + y) + static_cast<size_t>(fx) * bpp,
                static_cast<size_t>(w) * bpp);
  }
}

}  // namespace

// Drains the whole GL error queue and reports the first error: INVALID_VALUE followed by
// OUT_OF_MEMORY gives kDxInvalidCall. Callers clear stale errors with glGetError before the calls
// they want to judge.
int GlStatus() {
  int status = kDxOk;
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
    int code = kDxFailed;
    if (e == GL_INVALID_ENUM || e == GL_INVALID_VALUE || e == GL_INVALID_OPERATION ||
        e == GL_INVALID_FRAMEBUFFER_OPERATION) {
      code = kDxInvalidCall;
    } else if (e == GL_OUT_OF_MEMORY) {
      code = kDxOutOfMemory;
    }
    if (status == kDxOk) status = code;
  }
  return status;
}

// Listed under the lock so LoseAllGlDevices can reach it.
TGlDevice::TGlDevice(IGlContextHost& host, uintptr_t window) : host_(host), window_(window) {
  std::lock_guard guard(DeviceMutex());
  LiveDevices().push_back(this);
}

// Leaving the list first, under the same lock, keeps LoseAllGlDevices from reaching a device whose
// contexts are being dropped.
void TGlDevice::Dispose() {
  {
    std::lock_guard guard(DeviceMutex());
    std::erase(LiveDevices(), this);
    DropContexts();
  }
  TRefObject::Dispose();
}

void TGlDevice::DropContexts() {
  // The loader goes first: the objects it shares live on in the main context until then.
  if (loader_) loader_->DoneCurrent();
  loader_.reset();
  if (context_) context_->DoneCurrent();
  context_.reset();
  // Queued names died with their context; deleted later they would hit the new context's
  // names of the same number.
  freed_.clear();
  freedSyncs_.clear();
}

// Returns at once while a context exists; otherwise it builds one for the window, makes it current
// here and makes this thread the drawing thread. A loader that cannot be made only gets a log
// line.
bool TGlDevice::Open(std::string* error) {
  std::lock_guard guard(DeviceMutex());
  if (context_) return true;
  context_ = host_.CreateContext(window_, error);
  if (!context_ || !context_->MakeCurrent()) {
    context_.reset();
    return false;
  }
  // Without a loader context uploads from other threads take the main one, as before.
  std::string why;
  loader_ = host_.CreateSharedContext(*context_, &why);
  if (!loader_) TLogLine("GL loader context: ").Add(why);
  drawing_ = std::this_thread::get_id();
  // The fresh generation comes before the remakes so every recreated name is stamped with it.
  generation_ = NextGeneration();
  // Resources are remade in registration order, with the main context current.
  for (TGlResource* r : resources_) r->Remake();
  return true;
}

bool TGlDevice::Use() {
  return context_ && context_->MakeCurrent();
}

// True only when both contexts exist and the caller is not the drawing thread; without a loader
// every thread counts as on the drawing thread. DeviceMutex is taken again here while some callers
// already hold it.
bool TGlDevice::OffDrawingThread() const {
  std::lock_guard guard(DeviceMutex());
  return context_ && loader_ && std::this_thread::get_id() != drawing_;
}

// Off the drawing thread the loader becomes current; on it, the main context does.
bool TGlDevice::UseForUpload() {
  std::lock_guard guard(DeviceMutex());
  if (!OffDrawingThread()) return Use();
  return loader_->MakeCurrent();
}

// Does nothing unless the loader is current on this thread.
void TGlDevice::ReleaseLoader() {
  std::lock_guard guard(DeviceMutex());
  if (!loader_ || !loader_->IsCurrent()) return;
  // The commands go to the driver before another thread can take the context.
  glFlush();
  loader_->DoneCurrent();
}

void TGlDevice::ClaimDrawing() {
  ClaimDrawing(std::this_thread::get_id());
}

// Only records the thread; making the context current there is up to that thread.
void TGlDevice::ClaimDrawing(std::thread::id thread) {
  std::lock_guard guard(DeviceMutex());
  drawing_ = thread;
}

// Resources drop their names without deleting them, since the names die with the context; nothing
// comes back until the next Open. The device stays in the live list.
void TGlDevice::Lose() {
  std::lock_guard guard(DeviceMutex());
  if (!context_) return;
  for (TGlResource* r : resources_) r->Forget();
  DropContexts();
}

// A zero name, a missing context or a stale generation is ignored. Otherwise the name is deleted
// at once if the main context is current on this thread, or stays queued until DeleteFreed runs
// with it current.
void TGlDevice::Free(TName kind, unsigned name, uint64_t generation) {
  std::lock_guard guard(DeviceMutex());
  // Names die with their context.
  if (name == 0 || !context_ || generation != generation_) return;
  freed_.emplace_back(kind, name);
  if (context_->IsCurrent()) DeleteFreed();
}

void TGlDevice::FreeSync(void* sync, uint64_t generation) {
  std::lock_guard guard(DeviceMutex());
  if (!sync || !context_ || generation != generation_) return;
  freedSyncs_.push_back(sync);
  if (context_->IsCurrent()) DeleteFreed();
}

// Must run with the main context current, since the queued names belong to it.
void TGlDevice::DeleteFreed() {
  std::lock_guard guard(DeviceMutex());
  for (auto [kind, name] : freed_) {
    switch (kind) {
      case TName::Texture:
        glDeleteTextures(1, &name);
        break;
      case TName::Framebuffer:
        glDeleteFramebuffers(1, &name);
        break;
      case TName::Buffer:
        glDeleteBuffers(1, &name);
        break;
      case TName::Program:
        glDeleteProgram(name);
        break;
      case TName::VertexArray:
        glDeleteVertexArrays(1, &name);
        break;
      case TName::Sampler:
        glDeleteSamplers(1, &name);
        break;
    }
  }
  freed_.clear();
  for (void* sync : freedSyncs_) glDeleteSync(static_cast<GLsync>(sync));
  freedSyncs_.clear();
}

// Callers hold DeviceMutex, as TGlResource's constructor and destructor do.
void TGlDevice::Register(TGlResource* resource) {
  resources_.push_back(resource);
}

void TGlDevice::Unregister(TGlResource* resource) {
  std::erase(resources_, resource);
}

// Each device drops its own contexts; the list itself stays as it is.
void LoseAllGlDevices() {
  std::lock_guard guard(DeviceMutex());
  for (TGlDevice* d : LiveDevices()) d->Lose();
}

// The counted reference keeps the device alive as long as any resource uses it.
TGlResource::TGlResource(TGlDevice& device) : device_(TRef<TGlDevice>::Share(&device)) {
  std::lock_guard guard(DeviceMutex());
  device_->Register(this);
}

TGlResource::~TGlResource() {
  std::lock_guard guard(DeviceMutex());
  device_->Unregister(this);
}

// Managed kinds get one CPU bitmap per level, sized as GL sizes the levels; Create uploads from
// them, so a remade texture keeps its content.
TGlTexture::TGlTexture(TGlDevice& device, int kind, int width, int height, int levels)
    : T3DTexture(kind, width, height, levels), TGlResource(device) {
  if (IsManagedKind(kind)) {
    for (int i = 0; i < levels; ++i) {
      shadow_.emplace_back(std::max(1, width >> i), std::max(1, height >> i), NaturalFormat());
    }
  }
}

// Names from a dead context are zero or carry a stale generation, so Free ignores them.
TGlTexture::~TGlTexture() {
  Device().FreeSync(fence_, generation_);
  Device().Free(TGlDevice::TName::Framebuffer, fbo_, generation_);
  Device().Free(TGlDevice::TName::Texture, name_, generation_);
}

TPixelFormat TGlTexture::NaturalFormat() const {
  switch (Kind()) {
    case kTexManagedLum:
      return TPixelFormat::L8;
    case kTexManaged565:
      return TPixelFormat::R5G6B5;
    default:
      return TPixelFormat::A8R8G8B8;
  }
}

// Binds the texture as a side effect. Luminance spreads red into green and blue with alpha one;
// RGB targets, 565 data and X8R8G8B8 input force alpha to one, so stored alpha bits never reach
// sampling.
void TGlTexture::Swizzle() {
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  if (Kind() == kTexManagedLum) {
    swizzle[1] = swizzle[2] = GL_RED;
    swizzle[3] = GL_ONE;
  } else if (Kind() == kTexTargetRgb || Kind() == kTexManaged565 || alphaOne_) {
    swizzle[3] = GL_ONE;
  }
  glBindTexture(GL_TEXTURE_2D, name_);
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
}

// Runs without taking DeviceMutex; Open reaches it through Remake with the lock held. Stale errors
// are cleared first so GlStatus judges only this call.
bool TGlTexture::Create() {
  glGetError();
  generation_ = Device().Generation();
  glGenTextures(1, &name_);
  glBindTexture(GL_TEXTURE_2D, name_);
  const TGlFormat f = FormatOf(NaturalFormat());
  // Managed levels start from what they hold (zero when new), in the same call that makes them.
  for (int i = 0; i < Levels(); ++i) {
    const TBitmap* b = static_cast<size_t>(i) < shadow_.size() ? &shadow_[i] : nullptr;
    if (b) SetRowLength(*b, false);
    glTexImage2D(GL_TEXTURE_2D, i, f.internal, std::max(1, Width() >> i),
                 std::max(1, Height() >> i), 0, f.format, f.type, b ? b->Bytes().data() : nullptr);
  }
  ResetRowLength();
  // Caps sampling at the levels actually made, so a short mip chain still counts as complete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, Levels() - 1);
  Swizzle();
  if (IsRenderTargetKind(Kind())) {
    // Render targets start empty, transparent black.
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    // The framebuffer holds level 0. On an incomplete framebuffer Create fails, keeping the names
    // it made.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name_, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      status_ = kDxFailed;
      return false;
    }
    // A scissor left on would limit the clear to its rect.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  status_ = GlStatus();
  if (Device().OffDrawingThread()) FenceUpload();
  return status_ == kDxOk;
}

// The flush sends the fence to the driver so the main context can wait on it; any older fence is
// deleted first.
void TGlTexture::FenceUpload() {
  if (fence_) glDeleteSync(fence_);
  fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
}

// glWaitSync stalls the main context's GPU stream, not this thread; deleting the fence afterwards
// lets later calls skip the wait.
void TGlTexture::WaitUpload() {
  std::lock_guard guard(DeviceMutex());
  // Only the main context waits; the loader's own commands are in order.
  if (!fence_ || Device().OffDrawingThread()) return;
  glWaitSync(fence_, 0, GL_TIMEOUT_IGNORED);
  glDeleteSync(fence_);
  fence_ = nullptr;
}

GLuint TGlTexture::DrawName() {
  WaitUpload();
  return name_;
}

GLuint TGlTexture::Framebuffer() {
  WaitUpload();
  return fbo_;
}

// Only zeroes the names and fence; nothing is deleted.
void TGlTexture::Forget() {
  // The fence died with the contexts too.
  fence_ = nullptr;
  name_ = 0;
  fbo_ = 0;
}

// Managed levels come back from their CPU copies, unmanaged ones without data, and render targets
// cleared.
void TGlTexture::Remake() {
  Create();
}

// Out-of-range levels give null; each call makes a new surface object.
TRef<T3DSurface> TGlTexture::Surface(int level) {
  if (level < 0 || level >= Levels()) return nullptr;
  auto surface = MakeRef<TGlLevelSurface>(TRef<TGlTexture>::Share(this), level);
  surface->SetPremultiplied(Settings().premultiplied);
  return surface;
}

// On the drawing thread the main context is made current and stays current; off it the loader is
// used and released afterwards.
bool TGlTexture::ReadLevel(int level, const TIntRect& rect, TBitmap& out) {
  std::lock_guard guard(DeviceMutex());
  // Framebuffers live in the main context only.
  const bool loader = Device().OffDrawingThread();
  if (loader && fbo_) return false;
  const bool ok = Device().UseForUpload() && name_ && ReadCurrent(level, rect, out);
  if (loader) Device().ReleaseLoader();
  return ok;
}

// The framebuffer path reads the rect straight from the framebuffer. Otherwise the whole level is
// read into a temporary bitmap and the rect is cropped out: level 1 of a 64 × 64 texture reads a
// 32 × 32 bitmap. `out` needs the natural format and room for the rect.
bool TGlTexture::ReadCurrent(int level, const TIntRect& rect, TBitmap& out) {
  WaitUpload();
  const TGlFormat f = FormatOf(NaturalFormat());
  glGetError();
  if (fbo_) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    SetRowLength(out, true);
    glReadPixels(rect.left, rect.top, rect.Width(), rect.Height(), f.format, f.type,
                 out.Bytes().data());
  } else {
    TBitmap whole(std::max(1, Width() >> level), std::max(1, Height() >> level), NaturalFormat());
    SetRowLength(whole, true);
    glBindTexture(GL_TEXTURE_2D, name_);
    glGetTexImage(GL_TEXTURE_2D, level, f.format, f.type, whole.Bytes().data());
    CopyRect(whole, rect.left, rect.top, out, 0, 0, rect.Width(), rect.Height());
  }
  ResetRowLength();
  return GlStatus() == kDxOk;
}

// Any 4-byte input fits any 4-byte natural format, so X8R8G8B8 fills an A8R8G8B8 texture; smaller
// formats must match exactly, so L8 data is refused by a 565 texture.
bool TGlTexture::WriteLevel(int level, const TIntRect& rect, const TBitmap& in) {
  const bool in32 = BytesPerPixel(in.Format()) == 4;
  const bool natural32 = BytesPerPixel(NaturalFormat()) == 4;
  if (in32 != natural32 || (!in32 && in.Format() != NaturalFormat())) return false;
  std::lock_guard guard(DeviceMutex());
  // Render targets belong to the drawing thread: their content comes from its draws.
  const bool loader = Device().OffDrawingThread();
  if (loader && IsRenderTargetKind(Kind())) return false;
  const bool ok = Device().UseForUpload() && name_ && WriteCurrent(level, rect, in);
  if (loader) {
    if (ok) FenceUpload();
    Device().ReleaseLoader();
  }
  return ok;
}

// Runs with the right context current; the level must be in range, since it indexes the CPU copies
// unchecked.
bool TGlTexture::WriteCurrent(int level, const TIntRect& rect, const TBitmap& in) {
  WaitUpload();
  // X8R8G8B8 levels go in unconverted; their alpha reads as one.
  if (Kind() == kTexManagedArgb && level == 0) {
    const bool alphaOne = in.Format() == TPixelFormat::X8R8G8B8;
    if (alphaOne != alphaOne_) {
      alphaOne_ = alphaOne;
      Swizzle();
    }
  }
  // The CPU copy is updated first, so a remake after a loss has the latest content.
  if (!shadow_.empty()) {
    TBitmap& shadow = shadow_[static_cast<size_t>(level)];
    // A whole level (a picture tile) is taken as it is, without copying row by row.
    if (rect.left == 0 && rect.top == 0 && rect.Width() == shadow.Width() &&
        rect.Height() == shadow.Height() && in.Width() == rect.Width() &&
        in.Height() == rect.Height() && in.Format() == shadow.Format()) {
      shadow = in;
    } else {
      CopyRect(in, 0, 0, shadow, rect.left, rect.top, rect.Width(), rect.Height());
    }
  }
  const TGlFormat f = FormatOf(NaturalFormat());
  glGetError();
  glBindTexture(GL_TEXTURE_2D, name_);
  SetRowLength(in, false);
  glTexSubImage2D(GL_TEXTURE_2D, level, rect.left, rect.top, rect.Width(), rect.Height(), f.format,
                  f.type, in.Bytes().data());
  ResetRowLength();
  return GlStatus() == kDxOk;
}

TGlVolume::TGlVolume(TGlDevice& device, int width, int height, int depth)
    : TVolumeTexture(width, height, depth), TGlResource(device) {}

TGlVolume::~TGlVolume() {
  Device().Free(TGlDevice::TName::Texture, name_, generation_);
}

// Stamps the generation and makes the name, then uploads the stored content again.
bool TGlVolume::Create() {
  generation_ = Device().Generation();
  glGenTextures(1, &name_);
  return Upload(content_);
}

// Always uses the main context, whatever the thread; the 3D texture gets a single level.
bool TGlVolume::Upload(const TBitmap& slices) {
  if (!Device().Use() || !name_) return false;
  glGetError();
  glBindTexture(GL_TEXTURE_3D, name_);
  SetRowLength(slices, false);
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, Width(), Height(), Depth(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
               slices.Bytes().data());
  ResetRowLength();
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
  return GlStatus() == kDxOk;
}

TGlVertexList::TGlVertexList(TGlDevice& device, int count, int vertexSize, uint32_t fvf)
    : T3DVertexList(count, vertexSize, fvf), TGlResource(device) {}

TGlVertexList::~TGlVertexList() {
  Device().Free(TGlDevice::TName::Buffer, buffer_, generation_);
}

// A new buffer is made when none exists or the generation has moved on, as after a loss.
bool TGlVertexList::Upload() {
  if (!Device().Use()) return false;
  glGetError();
  if (!buffer_ || generation_ != Device().Generation()) {
    generation_ = Device().Generation();
    glGenBuffers(1, &buffer_);
  }
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  // Reallocates the whole buffer from the vertex data on every upload.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(Data().size()), Data().data(),
               GL_DYNAMIC_DRAW);
  return GlStatus() == kDxOk;
}

TGlShader::TGlShader(TGlDevice& device, bool pixel, const std::string& code)
    : T3DShader(pixel, code), TGlResource(device) {}

TGlShader::~TGlShader() {
  Device().Free(TGlDevice::TName::Program, program_, generation_);
}

// Remake passes a null log, so a link failure after a loss leaves no text and a zero program.
bool TGlShader::Build(std::string* log) {
  if (!Device().Use()) return false;
  generation_ = Device().Generation();
  program_ = LinkDrawProgram(Code(), log);
  return program_ != 0;
}

}  // namespace dax::gfx
