// The peer of our picture loading: libjpeg-turbo alone decoding a JPEG at 1/2^level into one
// BGRA buffer, with the settings our loader uses, nothing else.
#pragma once

#include <jpeglib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace dax::bench {

// The decoded size in bytes.
inline size_t DecodeJpegAlone(const std::vector<uint8_t>& bytes, int level) {
  jpeg_decompress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, bytes.data(), bytes.size());
  jpeg_read_header(&c, TRUE);
  c.scale_num = 1;
  c.scale_denom = 1u << level;
  c.dct_method = JDCT_ISLOW;
  c.do_fancy_upsampling = TRUE;
  c.do_block_smoothing = FALSE;
  c.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&c);
  const size_t stride = static_cast<size_t>(c.output_width) * 4;
  std::vector<uint8_t> pixels(stride * c.output_height);
  while (c.output_scanline < c.output_height) {
    JSAMPROW r = pixels.data() + stride * c.output_scanline;
    jpeg_read_scanlines(&c, &r, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return pixels.size();
}

}  // namespace dax::bench
