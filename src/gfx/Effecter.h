// Rendering slides into targets for transition effects, and the tiles that draw the
// effects' triangles.
#pragma once

namespace dax::gfx {

class T3DDrawer;

class TCustomD3DEffecter {
 public:
  explicit TCustomD3DEffecter(T3DDrawer& drawer) : drawer_(drawer) {}
  // The slide area's size: the pool of slide targets follows it.
  void Resize(int width, int height) { (void)width, (void)height; }

 private:
  T3DDrawer& drawer_;
};

}  // namespace dax::gfx
