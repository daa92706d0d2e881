// The device level of the 3D layer: abstract surfaces, textures, volumes, vertex lists,
// shaders and the renderer (one render path into one draw device). Backends implement them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/RefObject.h"
#include "gfx/device/DeviceTypes.h"
#include "gfx/device/DrawState.h"

namespace dax {
class IClock;
}

namespace dax::gfx {

class TDrawDevice;
class TDevStore;
class T3DEngine;

// One process-wide mutex around every device call.
std::recursive_mutex& DeviceMutex();

class T3DSurface : public TRefObject {
 public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Copies the rectangle out as an A8R8G8B8 bitmap (rows top first); Unlock writes the
  // bitmap back unless it was locked read-only. Null when locked twice or out of range.
  TBitmap* Lock(const TIntRect& rect, bool readOnly);
  bool Unlock();
  bool Locked() const { return locked_; }
  // Writes a whole bitmap at (x, y) in one go, converting its pixel format.
  bool WriteBitmap(const TBitmap& bitmap, int x, int y);
  // The format locks hand out: the texture's own (L8, R5G6B5) or A8R8G8B8.
  virtual TPixelFormat LockFormat() const { return TPixelFormat::A8R8G8B8; }
  virtual bool IsRenderTarget() const { return false; }
  // The content is premultiplied (a level of a texture with the premultiplied setting).
  bool Premultiplied() const { return premultiplied_; }
  void SetPremultiplied(bool on) { premultiplied_ = on; }

 protected:
  virtual bool ReadPixels(const TIntRect& rect, TBitmap& out) = 0;
  virtual bool WritePixels(const TIntRect& rect, const TBitmap& in) = 0;

 private:
  TBitmap lockBitmap_;
  TIntRect lockRect_;
  bool locked_ = false;
  bool lockReadOnly_ = false;
  bool premultiplied_ = false;
};

// A surface that can be drawn into: the back buffer or a level of a render-target texture.
class T3DSurfaceRT : public T3DSurface {
 public:
  bool IsRenderTarget() const override { return true; }
};

class T3DTexture : public TRefObject {
 public:
  T3DTexture(int kind, int width, int height, int levels);
  int Kind() const { return kind_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Levels() const { return levels_; }
  TTextureSettings& Settings() { return settings_; }
  const TTextureSettings& Settings() const { return settings_; }
  // Level `level` as a surface; render-target kinds give a T3DSurfaceRT.
  virtual TRef<T3DSurface> Surface(int level) = 0;

 private:
  int kind_;
  int width_;
  int height_;
  int levels_;
  TTextureSettings settings_;
};

// A 3D lookup table, A8R8G8B8, one level. Locked as one bitmap of width × (height × depth):
// slice z holds rows z × height ... z × height + height − 1.
class TVolumeTexture : public TRefObject {
 public:
  TVolumeTexture(int width, int height, int depth);
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Depth() const { return depth_; }
  TBitmap* LockBox(bool readOnly);
  bool UnlockBox();

 protected:
  virtual bool Upload(const TBitmap& slices) = 0;
  TBitmap content_;  // the device copy's source; a managed resource keeps it

 private:
  int width_;
  int height_;
  int depth_;
  bool locked_ = false;
  bool lockReadOnly_ = false;
};

class T3DVertexList : public TRefObject {
 public:
  T3DVertexList(int count, int vertexSize, uint32_t fvf);
  int Count() const { return count_; }
  int VertexSize() const { return vertexSize_; }
  uint32_t Fvf() const { return fvf_; }
  TPrimitive PrimitiveType() const { return type_; }
  void SetPrimitiveType(TPrimitive type) { type_ = type; }
  uint8_t* Lock();
  bool Unlock();
  const std::vector<uint8_t>& Data() const { return data_; }

 protected:
  virtual bool Upload() = 0;

 private:
  int count_;
  int vertexSize_;
  uint32_t fvf_;
  TPrimitive type_ = TPrimitive::TriangleList;
  std::vector<uint8_t> data_;
  bool locked_ = false;
};

class T3DShader : public TRefObject {
 public:
  T3DShader(bool pixel, std::string code) : pixel_(pixel), code_(std::move(code)) {}
  bool IsPixel() const { return pixel_; }
  const std::string& Code() const { return code_; }

 private:
  bool pixel_;
  std::string code_;
};

// Set by the engine when the renderer is made (creation step 7).
struct TRendererSetup {
  bool exclusive = false;
  int swapInterval = 1;
  int refreshRate = 0;
  TIntRect rect;
  TDeviceCaps caps;
};

class T3DRenderer : public TRefObject {
 public:
  explicit T3DRenderer(IClock& clock);

  int Status() const { return status_; }
  bool Lost() const { return lost_; }
  void MarkLost() { lost_ = true; }
  // False until the main thread has made the device (creation asked from another thread).
  bool Ready() const;
  bool Exclusive() const { return setup_.exclusive; }
  int RefreshRate() const { return setup_.refreshRate; }
  int MaxAnisotropy() const { return info_.maxAnisotropy; }
  const TDrawDeviceInfo& DeviceInfo() const { return info_; }
  const TRendererSetup& Setup() const { return setup_; }
  TDrawDevice* DrawDevice() const { return drawDevice_.Get(); }
  // Pacing off draws as fast as the device goes (benchmarks).
  void SetPacing(bool on) { pacing_ = on; }

