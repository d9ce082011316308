// Expands the generated codes into the engine's tables at compile time.
#include <kv1/skintone_data.h>

#include "skintone_codes.h"

#include <cstdint>

namespace kv1 {

namespace {

constexpr float top = 1023.0f / 1024.0f;

constexpr float plane_value(std::size_t i) {
  return i == 16 ? top : static_cast<float>(i) * 0.0625f;
}

// sign +1: green raised by the code (1.0 on the plane g = 16 stored as 1023/1024);
// sign -1: green lowered by the code.
constexpr std::array<argb_float, lut_node_count> hue_target(const std::uint8_t (&codes)[lut_node_count],
                                                            int sign) {
  std::array<argb_float, lut_node_count> t{};
  for (std::size_t n = 0; n < lut_node_count; ++n) {
    const std::size_t r = n / 289, g = (n / 17) % 17, b = n % 17;
    const int steps = static_cast<int>(g) * 16 + sign * codes[n];
    const float green = sign > 0 && g == 16 ? top : static_cast<float>(steps) / 256.0f;
    t[n] = {1.0f, plane_value(r), green, plane_value(b)};
  }
  return t;
}

constexpr std::array<float, lut_node_count> mask(const std::uint8_t (&codes)[lut_node_count]) {
  std::array<float, lut_node_count> m{};
  for (std::size_t n = 0; n < lut_node_count; ++n) m[n] = static_cast<float>(codes[n]) / 255.0f;
  return m;
}

}  // namespace

constexpr std::array<argb_float, lut_node_count> skintone_lut_gelbsucht_data =
    hue_target(skin_codes::gelbsucht_green_raise, 1);
constexpr std::array<argb_float, lut_node_count> skintone_lut_sonnenbrand_data =
    hue_target(skin_codes::sonnenbrand_green_lower, -1);

namespace lut_masks {
constexpr std::array<float, lut_node_count> select_skintones = mask(skin_codes::select_skintones);
constexpr std::array<float, lut_node_count> select_skintones_extreme =
    mask(skin_codes::select_skintones_extreme);
}  // namespace lut_masks

}  // namespace kv1
