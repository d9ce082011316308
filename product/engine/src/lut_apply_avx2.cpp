// Row kernels for CPUs with AVX2: two pixels per 256-bit register, one per 128-bit half,
// with the operations of the 128-bit kernel in the same order. The 8- and 16-bit kernels
// look each channel value's grid position up in tables made with those same operations.
// Built with -mavx2 (and without FMA); only called after the CPU was found to support AVX2.
// Nothing from the standard library is used here, so no AVX2 copy of a shared inline
// function can reach code that runs on other CPUs.
#include "lut_apply_sse.h"
#include "lut_apply_variants.h"

#include <immintrin.h>

namespace kv1::detail {

namespace {

// Bytes per grid step along each axis: a node is four floats, 16 bytes; red steps over
// 17 * 17 nodes, green over 17, blue over one.
constexpr std::uint32_t node_bytes = sizeof(argb_float);
constexpr std::uint32_t red_step_bytes = lut_edge * lut_edge * node_bytes;
constexpr std::uint32_t green_step_bytes = lut_edge * node_bytes;
constexpr std::uint32_t blue_step_bytes = node_bytes;
// The index of the last node on an axis: no upper neighbour there.
constexpr std::uint32_t top_index = lut_edge - 1;

// Bytes per grid step of each lane.
template <class L>
inline __m256i grid_strides8() {
  alignas(32) std::int32_t w[8] = {};
  w[L::r] = w[4 + L::r] = red_step_bytes;
  w[L::g] = w[4 + L::g] = green_step_bytes;
  w[L::b] = w[4 + L::b] = blue_step_bytes;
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

// Where one pixel falls in the grid: byte offset of its lower node and the byte steps to
// the upper node along red, green and blue (0 at the top of an axis).
struct cell {
  std::uint32_t base, dr, dg, db;
};

// The trilinear blend for two pixels (one per 128-bit half) in the order of the formula;
// the result has the table's lanes a, r, g, b.
inline __m256 interpolate8(const float* table, cell a, cell b, __m256 fr, __m256 fg, __m256 fb) {
  const std::uint32_t a0 = a.base, adr = a.dr, adg = a.dg, adb = a.db;
  const std::uint32_t b0 = b.base, bdr = b.dr, bdg = b.dg, bdb = b.db;
  const __m256 e00 = lerp8(pair(table, a0, b0), pair(table, a0 + adr, b0 + bdr), fr);
  const __m256 e10 = lerp8(pair(table, a0 + adg, b0 + bdg), pair(table, a0 + adr + adg, b0 + bdr + bdg), fr);
  const __m256 e01 = lerp8(pair(table, a0 + adb, b0 + bdb), pair(table, a0 + adr + adb, b0 + bdr + bdb), fr);
  const __m256 e11 = lerp8(pair(table, a0 + adg + adb, b0 + bdg + bdb),
                           pair(table, a0 + adr + adg + adb, b0 + bdr + bdg + bdb), fr);
  const __m256 f0 = lerp8(e00, e10, fg);
  const __m256 f1 = lerp8(e01, e11, fg);
  return lerp8(f0, f1, fb);
}

// Two pixels (one per 128-bit half, lanes in layout L) through the table.
template <class L>
inline __m256 sample8(const float* table, __m256 c) {
  __m256 s = _mm256_mul_ps(c, _mm256_set1_ps(lut_steps));
  s = _mm256_max_ps(s, _mm256_setzero_ps());  // the second operand wins when s is NaN
  s = _mm256_min_ps(s, _mm256_set1_ps(lut_steps));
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
  const __m256 v = interpolate8(table, {a0, adr, adg, adb}, {b0, bdr, bdg, bdb}, fr, fg, fb);
  if constexpr (L::r == 1) {
    return _mm256_blend_ps(v, c, 0x11);
  } else {
    return _mm256_blend_ps(_mm256_permute_ps(v, _MM_SHUFFLE(0, 3, 2, 1)), c, 0x88);
  }
}

// As round_half_away4.
inline __m256i round_half_away8(__m256 v) {
  const __m256 half = _mm256_or_ps(_mm256_and_ps(v, _mm256_set1_ps(-0.0f)), _mm256_set1_ps(below_half));
  return _mm256_cvttps_epi32(_mm256_add_ps(v, half));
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

// 8-bit channels take only 256 values: where each falls in the grid is looked up instead
// of computed. The entries are made with the scalar conversion and the same steps as the
// vector code (s = c * 16 clamped, lower index, fraction), so the results are the same bits.
struct byte_position {
  float frac;
  std::uint32_t offset[3];  // lower index times the byte stride of red, green, blue
  std::uint32_t step[3];    // byte stride to the upper node, 0 at the top
};
struct byte_positions {
  byte_position at[256];
  std::uint8_t alpha[256];  // alpha byte out for alpha byte in
};

byte_positions make_byte_positions() {
  byte_positions t{};
  const std::uint32_t stride[3] = {red_step_bytes, green_step_bytes, blue_step_bytes};
  for (int c = 0; c < 256; ++c) {
    const float v = rgba8_input(static_cast<std::uint8_t>(c));
    float s = v * lut_steps;
    s = 0.0f < s ? s : 0.0f;
    s = s < lut_steps ? s : lut_steps;
    const auto lower = static_cast<std::uint32_t>(s);
    byte_position& p = t.at[c];
    p.frac = s - static_cast<float>(lower);
    for (int k = 0; k < 3; ++k) {
      p.offset[k] = lower * stride[k];
      p.step[k] = lower < top_index ? stride[k] : 0;
    }
    t.alpha[c] = rgba8_output(v);
  }
  return t;
}

inline __m256 halves(float low, float high) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(low)), _mm_set1_ps(high), 1);
}

void rgba8(const argb_float* table, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  static const byte_positions positions = make_byte_positions();
  const float* t = &table->a;
  std::size_t x = 0;
  for (; x + 2 <= n; x += 2) {
    std::uint32_t p0, p1;
    __builtin_memcpy(&p0, in + 4 * x, 4);
    __builtin_memcpy(&p1, in + 4 * x + 4, 4);
    const byte_position& r0 = positions.at[p0 & 255];
    const byte_position& g0 = positions.at[(p0 >> 8) & 255];
    const byte_position& b0 = positions.at[(p0 >> 16) & 255];
    const byte_position& r1 = positions.at[p1 & 255];
    const byte_position& g1 = positions.at[(p1 >> 8) & 255];
    const byte_position& b1 = positions.at[(p1 >> 16) & 255];
    const cell a{r0.offset[0] + g0.offset[1] + b0.offset[2], r0.step[0], g0.step[1], b0.step[2]};
    const cell b{r1.offset[0] + g1.offset[1] + b1.offset[2], r1.step[0], g1.step[1], b1.step[2]};
    const __m256 v =
        interpolate8(t, a, b, halves(r0.frac, r1.frac), halves(g0.frac, g1.frac), halves(b0.frac, b1.frac));
    const __m256 rgb =
        _mm256_mul_ps(_mm256_permute_ps(v, _MM_SHUFFLE(0, 3, 2, 1)), _mm256_set1_ps(rgba8_max));
    const __m256i q = _mm256_and_si256(round_half_away8(rgb), _mm256_set1_epi32(0xFF));
    const __m128i packed = _mm_packus_epi16(
        _mm_packs_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1)), _mm_setzero_si128());
    std::uint64_t bytes = static_cast<std::uint64_t>(_mm_cvtsi128_si64(packed));
    bytes = (bytes & 0x00FFFFFF00FFFFFFull) | (std::uint64_t{positions.alpha[p0 >> 24]} << 24) |
            (std::uint64_t{positions.alpha[p1 >> 24]} << 56);
    __builtin_memcpy(out + 4 * x, &bytes, 8);
  }
  rgba8_row4(t, in + 4 * x, out + 4 * x, n - x);
}

