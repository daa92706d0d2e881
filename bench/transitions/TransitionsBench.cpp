// Transitions at 1920 × 1080 on OpenGL (llvmpipe when there is no GPU), one process:
// - BM_Kind/<name>: two picture slides through the real filter of each kind (one variant
//   enabled, as the show source hands it over), glFinish per frame, p swept 0..1 over 12
//   frames; BM_Kind/crossfade is the kind they are compared with. The slide-based kind (12)
//   needs an effect slide from a show and is left out.
// - The crossfade of two still slides read back each frame (ReadFrame into a TBitmap)
//   against a raw-GL single pass mixing the same two textures (glReadPixels), and against
//   FFmpeg's xfade "fade" through libavfilter in gbrap with two threads.
// Argument 1 of the drawer's benchmarks marks both slides still (their picture never
// changes), so that the effecter may keep their rendered targets; 0 re-renders them each
// frame, as for a slide whose objects move.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Clock.h"
#include "gfx/compose/Drawer3D.h"
#include "gfx/compose/Effecter.h"
#include "gfx/device/GlBackend.h"
#include "image/BitmapStore.h"
#include "platform/EglContext.h"
#include "show/DaxEffect.h"
#include "show/EffectParams.h"
#include "transitions/TransitionKinds.h"

#ifdef DAX_HAVE_XFADE_PEER
#include "XfadePeer.h"
#endif

namespace dax::gfx {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kDurationMs = 1000;
// Each repetition runs kFrames frames: p goes from 0 to 1 twice.
constexpr int kSweepFrames = 12;
constexpr int kFrames = 2 * kSweepFrames;

// Smooth colour ramps with a fine checker on top, different for each slide.
TBitmap SlidePicture(int which) {
  TBitmap b(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(b.Scanline(y));
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t r = static_cast<uint32_t>(x * 255 / kWidth);
      const uint32_t g = static_cast<uint32_t>(y * 255 / kHeight);
      const uint32_t c = ((x / 16 + y / 16) & 1) ? 40u : 0u;
      row[x] = which == 0 ? 0xFF000000u | (r << 16) | (g << 8) | c
                          : 0xFF000000u | (c << 16) | (r << 8) | (255 - g);
    }
  }
  return b;
}

// A slide: one picture filling the slide area.
class TPictureSlide : public TDrawItem {
 public:
  TPictureSlide(int which, bool still)
      : image_(MakeRef<image::TWrapperBitmapStore>("slide" + std::to_string(which),
                                                   SlidePicture(which))),
        still_(still) {
    placement_.position = {kWidth / 2.0f, kHeight / 2.0f, 0};
    placement_.pivotX = kWidth / 2.0f;
    placement_.pivotY = kHeight / 2.0f;
    placement_.source = {0, 0, kWidth, kHeight};
  }
  void Draw(TDeviceDrawer& drawer) override {
    drawer.SetCamera({0, 0, kWidth, kHeight}, kWidth, kHeight, false);
    drawer.DrawImage(image_, placement_, {});
  }
  bool ReportsAllChanges() const override { return still_; }

 private:
  image::TImage image_;
  TPlacement placement_;
  bool still_;
};

// A transition's descriptor as the show source builds it: the kind's defaults, then the
// entry's options by name.
TRef<show::TDaxFilter> Holder(uint32_t kind,
                              const std::vector<std::pair<std::string, std::string>>& options) {
  auto effect = MakeRef<show::TDaxEffect>(kind);
  for (const auto& [name, text] : options) {
    if (const show::TParamSlot* slot = show::FindParam(kind, name)) effect->ReadParam(*slot, text);
  }
  effect->variantCount = effect->CountVariants();
  auto holder = MakeRef<show::TDaxFilter>();
  holder->effect = effect;
  holder->duration = kDurationMs;
  holder->smoothness = static_cast<float>(effect->Smoothness());
  return holder;
}

struct TKindCase {
  const char* name;
  uint32_t kind;
  std::vector<std::pair<std::string, std::string>> options;
};

const std::vector<TKindCase>& KindCases() {
  static const std::vector<TKindCase> cases = {
      {"crossfade", show::kEffectDissolve, {}},
      {"hourhand-clock", show::kEffectHourhand, {{"action", "10"}, {"direction", "000010000"}}},
      {"hourhand-sweep", show::kEffectHourhand, {{"action", "10"}, {"direction", "010000000"}}},
      {"shapes-circle",
       show::kEffectShapes,
       {{"action", "01"}, {"direction", "100"}, {"smoothline", "0.2"}}},
      {"gates", show::kEffectGates, {{"direction", "00001000"}, {"smoothline", "0.2"}}},
      {"page", show::kEffectPage, {{"direction", "00001000"}, {"smoothline", "0.2"}}},
      {"mosaic", show::kEffectMosaic, {{"cols", "16"}, {"rows", "9"}, {"appearence", "50"}}},
      {"push", show::kEffectPush, {{"direction", "1000"}}},
      {"slide", show::kEffectSlide, {{"direction", "1000"}}},
      {"curling", show::kEffectCurling, {{"action", "10"}, {"direction", "00001000"}}},
      {"flip", show::kEffectFlip, {{"direction", "1000"}, {"nonlinear_speed", "1"}}},
      {"swap", show::kEffectSwap, {{"direction", "1000"}}},
  };
  return cases;
}

