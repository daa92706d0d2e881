#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/Assert.h"
#include "gfx/compose/Drawer3D.h"
#include "gfx/compose/VideoTexture.h"

namespace dax::gfx {

namespace {

// Frames larger than this on a side are not video.
constexpr int kMaxVideoSide = 8192;
// The lookup volumes of the video shaders.
constexpr int kFirstVolumeStage = 3;
constexpr int kSecondVolumeStage = 4;

struct TCameraQuad {
  TShaderId shader = TShaderId::Count;
  std::array<T3DTexture*, 3> textures{};
  int textureCount = 0;
  TVolumeTexture* first = nullptr;
  TVolumeTexture* second = nullptr;
  std::vector<std::array<float, 4>> constants;
  std::array<TPoint3, 4> corners;  // world points
  TUvRect uv;
  uint32_t color = 0xFFFFFFFF;
};

// One quad in world space through a pixel shader: the camera's projection, unlike
// DrawShaded, which works in target pixels.
bool DrawCameraQuad(T3DDrawer& drawer, T3DVertexList& list, const TCameraQuad& quad) {
  T3DRenderer* renderer = drawer.Renderer();
  if (!renderer) return false;
  drawer.Screen().FlushBatch();
  drawer.UseCamera();
  T3DShader* shader = drawer.Shader(quad.shader);
  if (!shader) return false;
  const float us[4] = {quad.uv.u0, quad.uv.u1, quad.uv.u1, quad.uv.u0};
  const float vs[4] = {quad.uv.v0, quad.uv.v0, quad.uv.v1, quad.uv.v1};
  std::array<TScreenVertex, 4> v;
  for (size_t i = 0; i < 4; ++i) {
    v[i] = {quad.corners[i].x, quad.corners[i].y, quad.corners[i].z, quad.color, us[i], vs[i]};
  }
  uint8_t* data = list.Lock();
  if (!data) return false;
  const TScreenVertex triangles[6] = {v[0], v[1], v[2], v[0], v[2], v[3]};
  std::memcpy(data, triangles, sizeof(triangles));
  list.Unlock();
  bool ok = renderer->SetShader(shader);
  if (ok && !quad.constants.empty()) {
    ok = renderer->SetShaderConstants(true, 0, quad.constants.front().data(),
                                      static_cast<int>(quad.constants.size()));
  }
  ok = ok && renderer->SetVolumeTexture(kFirstVolumeStage, quad.first) &&
       renderer->SetVolumeTexture(kSecondVolumeStage, quad.second);
  ok = ok && renderer->Draw(quad.textures.data(), quad.textureCount,
                            kDrawTextured | kDrawModulateAlpha, &list, 2);
  renderer->SetShader(nullptr);
  renderer->SetVolumeTexture(kFirstVolumeStage, nullptr);
  renderer->SetVolumeTexture(kSecondVolumeStage, nullptr);
  return ok;
}

}  // namespace

// YUV planes need the plane shaders, so a YUV clip on a device of class 0 gets an RGBA
// texture, its frames converted on upload: the failure rule for that class, which keeps
// the picture's colour. The one grey texture is left for devices that run the shaders
// but refuse L8 textures (found when the planes are made).
TRef<TVideoFrameBuffer> T3DDrawer::CreateVideoTexture(int width, int height, TVideoFormat format) {
  if (width <= 0 || height <= 0 || width > kMaxVideoSide || height > kMaxVideoSide) return nullptr;
  const TVideoStorage storage =
      format == TVideoFormat::Rgba || GpuClass() == 0 ? TVideoStorage::Rgba : TVideoStorage::Planes;
  return MakeRef<T3DYUV>(*this, width, height, storage);
}

void T3DDrawer::DrawVideo(TVideoFrameBuffer& frames, const TPlacement& placement,
                          const TVideoDrawParams& params) {
  auto* video = dynamic_cast<T3DYUV*>(&frames);
  if (!video || video->Drawer() != this) {
    ReportAssertion("Video set is not a video set", __FILE__, __LINE__);
    return;
  }
  if (!IsReady() || placement.source.Empty()) return;
  const TFloatRect& r = placement.source;
  std::array<TPoint3, 4> world;
  const float xs[4] = {r.left, r.right, r.right, r.left};
  const float ys[4] = {r.top, r.top, r.bottom, r.bottom};
  for (size_t i = 0; i < 4; ++i) world[i] = World(PlacementPoint(placement, xs[i], ys[i]));
  std::array<T3DTexture*, 3> textures{};
  int count = 0;
  if (!video->Prepare(textures, count)) return;
  TrackDirty(world.data(), 4);
  UseCamera();
  // The source rectangle is in the clip's pixels.
  const float w = static_cast<float>(video->Width());
  const float h = static_cast<float>(video->Height());
  const auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  const TUvRect uv{unit(r.left / w), unit(r.top / h), unit(r.right / w), unit(r.bottom / h)};
  // Opacity × 2.55, as 255 / 100 so that 50 % gives 128 like the other opacities.
  const auto alpha = static_cast<uint32_t>(
      std::lround(std::clamp(params.opacity, 0.0f, 100.0f) * 255.0f / 100.0f));
  const uint32_t color = alpha << 24 | 0x00FFFFFFu;
  if (video->Storage() != TVideoStorage::Planes) {
    screen_->DrawQuad(textures[0], world, uv, color, kDrawModulateAlpha);
    return;
  }
  TVolumeTexture* first = nullptr;
  TVolumeTexture* second = nullptr;
  float blend = 0;
  if (TCustomColoringTexture* table = GradingTexture(params.grading.first)) {
    first = table->Volume();
    TCustomColoringTexture* other = GradingTexture(params.grading.second);
    second = other ? other->Volume() : first;
    blend = params.grading.blend;
  }
  if (!first || !second) {
    first = second = T3DYUV::ConversionVolume(*this, video->Height())->Volume();
    blend = 0;
  }
  T3DVertexList* list = video->QuadList();
  if (!first || !list) return;
  const TVideoShaderPlan plan = PlanVideoShader(params, video->Height(), blend);
  TCameraQuad quad;
  quad.shader = plan.shader;
  quad.textures = textures;
  quad.textureCount = count;
  quad.first = first;
  quad.second = second;
  quad.constants = plan.constants;
  quad.corners = world;
  quad.uv = uv;
  quad.color = color;
  DrawCameraQuad(*this, *list, quad);
}

}  // namespace dax::gfx
