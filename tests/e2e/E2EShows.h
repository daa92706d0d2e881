// What the end-to-end suites share: shell quoting and a show of three solid-colour slides.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/Bitmap.h"
#include "foundation/Stream.h"
#include "image/ImageLoader.h"
#include "support/TempDir.h"

namespace dax::test {

// `text` as one single-quoted shell word.
inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

// Runs `command` headless (EGL surfaceless), its output dropped; the exit code, or -1.
inline int ExecHeadless(const std::string& command) {
  const int status = std::system(("EGL_PLATFORM=surfaceless " + command + " >/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A written PNG frame as 32-bit pixels; empty when it cannot be read (the standard image
// loaders must be registered).
inline TBitmap ReadPngFrame(const std::string& path) {
  image::TImage picture =
      image::OpenImage(std::make_unique<TMemoryStream>(ReadFileBytes(path)), "frame.png");
  if (!picture) return {};
  return *picture.Store()->GetMipLevel(0, TPixelFormat::A8R8G8B8);
}

// A project folder `dir`/`name` of three slides of `slideMs` each, red, green and blue (colours
// as 0x00BBGGRR), with `main` added to its section "Main"; returns the folder.
inline std::string MakeColourProject(TTempDir& dir, const std::string& name, int slideMs,
                                     const std::string& main) {
  const std::string src = dir.File(name);
  ::mkdir(src.c_str(), 0755);
  std::string doc = "[Main]\r\nDaxVersion=5.6\r\n" + main + "[Times]\r\nopt_slidescount=3\r\n";
  for (int i = 1; i <= 3; ++i)
    doc += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * slideMs) + "\r\n";
  const char* colours[] = {"255", "65280", "16711680"};
  for (int i = 0; i < 3; ++i)
    doc += "[Slide" + std::to_string(i + 1) + "]\r\nbstyle=1\r\nbcolor=" + colours[i] + "\r\n";
  WriteFileBytes(src + "/Project.dax", doc);
  return src;
}

}  // namespace dax::test
