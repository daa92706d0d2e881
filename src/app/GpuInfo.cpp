/*
 * Probes the OpenGL context and prints one name=value line for each fact: the context kind, the GL
 * strings, engine capabilities, the GPU class, each readable display mode and the result of a draw
 * check. RunGpuInfo picks the context host. With -headless it uses an EGL host of kFrameSize
 * square; otherwise it uses an SDL window of that size with an SDL GL host, and quits SDL only
 * after the window is gone. Report builds the engine and applies an optional -gpuclass override.
 * It then attaches a frame-sized draw device to a 3D screen, and the scene must begin before
 * anything is queried. DrawCheck renders two quads and compares the read-back pixels with blending
 * computed on the CPU.
 */
#include "app/GpuInfo.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/StartUp.h"
#include "foundation/Clock.h"
#include "foundation/Numbers.h"
#include "gfx/device/GlBackend.h"
#include "gfx/device/Screen3D.h"
#include "platform/EglContext.h"
#include "platform/SdlGlContext.h"
#include "platform/SdlWindow.h"

namespace dax::app {

namespace {

constexpr int kFrameSize = 64;
constexpr uint32_t kBottomColor = 0xFFFF0000;  // opaque red, untextured
constexpr uint32_t kTopTexel = 0x800000FF;     // blue at 50 %, through a texture
// The textured quad spans pixels 16 to 47 on both axes; DrawCheck counts x and y in the half-open
// range [kTopFrom, kTopTo) as inside.
constexpr int kTopFrom = 16;
constexpr int kTopTo = 48;
// The largest difference allowed per 8-bit channel between a read-back pixel and the expected one.
constexpr int kTolerance = 1;

struct TVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

// Builds a pre-transformed four-vertex triangle strip covering the square from..to, with rhw 1 and
// texture coordinates running 0..1 across it; null when the renderer cannot create the list.
TRef<gfx::T3DVertexList> Quad(gfx::T3DRenderer& r, float from, float to, uint32_t color) {
  auto list =
      r.CreateVertexList(4, sizeof(TVertex), gfx::kFvfXyzRhw | gfx::kFvfDiffuse | gfx::FvfTex(1));
  if (!list) return nullptr;
  list->SetPrimitiveType(gfx::TPrimitive::TriangleStrip);
  const TVertex v[4] = {{from, from, 0, 1, color, 0, 0},
                        {to, from, 0, 1, color, 1, 0},
                        {from, to, 0, 1, color, 0, 1},
                        {to, to, 0, 1, color, 1, 1}};
  // TVertex's fields follow the flag set (four position floats, one colour, one u,v pair), so the
  // four vertices are copied into the locked buffer as raw bytes.
  std::memcpy(list->Lock(), v, sizeof(v));
  list->Unlock();
  return list;
}

// Source-alpha over-blending of every channel, alpha included, as the device blends.
uint32_t Blend(uint32_t src, uint32_t dst) {
  // The source's top byte is the blend factor. Example for Blend(kTopTexel, kBottomColor): a =
  // 128/255; blue gives 255·a + 0.5 → 128, red gives 255·(1−a) + 0.5 → 127, and alpha gives 64.25
  // + 127 + 0.5 → 191, so the result is 0xBF7F0080.
  const double a = static_cast<double>(src >> 24) / 255.0;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double s = static_cast<double>((src >> shift) & 255);
    const double d = static_cast<double>((dst >> shift) & 255);
    const auto c = static_cast<uint32_t>(s * a + d * (1.0 - a) + 0.5);
    out |= (c > 255 ? 255u : c) << shift;
  }
  return out;
}

// Without alpha, only the low three bytes are compared, so a back buffer with no alpha channel
// still passes.
bool Close(uint32_t a, uint32_t b, bool alpha) {
  for (int shift = 0; shift < (alpha ? 32 : 24); shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) >
        kTolerance) {
      return false;
    }
  }
  return true;
}

// Eight upper-case hex digits, as used in the mismatch message.
std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof(text), "%08X", v);
  return text;
}

// Two quads drawn through Draw and read back; "ok" or the first pixel that differs. A window's
// back buffer keeps no alpha, so there only the colour counts.
std::string DrawCheck(gfx::T3DRenderer& r, bool alpha) {
  // A 2×2 texture filled with one texel; the top quad's vertex colour is opaque white, so the
  // expected value assumes the texel passes through unchanged.
  auto texture = r.CreateTexture(gfx::kTexManagedArgb, 2, 2, 1);
  auto bottom = Quad(r, 0, kFrameSize, kBottomColor);
  auto top = Quad(r, kTopFrom, kTopTo, 0xFFFFFFFF);
  if (!texture || !bottom || !top) return "failed (status " + std::to_string(r.Status()) + ")";
  TBitmap texels(2, 2);
  texels.Fill(kTopTexel);
  texture->Surface(0)->WriteBitmap(texels, 0, 0);
  auto back = r.GetBackBuffer();
  // The target is cleared to 0, which is why the expected inside colour starts from
  // Blend(kBottomColor, 0).
  r.Clear({}, gfx::kClearTarget, 0, 0);
  r.Draw(nullptr, 0, gfx::kDrawGouraud, bottom.Get(), 2);
  gfx::T3DTexture* textures[] = {texture.Get()};
  r.Draw(textures, 1, gfx::kDrawTextured | gfx::kDrawGouraud | gfx::kDrawModulateAlpha, top.Get(),
         2);
  // The scene is ended before the back buffer is read.
  r.EndScene();
  TBitmap frame;
  // A read-back of any size other than the frame counts as a failure, not a mismatch.
  if (!back || !r.CopySurfaceToBitmap(back.Get(), frame) || frame.Width() != kFrameSize ||
      frame.Height() != kFrameSize) {
    return "failed (status " + std::to_string(r.Status()) + ")";
  }
  // Blend(kBottomColor, 0) is exactly kBottomColor because its alpha is 255; the texel over it
  // gives 0xBF7F0080.
  const uint32_t inside = Blend(kTopTexel, Blend(kBottomColor, 0));
  for (int y = 0; y < kFrameSize; ++y) {
    for (int x = 0; x < kFrameSize; ++x) {
      const bool in = x >= kTopFrom && x < kTopTo && y >= kTopFrom && y < kTopTo;
      const uint32_t want = in ? inside : kBottomColor;
      const uint32_t got = frame.Pixel(x, y);
      if (!Close(got, want, alpha)) {
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " got " + Hex(got) +
               " want " + Hex(want);
      }
    }
  }
  return "ok";
}

