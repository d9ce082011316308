// PNG files for the test tools: read into and written from 32-bit pixels, whatever the
// file's own format (grey, palette, 16-bit), through cairo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv1::test {

// A picture as cairo keeps it: rows from the top, each pixel a native-endian 32-bit word
// 0xAARRGGBB whose colour is premultiplied by its alpha.
struct argb_image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  argb_image() = default;
  argb_image(int w, int h)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0) {}

  std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

// The PNG file at `path`; nothing when it cannot be read or is not a PNG image.
std::optional<argb_image> read_png(const std::string& path);

// Writes `image` to `path` as a PNG file; false when it could not be written.
bool write_png(const argb_image& image, const std::string& path);

}  // namespace kv1::test
