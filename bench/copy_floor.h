// The floor that the preview benchmarks report beside their figures: a plain parallel copy
// of a W × H four-channel float image, one task per row on the high-priority global queue,
// as the preview code copies and converts its rows. Register it with BENCHMARK(Copy) and
// the sizes of the figures it stands beside.
#pragma once

#include <benchmark/benchmark.h>
#include <dispatch/dispatch.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace kv1::bench {

inline void Copy(benchmark::State& state) {
  const auto w = static_cast<std::size_t>(state.range(0)), h = static_cast<std::size_t>(state.range(1));
  std::vector<float> src(w * h * 4, 0.5f), dst(w * h * 4);
  for (auto _ : state) {
    dispatch_apply(h, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0),
                   [&](std::size_t y) { std::memcpy(&dst[y * w * 4], &src[y * w * 4], w * 16); });
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

}  // namespace kv1::bench