// The drawer on a headless EGL display of the slide's size, with two picture slides.
struct TOurs {
  platform::TEglHost host{kWidth, kHeight};
  TMonotonicClock clock;
  TRef<TGlEngine> engine;
  TRef<TDrawDevice> device;
  TRef<T3DDrawer> drawer;
  TRef<TPictureSlide> previous;
  TRef<TPictureSlide> next;

  bool Open(bool still, bool capturing) {
    if (!host.Open(nullptr)) return false;
    engine = MakeRef<TGlEngine>(clock, host);
    device = MakeRef<TDrawDevice>(0, TIntRect{0, 0, kWidth, kHeight}, false);
    drawer = MakeRef<T3DDrawer>(engine.Get());
    drawer->Attach(device.Get());
    drawer->SetCapturing(capturing);
    previous = MakeRef<TPictureSlide>(0, still);
    next = MakeRef<TPictureSlide>(1, still);
    // The first frame makes the renderer and uploads the pictures.
    drawer->DrawItem(*previous);
    drawer->DrawItem(*next);
    if (!drawer->IsReady()) return false;
    drawer->Renderer()->SetPacing(false);
    glFinish();
    return true;
  }
  // Frame n of the sweep.
  void Frame(TTransitionHolder& holder, int64_t n) {
    holder.SetTime(static_cast<double>(n % kSweepFrames) * kDurationMs / kSweepFrames);
    drawer->DrawTransition(previous.Get(), next.Get(), holder);
  }
};

// Each frame of the kind is followed by an untimed crossfade frame at the same p, timed by
// hand: the machine's load changes within a run, and the ratio of the two is what is asked.
void BM_Kind(benchmark::State& state, size_t which) {
  transitions::RegisterTransitions();
  const TKindCase& c = KindCases()[which];
  TOurs ours;
  if (!ours.Open(state.range(0) != 0, true)) {
    state.SkipWithError("no EGL");
    return;
  }
  TRef<show::TDaxFilter> holder = Holder(c.kind, c.options);
  TRef<show::TDaxFilter> crossfade = Holder(show::kEffectDissolve, {});
  // Makes the filters and warms their paths.
  for (const int n : {0, kSweepFrames / 2}) {
    ours.Frame(*holder, n);
    ours.Frame(*crossfade, n);
  }
  glFinish();
  using TClock = std::chrono::steady_clock;
  const auto seconds = [](TClock::time_point since) {
    return std::chrono::duration<double>(TClock::now() - since).count();
  };
  int64_t n = 0;
  double kindSeconds = 0;
  double crossfadeSeconds = 0;
  for (auto _ : state) {
    const auto start = TClock::now();
    ours.Frame(*holder, n);
    glFinish();
    kindSeconds += seconds(start);
    state.PauseTiming();
    const auto between = TClock::now();
    ours.Frame(*crossfade, n);
    glFinish();
    crossfadeSeconds += seconds(between);
    ++n;
    state.ResumeTiming();
  }
  // Frames per second of the kind and of the crossfade over the same stretch; at least half
  // the crossfade's rate is asked for.
  const double fps = static_cast<double>(n) / kindSeconds;
  const double crossfadeFps = static_cast<double>(n) / crossfadeSeconds;
  state.counters["fps"] = fps;
  state.counters["crossfade_fps"] = crossfadeFps;
  state.counters["vs_crossfade"] = fps / crossfadeFps;
}

void BM_CrossfadeReadBackOurs(benchmark::State& state) {
  transitions::RegisterTransitions();
  TOurs ours;
  if (!ours.Open(state.range(0) != 0, true)) {
    state.SkipWithError("no EGL");
    return;
  }
  TRef<show::TDaxFilter> holder = Holder(show::kEffectDissolve, {});
  TBitmap frame;
  for (int n = 0; n < 3; ++n) {
    ours.Frame(*holder, n);
    ours.drawer->ReadFrame(frame);
  }
  int64_t n = 0;
  for (auto _ : state) {
    ours.Frame(*holder, n++);
    if (!ours.drawer->ReadFrame(frame)) {
      state.SkipWithError("no frame");
      return;
    }
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

const char* kMixVertex = R"(#version 330 core
out vec2 vTex;
void main() {
  // One triangle covering the target.
  vec2 p = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));
  vTex = p * 0.5;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kMixFragment = R"(#version 330 core
in vec2 vTex;
uniform sampler2D from;
uniform sampler2D to;
uniform float p;
out vec4 fragColor;
void main() { fragColor = mix(texture(from, vTex), texture(to, vTex), p); }
)";

GLuint Compile(GLenum kind, const char* text) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  return s;
}

GLuint Texture(const TBitmap& b) {
  GLuint t;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, b.Width(), b.Height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
               b.Bytes().data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  return t;
}

