// The overlay's cost on llvmpipe (surfaceless EGL): frames of a 1920 × 1080 slide that pans and
// zooms, with the show's logo and a standard bar fading in (its opacity changes every frame),
// against the same slide without an overlay; and the bar's redraw on a hover with the upload of
// its new picture, beside a full re-render of the bar with its upload.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchPlayer.h"
#include "ShowGen.h"
#include "foundation/Clock.h"
#include "gfx/device/GlBackend.h"
#include "image/PngLoader.h"
#include "ini/IniFile.h"
#include "platform/EglContext.h"
#include "playback/DaxEngine.h"
#include "playback/InputEvents.h"
#include "playback/NavBar.h"
#include "playback/ThirdSlide.h"

namespace dax::bench {
namespace {

using Steady = std::chrono::steady_clock;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
// The height the panel asks of the bar (opt_nav_viewscale 8 on 1080 lines); the standard bar
// keeps its skin's size.
constexpr int kBarHeight = 86;
// Long enough that the fade-in runs through every measured frame, short enough that each
// frame (about 16 ms) moves the opacity by more than the overlay's 0.001 % threshold. The frames
// are measured from half-way.
constexpr int kFadeInMs = 60000;
constexpr int kWarmUpFrames = 10;
constexpr int kGiveUpSteps = 100000;

const char* const kButtons[] = {"home", "backward", "forward", "pause", "print", "help", "exit"};

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// A grid of three cells, the seven known buttons (64 × 64 backgrounds, 40 × 40 signs) in the
// middle one: 600 × 80 pixels, a bar sized for a 1080-line screen.
std::string BarSkin() {
  std::string s =
      "[Common]\r\nColsCount=3\r\nRowsCount=1\r\n"
      "[CellWithObjects]\r\nCell=2,1\r\nLeftOffset=16\r\nTopOffset=8\r\nRightOffset=16\r\n"
      "BottomOffset=8\r\n"
      "[Cell(1:1)]\r\nflnm_Texture=side.png\r\nBounds=0,0,32,48\r\n"
      "[Cell(2:1)]\r\nflnm_Texture=side.png\r\nBounds=32,0,16,48\r\nTextureType=repeat\r\n"
      "[Cell(3:1)]\r\nflnm_Texture=side.png\r\nBounds=48,0,32,48\r\n"
      "[Objects]\r\nCount=7\r\n";
  for (int k = 1; k <= 7; ++k)
    s += "[Object" + std::to_string(k) + "]\r\nSpace=8\r\nShiftPressed=2\r\n";
  for (int k = 0; k < 7; ++k)
    s += std::string("[Action-") + kButtons[k] + "]\r\nActionType=" + kButtons[k] +
         "\r\nflnm_BgTextureNormal=bg.png\r\nBgTextureNormalBounds=0,0,64,64\r\n"
         "BgTextureHoverBounds=64,0,64,64\r\nBgTexturePressedBounds=128,0,64,64\r\n"
         "flnm_BtnTextureNormal=btn.png\r\nBtnTextureNormalBounds=0,0,40,40\r\n"
         "BtnTextureHoverBounds=40,0,40,40\r\nBtnTexturePressedBounds=80,0,40,40\r\n";
  return s;
}

// The skin's textures and the logo by file name.
std::map<std::string, TBitmap> Pictures() {
  std::map<std::string, TBitmap> out;
  TBitmap side(80, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 80; ++x) {
      const auto v = static_cast<uint32_t>(40 + y);
      side.SetPixel(x, y, Argb(255, v, v, v + 60));
    }
  TBitmap bg(192, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 192; ++x) {
      const double d = std::hypot(x % 64 + 0.5 - 32, y + 0.5 - 32);
      const auto a = static_cast<uint32_t>(std::clamp((32 - d) * 128, 0.0, 255.0));
      const auto v = static_cast<uint32_t>(90 + 40 * (x / 64));
      bg.SetPixel(x, y, Argb(a, v, v, v + 30));
    }
  TBitmap btn(120, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x)
      if (x % 40 >= 8 && x % 40 < 8 + (y < 20 ? y + 1 : 40 - y) * 1.4)
        btn.SetPixel(x, y, Argb(255, 255, 128 + 50 * static_cast<uint32_t>(x / 40), 0));
  TBitmap logo(256, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 256; ++x)
      logo.SetPixel(
          x, y,
          Argb(x < 192 ? 255 : 128, 240, static_cast<uint32_t>(y * 2), static_cast<uint32_t>(x)));
  out["side.png"] = std::move(side);
  out["bg.png"] = std::move(bg);
  out["btn.png"] = std::move(btn);
  out["logo.png"] = std::move(logo);
  return out;
}

// The folder of this run's show, removed at exit.
struct TShowFolder {
  std::string folder;
  std::string project;
  ~TShowFolder() {
    if (!folder.empty()) RemoveTree(folder);
  }
};

// One 1920 × 1080 picture slide of ten minutes with the logo and the bar's skin beside it;
// the project's path, empty when it cannot be written.
const std::string& OverlayShow() {
  static TShowFolder show = [] {
    TShowFolder s;
    s.folder = MakeTempFolder("dax-overlay-bench");
    if (s.folder.empty() || !WriteJpeg(s.folder + "/p0001.jpg", kScreenWidth, kScreenHeight, 7))
      return s;
    for (const auto& [name, bitmap] : Pictures())
      if (!image::WritePng(bitmap, s.folder + "/" + name)) return s;
    {
      const std::string skin = BarSkin();
      std::FILE* f = std::fopen((s.folder + "/bar.ini").c_str(), "wb");
      if (!f) return s;
      const bool written = std::fwrite(skin.data(), 1, skin.size(), f) == skin.size();
      if (std::fclose(f) != 0 || !written) return s;
    }
    TShowShape shape;
    shape.slideMs = 600000;
    shape.main =
        "opt_logo=1\r\nopt_logo_fn=logo.png\r\nopt_logo_pos=6\r\nopt_logo_size=10\r\n"
        "opt_logo_offset=2\r\nopt_fcp=1\r\nopt_nav_inifile=bar.ini\r\nopt_cp=Bottom\r\nopt_nav_"
        "offset=4\r\n"
        "opt_nav_usevideoscale=1\r\nopt_nav_viewscale=8\r\nopt_hidenavbar=1\r\n"
        "opt_nav_hideinterval=3600\r\nopt_nav_fadein=" +
        std::to_string(kFadeInMs) + "\r\nopt_newnavbuttons_count=7\r\n";
    for (int k = 0; k < 7; ++k)
      shape.main += "opt_newnavbutton" + std::to_string(k + 1) + "=" + kButtons[k] + "\r\n";
    if (WriteProject(s.folder, {"p0001.jpg"}, shape)) s.project = s.folder + "/Project.dax";
    return s;
  }();
  return show.project;
}

// The engine on surfaceless EGL over the show, stepped on this thread on a manual clock.
struct TFramePlayer {
  // Time moves only when the loop sleeps: every step that is due draws, none waits.
  TSteppedClock clock;
  platform::TEglHost host{kScreenWidth, kScreenHeight};
  std::unique_ptr<app::TLocatorShow> show;
  std::unique_ptr<playback::TDaxEngine> engine;
  playback::TThirdSlide* overlay = nullptr;  // owned by the engine

