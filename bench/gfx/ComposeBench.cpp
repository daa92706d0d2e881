// A 1920 × 1080 slide of 20 pictures of 640 × 480 (placed, turned, 80 % opacity), two of them
// blurred with radius 20: through T3DDrawer, against a raw-GL peer drawing the same pictures
// as one texture each with the same blur passes (the same shaders and target sizes).
// Argument 0 draws the frame without blurs. glFinish ends every frame; no pacing.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "foundation/Clock.h"
#include "gfx/compose/Drawer3D.h"
#include "gfx/device/GlBackend.h"
#include "gfx/device/Shaders.h"
#include "platform/EglContext.h"

namespace dax::gfx {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPictures = 20;
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;
constexpr float kBlurRadius = 20;

// Only pictures 3 and 12 are blurred, and only in the run with argument 1.
bool Blurred(int i, bool blurs) {
  return blurs && (i == 3 || i == 12);
}

// Random opaque pixels from a fixed seed; both sides call this with seed i + 1, so they draw the
// same bitmaps.
TBitmap Picture(uint32_t seed) {
  std::mt19937 random(seed);
  TBitmap b(kPictureWidth, kPictureHeight);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) b.SetPixel(x, y, 0xFF000000u | (random() & 0xFFFFFF));
  }
  return b;
}

// Picture i: half size, centred in cell i of a 5 × 4 grid, turned by 10° + 7° × i.
TPlacement Place(int i) {
  // Picture 0 turns by 10° and picture 19 by 143°.
  const float angle = static_cast<float>((10.0 + 7.0 * i) * M_PI / 180.0);
  const float scale = 0.5f;
  TPlacement p;
  // Centres of 384 × 270 cells: picture 7, in column 2 and row 1, lands at (960, 405).
  p.position = {(static_cast<float>(i % 5) + 0.5f) * kWidth / 5.0f,
                (static_cast<float>(i / 5) + 0.5f) * kHeight / 4.0f, 0};
  // Axes of length 0.5 show each 640 × 480 picture as 320 × 240 on screen.
  p.xAxis = {std::cos(angle) * scale, std::sin(angle) * scale, 0};
  p.yAxis = {-std::sin(angle) * scale, std::cos(angle) * scale, 0};
  p.pivotX = kPictureWidth / 2.0f;
  p.pivotY = kPictureHeight / 2.0f;
  p.source = {0, 0, kPictureWidth, kPictureHeight};
  return p;
}

// Screen corners in the order of source (0,0), (w,0), (w,h), (0,h); the peer draws its quad and
// finds the blur's dirty box from them.
std::array<TPoint3, 4> PlacedCorners(int i) {
  const TPlacement p = Place(i);
  return {PlacementPoint(p, 0, 0), PlacementPoint(p, kPictureWidth, 0),
          PlacementPoint(p, kPictureWidth, kPictureHeight), PlacementPoint(p, 0, kPictureHeight)};
}

// Draws its image at opacity 80 and reports its blur to the drawer through BlurOrSharpen.
class TPictureItem : public TDrawItem {
 public:
  image::TImage image;
  TPlacement placement;
  float blur = 0;
  void Draw(TDeviceDrawer& drawer) override {
    TImageDrawParams params;
    params.opacity = 80;
    drawer.DrawImage(image, placement, params);
  }
  float BlurOrSharpen() const override { return blur; }
};

// Sets the camera to the whole frame, clears to opaque black, then hands each picture to DrawItem
// in list order.
class TSlide : public TDrawItem {
 public:
  std::vector<TRef<TPictureItem>> items;
  void Draw(TDeviceDrawer& drawer) override {
    drawer.SetCamera({0, 0, kWidth, kHeight}, kWidth, kHeight, false);
    drawer.Clear(0xFF000000);
    for (const auto& item : items) drawer.DrawItem(*item);
  }
};

