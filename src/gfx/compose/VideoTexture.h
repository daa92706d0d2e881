// The textures of a video clip: planes of luma and chroma, one RGBA picture, or a grey one;
// the lookup volumes that turn YUV into RGB, and the shader a video frame is drawn with.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "gfx/compose/Drawer3D.h"

namespace dax::gfx {

class T3DDrawer;

// Limited-range YUV to RGB: BT.601 for standard definition, BT.709 from 720 lines on.
enum class TVideoStandard { Bt601, Bt709 };
TVideoStandard VideoStandardFor(int height);
// R, G, B (0..255, not clamped) of 8-bit limited-range Y, U (Cb) and V (Cr).
std::array<double, 3> YuvToRgb(TVideoStandard standard, double y, double u, double v);

// The lookup table of the conversion, laid out for TCustomColoringTexture: the volume is
// sampled at (V, U, Y), so lattice entry (v, u, y) sits at pixel (v, y × 32 + u) and holds
// the RGB of that YUV, opaque.
std::shared_ptr<const TBitmap> MakeVideoTable(int height);

// The shader of a video frame and its constants from register 0.
struct TVideoShaderPlan {
  TShaderId shader = TShaderId::ColorGradeVideo;
  std::vector<std::array<float, 4>> constants;
};
TVideoShaderPlan PlanVideoShader(const TVideoDrawParams& params, int planeHeight, float blend);

// What a clip's frames are kept in: three L8 planes for the YUV shaders, one RGBA picture,
// or one R5G6B5 grey picture of the luma.
enum class TVideoStorage { Planes, Rgba, Grey };

// The frame buffer CreateVideoTexture makes. The last frame is kept in the textures' own
// formats so that the device textures can be made again after the device went away.
class T3DYUV : public TVideoFrameBuffer, public TScreenResource {
 public:
  T3DYUV(T3DDrawer& drawer, int width, int height, TVideoStorage storage);

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // False (and the frame before kept) for a frame of another size or a plane too short.
  bool Upload(const TYUVImage& frame) override;
  bool Upload(const TBitmap& frame) override;

  TVideoStorage Storage() const { return storage_; }
  T3DDrawer* Drawer() const { return drawer_.Get(); }
  bool HasFrame() const { return hasFrame_; }
  // The device textures (made and filled when missing) for drawing; false when there is no
  // frame yet or they cannot be made.
  bool Prepare(std::array<T3DTexture*, 3>& textures, int& count);
  const std::vector<TRef<T3DTexture>>& DeviceTextures() const { return textures_; }
  // Six vertices for the shaded quad, released with the device.
  T3DVertexList* QuadList();
  void ReleaseDevice() override;

  // The conversion volume of a clip of `height` lines, made once per drawer and standard.
  static TCustomColoringTexture* ConversionVolume(T3DDrawer& drawer, int height);

 protected:
  void Dispose() override;

 private:
  bool MakeTextures();
  bool WriteTextures();
  void ToGrey();
  void Keep(std::vector<TBitmap> frame);

  // First, so that the textures go before the drawer and its screen.
  TRef<T3DDrawer> drawer_;
  int width_;
  int height_;
  TVideoStorage storage_;
  std::vector<TBitmap> frame_;  // by texture, in its format
  bool hasFrame_ = false;
  std::vector<TRef<T3DTexture>> textures_;
  TRef<T3DVertexList> quadList_;
};

}  // namespace dax::gfx
