// Frame buffers as the simulated host hands them to an effect: 8-bit or 16-bit ARGB with
// rows that may carry padding. The pixel block is allocated to its exact size, so a read or
// write past its end is caught by the address sanitizer.
#pragma once

#include <AE_Effect.h>

#include <cstdint>
#include <vector>

namespace aex_sim {

class world {
 public:
  world(A_long width, A_long height, bool deep, A_long row_padding_bytes = 0);
  ~world();
  world(const world&) = delete;
  world& operator=(const world&) = delete;

  PF_EffectWorld& pf() { return pf_; }
  bool deep() const { return (pf_.world_flags & PF_WorldFlag_DEEP) != 0; }
  A_long width() const { return pf_.width; }
  A_long height() const { return pf_.height; }

  PF_Pixel* pixel8(A_long x, A_long y);
  PF_Pixel16* pixel16(A_long x, A_long y);
  // The pixels without row padding, as bytes (4 or 8 per pixel).
  std::vector<std::uint8_t> packed() const;
  // Fills every pixel from a pattern that walks the colour cube; padding bytes get 0xEE.
  void fill_pattern(std::uint32_t seed);

 private:
  PF_EffectWorld pf_{};
};

}  // namespace aex_sim
