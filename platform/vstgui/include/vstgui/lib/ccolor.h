// An 8-bit RGBA colour.
#pragma once

#include <cstdint>

namespace VSTGUI {

// A default-constructed colour is opaque white, since each channel starts at 255.
struct CColor {
  uint8_t red = 255, green = 255, blue = 255, alpha = 255;
  constexpr CColor() = default;
  constexpr CColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) : red(r), green(g), blue(b), alpha(a) {}
  constexpr bool operator==(const CColor& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
  }
};

// Transparent is white with alpha 0, so it compares unequal to kWhiteCColor because operator==
// also checks alpha.
inline constexpr CColor kTransparentCColor{255, 255, 255, 0};
inline constexpr CColor kBlackCColor{0, 0, 0, 255};
inline constexpr CColor kWhiteCColor{255, 255, 255, 255};
inline constexpr CColor kGreyCColor{127, 127, 127, 255};

}  // namespace VSTGUI
