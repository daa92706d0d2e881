// demoshow: writes the demo show's project folder (pictures and "Project.dax") for daxpack
// to pack. Everything is drawn here, so the output is the same on every run.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "DemoPictures.h"
#include "DemoProject.h"
#include "DemoSounds.h"
#include "JpegFile.h"
#include "image/PngLoader.h"

namespace {

using namespace dax::demoshow;

// The pictures are far larger than the slide so that deep zooms stay sharp and the player's
// reduced levels get used.
constexpr int kLandscapeWidth = 4000, kLandscapeHeight = 3000;
constexpr int kEmblemWidth = 2400, kEmblemHeight = 1600;
constexpr int kWheelSide = 1600;
constexpr int kJpegQuality = 90;

// This returns exit status 1, so callers can return its result directly.
int Fail(const std::string& message) {
  std::fprintf(stderr, "demoshow: %s\n", message.c_str());
  return 1;
}

bool MakeFolder(const std::string& path) {
  // EEXIST is also reported for an existing plain file, so stat confirms that the path is a
  // directory.
  if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  return false;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // True only when every byte was written, and fclose still runs because it is evaluated before
  // `ok`.
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

int Run(const std::string& folder) {
  if (!MakeFolder(folder)) return Fail("cannot make " + folder + ": " + std::strerror(errno));
  const std::string base = folder + "/";
  // Files are written one after another, and the first failure ends the run, leaving the earlier
  // files in place.
  if (!WriteJpeg(DrawLandscape(kLandscapeWidth, kLandscapeHeight), base + kLandscapeName,
                 kJpegQuality)) {
    return Fail("cannot write " + base + kLandscapeName);
  }
  if (!dax::image::WritePng(DrawEmblem(kEmblemWidth, kEmblemHeight), base + kEmblemName))
    return Fail("cannot write " + base + kEmblemName);
  if (!dax::image::WritePng(DrawWheel(kWheelSide), base + kWheelName))
    return Fail("cannot write " + base + kWheelName);
  // The four skin files share one message, and || stops at the first one that fails.
  if (!dax::image::WritePng(DrawNavFrame(kNavHeight), base + kNavFrameName) ||
      !dax::image::WritePng(DrawNavButtons(kNavIconSide, false), base + kNavButtonsName) ||
      !dax::image::WritePng(DrawNavButtons(kNavIconSide, true), base + kNavPlayName) ||
      !WriteText(base + kNavSkinName, DemoNavSkin())) {
    return Fail("cannot write the navigation skin in " + folder);
  }
  // All three sounds are synthesised before any of them is written.
  const std::pair<const char*, std::string> sounds[] = {
      {kChordAName, ChordA()}, {kChordBName, ChordB()}, {kChimeName, Chime()}};
  for (const auto& [name, bytes] : sounds)
    if (!WriteText(base + name, bytes)) return Fail("cannot write " + base + name);
  if (!WriteText(base + "Project.dax", DemoProject()))
    return Fail("cannot write " + base + "Project.dax");
  std::printf("demoshow: %d slides in %s\n", kSlideCount, folder.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one non-empty argument that does not start with '-' is accepted, and anything else
  // exits with 2.
  if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: demoshow OUTDIR\n");
    return 2;
  }
  // Exceptions from drawing or synthesis, such as std::bad_alloc, are reported through Fail and
  // exit with 1.
  try {
    return Run(argv[1]);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
