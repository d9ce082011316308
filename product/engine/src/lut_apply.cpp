/*
 * Applies a 3D LUT to rows of pixels. The scalar path finds each channel's grid cell with locate
 * and interpolates trilinearly in apply_lut_pixel. make_kernel_grid builds the padded grid the
 * wide kernels read. lut_kernels picks, once per process, the widest instruction set the CPU
 * supports, falling back to the scalar kernels.
 */
#include <kv1/lut_apply.h>

#include "lut_apply_variants.h"
#include "pixel_codes.h"

#include <algorithm>
#include <cmath>

namespace kv1 {

namespace {

// lower and upper are the node indices around a channel value; frac is the weight of upper.
struct axis_position {
  std::size_t lower;
  std::size_t upper;
  float frac;
};

// c = 0.53 gives s = 8.48: lower 8, upper 9, frac 0.48. c = 1 gives s = 16 and lower 16; upper is
// capped at 16, with frac 0, so no index passes the last node.
axis_position locate(float c) {
  float s = c * lut_steps;
  // A NaN channel is mapped to the first node; the max and min below would not remove it.
  if (std::isnan(s)) s = 0.0f;
  s = std::max(0.0f, s);
  s = std::min(lut_steps, s);
  const auto i = static_cast<std::size_t>(s);
  return {i, std::min<std::size_t>(i, 15) + 1, s - static_cast<float>(i)};
}

}  // namespace

// Blends along red, then green, then blue. The wide kernels reproduce this order, so that their
// results are the same bits. Alpha is passed through untouched.
void apply_lut_pixel(const argb_float* table, const argb_float& in, argb_float& out) {
  const axis_position r = locate(in.r);
  const axis_position g = locate(in.g);
  const axis_position b = locate(in.b);
  auto node = [table](std::size_t ri, std::size_t gi, std::size_t bi) -> const argb_float& {
    return table[lut_index(ri, gi, bi)];
  };
  const argb_float e00 = lerp(node(r.lower, g.lower, b.lower), node(r.upper, g.lower, b.lower), r.frac);
  const argb_float e10 = lerp(node(r.lower, g.upper, b.lower), node(r.upper, g.upper, b.lower), r.frac);
  const argb_float e01 = lerp(node(r.lower, g.lower, b.upper), node(r.upper, g.lower, b.upper), r.frac);
  const argb_float e11 = lerp(node(r.lower, g.upper, b.upper), node(r.upper, g.upper, b.upper), r.frac);
  const argb_float f0 = lerp(e00, e10, g.frac);
  const argb_float f1 = lerp(e01, e11, g.frac);
  const argb_float v = lerp(f0, f1, b.frac);
  out = {in.a, v.r, v.g, v.b};
}

void make_kernel_grid(const lut_grid& table, lut_kernel_grid& out) {
  // The kernel grid has kernel_grid_edge nodes per axis, more than lut_edge. The extra nodes
  // repeat the last node, so the wide kernels' pair loads at the last index stay inside the grid.
  constexpr std::size_t top = lut_edge - 1;
  float* lane = out.lanes;
  for (std::size_t r = 0; r < kernel_grid_edge; ++r)
    for (std::size_t g = 0; g < kernel_grid_edge; ++g)
      for (std::size_t b = 0; b < kernel_grid_edge; ++b) {
        // Each node is written as the lanes r, g, b, a.
        const argb_float& n = table.nodes[lut_index(std::min(r, top), std::min(g, top), std::min(b, top))];
        *lane++ = n.r;
        *lane++ = n.g;
        *lane++ = n.b;
        *lane++ = n.a;
      }
}

// A NaN fails both comparisons and is returned as NaN; locate then sends it to node 0.
float rgba32f_input(float c) noexcept { return c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c); }
float rgba8_input(std::uint8_t c) noexcept {
  return std::min(static_cast<float>(c) / detail::rgba8_max, 1.0f);
}
float rgba16_input(std::uint16_t c) noexcept {
  return std::min(static_cast<float>(c) / detail::rgba16_max, 1.0f);
}

