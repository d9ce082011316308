// One pixel through a 17^3 table with 128-bit vectors: one node per register, the same
// operations in the same order as apply_lut_pixel. Included by each instruction-set file;
// everything here has internal linkage, so each file keeps its own encoding, and it sees only
// kv1/lut_kernel_types.h (see there why).
#pragma once

#include <kv1/lut_kernel_types.h>

#include "pixel_codes.h"

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

namespace kv1::detail {
namespace {

// Lane positions of red, green, blue and alpha in a pixel as it lies in memory.
struct layout_rgba {
  static constexpr int r = 0, g = 1, b = 2, a = 3;
};
struct layout_argb {
  static constexpr int a = 0, r = 1, g = 2, b = 3;
};

// Nodes per grid step along red (17 * 17) and green (17); blue is 1.
inline constexpr float red_node_step = static_cast<float>(lut_edge * lut_edge);
inline constexpr float green_node_step = static_cast<float>(lut_edge);

// Grid steps per unit of each lane (red 289, green 17, blue 1, alpha 0).
template <class L>
inline __m128 grid_weights() {
  alignas(16) float w[4] = {};
  w[L::r] = red_node_step;
  w[L::g] = green_node_step;
  w[L::b] = 1.0f;
  return _mm_load_ps(w);
}

inline __m128 lerp4(__m128 p, __m128 q, __m128 t) { return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(q, p), t), p); }

// s = c * 16 clamped to [0, 16] (a NaN becomes 0), the lower index and the fraction.
inline void locate4(__m128 c, __m128& frac, __m128& lower) {
  __m128 s = _mm_mul_ps(c, _mm_set1_ps(lut_steps));
  s = _mm_max_ps(s, _mm_setzero_ps());  // the second operand wins when s is NaN
  s = _mm_min_ps(s, _mm_set1_ps(lut_steps));
  lower = _mm_cvtepi32_ps(_mm_cvttps_epi32(s));
  frac = _mm_sub_ps(s, lower);
}

// The table applied to pixel c (lanes in layout L); the result has the table's r, g, b in
// the lanes of L and alpha taken from c.
template <class L>
inline __m128 sample4(const float* table, __m128 c) {
  __m128 frac, lower;
  locate4(c, frac, lower);
  const __m128 weights = grid_weights<L>();
  // Products are small whole numbers, exact in single precision.
  alignas(16) std::int32_t base[4];
  alignas(16) std::int32_t step[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(base), _mm_cvttps_epi32(_mm_mul_ps(lower, weights)));
  const __m128 at_top = _mm_cmpeq_ps(lower, _mm_set1_ps(lut_steps));
  _mm_store_si128(reinterpret_cast<__m128i*>(step), _mm_cvttps_epi32(_mm_andnot_ps(at_top, weights)));
  const std::ptrdiff_t n0 = base[L::r] + base[L::g] + base[L::b];
  const std::ptrdiff_t dr = step[L::r], dg = step[L::g], db = step[L::b];
  auto node = [table, n0](std::ptrdiff_t d) { return _mm_loadu_ps(table + 4 * (n0 + d)); };
  const __m128 fr = _mm_shuffle_ps(frac, frac, L::r * 0x55);
  const __m128 fg = _mm_shuffle_ps(frac, frac, L::g * 0x55);
  const __m128 fb = _mm_shuffle_ps(frac, frac, L::b * 0x55);
  const __m128 e00 = lerp4(node(0), node(dr), fr);
  const __m128 e10 = lerp4(node(dg), node(dr + dg), fr);
  const __m128 e01 = lerp4(node(db), node(dr + db), fr);
  const __m128 e11 = lerp4(node(dg + db), node(dr + dg + db), fr);
  const __m128 f0 = lerp4(e00, e10, fg);
  const __m128 f1 = lerp4(e01, e11, fg);
  const __m128 v = lerp4(f0, f1, fb);  // lanes a, r, g, b of the table
  if constexpr (L::r == 1) {
    const __m128 alpha_mask = _mm_castsi128_ps(_mm_set_epi32(0, 0, 0, -1));
    return _mm_or_ps(_mm_and_ps(alpha_mask, c), _mm_andnot_ps(alpha_mask, v));
  } else {
    const __m128 rgb = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 3, 2, 1));
    const __m128 alpha_mask = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    return _mm_or_ps(_mm_and_ps(alpha_mask, c), _mm_andnot_ps(alpha_mask, rgb));
  }
}

