// The screen's camera: pixel coordinates (x right, y down, z into the screen) seen from an
// eye in front of the screen plane z = 0, through a left-handed perspective.
#pragma once

#include "gfx/device/DeviceTypes.h"

namespace dax::gfx {

struct TPoint3 {
  float x = 0;
  float y = 0;
  float z = 0;
};

constexpr float kNearPlane = 0.01f;
constexpr float kFarPlane = 1000000.0f;

// Where the eye is: (x, y) over the screen plane, z its distance in front of it (the eye
// sits at z = −distance). A distance of 0 has no perspective and is refused.
struct TCameraPoint {
  float x = 0;
  float y = 0;
  float z = 0;
};

// The camera values: the scene moved by the offsets, zoomed by the ratios, and laid out for
// the base size (0: the viewport's), which the viewport is scaled to.
struct TCameraValues {
  float offsetX = 0;
  float offsetY = 0;
  float ratioX = 1.0f;
  float ratioY = 1.0f;
  float baseWidth = 0;
  float baseHeight = 0;
};

class TScreenCamera {
 public:
  // Recomputes both matrices. The viewport must not be empty; the eye's distance not 0.
  void Set(const TIntRect& viewport, const TCameraPoint& eye, const TCameraValues& values);

  // The left-handed perspective and the pixel-to-viewport matrix (row vectors).
  const TMatrix& Projection() const { return projection_; }
  const TMatrix& PixelToViewport() const { return pixelToViewport_; }

  // A point through the eye onto the screen plane, in target pixels (z = 0); false when it
  // is not in front of the eye.
  bool Project(const TPoint3& point, TPoint3& out) const;
  // The point at depth `z` that projects onto screen pixel (x, y); false when that depth is
  // not in front of the eye.
  bool Unproject(float x, float y, float z, TPoint3& out) const;
  // The triangle shows its front: its projected corners run clockwise on screen (y down),
  // the winding the device keeps when it culls counter-clockwise ones.
  bool FrontFacing(const TPoint3& a, const TPoint3& b, const TPoint3& c) const;

 private:
  TIntRect viewport_;
  TCameraPoint eye_;
  TCameraValues values_;
  float scaleX_ = 1;  // screen pixels per eye-space unit on the screen plane
  float scaleY_ = 1;
  TMatrix projection_;
  TMatrix pixelToViewport_;
};

}  // namespace dax::gfx
