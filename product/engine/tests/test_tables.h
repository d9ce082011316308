// Tables for the engine's tests: a table whose nodes are all distinct, random colours.
#pragma once

#include <kv1/lut.h>

#include <cstdint>
#include <random>

namespace kv1::test {

// Every node distinct and away from the identity, within [0, 1].
inline lut_grid distinct_grid(std::uint32_t seed = 7) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  lut_grid g;
  for (auto& n : g.nodes) n = {1.0f, u(rng), u(rng), u(rng)};
  return g;
}

inline lut_grid identity_grid() {
  lut_grid g;
  fill_identity_lut(g);
  return g;
}

}  // namespace kv1::test
