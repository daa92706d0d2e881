/*
 * Writes the benchmark inputs: deterministic RGB JPEG pictures through libjpeg's stdio
 * destination, and a Project.dax text made of bracketed sections with CRLF line ends. WriteJpeg
 * and WriteProject share no state, so callers write the pictures first and then pass their entry
 * names to WriteProject. MakeTempFolder and RemoveTree create and delete the folder that holds
 * them.
 */
#include "ShowGen.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace dax::bench {

// Returns false only when the file cannot be opened or closed, because libjpeg's standard error
// handler ends the process instead of returning.
bool WriteJpeg(const std::string& path, int width, int height, uint32_t seed) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, file);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  // The noise follows a fixed recurrence from this seed, so one seed always yields the same
  // pixels.
  uint32_t noise = seed * 2654435761u + 12345u;
  // Block sizes vary with the seed so that pictures differ in more than their noise.
  const int bx = 61 + static_cast<int>(seed % 53), by = 59 + static_cast<int>(seed % 47);
  // Red ramps across x and green down y, each with a few noise bits added. Blue is a checkerboard
  // of 200 and 40 in bx × by blocks; seed 1 gives 62 × 60 blocks.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      row[x * 3] = static_cast<uint8_t>(x * 255 / width + (noise >> 28) + seed * 37);
      row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / height + (noise >> 24 & 15));
      row[x * 3 + 2] = static_cast<uint8_t>(((x / bx + y / by) & 1) ? 200 : 40);
    }
    JSAMPROW r = row.data();
    // Passes one scanline per call and reuses the same row buffer.
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(file) == 0;
}

bool WriteProject(const std::string& folder, const std::vector<std::string>& pictures,
                  const TShowShape& shape) {
  std::ostringstream doc;
  doc << "[Main]\r\nopt_scr_width=" << shape.width << "\r\nopt_scr_height=" << shape.height
      << "\r\nopt_repeat=close\r\n"
      << shape.main << "[Times]\r\nopt_slidescount=" << pictures.size() << "\r\n";
  // Sync positions are cumulative slide ends: with slideMs 2000, slide 1 ends at 2000 and slide 3
  // at 6000.
  for (size_t i = 0; i < pictures.size(); ++i)
    doc << "opt_synchpos" << i + 1 << "=" << (i + 1) * static_cast<size_t>(shape.slideMs) << "\r\n";
  for (size_t i = 0; i < pictures.size(); ++i) {
    // Odd slides pan the other way.
    const double pan = i % 2 ? -shape.pan : shape.pan;
    // K1 sits at the slide's start and K2 at its end. With pan 50 on an even slide, OffsX goes
    // from -50 to 50 and OffsY from -25 to 25.
    doc << "[Slide" << i + 1 << "]\r\nbstyle=1\r\nbcolor=0\r\n"
        << "object Container:Root\r\n"
        << "  object P:Image\r\n"
        << "    GUID={" << i + 1 << "-p}\r\n"
        << "    ImageName=" << pictures[i] << "\r\n"
        << "    object K1:KeyPoint\r\n"
        << "      Time=0\r\n"
        << "      Zoom=" << shape.zoomFrom << "\r\n"
        << "      OffsX=" << -pan << "\r\n"
        << "      OffsY=" << -pan / 2 << "\r\n"
        << "    end\r\n"
        << "    object K2:KeyPoint\r\n"
        << "      Origin=SlideEnd\r\n"
        << "      Time=0\r\n"
        << "      Zoom=" << shape.zoomTo << "\r\n"
        << "      OffsX=" << pan << "\r\n"
        << "      OffsY=" << pan / 2 << "\r\n"
        << "    end\r\n"
        << "  end\r\n"
        << "end\r\n";
  }
  std::ofstream out(folder + "/Project.dax", std::ios::binary);
  out << doc.str();
  // Also false when the file never opened, since the stream's failure state carries through the
  // flush.
  return static_cast<bool>(out.flush());
}

std::string MakeTempFolder(const std::string& stem) {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the six trailing X's in place, and an empty TMPDIR falls back to /tmp.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

void RemoveTree(const std::string& folder) {
  std::error_code ignored;
  // Errors are swallowed, so a missing folder is a no-op.
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace dax::bench
