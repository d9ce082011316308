/*
 * Handles pixel buffers: per-format pixel sizes, copy assignment with rows copied in parallel
 * through libdispatch, and a box-filter downscale that writes one argb32f destination row per
 * call. preview_size_for chooses an aspect-preserving size for that downscale. Formats for which
 * bytes_per_pixel gives 0 are refused both by assignment and by downscale_row.
 */
#include <kv1/image.h>

#include <dispatch/dispatch.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kv1 {

std::size_t bytes_per_pixel(std::uint32_t format) {
  switch (format) {
    case argb8:
    case rgba8:
      return 4;
    case argb16:
    case argb15:
    case rgba16:
      return 8;
    case argb32f:
    case rgba32f:
      return 16;
    default:
      return 0;
  }
}

image::~image() {
  if (owns_pixels && format_has_pixels(format) && pixels != nullptr) delete[] pixels;
  pixels = nullptr;
}

image& image::operator=(const image& s) {
  if (this == &s) return *this;
  const std::size_t bpp = bytes_per_pixel(s.format);
  if (bpp == 0) return *this;
  bottom_up = s.bottom_up;

  std::uint8_t* old = nullptr;
  // The current buffer is reused only if this image owns it, it is a different buffer, and width,
  // height and format all match. Otherwise it is replaced by a zeroed, tightly packed buffer whose
  // rows are width times bytes per pixel.
  const bool keep = owns_pixels && pixels != s.pixels && width == s.width && height == s.height &&
                    format == s.format && pixels != nullptr;
  if (!keep) {
    // The old buffer is freed only after the copy, since it may be the very buffer being copied
    // from.
    if (owns_pixels && format_has_pixels(format)) old = pixels;
    const std::size_t tight = s.width * bpp;
    pixels = new std::uint8_t[tight * s.height]();
    owns_pixels = true;
    width = s.width;
    height = s.height;
    format = s.format;
    row_bytes = tight;
  }

  // Each task copies one whole row: never more than either image's row holds.
  const std::size_t copy = std::min<std::uint64_t>(row_bytes, s.row_bytes);
  // dispatch_apply returns only after every row is copied, so freeing the old buffer afterwards
  // cannot overlap the copy.
  if (s.pixels != nullptr && height > 0) {
    dispatch_apply(height, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0),
                   [&](std::size_t y) { std::memcpy(row(y), s.row(y), copy); });
  }
  delete[] old;
  return *this;
}

namespace {

// Reads one source pixel as A, R, G, B floats. False for formats without pixels.
bool read_argb(const image& s, const std::uint8_t* p, float out[4]) {
  switch (s.format) {
    case argb8:
      for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(p[i]) / 255.0f;
      return true;
    case argb16:
    case argb15: {
      std::uint16_t v[4];
      std::memcpy(v, p, sizeof v);
      for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(v[i]) / 32767.0f;
      return true;
    }
    case argb32f:
      std::memcpy(out, p, 16);
      return true;
    case rgba8:
      // The rgba formats are reordered so that out always holds A, R, G, B.
      out[0] = static_cast<float>(p[3]) / 255.0f;
      for (int i = 0; i < 3; ++i) out[i + 1] = static_cast<float>(p[i]) / 255.0f;
      return true;
    case rgba16: {
      std::uint16_t v[4];
      std::memcpy(v, p, sizeof v);
      out[0] = static_cast<float>(v[3]) / 65535.0f;
      for (int i = 0; i < 3; ++i) out[i + 1] = static_cast<float>(v[i]) / 65535.0f;
      return true;
    }
    case rgba32f: {
      float v[4];
      std::memcpy(v, p, sizeof v);
      out[0] = v[3];
      out[1] = v[0];
      out[2] = v[1];
      out[3] = v[2];
      return true;
    }
    default:
      return false;
  }
}

// trunc(v) as an unsigned index; NaN and negatives give 0, huge values saturate.
std::uint64_t to_index(float v) {
  if (!(v > 0.0f)) return 0;
  // The float literal is 2^64, the first value a uint64_t cannot hold.
  if (v >= 18446744073709551616.0f) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}

// Truncation of a float into a pixel count; NaN and negatives give 0.
std::uint64_t to_count(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 18446744073709551616.0f) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}

}  // namespace

// The longer side is capped at limit, and the other side follows from the aspect ratio. For 4000
// by 1000 with limit 512, the aspect is 4, giving 512 by 128. A frame already within the limit
// keeps its size, and any zero input gives an empty size.
preview_size preview_size_for(std::uint64_t width, std::uint64_t height, std::uint64_t limit) {
  if (width == 0 || height == 0 || limit == 0) return {};
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  preview_size s;
  if (width > height) {
    s.width = std::min(width, limit);
    s.height = to_count(static_cast<float>(s.width) / aspect);
  } else {
    s.height = std::min(height, limit);
    s.width = to_count(aspect * static_cast<float>(s.height));
  }
  // A very long, thin frame would otherwise give a preview without rows or columns.
  s.width = std::clamp<std::uint64_t>(s.width, 1, width);
  s.height = std::clamp<std::uint64_t>(s.height, 1, height);
  return s;
}

// sx and sy are source pixels per destination pixel. Destination pixel (x, y) averages the source
// box of rows trunc(sy*y) up to trunc(sy*(y+1)) and the matching columns, cut to the source's
// bounds. With sx = sy = 4, destination row 2 averages source rows 8 to 11.
void downscale_row(image& d, const image& s, float sx, float sy, std::size_t y) {
  if (d.format != argb32f || d.pixels == nullptr || y >= d.height) return;
  const std::size_t bpp = bytes_per_pixel(s.format);
  if (bpp == 0 || s.pixels == nullptr) return;
  const std::uint64_t r0 = to_index(sy * static_cast<float>(y));
  const std::uint64_t r1 = to_index(sy * static_cast<float>(y + 1));
  float* out_row = reinterpret_cast<float*>(d.row(y));
  for (std::uint64_t x = 0; x < d.width; ++x) {
    const std::uint64_t c0 = to_index(sx * static_cast<float>(x));
    const std::uint64_t c1 = to_index(sx * static_cast<float>(x + 1));
    float sum[4] = {0, 0, 0, 0};
    std::uint64_t n = 0;
    for (std::uint64_t r = r0; r < r1 && r < s.height; ++r) {
      const std::uint8_t* src_row = s.row(r);
      for (std::uint64_t c = c0; c < c1 && c < s.width; ++c) {
        float px[4];
        if (!read_argb(s, src_row + c * bpp, px)) return;
        for (int i = 0; i < 4; ++i) sum[i] += px[i];
        ++n;
      }
    }
    float result[4] = {0, 0, 0, 0};
    if (n > 0) {
      // An empty box (a destination larger than the source) stays black instead of 0/0.
      for (int i = 0; i < 4; ++i) {
        float v = sum[i] / static_cast<float>(n);
        if (!(v >= 0.0f)) v = 0.0f;  // below 0, or NaN
        if (v > 1.0f) v = 1.0f;
        result[i] = v;
      }
    }
    std::memcpy(out_row + 4 * x, result, sizeof result);
  }
}

}  // namespace kv1
