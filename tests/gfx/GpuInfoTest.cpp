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

TEST(GpuInfo, PrintsTheContextAndDrawsTheCheckFrame) {
  struct {
    std::string args;
    std::string gpuClass;
  } cases[] = {{"-gpuinfo -headless", "2"},
               {"-gpuinfo -headless -gpuclass 0", "0"},
               {"-gpuinfo -gpuclass 1", "1"},
               {"-gpuinfo -gpuclass 9", "2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    int rc = -1;
    const std::string out =
        dax::test::RunCommand(std::string(DAXVIEWER_PATH) + " " + c.args + " 2>/dev/null", rc);
    ASSERT_EQ(rc, 0) << out;
    auto values = Lines(out);
    EXPECT_EQ(values["context"], "egl-surfaceless");
    EXPECT_FALSE(values["gl_renderer"].empty());
    EXPECT_EQ(values["pixelshaderversion"], std::to_string(0xFFFF0300u));
    EXPECT_EQ(values["gpuclass"], c.gpuClass);
    EXPECT_EQ(values["display0"], "64x64+0+0 60Hz");
    EXPECT_EQ(values["drawcheck"], "ok");
  }
}

TEST(GpuInfo, WithoutAnEglPlatformExitsWithThree) {
  int rc = -1;
  // No EGL driver for the dispatcher to load leaves no context to make.
  dax::test::RunCommand("__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json " +
                            std::string(DAXVIEWER_PATH) + " -gpuinfo -headless 2>/dev/null",
                        rc);
  EXPECT_EQ(rc, 3);
}

}  // namespace
