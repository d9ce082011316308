// Row kernels for CPUs with AVX2: two pixels per 256-bit register, one per 128-bit half,
// with the operations of the 128-bit kernel in the same order. Built with -mavx2 (and
// without FMA); only called after the CPU was found to support AVX2.
#include "lut_apply_sse.h"
#include "lut_apply_variants.h"

#include <immintrin.h>

namespace kv1::detail {

namespace {

// Bytes per grid step of each lane: a node is 16 bytes.
template <class L>
inline __m256i grid_strides8() {
  alignas(32) std::int32_t w[8] = {};
  w[L::r] = w[4 + L::r] = 289 * 16;
  w[L::g] = w[4 + L::g] = 17 * 16;
  w[L::b] = w[4 + L::b] = 16;
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(w));
}

inline __m256 lerp8(__m256 p, __m256 q, __m256 t) {
  return _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(q, p), t), p);
}

// The nodes at byte offsets n0 (low half) and n1 (high half).
inline __m256 pair(const float* table, std::uint32_t n0, std::uint32_t n1) {
  const char* t = reinterpret_cast<const char*>(table);
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(reinterpret_cast<const float*>(t + n0))),
                              _mm_loadu_ps(reinterpret_cast<const float*>(t + n1)), 1);
}

// Two pixels (one per 128-bit half, lanes in layout L) through the table.
template <class L>
inline __m256 sample8(const float* table, __m256 c) {
  __m256 s = _mm256_mul_ps(c, _mm256_set1_ps(16.0f));
  s = _mm256_max_ps(s, _mm256_setzero_ps());  // the second operand wins when s is NaN
  s = _mm256_min_ps(s, _mm256_set1_ps(16.0f));
  const __m256i lower_i = _mm256_cvttps_epi32(s);
  const __m256 frac = _mm256_sub_ps(s, _mm256_cvtepi32_ps(lower_i));
  const __m256i strides = grid_strides8<L>();
  // Per pixel (each 128-bit half) the node's byte offset and the three steps, as the lanes
  // [offset, red step, green step, blue step], moved out 64 bits at a time.
  const __m256i prod = _mm256_mullo_epi32(lower_i, strides);
  __m256i sum = _mm256_add_epi32(prod, _mm256_shuffle_epi32(prod, _MM_SHUFFLE(2, 3, 0, 1)));
  sum = _mm256_add_epi32(sum, _mm256_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  const __m256i at_top = _mm256_cmpeq_epi32(lower_i, _mm256_set1_epi32(16));
  __m256i steps = _mm256_andnot_si256(at_top, strides);
  steps = _mm256_shuffle_epi32(steps, _MM_SHUFFLE(L::b, L::g, L::r, L::a));
  const __m256i packed = _mm256_blend_epi32(steps, sum, 0x11);
  const __m128i pa = _mm256_castsi256_si128(packed);
  const __m128i pb = _mm256_extracti128_si256(packed, 1);
  const std::uint64_t a01 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(pa));
  const std::uint64_t a23 = static_cast<std::uint64_t>(_mm_extract_epi64(pa, 1));
  const std::uint64_t b01 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(pb));
  const std::uint64_t b23 = static_cast<std::uint64_t>(_mm_extract_epi64(pb, 1));
  const std::uint32_t a0 = static_cast<std::uint32_t>(a01), adr = static_cast<std::uint32_t>(a01 >> 32);
  const std::uint32_t adg = static_cast<std::uint32_t>(a23), adb = static_cast<std::uint32_t>(a23 >> 32);
  const std::uint32_t b0 = static_cast<std::uint32_t>(b01), bdr = static_cast<std::uint32_t>(b01 >> 32);
  const std::uint32_t bdg = static_cast<std::uint32_t>(b23), bdb = static_cast<std::uint32_t>(b23 >> 32);
  const __m256 fr = _mm256_shuffle_ps(frac, frac, L::r * 0x55);
  const __m256 fg = _mm256_shuffle_ps(frac, frac, L::g * 0x55);
  const __m256 fb = _mm256_shuffle_ps(frac, frac, L::b * 0x55);
  const __m256 e00 = lerp8(pair(table, a0, b0), pair(table, a0 + adr, b0 + bdr), fr);
  const __m256 e10 =
      lerp8(pair(table, a0 + adg, b0 + bdg), pair(table, a0 + adr + adg, b0 + bdr + bdg), fr);
  const __m256 e01 =
      lerp8(pair(table, a0 + adb, b0 + bdb), pair(table, a0 + adr + adb, b0 + bdr + bdb), fr);
  const __m256 e11 = lerp8(pair(table, a0 + adg + adb, b0 + bdg + bdb),
                           pair(table, a0 + adr + adg + adb, b0 + bdr + bdg + bdb), fr);
  const __m256 f0 = lerp8(e00, e10, fg);
  const __m256 f1 = lerp8(e01, e11, fg);
  const __m256 v = lerp8(f0, f1, fb);  // lanes a, r, g, b of the table in each half
  if constexpr (L::r == 1) {
    return _mm256_blend_ps(v, c, 0x11);
  } else {
    return _mm256_blend_ps(_mm256_permute_ps(v, _MM_SHUFFLE(0, 3, 2, 1)), c, 0x88);
  }
}

