// Built-in skin-tone data of the mix: two hue target tables and two masks on the 17^3 grid
// (grid order). Constant data, ready before any component exists.
//
// Masks: 0 on skin-tone nodes, 1 far from skin tones, multiples of 1/255. S
// (select_skintones) is the mask of "Protect Skin Tones" up to 50; E
// (select_skintones_extreme) reaches further around the skin tones and also weights the
// Boost and Hue changes.
// Hue targets: the identity with green raised (gelbsucht, "Skin Tone Hue" >= 0) or lowered
// (sonnenbrand, < 0); a value 1.0 of red or blue, and green 1.0 in gelbsucht, is stored as
// 1023/1024.
#pragma once

#include <kv1/lut.h>

#include <array>

namespace kv1 {

extern const std::array<argb_float, lut_node_count> skintone_lut_gelbsucht_data;
extern const std::array<argb_float, lut_node_count> skintone_lut_sonnenbrand_data;

namespace lut_masks {
extern const std::array<float, lut_node_count> select_skintones;
extern const std::array<float, lut_node_count> select_skintones_extreme;
}  // namespace lut_masks

}  // namespace kv1