// What the renderer cannot beat: one pass sampling both slides, then the read-back.
void BM_CrossfadeReadBackRawGl(benchmark::State& state) {
  platform::TEglHost host(kWidth, kHeight);
  auto context = host.CreateContext(0, nullptr);
  if (!context || !context->MakeCurrent()) {
    state.SkipWithError("no EGL");
    return;
  }
  GLuint vao;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  GLuint program = glCreateProgram();
  glAttachShader(program, Compile(GL_VERTEX_SHADER, kMixVertex));
  glAttachShader(program, Compile(GL_FRAGMENT_SHADER, kMixFragment));
  glLinkProgram(program);
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "from"), 0);
  glUniform1i(glGetUniformLocation(program, "to"), 1);
  const GLint p = glGetUniformLocation(program, "p");
  glActiveTexture(GL_TEXTURE0);
  Texture(SlidePicture(0));
  glActiveTexture(GL_TEXTURE1);
  Texture(SlidePicture(1));
  GLuint target, fbo;
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glViewport(0, 0, kWidth, kHeight);
  TBitmap frame(kWidth, kHeight);
  int64_t n = 0;
  const auto draw = [&] {
    glUniform1f(p, static_cast<float>(n % kSweepFrames) / kSweepFrames);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, frame.Bytes().data());
    ++n;
  };
  draw();
  n = 0;
  for (auto _ : state) draw();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error");
}

// Runs a function as an item's drawing, inside a frame.
class TCallItem : public TDrawItem {
 public:
  explicit TCallItem(std::function<void()> draw) : draw_(std::move(draw)) {}
  void Draw(TDeviceDrawer&) override { draw_(); }

 private:
  std::function<void()> draw_;
};

// Where the crossfade's time goes, a piece at a time: 0 a frame doing nothing, 1 one slide
// drawn plainly, 2 one slide rendered into an effect target, 3 the read-back alone.
void BM_CrossfadePart(benchmark::State& state) {
  TOurs ours;
  if (!ours.Open(false, true)) {
    state.SkipWithError("no EGL");
    return;
  }
  const int part = static_cast<int>(state.range(0));
  TCustomD3DEffecter& effecter = ours.drawer->Effecter();
  TRef<TCallItem> item = MakeRef<TCallItem>([&] {
    if (part == 1) ours.drawer->DrawItem(*ours.previous);
    if (part == 2) effecter.Release(effecter.RenderSlide(*ours.next, false));
  });
  TBitmap frame;
  ours.drawer->DrawItem(*item);
  glFinish();
  for (auto _ : state) {
    if (part == 3) {
      ours.drawer->ReadFrame(frame);
    } else {
      ours.drawer->DrawItem(*item);
    }
    glFinish();
  }
}

#ifdef DAX_HAVE_XFADE_PEER
void BM_CrossfadeXfade(benchmark::State& state) {
  bench::TXfadePeer peer(SlidePicture(0), SlidePicture(1), static_cast<int>(state.range(0)),
                         kSweepFrames);
  if (!peer.Ready() || !peer.Frame()) {
    state.SkipWithError("no xfade");
    return;
  }
  int64_t n = 0;
  for (auto _ : state) {
    if (peer.NeedsRestart()) {
      // A new graph for the next sweep, outside the time.
      state.PauseTiming();
      const bool ok = peer.Restart();
      state.ResumeTiming();
      if (!ok) {
        state.SkipWithError("no xfade");
        return;
      }
    }
    if (!peer.Frame()) {
      state.SkipWithError("xfade failed");
      return;
    }
    ++n;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
  // Every frame fed gave a mixed one (the first, before the loop, included).
  if (peer.FramesOut() != n + 1) state.SkipWithError("xfade gave fewer frames");
}
#endif

void Register() {
  const auto& cases = KindCases();
  for (size_t i = 0; i < cases.size(); ++i) {
    benchmark::RegisterBenchmark((std::string("BM_Kind/") + cases[i].name).c_str(),
                                 [i](benchmark::State& s) { BM_Kind(s, i); })
        ->ArgName("still")
        ->Arg(0)
        ->Iterations(kFrames)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("BM_CrossfadeReadBack/ours", BM_CrossfadeReadBackOurs)
      ->ArgName("still")
      ->Arg(1)
      ->Arg(0)
      ->Iterations(kFrames)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_CrossfadeReadBack/raw_gl", BM_CrossfadeReadBackRawGl)
      ->Iterations(kFrames)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_CrossfadePart", BM_CrossfadePart)
      ->ArgName("part")
      ->DenseRange(0, 3)
      ->Iterations(kFrames)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
#ifdef DAX_HAVE_XFADE_PEER
  benchmark::RegisterBenchmark("BM_CrossfadeReadBack/xfade", BM_CrossfadeXfade)
      ->ArgName("threads")
      ->Arg(2)
      ->Iterations(kFrames)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
#endif
}

}  // namespace
}  // namespace dax::gfx

int main(int argc, char** argv) {
  dax::gfx::Register();
  // Repetitions of the peers run interleaved in random order, so that a change in the shared
  // machine's load falls on all of them; a flag given on the command line wins.
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