void BM_ComposeOurs(benchmark::State& state) {
  // Argument 1 runs with the two blurs and argument 0 runs without them.
  const bool blurs = state.range(0) != 0;
  platform::TEglHost host(kWidth, kHeight);
  if (!host.Open(nullptr)) {
    state.SkipWithError("no EGL");
    return;
  }
  TMonotonicClock clock;
  auto engine = MakeRef<TGlEngine>(clock, host);
  auto device = MakeRef<TDrawDevice>(0, TIntRect{0, 0, kWidth, kHeight}, false);
  auto drawer = MakeRef<T3DDrawer>(engine.Get());
  drawer->Attach(device.Get());
  TSlide slide;
  for (int i = 0; i < kPictures; ++i) {
    auto item = MakeRef<TPictureItem>();
    item->image = image::TImage(MakeRef<image::TWrapperBitmapStore>(
        "p" + std::to_string(i), Picture(static_cast<uint32_t>(i + 1))));
    item->placement = Place(i);
    // Blur values come in thousandths of a pixel.
    item->blur = Blurred(i, blurs) ? kBlurRadius * 1000 : 0;
    slide.items.push_back(item);
  }
  // The first frame makes the renderer and uploads the tiles.
  drawer->DrawItem(slide);
  if (!drawer->IsReady()) {
    state.SkipWithError("no renderer");
    return;
  }
  // Pacing is turned off, and the first frame's GPU work is drained before timing starts.
  drawer->Renderer()->SetPacing(false);
  glFinish();
  for (auto _ : state) {
    drawer->DrawItem(slide);
    // glFinish waits until the GPU has finished the frame, so GPU time is part of each
    // measurement.
    glFinish();
  }
}
BENCHMARK(BM_ComposeOurs)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

GLuint Compile(GLenum kind, const std::string& source) {
  GLuint s = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  return s;
}

// Maps pixel positions to clip space with y flipped: with size 1920 × 1080, (0, 0) goes to (−1, 1)
// and (1920, 1080) to (1, −1). All four texture outputs carry the same coordinate, so any fragment
// shader reading vTex0 to vTex3 links with it.
const char* kPeerVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTex;
layout(location = 2) in float aAlpha;
uniform vec2 size;
out vec4 vColor;
out vec2 vTex0;
out vec2 vTex1;
out vec2 vTex2;
out vec2 vTex3;
void main() {
  vColor = vec4(1.0, 1.0, 1.0, aAlpha);
  vTex0 = aTex;
  vTex1 = aTex;
  vTex2 = aTex;
  vTex3 = aTex;
  gl_Position = vec4(aPos.x / size.x * 2.0 - 1.0, 1.0 - aPos.y / size.y * 2.0, 0.0, 1.0);
}
)";

// Samples unit 0 and multiplies by the vertex colour, which is white with the vertex's alpha of
// 0.8.
const char* kPeerPicture = R"(#version 330 core
in vec4 vColor;
in vec2 vTex0;
in vec2 vTex1;
in vec2 vTex2;
in vec2 vTex3;
uniform sampler2D s0;
out vec4 fragColor;
void main() { fragColor = texture(s0, vTex0) * vColor; }
)";

GLuint Program(const std::string& fragment) {
  GLuint program = glCreateProgram();
  glAttachShader(program, Compile(GL_VERTEX_SHADER, kPeerVertex));
  glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fragment));
  glLinkProgram(program);
  return program;
}

// A texture with a framebuffer that draws into it; Pass uses the texture size to turn pixel
// rectangles into texture coordinates.
struct TPeerTarget {
  GLuint texture = 0;
  GLuint fbo = 0;
  int texWidth = 0;
  int texHeight = 0;
};

TPeerTarget MakeTarget(int width, int height) {
  TPeerTarget t;
  t.texWidth = width;
  t.texHeight = height;
  glGenTextures(1, &t.texture);
  glBindTexture(GL_TEXTURE_2D, t.texture);
  // Null data only allocates storage; max level 0 makes the texture usable with linear filtering
  // and no mipmaps.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glGenFramebuffers(1, &t.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
  return t;
}

// Five floats, 20 bytes, matching the attribute offsets 0, 8 and 16 set in TPeer.
struct TPeerVertex {
  float x, y, u, v, alpha;
};

