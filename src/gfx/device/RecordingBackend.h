// A device backend that draws nothing: it keeps the state it is given, keeps texture and
// target content as bitmaps, fakes failures, displays and refresh rates. Logic tests and
// machines without OpenGL use it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gfx/device/Engine3D.h"

namespace dax::gfx {

struct TRecordingAdapter {
  TIntRect monitor;
  int refreshRate = 60;
  TDeviceCaps caps;
};

// The shared device of one draw device.
class TRecordingDevice : public TRefObject {
 public:
  int id = 0;
};

class TRecordingRenderer : public T3DRenderer {
 public:
  explicit TRecordingRenderer(IClock& clock) : T3DRenderer(clock) {}

  // Calls in order, by name ("BeginScene", "Draw", "Present", ...); a textured draw in a
  // colour other than white is "Draw tint RRGGBB".
  const std::vector<std::string>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  void ClearDraws() {
    draws_.clear();
    primitives_.clear();
    vertices_.clear();
  }
  const std::vector<TDrawState>& DrawStates() const { return draws_; }
  // Primitives of each draw, in order.
  const std::vector<int>& DrawnPrimitives() const { return primitives_; }
  // With KeepVertices on, the vertex bytes each draw used (primitives × 3 vertices of a
  // triangle list), in draw order: tests rasterise them on the CPU.
  void KeepVertices(bool keep) { keepVertices_ = keep; }
  const std::vector<std::vector<uint8_t>>& DrawnVertices() const { return vertices_; }
  int DrawDeviceChanges() const { return changes_; }
  TRecordingDevice* Device() const { return device_.Get(); }
  void SetDevice(TRef<TRecordingDevice> device) { device_ = std::move(device); }
  const TMatrix& Transform(TTransformKind kind) const {
    return transforms_[static_cast<size_t>(kind)];
  }

  // The next device call fails with `code`; a failure with kDxFailed after LoseDevice marks
  // the renderer lost.
  void FailNext(int code) { failNext_ = code; }
  // The device goes away: every later call fails.
  void LoseDevice() { gone_ = true; }
  // Texture creation fails with out-of-memory while more than `budget` textures live.
  void SetTextureBudget(int budget) { textureBudget_ = budget; }

  void DrawDeviceChanged() override { ++changes_; }

 protected:
  int DoBeginScene() override { return Call("BeginScene"); }
  int DoEndScene() override { return Call("EndScene"); }
  int DoPresent(const TIntRect*, const TIntRect*) override { return Call("Present"); }
  int DoClear(const std::vector<TIntRect>& rects, uint32_t flags, uint32_t argb, float z) override;
  int DoSetRenderTarget(T3DSurface*) override { return Call("SetRenderTarget"); }
  TRef<T3DSurfaceRT> DoGetBackBuffer() override;
  int DoSetViewport(const TIntRect&, float, float) override { return Call("SetViewport"); }
  TRef<T3DTexture> DoCreateTexture(int kind, int width, int height, int levels, int& code) override;
  TRef<TVolumeTexture> DoCreateVolumeTexture(int width, int height, int depth, int& code) override;
  TRef<T3DVertexList> DoCreateVertexList(int count, int vertexSize, uint32_t fvf,
                                         int& code) override;
  TRef<T3DShader> DoCreateShader(bool pixel, const std::string& code, int& status) override;
  int DoSetTexture(int, T3DTexture*) override { return Call("SetTexture"); }
  int DoSetVolumeTexture(int, TVolumeTexture*) override { return Call("SetVolumeTexture"); }
  int DoSetShader(T3DShader*) override { return Call("SetShader"); }
  int DoSetShaderConstants(bool, int, const float*, int) override {
    return Call("SetShaderConstants");
  }
  int DoSetTransform(TTransformKind kind, const TMatrix& matrix) override;
  int DoSetCullMode(TCullMode) override { return Call("SetCullMode"); }
  int DoStretchCopy(T3DSurface* source, const TIntRect& sourceRect, T3DSurface* dest,
                    const TIntRect& destRect) override;
  int DoCopySurfaceToBitmap(T3DSurface* source, TBitmap& out) override;
  int DoDraw(const TDrawState& state, T3DTexture* const* textures, T3DVertexList* list,
             int primitives) override;
  bool DeviceGone() const override { return gone_; }

 private:
  int Call(const std::string& name);

  std::vector<std::string> calls_;
  std::vector<TDrawState> draws_;
  std::vector<int> primitives_;
  std::vector<std::vector<uint8_t>> vertices_;
  bool keepVertices_ = false;
  std::array<TMatrix, 3> transforms_{};
  TRef<TRecordingDevice> device_;
  int failNext_ = kDxOk;
  bool gone_ = false;
  int changes_ = 0;
  int textureBudget_ = -1;
  std::shared_ptr<int> liveTextures_ = std::make_shared<int>(0);
};

class TRecordingEngine : public T3DEngine {
 public:
  explicit TRecordingEngine(IClock& clock);

  std::vector<TRecordingAdapter>& Adapters() { return adapters_; }
  // The next device creation fails with `code`.
  void FailNextCreate(int code) { failCreate_ = code; }
  int DevicesMade() const { return devicesMade_; }

  int AdapterCount() override { return static_cast<int>(adapters_.size()); }
  TIntRect AdapterMonitor(int adapter) override;

 protected:
  bool FetchCaps(int adapter, TDeviceCaps& caps) override;
  bool DoDisplayMode(int adapter, TDisplayMode& mode) override;
  TRef<T3DRenderer> NewRenderer() override;
  int CreateDevice(T3DRenderer& renderer, TDrawDevice& device, TDevStore& store,
                   const TRendererSetup& setup) override;

 private:
  std::vector<TRecordingAdapter> adapters_;
  int failCreate_ = kDxOk;
  int devicesMade_ = 0;
};

}  // namespace dax::gfx
