// What the wide row kernels (AVX2, AVX-512) share: the byte steps of the kernels' padded
// grid, the buffer of grid positions of one chunk of pixels and the driver that runs a row
// chunk by chunk.
//
// A row is processed in chunks: first the grid position of every pixel of the chunk (the
// byte offset of its lower node and its fractions), then the blend of each pixel from its
// position. Included by the wide instruction-set files; everything here has internal
// linkage, so each file keeps its own encoding. Like every header those files include, it
// sees only kv1/lut_kernel_types.h (see there why).
#pragma once

#include <kv1/lut_kernel_types.h>

#include "pixel_codes.h"

#include <cstddef>
#include <cstdint>

namespace kv1::detail {
namespace {

// Byte steps of the padded grid: a node is four floats, 16 bytes; red steps over 18 * 18
// nodes, green over 18, blue over one. Node (r, g, b + 1) follows node (r, g, b), so one
// 32-byte load reads the pair of nodes a blend takes along blue.
constexpr std::uint32_t padded_node_bytes = 4 * sizeof(float);
constexpr std::uint32_t padded_blue_step = padded_node_bytes;
constexpr std::uint32_t padded_green_step = kernel_grid_edge * padded_blue_step;
constexpr std::uint32_t padded_red_step = kernel_grid_edge * padded_green_step;

constexpr std::size_t chunk_pixels = 64;
// How far ahead of the chunk being located the input is fetched into the cache.
constexpr std::size_t prefetch_pixels = 256;

// The grid positions of one chunk: per pixel the fractions in the lanes of its colour
// channels (alpha lane: the pixel's output alpha, as a float or as an integer code) and the
// byte offset of its lower node in the padded grid.
struct chunk_positions {
  alignas(64) float frac[chunk_pixels * 4];
  alignas(64) std::uint32_t offset[chunk_pixels];
};

// Runs locate(in, positions) and then blend(positions, out) on every chunk of the row; the
// last, shorter chunk goes through a zero-filled copy. in and out may be the same row: a
// chunk's pixels are all read before any of them is written.
template <class Px, class Locate, class Blend>
inline void run_chunks(const Px* in, Px* out, std::size_t n, Locate locate, Blend blend) {
  chunk_positions positions;
  constexpr std::size_t chunk_bytes = chunk_pixels * 4 * sizeof(Px);
  std::size_t x = 0;
  for (; x + chunk_pixels <= n; x += chunk_pixels) {
    // An address, not a pointer: the prefetch may reach past the row, where it does nothing.
    const std::uintptr_t ahead =
        reinterpret_cast<std::uintptr_t>(in + 4 * x) + prefetch_pixels * 4 * sizeof(Px);
    const std::uintptr_t out_ahead =
        reinterpret_cast<std::uintptr_t>(out + 4 * x) + prefetch_pixels * 4 * sizeof(Px);
    for (std::size_t b = 0; b < chunk_bytes; b += 64) {
      __builtin_prefetch(reinterpret_cast<const void*>(ahead + b));
      __builtin_prefetch(reinterpret_cast<const void*>(out_ahead + b), 1);
    }
    locate(in + 4 * x, positions);
    blend(positions, out + 4 * x);
  }
  if (x < n) {
    Px rest[chunk_pixels * 4] = {};
    __builtin_memcpy(rest, in + 4 * x, (n - x) * 4 * sizeof(Px));
    locate(rest, positions);
    blend(positions, rest);
    __builtin_memcpy(out + 4 * x, rest, (n - x) * 4 * sizeof(Px));
  }
}

}  // namespace
}  // namespace kv1::detail