  bool BeginScene();
  bool EndScene();
  bool Present(const TIntRect* source = nullptr, const TIntRect* dest = nullptr);
  bool Clear(const std::vector<TIntRect>& rects, uint32_t flags, uint32_t argb, float z);
  bool SetRenderTarget(T3DSurface* surface);
  T3DSurface* RenderTarget() const { return target_.Get(); }
  TRef<T3DSurfaceRT> GetBackBuffer();
  bool SetViewport(const TIntRect& rect, float minZ, float maxZ);
  TRef<T3DTexture> CreateTexture(int kind, int width, int height, int levels);
  TRef<TVolumeTexture> CreateVolumeTexture(int width, int height, int depth);
  TRef<T3DVertexList> CreateVertexList(int count, int vertexSize, uint32_t fvf);
  TRef<T3DShader> CreateShader(bool pixel, const std::string& code);
  bool SetTexture(int stage, T3DTexture* texture);
  bool SetVolumeTexture(int stage, TVolumeTexture* texture);
  bool SetShader(T3DShader* shader);
  bool SetShaderConstants(bool pixel, int startRegister, const float* values, int count);
  bool SetTransform(TTransformKind kind, const TMatrix& matrix);
  bool SetCullMode(TCullMode mode);
  bool StretchCopy(T3DSurface* source, const TIntRect& sourceRect, T3DSurface* dest,
                   const TIntRect& destRect);
  bool CopySurfaceToBitmap(T3DSurface* source, TBitmap& out);
  // The one drawing call: `count` textures (one per stage), the flags kDraw*, `primitives`
  // primitives of the list's type.
  bool Draw(T3DTexture* const* textures, int count, uint32_t flags, T3DVertexList* list,
            int primitives);
  bool SetBlendMode(TBlendMode mode);
  TBlendMode BlendMode() const { return blendMode_; }

  // Called by the draw device when its bounds or full-screen flag change.
  virtual void DrawDeviceChanged() {}

  // Engine side (creation steps 6 and 7, detaching).
  void AttachTo(TDrawDevice* device);
  void Detach();
  void SetUp(const TRendererSetup& setup);
  // The engine that made it; an exclusive renderer let go off the main thread asks it to
  // release the device on the main thread.
  void SetEngine(T3DEngine* engine);
  T3DVertexList* SmallList() const { return smallList_.Get(); }

 protected:
  void Dispose() override;

  // Backend operations; each returns a status code.
  virtual int DoBeginScene() = 0;
  virtual int DoEndScene() = 0;
  virtual int DoPresent(const TIntRect* source, const TIntRect* dest) = 0;
  virtual int DoClear(const std::vector<TIntRect>& rects, uint32_t flags, uint32_t argb,
                      float z) = 0;
  virtual int DoSetRenderTarget(T3DSurface* surface) = 0;
  virtual TRef<T3DSurfaceRT> DoGetBackBuffer() = 0;
  virtual int DoSetViewport(const TIntRect& rect, float minZ, float maxZ) = 0;
  virtual TRef<T3DTexture> DoCreateTexture(int kind, int width, int height, int levels,
                                           int& code) = 0;
  virtual TRef<TVolumeTexture> DoCreateVolumeTexture(int width, int height, int depth,
                                                     int& code) = 0;
  virtual TRef<T3DVertexList> DoCreateVertexList(int count, int vertexSize, uint32_t fvf,
                                                 int& code) = 0;
  virtual TRef<T3DShader> DoCreateShader(bool pixel, const std::string& code, int& status) = 0;
  virtual int DoSetTexture(int stage, T3DTexture* texture) = 0;
  virtual int DoSetVolumeTexture(int stage, TVolumeTexture* texture) = 0;
  virtual int DoSetShader(T3DShader* shader) = 0;
  virtual int DoSetShaderConstants(bool pixel, int startRegister, const float* values,
                                   int count) = 0;
  virtual int DoSetTransform(TTransformKind kind, const TMatrix& matrix) = 0;
  virtual int DoSetCullMode(TCullMode mode) = 0;
  virtual int DoStretchCopy(T3DSurface* source, const TIntRect& sourceRect, T3DSurface* dest,
                            const TIntRect& destRect) = 0;
  virtual int DoCopySurfaceToBitmap(T3DSurface* source, TBitmap& out) = 0;
  virtual int DoDraw(const TDrawState& state, T3DTexture* const* textures, T3DVertexList* list,
                     int primitives) = 0;
  // The backend's answers for creation step 7.
  virtual void ReadDeviceInfo(TDrawDeviceInfo& info) { (void)info; }

  // Maps a status code and keeps it; a failure marks the renderer lost when the backend
  // says the device went away.
  bool Result(int code);
  virtual bool DeviceGone() const { return false; }

  IClock& clock_;

 private:
  friend class T3DEngine;
  bool DrawInternal(T3DTexture* const* textures, int count, uint32_t flags, T3DVertexList* list,
                    int primitives);
  void MakeSmallList();

  int status_ = kDxOk;
  bool lost_ = false;
  std::atomic<bool> ready_{false};
  TRendererSetup setup_;
  TDrawDeviceInfo info_;
  TBlendMode blendMode_ = TBlendMode::Normal;
  bool pacing_ = true;
  int64_t lastPresentMs_ = 0;
  TRef<TDrawDevice> drawDevice_;
  T3DEngine* engine_ = nullptr;  // a counted reference: taken in SetEngine, dropped in Dispose
  TRef<T3DSurface> target_;
  TRef<T3DSurfaceRT> backBuffer_;
  TRef<T3DVertexList> smallList_;
};

// Pacing: the sleep before presenting at `refreshHz` (0 means unknown: 60) when the last
// present was at `lastMs` and it is `nowMs` now.
int64_t PacingSleepMs(int refreshHz, int64_t lastMs, int64_t nowMs);

}  // namespace dax::gfx
