// The OpenGL 3.3 core backend of the device layer. One drawing context per draw device (its
// device store's device), plus a loader context sharing its textures for uploads from other
// threads; every resource keeps what it needs to remake itself after a loss.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gfx/device/Engine3D.h"
#include "gfx/device/GlContext.h"

namespace dax::gfx {

class TGlResource;

// The contexts of one draw device and the resources made in it. The main context draws, on
// the drawing thread (the one that begins scenes; until then the one that opened the device).
// A loader context sharing its objects lets other threads make and fill managed textures;
// framebuffers and vertex arrays are not shared, so everything else stays on the main one.
class TGlDevice : public TRefObject {
 public:
  TGlDevice(IGlContextHost& host, uintptr_t window);

  // Makes the contexts (again, after a loss) and remakes every resource.
  bool Open(std::string* error);
  // Makes the main context current on this thread; false without one.
  bool Use();
  // The context for texture uploads on this thread: the loader context off the drawing
  // thread (when there is one), else the main one. The loader context stays current only
  // until ReleaseLoader, so whichever thread uploads next can take it.
  bool UseForUpload();
  void ReleaseLoader();
  // This thread would upload on the loader context.
  bool OffDrawingThread() const;
  // The calling thread (or `thread`) becomes the drawing thread.
  void ClaimDrawing();
  void ClaimDrawing(std::thread::id thread);
  // Test hook and context re-creation: every GL name is gone; resources keep their content.
  void Lose();
  bool IsLost() const { return !context_; }
  bool HasLoader() const { return loader_ != nullptr; }
  uint64_t Generation() const { return generation_; }
  IGlContext* Context() const { return context_.get(); }

  enum class TName { Texture, Framebuffer, Buffer, Program, VertexArray, Sampler };
  // Deletes a name of generation `generation` now when the main context is current on this
  // thread, else at the next begin scene; names of a lost context are dropped.
  void Free(TName kind, unsigned name, uint64_t generation);
  // The same for a sync object (a GLsync).
  void FreeSync(void* sync, uint64_t generation);
  // Deletes what other threads freed; the main context is current.
  void DeleteFreed();
  size_t PendingFrees() const { return freed_.size() + freedSyncs_.size(); }

  void Register(TGlResource* resource);
  void Unregister(TGlResource* resource);

 protected:
  void Dispose() override;

 private:
  void DropContexts();

  IGlContextHost& host_;
  uintptr_t window_;
  std::unique_ptr<IGlContext> context_;
  std::unique_ptr<IGlContext> loader_;  // null: the platform cannot share, uploads go on main
  std::thread::id drawing_;
  uint64_t generation_ = 0;
  std::vector<TGlResource*> resources_;  // borrowed: each unregisters itself
  std::vector<std::pair<TName, unsigned>> freed_;
  std::vector<void*> freedSyncs_;
};

// Something with GL names that a new context must remake.
class TGlResource {
 public:
  explicit TGlResource(TGlDevice& device);
  virtual ~TGlResource();
  TGlResource(const TGlResource&) = delete;
  TGlResource& operator=(const TGlResource&) = delete;
  // The names died with the context.
  virtual void Forget() = 0;
  // Makes the names in the new context and puts the kept content back.
  virtual void Remake() = 0;
  TGlDevice& Device() const { return *device_; }

 private:
  TRef<TGlDevice> device_;
};

// The status of the GL calls since the last check: GL_INVALID_* 1, GL_OUT_OF_MEMORY 2,
// other errors 3.
int GlStatus();

class TGlTexture;

class TGlRenderer : public T3DRenderer {
 public:
  TGlRenderer(IClock& clock);
  TGlDevice* GlDevice() const { return device_.Get(); }
  // Creation step 6 and 7 on the GL side: the back buffer, the vertex array, the programs.
  int Open(TGlDevice& device, const TRendererSetup& setup);
  void DrawDeviceChanged() override;

