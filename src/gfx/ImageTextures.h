// Picture textures: tiles of nine sizes shared by all pictures, and per picture the tiled
// textures of each drawing key.
#pragma once

namespace dax::gfx {

class T3DDrawer;

class TTextureManager6 {
 public:
  explicit TTextureManager6(T3DDrawer& drawer) : drawer_(drawer) {}
  // Every device texture goes (a lost device, Close); tiles are uploaded again when drawn.
  void ReleaseDevice() {}

 private:
  T3DDrawer& drawer_;
};

}  // namespace dax::gfx
