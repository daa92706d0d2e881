/*
 * Engine side of the OpenGL backend. Adapters are the host's displays, and every adapter reports
 * the same capabilities, read once from a short-lived probe context and cached. Devices are
 * TGlDevice objects kept in the device store and opened on CreateDevice, which also brings back a
 * lost context. HandOver moves drawing to another thread by releasing the main context and
 * recording the new thread.
 */
#include <cstring>

#include "foundation/Strings.h"
#include "gfx/device/GlInternal.h"

namespace dax::gfx {

// Searches the lowercased "vendor renderer" text, and the first match in this order wins: "ATI
// Technologies Inc." gives AMD. Unknown drivers give 0.
int VendorIdFromGlStrings(const std::string& vendor, const std::string& renderer) {
  const std::string text = AsciiLower(vendor + " " + renderer);
  if (text.find("intel") != std::string::npos) return kVendorIntel;
  if (text.find("nvidia") != std::string::npos) return kVendorNvidia;
  if (text.find("amd") != std::string::npos || text.find("ati technologies") != std::string::npos ||
      text.find("radeon") != std::string::npos) {
    return kVendorAmd;
  }
  return 0;
}

TGlEngine::TGlEngine(IClock& clock, IGlContextHost& host)
    : T3DEngine(clock), host_(host), displays_(host.Displays()) {}

int TGlEngine::AdapterCount() {
  return static_cast<int>(displays_.size());
}

TIntRect TGlEngine::AdapterMonitor(int adapter) {
  if (adapter < 0 || adapter >= AdapterCount()) return {};
  return displays_[static_cast<size_t>(adapter)].rect;
}

// Unchecked: the adapter must lie below AdapterCount.
bool TGlEngine::DoDisplayMode(int adapter, TDisplayMode& mode) {
  const TGlDisplay& d = displays_[static_cast<size_t>(adapter)];
  mode = MonitorMode(d.rect, d.refreshRate);
  return true;
}

void TGlEngine::LoseDevice() {
  LoseAllGlDevices();
}

// The strings and limits come from a short-lived context of their own: the GL driver is the
// same for every display.
bool TGlEngine::Probe() {
  std::lock_guard guard(DeviceMutex());
  // The flag is set before the attempt, so a failed probe is cached and never retried.
  if (probeTried_) return probedOk_;
  probeTried_ = true;
  std::string error;
  auto context = host_.CreateContext(0, &error);
  // The context is destroyed when it goes out of scope, on failure and on success alike.
  if (!context || !context->MakeCurrent()) return false;
  auto str = [](GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
  };
  strings_["vendor"] = str(GL_VENDOR);
  strings_["renderer"] = str(GL_RENDERER);
  strings_["version"] = str(GL_VERSION);
  strings_["glsl"] = str(GL_SHADING_LANGUAGE_VERSION);
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  bool anisotropy = false;
  GLint extensions = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
  for (GLint i = 0; i < extensions; ++i) {
    const char* e =
        reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (e && (std::strcmp(e, "GL_ARB_texture_filter_anisotropic") == 0 ||
              std::strcmp(e, "GL_EXT_texture_filter_anisotropic") == 0)) {
      anisotropy = true;
    }
  }
  GLfloat maxAnisotropy = 1;
  if (anisotropy) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &maxAnisotropy);
  // Clears errors such as one from the anisotropy query, so the next GlStatus reading starts
  // clean.
  glGetError();
  // Every 3.3 core context runs the shaders written for pixel shader 3.0.
  probed_.pixelShaderVersion = PixelShaderVersion(3, 0);
  probed_.maxTexWidth = probed_.maxTexHeight = size;
  // Truncated: 16.0 gives 16, and 1 without the extension.
  probed_.maxAnisotropy = static_cast<int>(maxAnisotropy);
  probed_.raster = kRasterMipLodBias | (anisotropy ? kRasterAnisotropy : 0u);
  probed_.vendor = VendorIdFromGlStrings(strings_["vendor"], strings_["renderer"]);
  probed_.description = strings_["renderer"];
  context->DoneCurrent();
  probedOk_ = true;
  return true;
}

// The keys are "vendor", "renderer", "version" and "glsl"; any other gives an empty string, as
// does a failed probe.
std::string TGlEngine::GlString(const std::string& which) {
  if (!Probe()) return {};
  auto it = strings_.find(which);
  return it == strings_.end() ? std::string() : it->second;
}

bool TGlEngine::FetchCaps(int adapter, TDeviceCaps& caps) {
  if (adapter < 0 || adapter >= AdapterCount() || !Probe()) return false;
  // Every valid adapter gets the same probed capabilities.
  caps = probed_;
  return true;
}

TRef<T3DRenderer> TGlEngine::NewRenderer() {
  return MakeRef<TGlRenderer>(Clock());
}

// The device is made once per store, with the window it had then; the renderer must come from
// NewRenderer for the cast to hold.
int TGlEngine::CreateDevice(T3DRenderer& renderer, TDrawDevice& device, TDevStore& store,
                            const TRendererSetup& setup) {
  if (!store.Device()) store.SetDevice(MakeRef<TGlDevice>(host_, device.Window()));
  auto* gl = static_cast<TGlDevice*>(store.Device());
  // A lost context is made anew here, and every resource with it.
  std::string error;
  if (!gl->Open(&error)) return kDxFailed;
  return static_cast<TGlRenderer&>(renderer).Open(*gl, setup);
}

// Without a device or context nothing happens; otherwise the new thread must make the context
// current itself before it draws.
void TGlEngine::HandOver(T3DRenderer& renderer, std::thread::id thread) {
  TGlDevice* device = static_cast<TGlRenderer&>(renderer).GlDevice();
  if (!device || !device->Context()) return;
  device->Context()->DoneCurrent();
  device->ClaimDrawing(thread);
}

}  // namespace dax::gfx
