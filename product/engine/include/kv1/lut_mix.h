// Mixing five slot tables with the master and skin-tone controls into one 17^3 table.
// A pure function of its inputs: the same inputs always give the same bits.
#pragma once

#include <kv1/lut.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace kv1 {

inline constexpr std::size_t lut_slot_count = 5;

// Which group a slot joins. The values are those of the stored "Mix Mode" parameter.
enum class mix_mode : std::int32_t {
  sum = 0,      // added with its own weight
  average = 1,  // shares "Master Average" with the other slots of the group
};

// The parameter values a mix reads. A slot takes part when `member` is set (loaded and
// enabled); its mix mode puts it in the average or the sum group.
struct mix_settings {
  std::array<bool, lut_slot_count> member{};
  std::array<kv1::mix_mode, lut_slot_count> mix_mode{};
  std::array<float, lut_slot_count> intensity{};
  float master_average = 100.0f;
  float master_all = 100.0f;
  float protect_skin = 0.0f;
  float boost_skin = 0.0f;
  float skin_hue = 0.0f;

  // Equal when every value has the same bits: a mix of equal settings gives equal tables.
  bool same_as(const mix_settings& other) const;
};

struct mix_tables {
  std::array<const argb_float*, lut_slot_count> slots{};  // 4913 nodes each
  const argb_float* sonnenbrand = nullptr;
  const argb_float* gelbsucht = nullptr;
  const float* select_skintones = nullptr;          // S
  const float* select_skintones_extreme = nullptr;  // E
};

// The mixed table into out (4913 nodes).
void mix_lut_tables(const mix_tables& tables, const mix_settings& settings, argb_float* out);

// The Boost table for b = "Boost Skin Tones" / 100, weighted by the extreme mask.
void make_boost_table(float b, const float* select_skintones_extreme, argb_float* out);

}  // namespace kv1
