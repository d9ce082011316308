// Row kernels for CPUs with AVX2, on the kernels' padded grid. A row goes chunk by chunk
// (lut_apply_chunk.h): the grid positions of eight pixels at a time, then per pixel four
// 32-byte loads of node pairs along blue, the blends along red and green on both nodes of a
// pair at once, and the blend along blue of two pixels at once, one per 128-bit half. Every
// blend is (q - p) * t + p in the formula's order (red, green, blue), so the results are the
// bits of the formula. Built with -mavx2 (and without FMA); only called after the CPU was
// found to support AVX2.
#include "lut_apply_locate.h"
#include "lut_apply_variants.h"

#include <immintrin.h>

namespace kv1::detail {

namespace {

inline __m256 lerp8(__m256 p, __m256 q, __m256 t) {
  return _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(q, p), t), p);
}

inline __m256 node_pair(const char* grid, std::uint32_t offset) {
  return _mm256_loadu_ps(reinterpret_cast<const float*>(grid + offset));
}

// Blends along red and green of one pixel: the lower and upper results along green, that is
// the two operands of the blend along blue, in the low and high half.
template <class L>
inline __m256 blend_red_green(const char* grid, const float* frac, std::uint32_t o) {
  const __m256 tr = _mm256_broadcast_ss(frac + L::r);
  const __m256 tg = _mm256_broadcast_ss(frac + L::g);
  const __m256 e0 = lerp8(node_pair(grid, o), node_pair(grid, o + padded_red_step), tr);  // e00 | e01
  const __m256 e1 = lerp8(node_pair(grid, o + padded_green_step),
                          node_pair(grid, o + padded_green_step + padded_red_step), tr);  // e10 | e11
  return lerp8(e0, e1, tg);                                                               // f0 | f1
}

// Pixels j and j + 1 of a chunk through the grid: the table's lanes r, g, b, a, one pixel per
// 128-bit half; `both` receives the two pixels' entries of p.frac.
template <class L>
inline __m256 blend_two(const char* grid, const chunk_positions& p, std::size_t j, __m256& both) {
  const __m256 a = blend_red_green<L>(grid, p.frac + 4 * j, p.offset[j]);
  const __m256 b = blend_red_green<L>(grid, p.frac + 4 * j + 4, p.offset[j + 1]);
  both = _mm256_load_ps(p.frac + 4 * j);
  const __m256 tb = _mm256_permute_ps(both, L::b * 0x55);
  return lerp8(_mm256_permute2f128_ps(a, b, 0x20), _mm256_permute2f128_ps(a, b, 0x31), tb);
}

const char* padded_bytes(const lut_kernel_tables& t) {
  return reinterpret_cast<const char*>(t.padded->lanes);
}

void argb32f(const lut_kernel_tables& table, const argb_float* in, argb_float* out, std::size_t n) {
  const char* grid = padded_bytes(table);
  run_chunks(
      reinterpret_cast<const float*>(in), reinterpret_cast<float*>(out), n,
      [](const float* src, chunk_positions& p) { locate_floats<layout_argb, false>(src, p); },
      [grid](const chunk_positions& p, float* dst) {
        for (std::size_t j = 0; j < chunk_pixels; j += 2) {
          __m256 both;
          const __m256 v = blend_two<layout_argb>(grid, p, j, both);
          const __m256 argb = _mm256_permute_ps(v, _MM_SHUFFLE(2, 1, 0, 3));
          _mm256_storeu_ps(dst + 4 * j, _mm256_blend_ps(argb, both, alpha_lanes<layout_argb>));
        }
      });
}

void rgba32f(const lut_kernel_tables& table, const float* in, float* out, std::size_t n) {
  const char* grid = padded_bytes(table);
  run_chunks(
      in, out, n, [](const float* src, chunk_positions& p) { locate_floats<layout_rgba, true>(src, p); },
      [grid](const chunk_positions& p, float* dst) {
        for (std::size_t j = 0; j < chunk_pixels; j += 2) {
          __m256 both;
          const __m256 v = blend_two<layout_rgba>(grid, p, j, both);
          _mm256_storeu_ps(dst + 4 * j, _mm256_blend_ps(v, both, alpha_lanes<layout_rgba>));
        }
      });
}

// As round_half_away4.
inline __m256i round_half_away8(__m256 v) {
  const __m256 half = _mm256_or_ps(_mm256_and_ps(v, _mm256_set1_ps(-0.0f)), _mm256_set1_ps(below_half));
  return _mm256_cvttps_epi32(_mm256_add_ps(v, half));
}

// Pixels j and j + 1 as integer codes (scale rgba8_max or rgba16_max, low bits kept by mask),
// alpha from the code in p.frac's alpha lane.
inline __m256i integer_two(const char* grid, const chunk_positions& p, std::size_t j, float scale,
                           std::int32_t mask) {
  __m256 both;
  const __m256 v = blend_two<layout_rgba>(grid, p, j, both);
  const __m256i q =
      _mm256_and_si256(round_half_away8(_mm256_mul_ps(v, _mm256_set1_ps(scale))), _mm256_set1_epi32(mask));
  return _mm256_blend_epi32(q, _mm256_castps_si256(both), alpha_lanes<layout_rgba>);
}

void blend_bytes(const char* grid, const chunk_positions& p, std::uint8_t* dst) {
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (std::size_t j = 0; j < chunk_pixels; j += 8) {
    const __m256i q0 = integer_two(grid, p, j, rgba8_max, 0xFF);
    const __m256i q1 = integer_two(grid, p, j + 2, rgba8_max, 0xFF);
    const __m256i q2 = integer_two(grid, p, j + 4, rgba8_max, 0xFF);
    const __m256i q3 = integer_two(grid, p, j + 6, rgba8_max, 0xFF);
    // Pixels 0 2 4 6 | 1 3 5 7 after the packs, then in order.
    const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(q0, q1), _mm256_packs_epi32(q2, q3));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * j), _mm256_permutevar8x32_epi32(packed, order));
  }
}

void blend_words(const char* grid, const chunk_positions& p, std::uint16_t* dst) {
  for (std::size_t j = 0; j < chunk_pixels; j += 4) {
    const __m256i q0 = integer_two(grid, p, j, rgba16_max, 0xFFFF);
    const __m256i q1 = integer_two(grid, p, j + 2, rgba16_max, 0xFFFF);
    // Pixels 0 2 | 1 3 after the pack, then in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(q0, q1), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * j), packed);
  }
}

template <class T>
void rgba_integers(const lut_kernel_tables& table, const T* in, T* out, std::size_t n) {
  const char* grid = padded_bytes(table);
  auto blend = [grid](const chunk_positions& p, T* dst) {
    if constexpr (sizeof(T) == 1)
      blend_bytes(grid, p, dst);
    else
      blend_words(grid, p, dst);
  };
  if (alpha_codes_unchanged<T>())
    run_chunks(in, out, n, locate_integers<T>, blend);
  else
    run_chunks(
        in, out, n,
        [](const T* src, chunk_positions& p) {
          locate_integers(src, p);
          convert_alpha_codes(src, p);
        },
        blend);
}

}  // namespace

const lut_row_kernels avx2_kernels{argb32f, rgba32f, rgba_integers<std::uint8_t>,
                                   rgba_integers<std::uint16_t>};

}  // namespace kv1::detail