  bool Make(const std::string& project, bool withOverlay, std::string* error) {
    show = OpenBenchShow(project, error);
    playback::TEngineSetup setup;
    if (!show || !DrawOnEgl(host, clock, kScreenWidth, kScreenHeight, setup, error)) return false;
    setup.paused = false;
    setup.steppedLoader = true;
    setup.smoothing = false;
    if (withOverlay)
      setup.makeOverlay = [this](const playback::TOverlayContext& context) {
        playback::TOverlayPtr made = playback::ThirdSlideMaker(1)(context);
        overlay = static_cast<playback::TThirdSlide*>(made.get());
        return made;
      };
    engine = std::make_unique<playback::TDaxEngine>(std::move(setup));
    return engine->OpenShow(show->Opened(), 0, error);
  }

  // Steps until one more frame is drawn; false when none comes.
  bool NextFrame() {
    const int64_t drawn = engine->FramesDrawn();
    for (int i = 0; i < kGiveUpSteps; ++i) {
      const int64_t sleep = engine->MainLoop();
      if (engine->FramesDrawn() != drawn) return true;
      clock.SleepMs(std::max<int64_t>(sleep, 1));
    }
    return false;
  }

  // A pointer move over the slide: the hidden bar starts fading in.
  void Move(int x, int y) {
    auto mouse = std::make_unique<playback::TMouseData>();
    mouse->x = x;
    mouse->y = y;
    playback::PostEvent(engine->Events(), std::move(mouse));
  }
};

// Opens the show on `player` and steps it to half-way through the bar's fade-in (the same
// show time with or without the overlay); an error text, or empty.
std::string Prepare(TFramePlayer& player, bool overlay) {
  const std::string& project = OverlayShow();
  if (project.empty()) return "the show could not be written";
  std::string error;
  if (!player.Make(project, overlay, &error)) return error;
  for (int i = 0; i < kWarmUpFrames; ++i)
    if (!player.NextFrame()) return "the show draws no frames";
  if (overlay) {
    if (!player.overlay || player.overlay->LogoIndex() < 0 || player.overlay->BarIndex() < 0)
      return "the overlay has no logo or no bar";
    player.Move(100, 100);
    player.Move(200, 200);
  }
  player.NextFrame();
  player.clock.SleepMs(kFadeInMs / 2);
  for (int i = 0; i < kWarmUpFrames; ++i) player.NextFrame();
  glFinish();
  return {};
}

// One iteration: the loop stepped to its next frame, glFinish included. Argument 0: no overlay;
// 1: the logo and the fading bar.
void BM_OverlayFrame(benchmark::State& state) {
  const bool overlay = state.range(0) != 0;
  TFramePlayer player;
  if (std::string error = Prepare(player, overlay); !error.empty())
    return state.SkipWithError(error.c_str());
  // The bar's opacity (percent) over the measured frames: it moves on every frame.
  const double opacityFrom = overlay ? player.overlay->PanelOpacity() : 0;
  for (auto _ : state) {
    if (!player.NextFrame()) return state.SkipWithError("no frame");
    glFinish();
  }
  if (overlay) {
    state.counters["bar_opacity_from"] = opacityFrom;
    state.counters["bar_opacity_to"] = player.overlay->PanelOpacity();
  }
}
BENCHMARK(BM_OverlayFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both in turns, a frame of each per iteration, so that the load of a shared machine falls on
// both alike: the frame times in ms and their ratio (with the overlay / without).
void BM_OverlayFramePair(benchmark::State& state) {
  TFramePlayer plain, overlaid;
  if (std::string error = Prepare(plain, false); !error.empty())
    return state.SkipWithError(error.c_str());
  if (std::string error = Prepare(overlaid, true); !error.empty())
    return state.SkipWithError(error.c_str());
  double plainMs = 0, overlayMs = 0;
  for (auto _ : state) {
    const Steady::time_point start = Steady::now();
    if (!plain.NextFrame()) return state.SkipWithError("no frame");
    glFinish();
    const Steady::time_point middle = Steady::now();
    if (!overlaid.NextFrame()) return state.SkipWithError("no frame");
    glFinish();
    const Steady::time_point end = Steady::now();
    plainMs += std::chrono::duration<double, std::milli>(middle - start).count();
    overlayMs += std::chrono::duration<double, std::milli>(end - middle).count();
  }
  state.counters["plain_ms"] = benchmark::Counter(plainMs, benchmark::Counter::kAvgIterations);
  state.counters["overlay_ms"] = benchmark::Counter(overlayMs, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = plainMs > 0 ? overlayMs / plainMs : 0;
}
BENCHMARK(BM_OverlayFramePair)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bar as the panel builds it on the 1920 × 1080 screen, and a GL context to upload its
// pictures to.
struct TBarRig {
  platform::TEglHost host{kScreenWidth, kScreenHeight};
  std::unique_ptr<gfx::IGlContext> context;
  std::map<std::string, TBitmap> pictures = Pictures();
  TRef<playback::TNavBar> bar = MakeRef<playback::TNavBar>();
  GLuint texture = 0;

  bool Make(std::string* error) {
    if (!host.Open(error)) return false;
    context = host.CreateContext(0, error);
    if (!context || !context->MakeCurrent()) return false;
    playback::TNavBarCallbacks callbacks;
    callbacks.loadTexture = [this](const std::string& name) {
      auto found = pictures.find(name);
      return found == pictures.end() ? TBitmap() : found->second;
    };
    bar->SetCallbacks(std::move(callbacks));
    auto skin = MakeRef<ini::TIniFile>();
    skin->LoadFromText(BarSkin());
    if (!bar->Load(*skin, "")) {
      *error = "the skin makes no bar";
      return false;
    }
    bar->SetWidth(kScreenWidth);
    bar->SetHeight(kBarHeight);
    bar->SetButtons({0, 1, 2, 3, 4, 5, 6});
    bar->Layout();
    glGenTextures(1, &texture);
    return !bar->Image().Empty();
  }
  ~TBarRig() {
    if (texture) glDeleteTextures(1, &texture);
  }

  // As the panel takes a changed bar: a copy of the whole bitmap as a new picture, uploaded
  // whole to its texture.
  void Upload() {
    const TBitmap picture(bar->Image());
    bar->ClearDirty();
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, picture.Stride() / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.Width(), picture.Height(), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, picture.Scanline(0));
    glFinish();
  }
};

// Argument 0: the pointer moves from one button to the next (two buttons redrawn, the dirty
// rectangle); 1: the whole bar laid out and drawn again. Counters: the redraw alone and the
// upload alone, in µs, and the redrawn pixels.
void BM_OverlayBarRedraw(benchmark::State& state) {
  const bool full = state.range(0) != 0;
  TBarRig rig;
  std::string error;
  if (!rig.Make(&error)) return state.SkipWithError(error.c_str());
  const std::vector<gfx::TIntRect> rects = rig.bar->ButtonRects();
  if (rects.size() < 2) return state.SkipWithError("fewer than two buttons");
  rig.Upload();
  double redrawUs = 0, uploadUs = 0, pixels = 0;
  int64_t k = 0;
  for (auto _ : state) {
    const Steady::time_point start = Steady::now();
    if (full) {
      rig.bar->Layout();
    } else {
      const gfx::TIntRect& r = rects[static_cast<size_t>(k++ % 2)];
      rig.bar->Pointer(0, 0, playback::kNavMove, (r.top + r.bottom) / 2, (r.left + r.right) / 2);
    }
    const Steady::time_point drawn = Steady::now();
    pixels += static_cast<double>(rig.bar->Dirty().Width()) * rig.bar->Dirty().Height();
    rig.Upload();
    const Steady::time_point end = Steady::now();
    redrawUs += std::chrono::duration<double, std::micro>(drawn - start).count();
    uploadUs += std::chrono::duration<double, std::micro>(end - drawn).count();
  }
  state.counters["redraw_us"] = benchmark::Counter(redrawUs, benchmark::Counter::kAvgIterations);
  state.counters["upload_us"] = benchmark::Counter(uploadUs, benchmark::Counter::kAvgIterations);
  state.counters["redrawn_px"] = benchmark::Counter(pixels, benchmark::Counter::kAvgIterations);
  state.counters["bar_px"] =
      static_cast<double>(rig.bar->Image().Width()) * rig.bar->Image().Height();
}
BENCHMARK(BM_OverlayBarRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace dax::bench
