// Shows for the playback benchmarks, written into a folder at run time: deterministic JPEG
// pictures and a "Project.dax" whose slides each show one picture entry, panning and zooming.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dax::bench {

// A `width` × `height` JPEG (quality 90) at `path`: ramps, blocks and noise from `seed`.
bool WriteJpeg(const std::string& path, int width, int height, uint32_t seed);

struct TShowShape {
  int width = 1920, height = 1080;  // the show's design size
  int slideMs = 2000;
  // Zoom at the slide's start and end (percent), pan from -kPan to +kPan.
  double zoomFrom = 100, zoomTo = 150;
  double pan = 50;
  std::string main;  // more lines of the section "Main", each ending in "\r\n"
};

// Writes `folder`/Project.dax: one slide per name in `pictures`, in order, each an image
// object filling the slide whose frame zooms and pans from its begin to its end.
bool WriteProject(const std::string& folder, const std::vector<std::string>& pictures,
                  const TShowShape& shape);

// A fresh folder under $TMPDIR (or /tmp); empty when it cannot be made.
std::string MakeTempFolder(const std::string& stem);
// Removes the folder and everything in it.
void RemoveTree(const std::string& folder);

}  // namespace dax::bench
