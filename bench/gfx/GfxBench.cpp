// A 1920 × 1080 frame of two full-screen textured quads blended at 50 %: through the
// screen and Draw, against a minimal raw-GL program drawing the same frame. glFinish ends
// every frame on both sides; no pacing.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstring>
#include <random>

#include "foundation/Clock.h"
#include "gfx/device/GlBackend.h"
#include "gfx/device/Screen3D.h"
#include "platform/EglContext.h"

namespace dax::gfx {
namespace {

// These sizes are shared by the EGL host, the textures and the quads, so each texel lands on
// exactly one screen pixel on both sides.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Fills every pixel with an opaque colour: alpha is forced to 0xFF and only the low 24 bits come
// from the Mersenne Twister. Both benchmarks use seeds 1 and 2, so they blend the same two
// pictures.
TBitmap Noise(uint32_t seed) {
  std::mt19937 random(seed);
  TBitmap b(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) b.SetPixel(x, y, 0xFF000000u | (random() & 0xFFFFFF));
  }
  return b;
}

// One vertex as laid out for the flags and stride passed to CreateVertexList: screen position with
// rhw, a packed colour and one u/v pair.
struct TVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

void BM_BlendOurs(benchmark::State& state) {
  platform::TEglHost host(kWidth, kHeight);
  if (!host.Open(nullptr)) {
    state.SkipWithError("no EGL");
    return;
  }
  TMonotonicClock clock;
  auto engine = MakeRef<TGlEngine>(clock, host);
  auto device = MakeRef<TDrawDevice>(0, TIntRect{0, 0, kWidth, kHeight}, false);
  T3DScreen screen(engine.Get());
  screen.Attach(device.Get());
  // The textures and vertex list are made inside this setup scene. A false BeginScene here means
  // no renderer, so the benchmark skips.
  if (!screen.BeginScene()) {
    state.SkipWithError("no renderer");
    return;
  }
  T3DRenderer& r = *screen.Renderer();
  r.SetPacing(false);
  TRef<T3DTexture> textures[2];
  for (uint32_t i = 0; i < 2; ++i) {
    textures[i] = r.CreateTexture(kTexManagedArgb, kWidth, kHeight, 1);
    textures[i]->Surface(0)->WriteBitmap(Noise(i + 1), 0, 0);
  }
  auto quad = r.CreateVertexList(4, sizeof(TVertex), kFvfXyzRhw | kFvfDiffuse | FvfTex(1));
  quad->SetPrimitiveType(TPrimitive::TriangleStrip);
  const float w = kWidth, h = kHeight;
  // Alpha 0x80 is 128/255, about 0.502, which gives the 50 % blend; the RGB part is white.
  const uint32_t half = 0x80FFFFFF;
  // Strip order top-left, top-right, bottom-left, bottom-right, with u/v spanning 0..1 over the
  // full w × h. The two triangles therefore cover the screen with one texel per pixel.
  const TVertex v[4] = {{0, 0, 0, 1, half, 0, 0},
                        {w, 0, 0, 1, half, 1, 0},
                        {0, h, 0, 1, half, 0, 1},
                        {w, h, 0, 1, half, 1, 1}};
  std::memcpy(quad->Lock(), v, sizeof(v));
  quad->Unlock();
  // Closes the setup scene with false; only the measured frames end with EndScene(true).
  screen.EndScene(false);
  for (auto _ : state) {
    screen.BeginScene();
    for (auto& t : textures) {
      T3DTexture* stage[] = {t.Get()};
      // Two primitives of the strip form one quad per texture, so the second picture is drawn over
      // the first.
      r.Draw(stage, 1, kDrawTextured | kDrawModulateAlpha, quad.Get(), 2);
    }
    screen.EndScene(true);
    glFinish();
  }
}
BENCHMARK(BM_BlendOurs)->Unit(benchmark::kMillisecond);

// Compiles one stage from a single source string; the null length array means the string ends at
// its NUL.
GLuint Shader(GLenum kind, const char* source) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  return s;
}

void BM_BlendRaw(benchmark::State& state) {
  platform::TEglHost host(kWidth, kHeight);
  std::string error;
  auto context = host.CreateContext(0, &error);
  if (!context || !context->MakeCurrent()) {
    state.SkipWithError("no EGL");
    return;
  }
  GLuint program = glCreateProgram();
  // aPos runs over the unit square and doubles as the texture coordinate. For example, (1, 1) maps
  // to clip (1, 1), and (0, 0) maps to (-1, -1).
  glAttachShader(program, Shader(GL_VERTEX_SHADER, R"(#version 330 core
layout(location = 0) in vec2 aPos;
out vec2 vTex;
void main() { vTex = aPos; gl_Position = vec4(aPos * 2.0 - 1.0, 0.0, 1.0); }
)"));
  // The constant 0.5 alpha together with SRC_ALPHA / ONE_MINUS_SRC_ALPHA gives the same half blend
  // as the vertex colour on the other side.
  glAttachShader(program, Shader(GL_FRAGMENT_SHADER, R"(#version 330 core
in vec2 vTex;
uniform sampler2D s0;
out vec4 fragColor;
void main() { fragColor = vec4(texture(s0, vTex).rgb, 0.5); }
)"));
  glLinkProgram(program);
  GLuint target, fbo, textures[2], vao, buffer;
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  // A 1920 × 1080 texture with no data, attached to the framebuffer object, so the raw side
  // renders offscreen at the same size.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glGenTextures(2, textures);
  for (uint32_t i = 0; i < 2; ++i) {
    TBitmap b = Noise(i + 1);
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 b.Bytes().data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // With MAX_LEVEL 0 and linear filters the texture is complete without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  }
  const float corners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glUseProgram(program);
  glViewport(0, 0, kWidth, kHeight);
  glEnable(GL_BLEND);
  // After both draws a pixel holds 0.5·t2 + 0.25·t1 + 0.25·(what was there before).
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (auto _ : state) {
    for (GLuint t : textures) {
      glBindTexture(GL_TEXTURE_2D, t);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glFlush();
    glFinish();
  }
  glDeleteBuffers(1, &buffer);
  glDeleteVertexArrays(1, &vao);
  glDeleteTextures(2, textures);
  glDeleteTextures(1, &target);
  glDeleteFramebuffers(1, &fbo);
  glDeleteProgram(program);
}
BENCHMARK(BM_BlendRaw)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dax::gfx

BENCHMARK_MAIN();
