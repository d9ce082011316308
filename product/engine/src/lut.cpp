/*
 * Identity tables for the fixed-size LUT, and resampling of a LUT of any edge onto that fixed grid
 * node by node.
 */
#include <kv1/lut.h>

#include <algorithm>

namespace kv1 {

void fill_identity_lut(std::vector<argb_float>& table) {
  // Grows a shorter vector to lut_node_count but never shrinks a longer one; only the first
  // lut_node_count entries are overwritten.
  if (table.size() < lut_node_count) table.resize(lut_node_count);
  for (std::size_t n = 0; n < lut_node_count; ++n) table[n] = identity_node(n);
}

void fill_identity_lut(lut_grid& table) {
  for (std::size_t n = 0; n < lut_node_count; ++n) table.nodes[n] = identity_node(n);
}

// Maps fixed-grid index q onto a source axis of `edge` nodes, so edge must be at least 2; base is
// capped at edge - 2, so that base + 1 still names a node at the last index and the fraction then
// reaches 1.
resample_axis resample_coordinate(std::size_t edge, std::size_t q) {
  const float span = static_cast<float>(edge - 1);
  const float s = lut_step * span;
  const float inv = lut_steps / span;
  const float qf = static_cast<float>(q);
  const auto base = std::min(static_cast<std::size_t>(s * qf), edge - 2);
  return {base, qf / inv - static_cast<float>(base)};
}

void resample_to_grid(const lut_argb_variable& lut, lut_grid& out) {
  const std::size_t e = lut.edge;
  const argb_float* nodes = lut.nodes.data();
  // Source nodes are stored with red outermost and blue innermost.
  auto at = [e, nodes](std::size_t r, std::size_t g, std::size_t b) { return nodes[(r * e + g) * e + b]; };
  for (std::size_t i = 0; i < lut_edge; ++i)
    for (std::size_t j = 0; j < lut_edge; ++j)
      for (std::size_t k = 0; k < lut_edge; ++k)
        out.nodes[lut_index(i, j, k)] = sample_lut_node(e, at, i, j, k);
}

}  // namespace kv1
