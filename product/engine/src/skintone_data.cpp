// Expands the generated codes into the engine's tables at compile time.
#include <kv1/skintone_data.h>

#include "skintone_codes.h"

#include <cstdint>

namespace kv1 {

namespace {

constexpr float top = 1023.0f / 1024.0f;
// The codes move green in 1/256 steps: 16 of them per grid step.
constexpr int code_steps_per_node = 16;
constexpr float code_steps = 256.0f;
constexpr std::size_t top_node = lut_edge - 1;

constexpr float plane_value(std::size_t i) { return i == top_node ? top : static_cast<float>(i) * lut_step; }

// sign +1: green raised by the code (1.0 on the plane g = 16 stored as 1023/1024);
// sign -1: green lowered by the code.
constexpr std::array<argb_float, lut_node_count> hue_target(const std::uint8_t (&codes)[lut_node_count],
                                                            int sign) {
  std::array<argb_float, lut_node_count> t{};
  for (std::size_t n = 0; n < lut_node_count; ++n) {
    const std::size_t r = n / (lut_edge * lut_edge), g = (n / lut_edge) % lut_edge, b = n % lut_edge;
    const int steps = static_cast<int>(g) * code_steps_per_node + sign * codes[n];
    const float green = sign > 0 && g == top_node ? top : static_cast<float>(steps) / code_steps;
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
