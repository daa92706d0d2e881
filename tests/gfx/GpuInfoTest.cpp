#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "support/RunCommand.h"

namespace {

std::map<std::string, std::string> Lines(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// SDL's GL windows leak inside the GL driver, which is unloaded before the leak check, so
// no suppression by library name can catch it (a bare SDL program that makes and frees one
// GL window and context shows the same). Window runs keep every other ASan check.
std::string LeakOptions(const std::string& context) {
#if defined(__SANITIZE_ADDRESS__)
  if (context == "sdl-window") return "ASAN_OPTIONS=detect_leaks=0 ";
#endif
  (void)context;
  return "";
}

TEST(GpuInfo, PrintsTheContextAndDrawsTheCheckFrame) {
  struct {
    std::string args;
    std::string context;
    std::string gpuClass;
  } cases[] = {
      {"-gpuinfo -headless", "egl-surfaceless", "2"},
      {"-gpuinfo -headless -gpuclass 0", "egl-surfaceless", "0"},
      {"-gpuinfo -headless -gpuclass 9", "egl-surfaceless", "2"},
      // A window context; SDL's offscreen driver stands in for a display.
      {"-gpuinfo -gpuclass 1", "sdl-window", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    int rc = -1;
    const std::string out =
        dax::test::RunCommand("SDL_VIDEODRIVER=offscreen " + LeakOptions(c.context) +
                                  std::string(DAXVIEWER_PATH) + " " + c.args + " 2>/dev/null",
                              rc);
    ASSERT_EQ(rc, 0) << out;
    auto values = Lines(out);
    EXPECT_EQ(values["context"], c.context);
    EXPECT_FALSE(values["gl_renderer"].empty());
    EXPECT_EQ(values["pixelshaderversion"], std::to_string(0xFFFF0300u));
    EXPECT_EQ(values["gpuclass"], c.gpuClass);
    if (c.context == "egl-surfaceless") {
      EXPECT_EQ(values["display0"], "64x64+0+0 60Hz");
    }
    EXPECT_FALSE(values["display0"].empty());
    EXPECT_EQ(values["drawcheck"], "ok");
  }
}

TEST(GpuInfo, WithoutAContextExitsWithThree) {
  int rc = -1;
  dax::test::RunCommand(
      "SDL_VIDEODRIVER=none " + std::string(DAXVIEWER_PATH) + " -gpuinfo 2>/dev/null", rc);
  EXPECT_EQ(rc, 3);
  // No EGL driver for the dispatcher to load leaves no context to make.
  dax::test::RunCommand("__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json " +
                            std::string(DAXVIEWER_PATH) + " -gpuinfo -headless 2>/dev/null",
                        rc);
  EXPECT_EQ(rc, 3);
}

}  // namespace
