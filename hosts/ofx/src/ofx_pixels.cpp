/*
 * Moves pixels between host images and the component. ofx_depth_bits turns the OFX depth string
 * into bits per channel, and ofx_image_problem rejects images that ofx_image_view's addressing
 * cannot handle. ofx_process_row clips a row span to both images and sends it either to the
 * component's row path or, pixel by pixel, through read, process_pixel and write. Pixels are RGBA
 * in memory and argb_float inside the component.
 */
#include "ofx_pixels.h"

#include "ofx_globals.h"

#include <ofx/image_effect.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kv1 {

int ofx_depth_bits(const char* depth) {
  if (depth == nullptr) return 0;
  if (std::strcmp(depth, kOfxBitDepthByte) == 0) return 8;
  if (std::strcmp(depth, kOfxBitDepthShort) == 0) return 16;
  if (std::strcmp(depth, kOfxBitDepthFloat) == 0) return 32;
  return 0;
}

const char* ofx_image_problem(const ofx_image_view& image, bool needs_data) {
  if (image.depth != 8 && image.depth != 16 && image.depth != 32) return "unsupported pixel depth";
  if (image.bounds.x2 < image.bounds.x1 || image.bounds.y2 < image.bounds.y1) return "inverted bounds";
  if (image.data == nullptr) return needs_data ? "no pixel data" : nullptr;
  // Bytes one row needs, worked out in 64 bits so that wide images do not overflow int; for
  // example, 1920 pixels at 8 bits (4 bytes each) give 7680.
  const auto row = static_cast<std::ptrdiff_t>(image.bounds.x2 - static_cast<long long>(image.bounds.x1)) *
                   static_cast<std::ptrdiff_t>(image.pixel_bytes());
  // The check applies only with more than one row, since a single row never steps by row_bytes.
  // abs admits negative strides of bottom-up images.
  if (static_cast<long long>(image.bounds.y2) - image.bounds.y1 > 1 && std::abs(image.row_bytes) < row)
    return "row bytes shorter than a row";
  return nullptr;
}

namespace {
inline float clamp01(float v) {
  // NaN compares false against both bounds, so it is caught first and becomes 0.
  if (std::isnan(v)) return 0.0f;
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
}  // namespace

argb_float ofx_read_pixel(const std::uint8_t* p, int depth) {
  float c[4];
  if (depth == 8) {
    for (int i = 0; i < 4; ++i) c[i] = std::fmin(p[i] / 255.0f, 1.0f);
  } else if (depth == 16) {
    std::uint16_t s[4];
    std::memcpy(s, p, sizeof s);
    for (int i = 0; i < 4; ++i) c[i] = std::fmin(s[i] / 65535.0f, 1.0f);
  } else {
    // The bytes are copied rather than read through a cast, so p need not be float-aligned.
    std::memcpy(c, p, sizeof c);
    for (float& v : c) v = clamp01(v);
  }
  return {c[3], c[0], c[1], c[2]};
}

void ofx_write_pixel(std::uint8_t* p, int depth, const argb_float& v) {
  const float c[4] = {v.r, v.g, v.b, v.a};
  if (depth == 8) {
    // For example, 0.5 gives roundf(127.5) = 128.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(std::roundf(clamp01(c[i]) * 255.0f));
  } else if (depth == 16) {
    std::uint16_t s[4];
    for (int i = 0; i < 4; ++i) s[i] = static_cast<std::uint16_t>(std::roundf(clamp01(c[i]) * 65535.0f));
    std::memcpy(p, s, sizeof s);
  } else {
    std::memcpy(p, c, sizeof c);
  }
}

void ofx_process_row(icomponent_v1& component, const ofx_image_view& source, const ofx_image_view& output,
                     int x1, int x2, int y) {
  if (source.data == nullptr || output.data == nullptr) return;
  // Testing the left edge checks only that y lies within each image's rows; the x range is clipped
  // next.
  if (!source.contains(source.bounds.x1, y) || !output.contains(output.bounds.x1, y)) return;
  const int from = std::max({x1, source.bounds.x1, output.bounds.x1});
  const int to = std::min({x2, source.bounds.x2, output.bounds.x2});
  if (from >= to) return;
  // The row entry point is tried only when the depths match; if it returns false, the pixel loop
  // below handles the row.
  if (source.depth == output.depth &&
      process_product_row(component, source.depth, source.pixel(from, y), output.pixel(from, y),
                          static_cast<std::size_t>(to - from)))
    return;
  for (int x = from; x < to; ++x) {
    const argb_float in = ofx_read_pixel(source.pixel(x, y), source.depth);
    // out starts as a copy of in, so a component that leaves out untouched passes the pixel
    // through unchanged.
    argb_float out = in;
    component.process_pixel(x, y, in, out);
    ofx_write_pixel(output.pixel(x, y), output.depth, out);
  }
}

}  // namespace kv1