 protected:
  void Dispose() override;
  int DoBeginScene() override;
  int DoEndScene() override;
  int DoPresent(const TIntRect* source, const TIntRect* dest) override;
  int DoClear(const std::vector<TIntRect>& rects, uint32_t flags, uint32_t argb, float z) override;
  int DoSetRenderTarget(T3DSurface* surface) override;
  TRef<T3DSurfaceRT> DoGetBackBuffer() override;
  int DoSetViewport(const TIntRect& rect, float minZ, float maxZ) override;
  TRef<T3DTexture> DoCreateTexture(int kind, int width, int height, int levels, int& code) override;
  TRef<TVolumeTexture> DoCreateVolumeTexture(int width, int height, int depth, int& code) override;
  TRef<T3DVertexList> DoCreateVertexList(int count, int vertexSize, uint32_t fvf,
                                         int& code) override;
  TRef<T3DShader> DoCreateShader(bool pixel, const std::string& code, int& status) override;
  int DoSetTexture(int stage, T3DTexture* texture) override;
  int DoSetVolumeTexture(int stage, TVolumeTexture* texture) override;
  int DoSetShader(T3DShader* shader) override;
  int DoSetShaderConstants(bool pixel, int startRegister, const float* values, int count) override;
  int DoSetTransform(TTransformKind kind, const TMatrix& matrix) override;
  int DoSetCullMode(TCullMode mode) override;
  int DoStretchCopy(T3DSurface* source, const TIntRect& sourceRect, T3DSurface* dest,
                    const TIntRect& destRect) override;
  int DoCopySurfaceToBitmap(T3DSurface* source, TBitmap& out) override;
  int DoDraw(const TDrawState& state, T3DTexture* const* textures, T3DVertexList* list,
             int primitives) override;
  void ReadDeviceInfo(TDrawDeviceInfo& info) override;
  bool DeviceGone() const override;

 private:
  struct TPipeline;
  bool Usable();
  bool RefusedOffDrawingThread(int& code);
  int MakeBackBuffer();
  void ApplyTarget();
  unsigned FixedProgram(const TDrawState& state);

  TRef<TGlDevice> device_;
  uint64_t generation_ = 0;
  std::unique_ptr<TPipeline> pipeline_;
  TRef<TGlTexture> backTexture_;  // the back buffer without a window surface
  TRef<T3DSurfaceRT> backBuffer_;
  T3DSurface* target_ = nullptr;  // borrowed: the base class holds it
  TIntRect viewport_;
  float minZ_ = 0;
  float maxZ_ = 1;
  TCullMode cull_ = TCullMode::None;
  std::array<TMatrix, 3> transforms_{};
  TRef<T3DShader> shader_;
  std::array<float, 4 * 32> pixelConstants_{};
  std::array<TRef<TRefObject>, kMaxSamplers> bound_{};
  std::array<bool, kMaxSamplers> boundVolume_{};
};

class TGlEngine : public T3DEngine {
 public:
  TGlEngine(IClock& clock, IGlContextHost& host);

  int AdapterCount() override;
  TIntRect AdapterMonitor(int adapter) override;
  // Test hook: every context goes as in a lost device.
  void LoseDevice();
  // The GL strings of the first context ("vendor", "renderer", "version", "glsl").
  std::string GlString(const std::string& which);

 protected:
  bool FetchCaps(int adapter, TDeviceCaps& caps) override;
  bool DoDisplayMode(int adapter, TDisplayMode& mode) override;
  TRef<T3DRenderer> NewRenderer() override;
  int CreateDevice(T3DRenderer& renderer, TDrawDevice& device, TDevStore& store,
                   const TRendererSetup& setup) override;
  // A context can be current on one thread only: the main thread lets go of it.
  void HandOver(T3DRenderer& renderer, std::thread::id thread) override;

 private:
  bool Probe();

  IGlContextHost& host_;
  std::vector<TGlDisplay> displays_;
  std::map<std::string, std::string> strings_;
  TDeviceCaps probed_;
  bool probedOk_ = false;
  bool probeTried_ = false;
};

// Vendor id from the GL vendor and renderer strings (Intel, NVIDIA, AMD; else 0).
int VendorIdFromGlStrings(const std::string& vendor, const std::string& renderer);

}  // namespace dax::gfx
