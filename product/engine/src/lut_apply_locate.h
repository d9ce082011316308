// Grid positions of a chunk of pixels with AVX2 (eight pixels, four registers at a time), for
// the AVX2 row kernels; the AVX-512 ones take the same steps four pixels per register and
// share the alpha code helpers at the end. The steps are those of the formula (s = c * 16
// clamped to [0, 16], a NaN to 0, the lower index by truncation, the fraction s minus it),
// on every lane of a pixel at once. Integer channels are first converted as the scalar code
// converts them (code / max, at most 1), so the positions are the same bits. Only included
// by files built with AVX2.
#pragma once

#include "lut_apply_chunk.h"
#include "lut_apply_sse.h"

#include <immintrin.h>

namespace kv1::detail {
namespace {

// Byte steps along red, green and blue in the lanes of layout L (alpha 0).
template <class L>
inline __m256i padded_strides8() {
  alignas(32) std::int32_t w[8] = {};
  w[L::r] = w[4 + L::r] = padded_red_step;
  w[L::g] = w[4 + L::g] = padded_green_step;
  w[L::b] = w[4 + L::b] = padded_blue_step;
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(w));
}

// The alpha lane of each pixel of a register in layout L.
template <class L>
constexpr int alpha_lanes = 0x11 << L::a;

// Positions of the chunk's pixels in layout L; load(k, c, alpha) gives the colour of pixels
// 2k and 2k + 1 of a group of eight and what their alpha lanes of p.frac receive.
template <class L, class Load>
inline void locate_chunk(chunk_positions& p, Load load) {
  const __m256i strides = padded_strides8<L>();
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (std::size_t j = 0; j < chunk_pixels; j += 8) {
    __m256i bytes[4];
    for (int k = 0; k < 4; ++k) {
      __m256 c, alpha;
      load(j + 2 * k, c, alpha);
      __m256 s = _mm256_mul_ps(c, _mm256_set1_ps(lut_steps));
      s = _mm256_max_ps(s, _mm256_setzero_ps());  // the second operand wins when s is NaN
      s = _mm256_min_ps(s, _mm256_set1_ps(lut_steps));
      const __m256i lower = _mm256_cvttps_epi32(s);
      const __m256 frac = _mm256_sub_ps(s, _mm256_cvtepi32_ps(lower));
      _mm256_store_ps(p.frac + 4 * (j + 2 * k), _mm256_blend_ps(frac, alpha, alpha_lanes<L>));
      bytes[k] = _mm256_mullo_epi32(lower, strides);
    }
    // Sums of the four lanes of each pixel, as pixels 0 2 4 6 | 1 3 5 7, then in order.
    const __m256i sums =
        _mm256_hadd_epi32(_mm256_hadd_epi32(bytes[0], bytes[1]), _mm256_hadd_epi32(bytes[2], bytes[3]));
    _mm256_store_si256(reinterpret_cast<__m256i*>(p.offset + j), _mm256_permutevar8x32_epi32(sums, order));
  }
}

// Float pixels in layout L; with ClampInput each channel is first clamped to [0, 1] keeping
// NaN (the rgba32f conversion). The alpha lane keeps the (converted) input alpha.
template <class L, bool ClampInput>
inline void locate_floats(const float* in, chunk_positions& p) {
  locate_chunk<L>(p, [in](std::size_t x, __m256& c, __m256& alpha) {
    c = _mm256_loadu_ps(in + 4 * x);
    if constexpr (ClampInput) c = _mm256_min_ps(_mm256_set1_ps(1.0f), _mm256_max_ps(_mm256_setzero_ps(), c));
    alpha = c;
  });
}

// code / max for eight integer codes, as the scalar conversion divides.
template <class T>
inline __m256 unit_values8(__m256i codes) {
  return _mm256_div_ps(_mm256_cvtepi32_ps(codes), _mm256_set1_ps(sizeof(T) == 1 ? rgba8_max : rgba16_max));
}

// 8- or 16-bit RGBA pixels: each channel code / max, at most 1. The alpha lane receives the
// input alpha code, which is the output alpha code when alpha_codes_unchanged<T>().
template <class T>
inline void locate_integers(const T* in, chunk_positions& p) {
  locate_chunk<layout_rgba>(p, [in](std::size_t x, __m256& c, __m256& alpha) {
    __m256i codes;
    if constexpr (sizeof(T) == 1)
      codes = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 4 * x)));
    else
      codes = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x)));
    c = _mm256_min_ps(unit_values8<T>(codes), _mm256_set1_ps(1.0f));
    alpha = _mm256_castsi256_ps(codes);
  });
}

// Whether every alpha code comes out as it went in (code / max converted back).
template <class T>
inline bool alpha_codes_unchanged() {
  static const bool unchanged = [] {
    for (std::uint32_t c = 0; c <= (sizeof(T) == 1 ? 255u : 65535u); ++c)
      if ((sizeof(T) == 1 ? rgba8_output(rgba8_input(static_cast<std::uint8_t>(c)))
                          : rgba16_output(rgba16_input(static_cast<std::uint16_t>(c)))) != c)
        return false;
    return true;
  }();
  return unchanged;
}

// Replaces the input alpha codes in the alpha lanes of a chunk's positions by the output
// codes, converted one by one: for when some alpha code changes on the way.
template <class T>
inline void convert_alpha_codes(const T* in, chunk_positions& p) {
  for (std::size_t j = 0; j < chunk_pixels; ++j) {
    const std::uint32_t alpha = sizeof(T) == 1
                                    ? rgba8_output(rgba8_input(static_cast<std::uint8_t>(in[4 * j + 3])))
                                    : rgba16_output(rgba16_input(static_cast<std::uint16_t>(in[4 * j + 3])));
    __builtin_memcpy(&p.frac[4 * j + 3], &alpha, 4);
  }
}

}  // namespace
}  // namespace kv1::detail
