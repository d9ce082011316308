#include <aex_sim/world.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace aex_sim {

world::world(A_long width, A_long height, bool deep, A_long row_padding_bytes) {
  const A_long pixel_bytes = deep ? 8 : 4;
  pf_.world_flags = PF_WorldFlag_WRITEABLE | (deep ? PF_WorldFlag_DEEP : 0);
  pf_.width = width;
  pf_.height = height;
  pf_.rowbytes = width * pixel_bytes + row_padding_bytes;
  pf_.extent_hint = {0, 0, width, height};
  pf_.pix_aspect_ratio = {1, 1};
  const std::size_t size = static_cast<std::size_t>(pf_.rowbytes) * height;
  pf_.data = std::malloc(size == 0 ? 1 : size);
  if (pf_.data == nullptr) throw std::bad_alloc();
  std::memset(pf_.data, 0xEE, size);
}

world::~world() { std::free(pf_.data); }

PF_Pixel* world::pixel8(A_long x, A_long y) {
  return reinterpret_cast<PF_Pixel*>(static_cast<char*>(pf_.data) + y * pf_.rowbytes) + x;
}

PF_Pixel16* world::pixel16(A_long x, A_long y) {
  return reinterpret_cast<PF_Pixel16*>(static_cast<char*>(pf_.data) + y * pf_.rowbytes) + x;
}

std::vector<std::uint8_t> world::packed() const {
  const std::size_t row = static_cast<std::size_t>(pf_.width) * (deep() ? 8 : 4);
  std::vector<std::uint8_t> bytes(row * pf_.height);
  for (A_long y = 0; y < pf_.height; ++y) {
    std::memcpy(bytes.data() + row * y, static_cast<const char*>(pf_.data) + y * pf_.rowbytes, row);
  }
  return bytes;
}

void world::fill_pattern(std::uint32_t seed) {
  std::uint32_t state = seed * 2654435761u + 1;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (A_long y = 0; y < pf_.height; ++y) {
    for (A_long x = 0; x < pf_.width; ++x) {
      if (deep()) {
        // Values up to 32768, the deep format's white, with both ends present.
        auto v = [&] { return static_cast<A_u_short>(next() % 32769); };
        *pixel16(x, y) = {v(), v(), v(), v()};
        if (x == 0) *pixel16(x, y) = {32768, 32768, 0, 32768};
      } else {
        auto v = [&] { return static_cast<A_u_char>(next() & 0xFF); };
        *pixel8(x, y) = {v(), v(), v(), v()};
        if (x == 0) *pixel8(x, y) = {255, 255, 0, 255};
      }
    }
  }
}

}  // namespace aex_sim
