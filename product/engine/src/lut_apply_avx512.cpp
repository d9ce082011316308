// Row kernels for CPUs with AVX-512 (F, BW, DQ, VL), on the kernels' padded grid, chunk by
// chunk like the AVX2 kernels (lut_apply_chunk.h), with the positions located four pixels
// per register. A 512-bit register holds the node pairs of two pixels for the blends along
// red and green, and the blend along blue runs on four pixels at once, one per 128-bit
// quarter. Every
// blend is (q - p) * t + p in the formula's order (red, green, blue) and none is fused, so
// the results are the bits of the formula. Built with -mavx512f -mavx512bw -mavx512dq
// -mavx512vl and -ffp-contract=off; only called after the CPU was found to support them.
#include "lut_apply_locate.h"
#include "lut_apply_variants.h"

#include <immintrin.h>

// GCC 12's AVX-512 intrinsics start some results from a deliberately undefined register,
// which its flow analysis reports as uninitialised once inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace kv1::detail {

namespace {

inline __m512 lerp16(__m512 p, __m512 q, __m512 t) {
  return _mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(q, p), t), p);
}

// The node pairs at byte offsets a (low half) and b (high half).
inline __m512 node_pairs(const char* grid, std::size_t a, std::size_t b) {
  const __m256 low = _mm256_loadu_ps(reinterpret_cast<const float*>(grid + a));
  return _mm512_insertf32x8(_mm512_castps256_ps512(low),
                            _mm256_loadu_ps(reinterpret_cast<const float*>(grid + b)), 1);
}

// Lane `lane` of pixel a in the low half, of pixel b in the high half, from their entries of
// p.frac (pixel a in lanes 0..3, b in 4..7).
inline __m512 two_fractions(__m512 fractions, int lane) {
  const __m512i index = _mm512_set_epi32(4 + lane, 4 + lane, 4 + lane, 4 + lane, 4 + lane, 4 + lane, 4 + lane,
                                         4 + lane, lane, lane, lane, lane, lane, lane, lane, lane);
  return _mm512_permutexvar_ps(index, fractions);
}

// Blends along red and green of pixels j and j + 1: per pixel the lower and upper results
// along green (the operands of the blend along blue), as f0 f1 of j | f0 f1 of j + 1.
template <class L>
inline __m512 blend_red_green(const char* grid, const chunk_positions& p, std::size_t j) {
  // Wide offsets, so that the steps below fold into the loads' addresses.
  const std::size_t a = p.offset[j], b = p.offset[j + 1];
  const __m512 fractions = _mm512_castps256_ps512(_mm256_load_ps(p.frac + 4 * j));
  const __m512 tr = two_fractions(fractions, L::r);
  const __m512 tg = two_fractions(fractions, L::g);
  constexpr std::size_t dr = padded_red_step, dg = padded_green_step;
  const __m512 e0 =
      lerp16(node_pairs(grid, a, b), node_pairs(grid, a + dr, b + dr), tr);  // e00 e01 per pixel
  const __m512 e1 = lerp16(node_pairs(grid, a + dg, b + dg), node_pairs(grid, a + dr + dg, b + dr + dg), tr);
  return lerp16(e0, e1, tg);
}

// Pixels j .. j + 3 of a chunk through the grid, one per 128-bit quarter, in the table's
// lanes r, g, b, a; `fractions` receives their entries of p.frac.
template <class L>
inline __m512 blend_four(const char* grid, const chunk_positions& p, std::size_t j, __m512& fractions) {
  const __m512 ab = blend_red_green<L>(grid, p, j);
  const __m512 cd = blend_red_green<L>(grid, p, j + 2);
  fractions = _mm512_load_ps(p.frac + 4 * j);
  const __m512 tb = _mm512_permute_ps(fractions, L::b * 0x55);
  const __m512 lower = _mm512_shuffle_f32x4(ab, cd, _MM_SHUFFLE(2, 0, 2, 0));
  const __m512 upper = _mm512_shuffle_f32x4(ab, cd, _MM_SHUFFLE(3, 1, 3, 1));
  return lerp16(lower, upper, tb);
}

// The alpha lane of each pixel of a register in layout L.
template <class L>
constexpr __mmask16 alpha_mask16 = static_cast<__mmask16>(0x1111 << L::a);

// Positions of a chunk four pixels (one register) at a time, with the steps of
// locate_chunk; load(j, c, alpha) gives the colour of pixels j .. j + 3 and what their alpha
// lanes of p.frac receive.
template <class L, class Load>
inline void locate_chunk16(chunk_positions& p, Load load) {
  alignas(64) std::int32_t step[16] = {};
  for (int k = 0; k < 16; k += 4) {
    step[k + L::r] = padded_red_step;
    step[k + L::g] = padded_green_step;
    step[k + L::b] = padded_blue_step;
  }
  const __m512i strides = _mm512_load_si512(step);
  const __m512i first_lanes = _mm512_setr_epi32(0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12);
  for (std::size_t j = 0; j < chunk_pixels; j += 4) {
    __m512 c, alpha;
    load(j, c, alpha);
    __m512 s = _mm512_mul_ps(c, _mm512_set1_ps(lut_steps));
    s = _mm512_max_ps(s, _mm512_setzero_ps());  // the second operand wins when s is NaN
    s = _mm512_min_ps(s, _mm512_set1_ps(lut_steps));
    const __m512i lower = _mm512_cvttps_epi32(s);
    const __m512 frac = _mm512_sub_ps(s, _mm512_cvtepi32_ps(lower));
    _mm512_store_ps(p.frac + 4 * j, _mm512_mask_blend_ps(alpha_mask16<L>, frac, alpha));
    // The sum of each pixel's four lanes, in all four, then the first lane of each pixel.
    __m512i bytes = _mm512_mullo_epi32(lower, strides);
    bytes = _mm512_add_epi32(bytes, _mm512_shuffle_epi32(bytes, _MM_PERM_BADC));
    bytes = _mm512_add_epi32(bytes, _mm512_shuffle_epi32(bytes, _MM_PERM_CDAB));
    _mm_store_si128(reinterpret_cast<__m128i*>(p.offset + j),
                    _mm512_castsi512_si128(_mm512_permutexvar_epi32(first_lanes, bytes)));
  }
}