// Clamp to [0, 1] keeping NaN: the second operand of max and min wins on NaN.
inline __m128 clamp_keep_nan4(__m128 c) {
  return _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), c));
}

// roundf (halves away from zero) as trunc(v + copysign(0.49999997, v)): equal to roundf for
// every float up to 65536 in magnitude (checked exhaustively), which covers 8 and 16 bits.
inline __m128i round_half_away4(__m128 v) {
  const __m128 half = _mm_or_ps(_mm_and_ps(v, _mm_set1_ps(-0.0f)), _mm_set1_ps(below_half));
  return _mm_cvttps_epi32(_mm_add_ps(v, half));
}

// Rows of argb_float, read as their floats a, r, g, b.
inline void argb32f_row4(const float* table, const float* in, float* out, std::size_t count) {
  for (std::size_t x = 0; x < count; ++x) {
    const __m128 c = _mm_loadu_ps(in + 4 * x);
    _mm_storeu_ps(out + 4 * x, sample4<layout_argb>(table, c));
  }
}

inline void rgba32f_row4(const float* table, const float* in, float* out, std::size_t count) {
  for (std::size_t x = 0; x < count; ++x) {
    const __m128 c = clamp_keep_nan4(_mm_loadu_ps(in + 4 * x));
    _mm_storeu_ps(out + 4 * x, sample4<layout_rgba>(table, c));
  }
}

inline void rgba8_row4(const float* table, const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  const __m128i zero = _mm_setzero_si128();
  for (std::size_t x = 0; x < count; ++x) {
    std::int32_t word;
    __builtin_memcpy(&word, in + 4 * x, 4);
    const __m128i bytes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
    __m128 c = _mm_div_ps(_mm_cvtepi32_ps(bytes), _mm_set1_ps(rgba8_max));
    c = _mm_min_ps(c, _mm_set1_ps(1.0f));
    const __m128 v = _mm_mul_ps(sample4<layout_rgba>(table, c), _mm_set1_ps(rgba8_max));
    __m128i q = _mm_and_si128(round_half_away4(v), _mm_set1_epi32(0xFF));
    q = _mm_packus_epi16(_mm_packs_epi32(q, zero), zero);
    word = _mm_cvtsi128_si32(q);
    __builtin_memcpy(out + 4 * x, &word, 4);
  }
}

inline void rgba16_row4(const float* table, const std::uint16_t* in, std::uint16_t* out, std::size_t count) {
  const __m128i zero = _mm_setzero_si128();
  for (std::size_t x = 0; x < count; ++x) {
    const __m128i words =
        _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 4 * x)), zero);
    __m128 c = _mm_div_ps(_mm_cvtepi32_ps(words), _mm_set1_ps(rgba16_max));
    c = _mm_min_ps(c, _mm_set1_ps(1.0f));
    const __m128 v = _mm_mul_ps(sample4<layout_rgba>(table, c), _mm_set1_ps(rgba16_max));
    __m128i q = _mm_and_si128(round_half_away4(v), _mm_set1_epi32(0xFFFF));
    // Unsigned 16-bit pack without SSE4.1: shift into the signed range and back.
    q = _mm_sub_epi32(q, _mm_set1_epi32(0x8000));
    q = _mm_xor_si128(_mm_packs_epi32(q, zero), _mm_set1_epi16(static_cast<short>(0x8000)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * x), q);
  }
}

}  // namespace
}  // namespace kv1::detail