inline __m256i round_half_away8(__m256 v) {
  const __m256 t = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(v));
  const __m256 sign = _mm256_set1_ps(-0.0f);
  const __m256 d = _mm256_andnot_ps(sign, _mm256_sub_ps(v, t));
  const __m256 one = _mm256_or_ps(_mm256_and_ps(v, sign), _mm256_set1_ps(1.0f));
  const __m256 up = _mm256_and_ps(_mm256_cmp_ps(d, _mm256_set1_ps(0.5f), _CMP_GE_OQ), one);
  return _mm256_cvttps_epi32(_mm256_add_ps(t, up));
}

void argb32f(const argb_float* table, const argb_float* in, argb_float* out, std::size_t n) {
  const float* t = &table->a;
  std::size_t x = 0;
  for (; x + 2 <= n; x += 2) {
    const __m256 c = _mm256_loadu_ps(&in[x].a);
    _mm256_storeu_ps(&out[x].a, sample8<layout_argb>(t, c));
  }
  argb32f_row4(t, in + x, out + x, n - x);
}

void rgba32f(const argb_float* table, const float* in, float* out, std::size_t n) {
  const float* t = &table->a;
  std::size_t x = 0;
  for (; x + 2 <= n; x += 2) {
    __m256 c = _mm256_loadu_ps(in + 4 * x);
    c = _mm256_min_ps(_mm256_set1_ps(1.0f), _mm256_max_ps(_mm256_setzero_ps(), c));
    _mm256_storeu_ps(out + 4 * x, sample8<layout_rgba>(t, c));
  }
  rgba32f_row4(t, in + 4 * x, out + 4 * x, n - x);
}

void rgba8(const argb_float* table, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  const float* t = &table->a;
  std::size_t x = 0;
  for (; x + 2 <= n; x += 2) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 4 * x));
    __m256 c = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)),
                             _mm256_set1_ps(255.0f));
    c = _mm256_min_ps(c, _mm256_set1_ps(1.0f));
    const __m256 v = _mm256_mul_ps(sample8<layout_rgba>(t, c), _mm256_set1_ps(255.0f));
    const __m256i q = _mm256_and_si256(round_half_away8(v), _mm256_set1_epi32(0xFF));
    const __m128i lo = _mm256_castsi256_si128(q);
    const __m128i hi = _mm256_extracti128_si256(q, 1);
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(lo, hi), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * x), packed);
  }
  rgba8_row4(t, in + 4 * x, out + 4 * x, n - x);
}

void rgba16(const argb_float* table, const std::uint16_t* in, std::uint16_t* out,
            std::size_t n) {
  const float* t = &table->a;
  std::size_t x = 0;
  for (; x + 2 <= n; x += 2) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x));
    __m256 c = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(words)),
                             _mm256_set1_ps(65535.0f));
    c = _mm256_min_ps(c, _mm256_set1_ps(1.0f));
    const __m256 v = _mm256_mul_ps(sample8<layout_rgba>(t, c), _mm256_set1_ps(65535.0f));
    const __m256i q = _mm256_and_si256(round_half_away8(v), _mm256_set1_epi32(0xFFFF));
    const __m128i packed =
        _mm_packus_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), packed);
  }
  rgba16_row4(t, in + 4 * x, out + 4 * x, n - x);
}

}  // namespace

const lut_row_kernels avx2_kernels{argb32f, rgba32f, rgba8, rgba16};

}  // namespace kv1::detail