template <class L, bool ClampInput>
inline void locate_floats16(const float* in, chunk_positions& p) {
  locate_chunk16<L>(p, [in](std::size_t j, __m512& c, __m512& alpha) {
    c = _mm512_loadu_ps(in + 4 * j);
    if constexpr (ClampInput) c = _mm512_min_ps(_mm512_set1_ps(1.0f), _mm512_max_ps(_mm512_setzero_ps(), c));
    alpha = c;
  });
}

template <class T>
inline void locate_integers16(const T* in, chunk_positions& p) {
  constexpr float max = sizeof(T) == 1 ? rgba8_max : rgba16_max;
  locate_chunk16<layout_rgba>(p, [in](std::size_t j, __m512& c, __m512& alpha) {
    __m512i codes;
    if constexpr (sizeof(T) == 1)
      codes = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * j)));
    else
      codes = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * j)));
    c = _mm512_min_ps(_mm512_div_ps(_mm512_cvtepi32_ps(codes), _mm512_set1_ps(max)), _mm512_set1_ps(1.0f));
    alpha = _mm512_castsi512_ps(codes);
  });
}

const char* padded_bytes(const lut_kernel_tables& t) {
  return reinterpret_cast<const char*>(t.padded->lanes);
}

void argb32f(const lut_kernel_tables& table, const argb_float* in, argb_float* out, std::size_t n) {
  const char* grid = padded_bytes(table);
  run_chunks(
      reinterpret_cast<const float*>(in), reinterpret_cast<float*>(out), n,
      [](const float* src, chunk_positions& p) { locate_floats16<layout_argb, false>(src, p); },
      [grid](const chunk_positions& p, float* dst) {
        for (std::size_t j = 0; j < chunk_pixels; j += 4) {
          __m512 fractions;
          const __m512 v = blend_four<layout_argb>(grid, p, j, fractions);
          const __m512 argb = _mm512_permute_ps(v, _MM_SHUFFLE(2, 1, 0, 3));
          _mm512_storeu_ps(dst + 4 * j, _mm512_mask_blend_ps(alpha_mask16<layout_argb>, argb, fractions));
        }
      });
}

void rgba32f(const lut_kernel_tables& table, const float* in, float* out, std::size_t n) {
  const char* grid = padded_bytes(table);
  run_chunks(
      in, out, n, [](const float* src, chunk_positions& p) { locate_floats16<layout_rgba, true>(src, p); },
      [grid](const chunk_positions& p, float* dst) {
        for (std::size_t j = 0; j < chunk_pixels; j += 4) {
          __m512 fractions;
          const __m512 v = blend_four<layout_rgba>(grid, p, j, fractions);
          _mm512_storeu_ps(dst + 4 * j, _mm512_mask_blend_ps(alpha_mask16<layout_rgba>, v, fractions));
        }
      });
}

// Pixels j .. j + 3 as integer codes of scale rgba8_max or rgba16_max (whose low bits the
// narrowing stores keep), alpha from the code in p.frac's alpha lane. As round_half_away4.
inline __m512i integer_four(const char* grid, const chunk_positions& p, std::size_t j, float scale) {
  __m512 fractions;
  const __m512 v = _mm512_mul_ps(blend_four<layout_rgba>(grid, p, j, fractions), _mm512_set1_ps(scale));
  const __m512 half = _mm512_castsi512_ps(
      _mm512_or_si512(_mm512_and_si512(_mm512_castps_si512(v), _mm512_set1_epi32(INT32_MIN)),
                      _mm512_castps_si512(_mm512_set1_ps(below_half))));
  const __m512i q = _mm512_cvttps_epi32(_mm512_add_ps(v, half));
  return _mm512_mask_blend_epi32(alpha_mask16<layout_rgba>, q, _mm512_castps_si512(fractions));
}

template <class T>
void blend_integers(const char* grid, const chunk_positions& p, T* dst) {
  for (std::size_t j = 0; j < chunk_pixels; j += 4) {
    if constexpr (sizeof(T) == 1)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * j),
                       _mm512_cvtepi32_epi8(integer_four(grid, p, j, rgba8_max)));
    else
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * j),
                          _mm512_cvtepi32_epi16(integer_four(grid, p, j, rgba16_max)));
  }
}

template <class T>
void rgba_integers(const lut_kernel_tables& table, const T* in, T* out, std::size_t n) {
  const char* grid = padded_bytes(table);
  auto blend = [grid](const chunk_positions& p, T* dst) { blend_integers(grid, p, dst); };
  if (alpha_codes_unchanged<T>())
    run_chunks(in, out, n, locate_integers16<T>, blend);
  else
    run_chunks(
        in, out, n,
        [](const T* src, chunk_positions& p) {
          locate_integers16(src, p);
          convert_alpha_codes(src, p);
        },
        blend);
}

}  // namespace

const lut_row_kernels avx512_kernels{argb32f, rgba32f, rgba_integers<std::uint8_t>,
                                     rgba_integers<std::uint16_t>};

}  // namespace kv1::detail