// 16-bit channels: the grid position of every value 0..65535, looked up like the 8-bit ones
// (made with the scalar conversion and the vector code's steps, so the same bits), and the
// alpha value out for every alpha value in.
struct word_positions {
  float frac[65536];
  std::uint8_t lower[65536];
  std::uint16_t alpha[65536];
  bool alpha_unchanged;  // alpha[c] == c for every c: the table need not be read
};

word_positions word_table;  // filled once, on first use

const word_positions& make_word_positions() {
  static const word_positions* t = [] {
    word_positions* w = &word_table;
    for (std::uint32_t c = 0; c < 65536; ++c) {
      const float v = rgba16_input(static_cast<std::uint16_t>(c));
      float s = v * lut_steps;
      s = 0.0f < s ? s : 0.0f;
      s = s < lut_steps ? s : lut_steps;
      const auto lower = static_cast<std::uint32_t>(s);
      w->frac[c] = s - static_cast<float>(lower);
      w->lower[c] = static_cast<std::uint8_t>(lower);
      w->alpha[c] = rgba16_output(v);
    }
    w->alpha_unchanged = true;
    for (std::uint32_t c = 0; c < 65536; ++c) w->alpha_unchanged = w->alpha_unchanged && w->alpha[c] == c;
    return w;
  }();
  return *t;
}