class TPeer {
 public:
  // The vertex array and buffer stay bound for the peer's lifetime, and Quad relies on the buffer
  // being bound when it uploads.
  TPeer() {
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(TPeerVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(TPeerVertex),
                          reinterpret_cast<void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(TPeerVertex),
                          reinterpret_cast<void*>(4 * sizeof(float)));
    picture_ = Program(kPeerPicture);
    // The blur passes use the project's shader sources by name, so both sides run the same blur
    // code.
    blurH_ = Program(ShaderCode(*FindShader("gauss_blur_h7")));
    blurV_ = Program(ShaderCode(*FindShader("gauss_blur_v7")));
    back_ = MakeTarget(kWidth, kHeight);
    // The drawer's pools: each side a power of two, the half pool half of the full one.
    full_ = MakeTarget(2048, 2048);
    half_[0] = MakeTarget(1024, 1024);
    half_[1] = MakeTarget(1024, 1024);
    for (int i = 0; i < kPictures; ++i) {
      TBitmap b = Picture(static_cast<uint32_t>(i + 1));
      GLuint t;
      glGenTextures(1, &t);
      glBindTexture(GL_TEXTURE_2D, t);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kPictureWidth, kPictureHeight, 0, GL_BGRA,
                   GL_UNSIGNED_BYTE, b.Bytes().data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      pictures_.push_back(t);
    }
    // Blending stays on for every draw, and each draw path sets its own blend function.
    glEnable(GL_BLEND);
  }