std::uint8_t rgba8_output(float v) noexcept {
  // Going through int32 and then narrowing keeps the low 8 bits of an out-of-range code; the AVX2
  // kernels mask to the same bits.
  return static_cast<std::uint8_t>(static_cast<std::int32_t>(std::roundf(v * detail::rgba8_max)));
}
std::uint16_t rgba16_output(float v) noexcept {
  return static_cast<std::uint16_t>(static_cast<std::int32_t>(std::roundf(v * detail::rgba16_max)));
}

namespace {

void scalar_argb32f(const lut_kernel_tables& tables, const argb_float* in, argb_float* out,
                    std::size_t count) {
  const argb_float* table = tables.grid;
  for (std::size_t x = 0; x < count; ++x) {
    const argb_float c = in[x];
    apply_lut_pixel(table, c, out[x]);
  }
}

template <class T, float (*Input)(T), T (*Output)(float)>
void scalar_rgba(const lut_kernel_tables& tables, const T* in, T* out, std::size_t count) {
  const argb_float* table = tables.grid;
  for (std::size_t x = 0; x < count; ++x) {
    const T* p = in + 4 * x;
    // Reorders the RGBA channels into argb_float's a, r, g, b. Every channel is read before any is
    // written, so in and out may be the same row.
    const argb_float c{Input(p[3]), Input(p[0]), Input(p[1]), Input(p[2])};
    argb_float v;
    apply_lut_pixel(table, c, v);
    T* q = out + 4 * x;
    q[0] = Output(v.r);
    q[1] = Output(v.g);
    q[2] = Output(v.b);
    // Alpha is written back through Input and then Output rather than copied.
    q[3] = Output(v.a);
  }
}

float identity_float(float v) { return v; }

constexpr lut_row_kernels scalar_kernels{
    scalar_argb32f,
    scalar_rgba<float, rgba32f_input, identity_float>,
    scalar_rgba<std::uint8_t, rgba8_input, rgba8_output>,
    scalar_rgba<std::uint16_t, rgba16_input, rgba16_output>,
};

// Tries the widest instruction set first; each candidate is null unless the CPU supports it.
const lut_row_kernels& select_kernels() {
  if (const auto* k = lut_kernels_for(lut_isa::avx512)) return *k;
  if (const auto* k = lut_kernels_for(lut_isa::avx2)) return *k;
  if (const auto* k = lut_kernels_for(lut_isa::sse2)) return *k;
  return scalar_kernels;
}

}  // namespace

const lut_row_kernels* lut_kernels_for(lut_isa isa) {
  switch (isa) {
    case lut_isa::scalar:
      return &scalar_kernels;
    case lut_isa::sse2:
      // An isa outside the enum falls through to nullptr.
      return __builtin_cpu_supports("sse2") ? &detail::sse2_kernels : nullptr;
    case lut_isa::avx2:
      return __builtin_cpu_supports("avx2") ? &detail::avx2_kernels : nullptr;
    case lut_isa::avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                     __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl")
                 ? &detail::avx512_kernels
                 : nullptr;
  }
  return nullptr;
}

const lut_row_kernels& lut_kernels() {
  // Chosen on the first call only; the static initialisation is thread-safe.
  static const lut_row_kernels& chosen = select_kernels();
  return chosen;
}

lut_isa lut_selected_isa() {
  // Names the chosen set by comparing addresses with each candidate.
  const lut_row_kernels* k = &lut_kernels();
  if (k == lut_kernels_for(lut_isa::avx512)) return lut_isa::avx512;
  if (k == lut_kernels_for(lut_isa::avx2)) return lut_isa::avx2;
  if (k == lut_kernels_for(lut_isa::sse2)) return lut_isa::sse2;
  return lut_isa::scalar;
}

}  // namespace kv1