inline void word_axis(const word_positions& w, std::uint32_t c, std::uint32_t stride, std::uint32_t& offset,
                      std::uint32_t& step, float& frac) {
  const std::uint32_t lower = w.lower[c];
  offset = lower * stride;
  step = lower < top_index ? stride : 0;
  frac = w.frac[c];
}

template <bool AlphaUnchanged>
void rgba16_rows(const word_positions& w, const argb_float* table, const std::uint16_t* in,
                 std::uint16_t* out, std::size_t n) {
  const float* t = &table->a;
  std::size_t x = 0;
  for (; x + 2 <= n; x += 2) {
    const std::uint16_t* p = in + 4 * x;
    cell a{}, b{};
    std::uint32_t ro, go, bo;
    float fr0, fg0, fb0, fr1, fg1, fb1;
    word_axis(w, p[0], red_step_bytes, ro, a.dr, fr0);
    word_axis(w, p[1], green_step_bytes, go, a.dg, fg0);
    word_axis(w, p[2], blue_step_bytes, bo, a.db, fb0);
    a.base = ro + go + bo;
    word_axis(w, p[4], red_step_bytes, ro, b.dr, fr1);
    word_axis(w, p[5], green_step_bytes, go, b.dg, fg1);
    word_axis(w, p[6], blue_step_bytes, bo, b.db, fb1);
    b.base = ro + go + bo;
    const std::uint16_t alpha0 = AlphaUnchanged ? p[3] : w.alpha[p[3]];
    const std::uint16_t alpha1 = AlphaUnchanged ? p[7] : w.alpha[p[7]];
    const __m256 v = interpolate8(t, a, b, halves(fr0, fr1), halves(fg0, fg1), halves(fb0, fb1));
    const __m256 rgb =
        _mm256_mul_ps(_mm256_permute_ps(v, _MM_SHUFFLE(0, 3, 2, 1)), _mm256_set1_ps(rgba16_max));
    const __m256i q = _mm256_and_si256(round_half_away8(rgb), _mm256_set1_epi32(0xFFFF));
    __m128i packed = _mm_packus_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
    packed = _mm_insert_epi16(packed, alpha0, 3);
    packed = _mm_insert_epi16(packed, alpha1, 7);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), packed);
  }
  rgba16_row4(t, in + 4 * x, out + 4 * x, n - x);
}

void rgba16(const argb_float* table, const std::uint16_t* in, std::uint16_t* out, std::size_t n) {
  const word_positions& w = make_word_positions();
  if (w.alpha_unchanged)
    rgba16_rows<true>(w, table, in, out, n);
  else
    rgba16_rows<false>(w, table, in, out, n);
}

}  // namespace

const lut_row_kernels avx2_kernels{argb32f, rgba32f, rgba8, rgba16};

}  // namespace kv1::detail
