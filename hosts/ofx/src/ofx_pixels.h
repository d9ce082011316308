// Pixels of host images: addressing through the host's row bytes (padded or negative) and
// the conversions between RGBA at 8, 16 or 32 bits and argb_float around process_pixel.
#pragma once

#include <kv1/icomponent.h>
#include <kv1/types.h>

#include <ofx/core.h>

#include <cstddef>
#include <cstdint>

namespace kv1 {

struct ofx_image_view {
  std::uint8_t* data = nullptr;  // pixel (bounds.x1, bounds.y1)
  OfxRectI bounds{0, 0, 0, 0};
  std::ptrdiff_t row_bytes = 0;
  int depth = 0;  // bits per channel: 8, 16 or 32

  std::size_t pixel_bytes() const { return static_cast<std::size_t>(depth) / 2; }
  bool contains(int x, int y) const {
    return x >= bounds.x1 && x < bounds.x2 && y >= bounds.y1 && y < bounds.y2;
  }
  std::uint8_t* pixel(int x, int y) const {
    return data + (static_cast<std::ptrdiff_t>(y) - bounds.y1) * row_bytes +
           (static_cast<std::ptrdiff_t>(x) - bounds.x1) * static_cast<std::ptrdiff_t>(pixel_bytes());
  }
};

// 8, 16 or 32 for "OfxBitDepthByte", "OfxBitDepthShort", "OfxBitDepthFloat"; 0 otherwise.
int ofx_depth_bits(const char* depth);

// Why an image cannot be processed; null when it can. `needs_data`: a missing data pointer
// is an error (the output) rather than an image without pixels (a source).
const char* ofx_image_problem(const ofx_image_view& image, bool needs_data);

// One RGBA pixel into argb_float: 8 and 16 bits scaled to [0, 1], floats clamped to [0, 1];
// a NaN channel becomes 0.
argb_float ofx_read_pixel(const std::uint8_t* pixel, int depth);
// argb_float into one RGBA pixel: floats as they are; 8 and 16 bits clamped to [0, 1]
// (NaN as 0), scaled and rounded half away from zero.
void ofx_write_pixel(std::uint8_t* pixel, int depth, const argb_float& value);

// Row y of the render window [x1, x2): every pixel that lies in both images goes through
// the component (its row entry point when source and output share a depth, else
// process_pixel); pixels outside either image, and all of them when the source has no
// data, are left alone.
void ofx_process_row(icomponent_v1& component, const ofx_image_view& source, const ofx_image_view& output,
                     int x1, int x2, int y);

}  // namespace kv1
