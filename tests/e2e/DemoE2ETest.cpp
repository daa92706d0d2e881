// Renders the first second of the demo show headless with the built player and looks at the
// frames it writes.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "E2EShows.h"
#include "support/TempDir.h"

namespace {

using dax::test::Quote;

struct TFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Decodes the whole file, so that a truncated or corrupt PNG fails here.
std::optional<TFrame> ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  TFrame frame;
  frame.width = static_cast<int>(image.width);
  frame.height = static_cast<int>(image.height);
  frame.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, frame.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return frame;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string FrameName(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06d.png", k);
  return name;
}

struct DemoE2E : ::testing::Test {
  dax::test::TTempDir dir;

  void SetUp() override {
    if (!FileExists(DEMO_SHOW_PATH))
      GTEST_SKIP() << DEMO_SHOW_PATH << " is absent (the release build makes it)";
  }

  int Run(const std::string& command, std::string& output) {
    const std::string log = dir.File("output.txt");
    int status = std::system((command + " >" + Quote(log) + " 2>&1").c_str());
    output = dax::test::ReadFileBytes(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The design size as the show states it, read through daxpack.
  void DesignSize(int& width, int& height) {
    std::string info;
    ASSERT_EQ(Run(Quote(DAXPACK_PATH) + " info " + Quote(DEMO_SHOW_PATH), info), 0) << info;
    const size_t at = info.find("Design size:");
    ASSERT_NE(at, std::string::npos) << info;
    ASSERT_EQ(std::sscanf(info.c_str() + at, "Design size: %d x %d", &width, &height), 2) << info;
  }
};

TEST_F(DemoE2E, RendersTenMovingFramesOfTheShowsSize) {
  int width = 0, height = 0;
  ASSERT_NO_FATAL_FAILURE(DesignSize(width, height));
  const std::string frames = dir.File("frames");
  std::string output;
  const int rc =
      Run("EGL_PLATFORM=surfaceless SDL_AUDIODRIVER=dummy " + Quote(DAXVIEWER_PATH) + " " +
              Quote(DEMO_SHOW_PATH) + " -render " + Quote(frames) + " -fps 10 -duration 1000",
          output);
  ASSERT_EQ(rc, 0) << output;

  std::vector<TFrame> decoded;
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(FrameName(k));
    std::optional<TFrame> frame = ReadPng(frames + "/" + FrameName(k));
    ASSERT_TRUE(frame) << "missing or not a valid PNG";
    EXPECT_EQ(frame->width, width);
    EXPECT_EQ(frame->height, height);
    decoded.push_back(std::move(*frame));
  }
  // 1000 ms at 10 per second is frames 0 to 9, no more.
  EXPECT_FALSE(FileExists(frames + "/" + FrameName(10)));

  // The first slide fades in while it pans and zooms: every frame shows something new.
  for (size_t k = 1; k < decoded.size(); ++k)
    EXPECT_NE(decoded[k].rgba, decoded[k - 1].rgba) << "frames " << k - 1 << " and " << k;
  // By 900 ms the picture is there, not a black screen.
  const TFrame& last = decoded.back();
  size_t lit = 0;
  for (size_t i = 0; i + 3 < last.rgba.size(); i += 4)
    lit += last.rgba[i] + last.rgba[i + 1] + last.rgba[i + 2] > 60;
  EXPECT_GT(lit, last.rgba.size() / 4 / 2) << "fewer than half the pixels are lit";
}

}  // namespace
