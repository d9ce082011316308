// A block of pixels: where they are, how they are laid out, and whether we own them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv1 {

enum image_format : std::uint32_t {
  argb8 = 0,    // A, R, G, B as u8
  argb16 = 1,   // A, R, G, B as u16
  argb15 = 2,   // A, R, G, B as u16 in 0..32768
  argb32f = 3,  // A, R, G, B as f32
  rgba8 = 4,    // R, G, B, A as u8
  rgba16 = 5,   // R, G, B, A as u16 in 0..65535
  rgba32f = 6,  // R, G, B, A as f32
};

// Formats 7 and above describe no pixel buffer: an image of such a format owns nothing.
inline constexpr std::uint32_t image_format_count = 7;
constexpr bool format_has_pixels(std::uint32_t format) { return format < image_format_count; }

// Bytes per pixel of a format; 0 for formats without pixels (7 and above).
std::size_t bytes_per_pixel(std::uint32_t format);

class image {
 public:
  image() = default;
  ~image();

  // Makes this image an owned copy of the source's pixels (rows copied in parallel). An owned
  // buffer of the same size and format is reused; a wrapped host buffer is never written.
  image& operator=(const image& source);
  // Copy construction would share or double-free the buffer; use a default image and assign.
  image(const image&) = delete;

  // The stored row that holds the image's row y (bottom-up images store the last row first).
  std::uint8_t* row(std::uint64_t y) const {
    const std::uint64_t stored = bottom_up ? height - 1 - y : y;
    return pixels + stored * row_bytes;
  }

  std::uint8_t* pixels = nullptr;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t row_bytes = 0;
  std::uint32_t format = argb32f;
  std::uint32_t bottom_up = 0;
  bool owns_pixels = false;
};

// One destination row of a box-filter down-scale into a format-3 image: sx and sy are source
// pixels per destination pixel. Run for every destination row, in parallel.
void downscale_row(image& destination, const image& source, float sx, float sy, std::size_t y);

// The size of a down-scaled copy of an image, as the editors' previews are made.
struct preview_size {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  friend bool operator==(const preview_size&, const preview_size&) = default;
};

// The size of a preview of a width × height source whose longer side is at most `limit`: the
// longer side (the height of a square) is min(side, limit), the other follows the source's
// aspect width / height, computed in single precision and truncated. Never enlarged. A
// source without a width or a height (or a limit of 0) gives 0 × 0; a preview of any other
// source is at least one pixel each way.
preview_size preview_size_for(std::uint64_t width, std::uint64_t height, std::uint64_t limit);

}  // namespace kv1
