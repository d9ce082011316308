// Frame buffers as the simulated host hands them to an effect: 8-bit, 16-bit or float ARGB,
// with rows that may carry padding and may be stored bottom-up (negative row bytes, the data
// pointer at the top row), as the SDK allows. The pixel block is allocated to its exact size,
// so a read or write past either end is caught by the address sanitizer.
#pragma once

#include <AE_Effect.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace aex_sim {

enum class depth { bits8, bits16, bits32 };

class world {
 public:
  world(A_long width, A_long height, bool deep, A_long row_padding_bytes = 0);
  // A float world carries the deep flag as well: the record alone does not tell it from a
  // 16-bit one.
  world(A_long width, A_long height, depth d, A_long row_padding_bytes = 0, bool negative_stride = false);
  ~world();
  world(const world&) = delete;
  world& operator=(const world&) = delete;

  PF_EffectWorld& pf() { return pf_; }
  const PF_EffectWorld& pf() const { return pf_; }
  // The deep flag: set for 16-bit and float worlds.
  bool deep() const { return (pf_.world_flags & PF_WorldFlag_DEEP) != 0; }
  depth pixel_depth() const { return depth_; }
  std::size_t pixel_bytes() const;
  A_long width() const { return pf_.width; }
  A_long height() const { return pf_.height; }

  PF_Pixel* pixel8(A_long x, A_long y);
  PF_Pixel16* pixel16(A_long x, A_long y);
  PF_PixelFloat* pixel32(A_long x, A_long y);
  // Pixel (x, y) as four floats a, r, g, b, in the scale the adapter reads the depth with.
  void pixel_float(A_long x, A_long y, float argb[4]) const;
  // The start of row y, wherever the row bytes put it.
  std::uint8_t* row(A_long y);
  const std::uint8_t* row(A_long y) const;
  // The pixels without row padding, top row first, as bytes (4, 8 or 16 per pixel).
  std::vector<std::uint8_t> packed() const;
  // Fills every pixel from a pattern that walks the colour cube; padding bytes get 0xEE.
  void fill_pattern(std::uint32_t seed);
  // Every padding byte still holds 0xEE.
  bool padding_untouched() const;

 private:
  PF_EffectWorld pf_{};
  depth depth_ = depth::bits8;
  void* block_ = nullptr;
};

}  // namespace aex_sim
