// The OpenGL 3.3 core backend of the device layer. One context per draw device (its device
// store's device); every resource keeps what it needs to remake itself after a loss.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Engine3D.h"
#include "gfx/GlContext.h"

namespace dax::gfx {

class TGlResource;

// The context of one draw device and the resources made in it.
class TGlDevice : public TRefObject {
 public:
  TGlDevice(IGlContextHost& host, uintptr_t window);

  // Makes the context (again, after a loss) and remakes every resource.
  bool Open(std::string* error);
  // Makes the context current on this thread; false without one.
  bool Use();
  // Test hook and context re-creation: every GL name is gone; resources keep their content.
  void Lose();
  bool IsLost() const { return !context_; }
  uint64_t Generation() const { return generation_; }
  IGlContext* Context() const { return context_.get(); }

  enum class TName { Texture, Framebuffer, Buffer, Program, VertexArray, Sampler };
  // Deletes a name of generation `generation` now when the context is current on this
  // thread, else at the next begin scene; names of a lost context are dropped.
  void Free(TName kind, unsigned name, uint64_t generation);
  // Deletes what other threads freed; the context is current.
  void DeleteFreed();
  size_t PendingFrees() const { return freed_.size(); }

  void Register(TGlResource* resource);
  void Unregister(TGlResource* resource);

 protected:
  void Dispose() override;

 private:
  IGlContextHost& host_;
  uintptr_t window_;
  std::unique_ptr<IGlContext> context_;
  uint64_t generation_ = 0;
  std::vector<TGlResource*> resources_;  // borrowed: each unregisters itself
  std::vector<std::pair<TName, unsigned>> freed_;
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
