#include "gfx/device/Camera3D.h"

namespace dax::gfx {

void TScreenCamera::Set(const TIntRect& viewport, const TCameraPoint& eye,
                        const TCameraValues& values) {
  viewport_ = viewport;
  eye_ = eye;
  values_ = values;
  const float width = static_cast<float>(viewport.Width());
  const float height = static_cast<float>(viewport.Height());
  const float baseWidth = values.baseWidth > 0 ? values.baseWidth : width;
  const float baseHeight = values.baseHeight > 0 ? values.baseHeight : height;
  scaleX_ = values.ratioX * width / baseWidth;
  scaleY_ = values.ratioY * height / baseHeight;

  // Eye space: x right, y up, z away from the eye; the screen plane at z = distance.
  pixelToViewport_ = TMatrix::Identity();
  pixelToViewport_.At(1, 1) = -1;
  pixelToViewport_.At(3, 0) = -(eye.x + values.offsetX);
  pixelToViewport_.At(3, 1) = eye.y + values.offsetY;
  pixelToViewport_.At(3, 2) = eye.z;

  // The base size at the screen plane fills the viewport (times the ratios).
  const float q = kFarPlane / (kFarPlane - kNearPlane);
  projection_ = TMatrix{};
  projection_.m.fill(0);
  projection_.At(0, 0) = 2 * eye.z * values.ratioX / baseWidth;
  projection_.At(1, 1) = 2 * eye.z * values.ratioY / baseHeight;
  projection_.At(2, 2) = q;
  projection_.At(2, 3) = 1;
  projection_.At(3, 2) = -kNearPlane * q;
}

bool TScreenCamera::Project(const TPoint3& point, TPoint3& out) const {
  const float depth = point.z + eye_.z;
  if (!(depth > kNearPlane)) return false;
  const float k = eye_.z / depth;
  const float centreX = static_cast<float>(viewport_.left) + viewport_.Width() / 2.0f;
  const float centreY = static_cast<float>(viewport_.top) + viewport_.Height() / 2.0f;
  out.x = centreX + scaleX_ * (point.x - eye_.x - values_.offsetX) * k;
  out.y = centreY + scaleY_ * (point.y - eye_.y - values_.offsetY) * k;
  out.z = 0;
  return true;
}

bool TScreenCamera::Unproject(float x, float y, float z, TPoint3& out) const {
  const float depth = z + eye_.z;
  // A zero ratio squeezes the scene to a line: no point to give back.
  if (!(depth > kNearPlane) || scaleX_ == 0 || scaleY_ == 0) return false;
  const float k = depth / eye_.z;
  const float centreX = static_cast<float>(viewport_.left) + viewport_.Width() / 2.0f;
  const float centreY = static_cast<float>(viewport_.top) + viewport_.Height() / 2.0f;
  out.x = (x - centreX) / scaleX_ * k + eye_.x + values_.offsetX;
  out.y = (y - centreY) / scaleY_ * k + eye_.y + values_.offsetY;
  out.z = z;
  return true;
}

bool TScreenCamera::FrontFacing(const TPoint3& a, const TPoint3& b, const TPoint3& c) const {
  TPoint3 pa, pb, pc;
  if (!Project(a, pa) || !Project(b, pb) || !Project(c, pc)) return false;
  // The normal of the plane through the projected corners; they all lie in z = 0, so only
  // its z component is left.
  const float normalZ = (pb.x - pa.x) * (pc.y - pa.y) - (pb.y - pa.y) * (pc.x - pa.x);
  return normalZ > 0;
}

}  // namespace dax::gfx
