/*
 * Opens a project with the player's opener and keeps the show only when it is a TLocatorShow, then
 * gives an engine setup a clock and a GL draw controller over an opened EGL host. The setup keeps
 * the clock's address, so the clock must outlive the setup.
 */
#include "BenchPlayer.h"

#include "gfx/device/DrawDevice.h"
#include "gfx/device/GlBackend.h"

namespace dax::bench {

std::unique_ptr<app::TLocatorShow> OpenBenchShow(const std::string& project, std::string* error) {
  app::TLocatorShowOpener opener("daxviewer");
  app::TOpenResult opened = opener.OpenProject(project);
  std::unique_ptr<app::TLocatorShow> show;
  // The type is checked before release(), so ownership moves only on a match; otherwise
  // opened.show keeps the object and frees it.
  if (dynamic_cast<app::TLocatorShow*>(opened.show.get()))
    show.reset(static_cast<app::TLocatorShow*>(opened.show.release()));
  if (!show) *error = "the show did not open: " + opened.errorText;
  return show;
}

bool DrawOnEgl(platform::TEglHost& host, IClock& clock, int width, int height,
               playback::TEngineSetup& setup, std::string* error) {
  if (!host.Open(error)) return false;
  auto gl = MakeRef<gfx::TGlEngine>(clock, host);
  auto device = MakeRef<gfx::TDrawDevice>(0, gfx::TIntRect{0, 0, width, height}, false);
  setup.clock = &clock;
  setup.controller = MakeRef<playback::TDaxDrawController>(gl, device);
  return true;
}

}  // namespace dax::bench
