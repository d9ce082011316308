/*
 * A test image in one of three pixel depths, described by the PF world struct `pf_` that plugins
 * read. The constructor fills the whole block with 0xEE, so bytes past each row's pixels can later
 * be checked for stray writes. It can store rows bottom-up through negative row bytes. Every pixel
 * accessor goes through `row()`, so both layouts work the same way. `fill_pattern` writes
 * repeatable pixels from a seed, and `packed` copies the pixels out without padding so that
 * outputs can be compared byte for byte.
 */
#include <aex_sim/world.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace aex_sim {

world::world(A_long width, A_long height, bool deep, A_long row_padding_bytes)
    : world(width, height, deep ? depth::bits16 : depth::bits8, row_padding_bytes) {}

world::world(A_long width, A_long height, depth d, A_long row_padding_bytes, bool negative_stride)
    : depth_(d) {
  pf_.world_flags = PF_WorldFlag_WRITEABLE | (d != depth::bits8 ? PF_WorldFlag_DEEP : 0);
  pf_.width = width;
  pf_.height = height;
  // Bytes per stored row. For example, a width of 64 at 8 bits with 12 bytes of padding gives 64 *
  // 4 + 12 = 268.
  const A_long stride = width * static_cast<A_long>(pixel_bytes()) + row_padding_bytes;
  pf_.extent_hint = {0, 0, width, height};
  pf_.pix_aspect_ratio = {1, 1};
  const std::size_t size = static_cast<std::size_t>(stride) * height;
  // Asking for at least one byte means a null result can only mean that allocation failed, even
  // for an empty image.
  block_ = std::malloc(size == 0 ? 1 : size);
  if (block_ == nullptr) throw std::bad_alloc();
  std::memset(block_, 0xEE, size);
  if (negative_stride && height > 0) {
    // Row 0 is stored last; each following row lies one stride below it.
    pf_.data = static_cast<char*>(block_) + static_cast<std::ptrdiff_t>(stride) * (height - 1);
    // `row(y)` adds y times this negative stride, so each later row sits lower in the block. With
    // a height of 48, row 0 begins 47 strides into the block.
    pf_.rowbytes = -stride;
  } else {
    pf_.data = block_;
    pf_.rowbytes = stride;
  }
}

world::~world() { std::free(block_); }

std::size_t world::pixel_bytes() const {
  // Four channels per pixel: four floats (16 bytes), four 16-bit values (8 bytes) or four bytes.
  return depth_ == depth::bits32 ? 16 : depth_ == depth::bits16 ? 8 : 4;
}

std::uint8_t* world::row(A_long y) {
  // The offset is multiplied as `ptrdiff_t`, so a negative row byte count moves backwards from
  // `data`.
  return static_cast<std::uint8_t*>(pf_.data) + static_cast<std::ptrdiff_t>(y) * pf_.rowbytes;
}

const std::uint8_t* world::row(A_long y) const {
  return static_cast<const std::uint8_t*>(pf_.data) + static_cast<std::ptrdiff_t>(y) * pf_.rowbytes;
}

PF_Pixel* world::pixel8(A_long x, A_long y) { return reinterpret_cast<PF_Pixel*>(row(y)) + x; }

PF_Pixel16* world::pixel16(A_long x, A_long y) { return reinterpret_cast<PF_Pixel16*>(row(y)) + x; }

PF_PixelFloat* world::pixel32(A_long x, A_long y) { return reinterpret_cast<PF_PixelFloat*>(row(y)) + x; }

void world::pixel_float(A_long x, A_long y, float argb[4]) const {
  // The pixel is copied out with `memcpy` rather than read through a cast, because padded rows may
  // leave it at any alignment.
  const std::uint8_t* r = row(y) + static_cast<std::size_t>(x) * pixel_bytes();
  if (depth_ == depth::bits32) {
    PF_PixelFloat p;
    std::memcpy(&p, r, sizeof p);
    argb[0] = p.alpha, argb[1] = p.red, argb[2] = p.green, argb[3] = p.blue;
  } else if (depth_ == depth::bits16) {
    PF_Pixel16 p;
    std::memcpy(&p, r, sizeof p);
    // 16-bit channels are divided by 32767, and 8-bit channels are divided by 255.
    const float k = 1.0f / 32767.0f;
    argb[0] = p.alpha * k, argb[1] = p.red * k, argb[2] = p.green * k, argb[3] = p.blue * k;
  } else {
    PF_Pixel p;
    std::memcpy(&p, r, sizeof p);
    const float k = 1.0f / 255.0f;
    argb[0] = p.alpha * k, argb[1] = p.red * k, argb[2] = p.green * k, argb[3] = p.blue * k;
  }
}

std::vector<std::uint8_t> world::packed() const {
  const std::size_t row_size = static_cast<std::size_t>(pf_.width) * pixel_bytes();
  std::vector<std::uint8_t> bytes(row_size * pf_.height);
  // Only the pixel bytes of each row are copied, in increasing y. The result is the same for
  // padded and bottom-up layouts.
  for (A_long y = 0; y < pf_.height; ++y) std::memcpy(bytes.data() + row_size * y, row(y), row_size);
  return bytes;
}

bool world::padding_untouched() const {
  const std::size_t used = static_cast<std::size_t>(pf_.width) * pixel_bytes();
  // The stride's absolute value is used, so that the padding bytes from `used` up to the stride
  // are checked in both row orders.
  const std::size_t stride = static_cast<std::size_t>(pf_.rowbytes < 0 ? -pf_.rowbytes : pf_.rowbytes);
  for (A_long y = 0; y < pf_.height; ++y) {
    const std::uint8_t* r = row(y);
    for (std::size_t b = used; b < stride; ++b) {
      if (r[b] != 0xEE) return false;
    }
  }
  return true;
}

void world::fill_pattern(std::uint32_t seed) {
  // The seed is mixed, and then each `next()` step is a linear congruential update whose low 8
  // bits are dropped.
  std::uint32_t state = seed * 2654435761u + 1;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (A_long y = 0; y < pf_.height; ++y) {
    for (A_long x = 0; x < pf_.width; ++x) {
      if (depth_ == depth::bits32) {
        // Values from 0 to 1 in steps of 1/1000, both ends present.
        auto v = [&] { return static_cast<float>(next() % 1001) / 1000.0f; };
        *pixel32(x, y) = {v(), v(), v(), v()};
        // Column 0 is overwritten after its random values are drawn, so the random sequence for
        // the other columns stays the same.
        if (x == 0) *pixel32(x, y) = {1.0f, 1.0f, 0.0f, 1.0f};
      } else if (depth_ == depth::bits16) {
        // Values up to 32768, the deep format's white, with both ends present.
        auto v = [&] { return static_cast<A_u_short>(next() % 32769); };
        *pixel16(x, y) = {v(), v(), v(), v()};
        if (x == 0) *pixel16(x, y) = {32768, 32768, 0, 32768};
      } else {
        // Each 8-bit channel takes the low byte of `next()`.
        auto v = [&] { return static_cast<A_u_char>(next() & 0xFF); };
        *pixel8(x, y) = {v(), v(), v(), v()};
        if (x == 0) *pixel8(x, y) = {255, 255, 0, 255};
      }
    }
  }
}

}  // namespace aex_sim
