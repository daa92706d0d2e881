// Inside the OpenGL backend: the GL header, the resource classes and the orientation rules.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "gfx/device/GlBackend.h"

namespace dax::gfx {

// Orientation, in one place. Textures hold their top row at v = 0 and FBO images keep the
// top row first, so an FBO target flips y in the pixel-to-viewport step (and with it the
// winding that counts as front); the window's default framebuffer is bottom-up. No
// half-pixel shift; depth 0..1 maps to GL's −1..1.
struct TGlOrientation {
  bool fbo;
  int targetHeight;
  // GL's y of the bottom edge of the band [top, top + height).
  int RowOf(int top, int height) const { return fbo ? top : targetHeight - top - height; }
  float FlipY() const { return fbo ? -1.0f : 1.0f; }
  GLenum FrontFace() const { return fbo ? GL_CCW : GL_CW; }
};

// A texture level or the window's default framebuffer as a render target.
class TGlTargetSurface : public T3DSurfaceRT {
 public:
  // The framebuffer to bind when drawing into it (0: the window's).
  virtual GLuint Framebuffer() = 0;
  virtual bool IsFbo() const = 0;
};

class TGlTexture : public T3DTexture, public TGlResource {
 public:
  TGlTexture(TGlDevice& device, int kind, int width, int height, int levels);
  bool Create();  // false with the GL status in `Status()`
  GLuint Name() const { return name_; }
  // The name to bind on the main context: waits first for an upload made on the loader one.
  GLuint DrawName();
  GLuint Framebuffer();
  int Status() const { return status_; }
  TRef<T3DSurface> Surface(int level) override;

  bool ReadLevel(int level, const TIntRect& rect, TBitmap& out);
  bool WriteLevel(int level, const TIntRect& rect, const TBitmap& in);
  TPixelFormat NaturalFormat() const;

  void Forget() override;
  void Remake() override;

 protected:
  ~TGlTexture() override;

 private:
  void Swizzle();
  // After uploads on the loader context: the main context waits on this before use.
  void FenceUpload();
  void WaitUpload();
  // With the right context current.
  bool ReadCurrent(int level, const TIntRect& rect, TBitmap& out);
  bool WriteCurrent(int level, const TIntRect& rect, const TBitmap& in);

  GLuint name_ = 0;
  GLuint fbo_ = 0;
  uint64_t generation_ = 0;
  GLsync fence_ = nullptr;
  int status_ = kDxOk;
  bool alphaOne_ = false;
  std::vector<TBitmap> shadow_;  // managed kinds: every level as last written
};

class TGlVolume : public TVolumeTexture, public TGlResource {
 public:
  TGlVolume(TGlDevice& device, int width, int height, int depth);
  bool Create();
  GLuint Name() const { return name_; }
  void Forget() override { name_ = 0; }
  void Remake() override { Create(); }

 protected:
  ~TGlVolume() override;
  bool Upload(const TBitmap& slices) override;

 private:
  GLuint name_ = 0;
  uint64_t generation_ = 0;
};

class TGlVertexList : public T3DVertexList, public TGlResource {
 public:
  TGlVertexList(TGlDevice& device, int count, int vertexSize, uint32_t fvf);
  GLuint Buffer() const { return buffer_; }
  void Forget() override { buffer_ = 0; }
  void Remake() override { Upload(); }

 protected:
  ~TGlVertexList() override;
  bool Upload() override;

 private:
  GLuint buffer_ = 0;
  uint64_t generation_ = 0;
};

// A pixel shader: its GLSL source linked with the common vertex stage.
class TGlShader : public T3DShader, public TGlResource {
 public:
  TGlShader(TGlDevice& device, bool pixel, const std::string& code);
  bool Build(std::string* log);
  GLuint Program() const { return program_; }
  void Forget() override { program_ = 0; }
  void Remake() override { Build(nullptr); }

 protected:
  ~TGlShader() override;

 private:
  GLuint program_ = 0;
  uint64_t generation_ = 0;
};

// Test hook behind TGlEngine::LoseDevice: every context goes.
void LoseAllGlDevices();

// Links the common vertex stage with a fragment stage; 0 and the log on failure.
GLuint LinkDrawProgram(const std::string& fragment, std::string* log);
// The fragment stage of a draw state's texture stages, and the key of its program.
std::string FixedFragmentSource(const TDrawState& state);
uint32_t FixedProgramKey(const TDrawState& state);

}  // namespace dax::gfx