// The window handle is 0 for the headless host.
int Report(const TCommandsStorage& commands, gfx::IGlContextHost& host, uintptr_t window,
           std::FILE* out) {
  TMonotonicClock clock;
  auto engine = MakeRef<gfx::TGlEngine>(clock, host);
  // The -gpuclass switch accepts only 0, 1 or 2; any other value prints a warning and leaves the
  // engine's own class in place.
  if (auto forced = commands.GetSwitchValue("gpuclass")) {
    auto n = ParseInt64(*forced);
    if (n && *n >= 0 && *n <= 2) {
      engine->ForceGpuClass(static_cast<int>(*n));
    } else {
      std::fprintf(stderr, "daxviewer: -gpuclass takes 0, 1 or 2\n");
    }
  }
  auto device =
      MakeRef<gfx::TDrawDevice>(window, gfx::TIntRect{0, 0, kFrameSize, kFrameSize}, false);
  gfx::T3DScreen screen(engine.Get());
  screen.Attach(device.Get());
  // Without a scene there is no context to query, so nothing is printed to `out` and the process
  // reports no display.
  if (!screen.BeginScene()) {
    std::fprintf(stderr, "daxviewer: no OpenGL context\n");
    return kExitNoDisplay;
  }
  auto& renderer = static_cast<gfx::TGlRenderer&>(*screen.Renderer());
  renderer.SetPacing(false);

  auto line = [out](const std::string& name, const std::string& value) {
    std::fprintf(out, "%s=%s\n", name.c_str(), value.c_str());
  };
  line("context", renderer.GlDevice()->Context()->Kind());
  line("gl_vendor", engine->GlString("vendor"));
  line("gl_renderer", engine->GlString("renderer"));
  line("gl_version", engine->GlString("version"));
  line("glsl_version", engine->GlString("glsl"));
  for (const char* name :
       {"pixelshaderversion", "maxtexwidth", "maxtexheight", "maxanisotropy", "raster", "vendor"}) {
    line(name, std::to_string(engine->Capability(name, 0)));
  }
  line("description", engine->CapabilityText("vendor", 0));
  line("gpuclass", std::to_string(engine->GpuClass(0)));
  // Adapters whose mode cannot be read are skipped, so the display numbers can have gaps; a line
  // looks like "display0=1920x1080+0+0 60Hz".
  for (int i = 0; i < engine->AdapterCount(); ++i) {
    gfx::TDisplayMode mode;
    if (!engine->DisplayMode(i, mode)) continue;
    line("display" + std::to_string(i),
         std::to_string(mode.width) + "x" + std::to_string(mode.height) + "+" +
             std::to_string(mode.monitor.left) + "+" + std::to_string(mode.monitor.top) + " " +
             std::to_string(mode.refreshRate) + "Hz");
  }
  line("drawcheck", DrawCheck(renderer, !renderer.GlDevice()->Context()->HasWindowSurface()));
  return kExitOk;
}

}  // namespace

int RunGpuInfo(const TCommandsStorage& commands, std::FILE* out) {
  std::string error;
  if (commands.HasSwitch("headless")) {
    platform::TEglHost host(kFrameSize, kFrameSize);
    if (!host.Open(&error)) {
      std::fprintf(stderr, "daxviewer: no OpenGL context (%s)\n", error.c_str());
      return kExitNoDisplay;
    }
    return Report(commands, host, 0, out);
  }
  if (!platform::InitSdlVideo(&error)) {
    std::fprintf(stderr, "daxviewer: no display (%s); -headless runs without one\n", error.c_str());
    return kExitNoDisplay;
  }
  // Stays kExitNoDisplay when the window cannot be created.
  int code = kExitNoDisplay;
  {
    platform::TSdlWindow window("daxviewer -gpuinfo", kFrameSize, kFrameSize, &error);
    if (window.Valid()) {
      platform::TSdlGlHost host;
      code = Report(commands, host, reinterpret_cast<uintptr_t>(window.Handle()), out);
    } else {
      std::fprintf(stderr, "daxviewer: cannot create the window (%s)\n", error.c_str());
    }
  }
  // Runs after the block above has destroyed the host and the window, so SDL is quit last.
  platform::QuitSdl();
  return code;
}

}  // namespace dax::app