  void Frame(bool blurs) {
    Bind(back_, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (int i = 0; i < kPictures; ++i) {
      if (Blurred(i, blurs)) {
        BlurPicture(i);
      } else {
        // Set again for each sharp picture because BlurPicture leaves a different blend function
        // in place.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        DrawPicture(i);
      }
    }
    glFinish();
  }

 private:
  // Binds the target and records the viewport size that Use passes to the vertex shader, so it
  // must come before Use.
  void Bind(const TPeerTarget& t, int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glViewport(0, 0, width, height);
    width_ = static_cast<float>(width);
    height_ = static_cast<float>(height);
  }
  // Two triangles, 0-1-2 and 0-2-3, uploaded fresh on each draw.
  void Quad(const std::array<TPeerVertex, 4>& v) {
    const TPeerVertex triangles[6] = {v[0], v[1], v[2], v[0], v[2], v[3]};
    glBufferData(GL_ARRAY_BUFFER, sizeof(triangles), triangles, GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, 6);
  }
  // Uniform locations are looked up on each call, and the sampler always reads texture unit 0.
  void Use(GLuint program) {
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "size"), width_, height_);
    glUniform1i(glGetUniformLocation(program, "s0"), 0);
  }
  void DrawPicture(int i) {
    const auto c = PlacedCorners(i);
    Use(picture_);
    glBindTexture(GL_TEXTURE_2D, pictures_[static_cast<size_t>(i)]);
    Quad({TPeerVertex{c[0].x, c[0].y, 0, 0, 0.8f},
          {c[1].x, c[1].y, 1, 0, 0.8f},
          {c[2].x, c[2].y, 1, 1, 0.8f},
          {c[3].x, c[3].y, 0, 1, 0.8f}});
  }
  // Clears to transparent black; it binds the framebuffer but leaves the viewport alone, so a Bind
  // follows it.
  void Clear(const TPeerTarget& t) {
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // A rectangle of `from` drawn through `program` into the current target.
  void Pass(GLuint program, const TPeerTarget& from, const TFloatRect& area, float scale,
            const float* data1, float data2) {
    // `c` gets the four weights and `c[1]` the step in its first component. Texture coordinates
    // are the area divided by the source size, and destination pixels are the area times scale: a
    // left edge of 100 in full_ reads u = 100/2048 and, at scale 0.5, lands at x = 50.
    Use(program);
    glUniform4fv(glGetUniformLocation(program, "c"), 1, data1);
    const float step[4] = {data2, 0, 0, 0};
    glUniform4fv(glGetUniformLocation(program, "c[1]"), 1, step);
    glBindTexture(GL_TEXTURE_2D, from.texture);
    const float w = static_cast<float>(from.texWidth), h = static_cast<float>(from.texHeight);
    const TFloatRect d{area.left * scale, area.top * scale, area.right * scale,
                       area.bottom * scale};
    Quad({TPeerVertex{d.left, d.top, area.left / w, area.top / h, 1},
          {d.right, d.top, area.right / w, area.top / h, 1},
          {d.right, d.bottom, area.right / w, area.bottom / h, 1},
          {d.left, d.bottom, area.left / w, area.bottom / h, 1}});
  }
  void BlurPicture(int i) {
    // 1: the picture alone into the full-size target, and where it drew.
    Clear(full_);
    Bind(full_, kWidth, kHeight);
    // Colour is weighted by source alpha and alpha accumulates, so over the cleared target the
    // picture ends premultiplied, ready for the later ONE, ONE_MINUS_SRC_ALPHA passes.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    DrawPicture(i);
    const auto c = PlacedCorners(i);
    // The box around the four corners, clipped to the frame and rounded out to whole pixels.
    TFloatRect dirty{1e9f, 1e9f, -1e9f, -1e9f};
    for (const TPoint3& p : c) {
      dirty = {std::min(dirty.left, p.x), std::min(dirty.top, p.y), std::max(dirty.right, p.x),
               std::max(dirty.bottom, p.y)};
    }
    dirty = {std::floor(std::max(dirty.left, 0.0f)), std::floor(std::max(dirty.top, 0.0f)),
             std::ceil(std::min(dirty.right, 1.0f * kWidth)),
             std::ceil(std::min(dirty.bottom, 1.0f * kHeight))};
    const TFloatRect halfDirty{dirty.left / 2, dirty.top / 2, dirty.right / 2, dirty.bottom / 2};
    // 2: down to half size.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    Clear(half_[0]);
    Bind(half_[0], kWidth / 2, kHeight / 2);
    // Weights {0, 0, 0, 1} with step 0 at scale 0.5: a box from 100 to 740 in full_ is written
    // from 50 to 370 in half_[0].
    const float copy[4] = {0, 0, 0, 1};
    Pass(blurV_, full_, dirty, 0.5f, copy, 0);
    // 3: radius 20 is g = 10: one pass pair at step 1, the final pair at step 2.
    const auto weights = [](float w, float* out) {
      out[0] = 0.065722f * w;
      out[1] = 0.108356f * w;
      out[2] = 0.17865f * w;
      out[3] = 0.294544f * w + (1 - w);
    };
    // About 0.515, used as the weight of the step-2 pair.
    const float finalWeight = static_cast<float>(std::log2(10.0 / 7.0));
    const struct {
      bool horizontal;
      int step;
      float weight;
    } passes[] = {{true, 1, 1}, {false, 1, 1}, {true, 2, finalWeight}, {false, 2, finalWeight}};
    int from = 0;
    for (size_t n = 0; n < 4; ++n) {
      // The area grows by 7 pixels per step, 7 at step 1 and 14 at step 2, clipped to the 960 ×
      // 540 half frame.
      const float widen = 7.0f * static_cast<float>(passes[n].step);
      const TFloatRect area{std::max(halfDirty.left - widen, 0.0f),
                            std::max(halfDirty.top - widen, 0.0f),
                            std::min(halfDirty.right + widen, kWidth / 2.0f),
                            std::min(halfDirty.bottom + widen, kHeight / 2.0f)};
      float data[4];
      weights(passes[n].weight, data);
      const TPeerTarget& source = half_[from];
      const bool last = n == 3;
      if (last) {
        // The last pass writes into back_ at scale 2, so half-size positions land back on
        // full-frame pixels and blend over the pictures already drawn.
        Bind(back_, kWidth, kHeight);
      } else {
        Clear(half_[1 - from]);
        Bind(half_[1 - from], kWidth / 2, kHeight / 2);
      }
      Pass(passes[n].horizontal ? blurH_ : blurV_, source, area, last ? 2.0f : 1.0f, data,
           static_cast<float>(passes[n].step) / 1024.0f);
      // Ping-pong: the passes read half_[0], half_[1], half_[0] and half_[1] in turn, and the
      // first three write into the other target.
      from = 1 - from;
    }
  }

  // Programs, the shared vertex array and buffer, the frame and blur targets, and one texture per
  // picture; width_ and height_ follow the last Bind.
  GLuint vao_ = 0, buffer_ = 0, picture_ = 0, blurH_ = 0, blurV_ = 0;
  TPeerTarget back_, full_, half_[2];
  std::vector<GLuint> pictures_;
  float width_ = kWidth, height_ = kHeight;
};

void BM_ComposeRaw(benchmark::State& state) {
  const bool blurs = state.range(0) != 0;
  platform::TEglHost host(kWidth, kHeight);
  std::string error;
  auto context = host.CreateContext(0, &error);
  if (!context || !context->MakeCurrent()) {
    state.SkipWithError("no EGL");
    return;
  }
  TPeer peer;
  // The first frame runs outside the timing, as in BM_ComposeOurs.
  peer.Frame(blurs);
  for (auto _ : state) peer.Frame(blurs);
}
BENCHMARK(BM_ComposeRaw)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dax::gfx
