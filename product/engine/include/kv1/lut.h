// The engine's LUT grid: 17 nodes per axis, node (r, g, b) at r * 289 + g * 17 + b, red
// slowest. Every table the engine keeps has this shape; tables of other edge lengths exist
// only in transit (file reading, export) as lut_argb_variable.
#pragma once

#include <kv1/lut_kernel_types.h>
#include <kv1/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv1 {

// lut_edge (17), lut_steps and lut_step: kv1/lut_kernel_types.h.
inline constexpr std::size_t lut_node_count = lut_edge * lut_edge * lut_edge;  // 4913

constexpr std::size_t lut_index(std::size_t r, std::size_t g, std::size_t b) {
  return r * lut_edge * lut_edge + g * lut_edge + b;
}

// Identity node (1, r/16, g/16, b/16); every value is exact in single precision.
constexpr argb_float identity_node(std::size_t n) {
  const std::size_t r = n / (lut_edge * lut_edge);
  const std::size_t g = (n / lut_edge) % lut_edge;
  const std::size_t b = n % lut_edge;
  return {1.0f, static_cast<float>(r) * lut_step, static_cast<float>(g) * lut_step,
          static_cast<float>(b) * lut_step};
}

// One 17^3 table, aligned for the SIMD apply kernels.
struct alignas(64) lut_grid {
  std::array<argb_float, lut_node_count> nodes;
};

// Fills the first 4913 nodes of a table with the identity; a shorter vector is first grown.
void fill_identity_lut(std::vector<argb_float>& table);
void fill_identity_lut(lut_grid& table);

// A LUT in transit: edge^3 nodes, index (r * edge + g) * edge + b.
struct lut_argb_variable {
  std::uint64_t edge = lut_edge;
  std::vector<argb_float> nodes = std::vector<argb_float>(lut_node_count, argb_float{0, 0, 0, 0});
  std::string title;
};

// (q - p) * t + p on all four lanes, in this order.
inline argb_float lerp(const argb_float& p, const argb_float& q, float t) {
  return {(q.a - p.a) * t + p.a, (q.r - p.r) * t + p.r, (q.g - p.g) * t + p.g, (q.b - p.b) * t + p.b};
}

// Where output coordinate q (0..16) of the 17-node grid falls in a grid of `edge` nodes
// (edge >= 2): the lower input index and the fraction towards the next one.
struct resample_axis {
  std::size_t base;
  float frac;
};
resample_axis resample_coordinate(std::size_t edge, std::size_t q);

// Output node (i, j, k) of the 17^3 grid sampled from a table of `edge` nodes per axis
// (edge >= 2), read through node(r, g, b). Edge 17 copies the node of the same index;
// any other edge interpolates along red, then green, then blue, like the apply kernel.
template <class NodeAt>
argb_float sample_lut_node(std::size_t edge, NodeAt&& node, std::size_t i, std::size_t j, std::size_t k) {
  if (edge == lut_edge) return node(i, j, k);
  const resample_axis r = resample_coordinate(edge, i);
  const resample_axis g = resample_coordinate(edge, j);
  const resample_axis b = resample_coordinate(edge, k);
  const std::size_t r1 = r.base + 1, g1 = g.base + 1, b1 = b.base + 1;
  const argb_float e00 = lerp(node(r.base, g.base, b.base), node(r1, g.base, b.base), r.frac);
  const argb_float e10 = lerp(node(r.base, g1, b.base), node(r1, g1, b.base), r.frac);
  const argb_float e01 = lerp(node(r.base, g.base, b1), node(r1, g.base, b1), r.frac);
  const argb_float e11 = lerp(node(r.base, g1, b1), node(r1, g1, b1), r.frac);
  const argb_float f0 = lerp(e00, e10, g.frac);
  const argb_float f1 = lerp(e01, e11, g.frac);
  return lerp(f0, f1, b.frac);
}

// The 17^3 resampling of a whole lut_argb_variable (edge >= 2 and edge^3 nodes present).
void resample_to_grid(const lut_argb_variable& lut, lut_grid& out);

}  // namespace kv1
