// What the wide row kernels (AVX2, AVX-512) share: the byte steps of the kernels' padded
// grid, the buffer of grid positions of one chunk of pixels, the driver that runs a row
// chunk by chunk, and the grid positions of every 8- and 16-bit channel value.
//
// A row is processed in chunks: first the grid position of every pixel of the chunk (the
// byte offset of its lower node and its fractions), then the blend of each pixel from its
// position. Included by each instruction-set file; everything here has internal linkage, so
// each file keeps its own encoding, and nothing from the standard library is used, so no
// wide copy of a shared inline function can reach code that runs on other CPUs.
#pragma once

#include <kv1/lut_apply.h>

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

// The index of the last node of the published grid on an axis.
constexpr std::uint32_t top_index = lut_edge - 1;

constexpr std::size_t chunk_pixels = 32;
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
    const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(in + 4 * x) + prefetch_pixels * 4 * sizeof(Px);
    for (std::size_t b = 0; b < chunk_bytes; b += 64) __builtin_prefetch(reinterpret_cast<const void*>(ahead + b));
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

// s = v * 16 clamped to [0, 16] with the steps of the vector code, for the scalar tables.
inline float grid_coordinate(float v) {
  float s = v * lut_steps;
  s = 0.0f < s ? s : 0.0f;
  return s < lut_steps ? s : lut_steps;
}

// Where an 8-bit channel value falls on each axis: the byte offset of its lower node along
// that axis and the fraction; and the alpha code out for an alpha code in.
struct byte_channel {
  std::uint32_t offset;
  float frac;
};
struct byte_positions {
  byte_channel axis[3][256];  // red, green, blue
  std::uint32_t alpha[256];
};

inline const byte_positions& byte_position_table() {
  static const byte_positions table = [] {
    byte_positions t{};
    const std::uint32_t step[3] = {padded_red_step, padded_green_step, padded_blue_step};
    for (std::uint32_t c = 0; c < 256; ++c) {
      const float v = rgba8_input(static_cast<std::uint8_t>(c));
      const float s = grid_coordinate(v);
      const auto lower = static_cast<std::uint32_t>(s);
      for (int k = 0; k < 3; ++k) t.axis[k][c] = {lower * step[k], s - static_cast<float>(lower)};
      t.alpha[c] = rgba8_output(v);
    }
    return t;
  }();
  return table;
}

// The same for the 16-bit values, kept small so that random values stay in the cache: the
// fraction and the lower index of each value (the offset is the index times the axis' step),
// and the alpha code out.
struct word_positions {
  float frac[65536];
  std::uint8_t lower[65536];
  std::uint16_t alpha[65536];
  bool alpha_unchanged;  // alpha[c] == c for every c: the table need not be read
};

word_positions word_position_storage;  // filled once, on first use

inline const word_positions& word_position_table() {
  static const word_positions* table = [] {
    word_positions* w = &word_position_storage;
    w->alpha_unchanged = true;
    for (std::uint32_t c = 0; c < 65536; ++c) {
      const float v = rgba16_input(static_cast<std::uint16_t>(c));
      const float s = grid_coordinate(v);
      const auto lower = static_cast<std::uint32_t>(s);
      w->frac[c] = s - static_cast<float>(lower);
      w->lower[c] = static_cast<std::uint8_t>(lower);
      w->alpha[c] = rgba16_output(v);
      w->alpha_unchanged = w->alpha_unchanged && w->alpha[c] == c;
    }
    return w;
  }();
  return *table;
}

// Grid positions of a chunk of 8-bit pixels (RGBA) from the tables.
inline void locate_bytes(const std::uint8_t* in, chunk_positions& p) {
  const byte_positions& t = byte_position_table();
  for (std::size_t j = 0; j < chunk_pixels; ++j) {
    std::uint32_t px;
    __builtin_memcpy(&px, in + 4 * j, 4);
    const byte_channel& r = t.axis[0][px & 255];
    const byte_channel& g = t.axis[1][(px >> 8) & 255];
    const byte_channel& b = t.axis[2][(px >> 16) & 255];
    p.offset[j] = r.offset + g.offset + b.offset;
    p.frac[4 * j] = r.frac;
    p.frac[4 * j + 1] = g.frac;
    p.frac[4 * j + 2] = b.frac;
    __builtin_memcpy(&p.frac[4 * j + 3], &t.alpha[px >> 24], 4);
  }
}

// Grid positions of a chunk of 16-bit pixels (RGBA) from the tables.
template <bool AlphaUnchanged>
inline void locate_words(const word_positions& t, const std::uint16_t* in, chunk_positions& p) {
  for (std::size_t j = 0; j < chunk_pixels; ++j) {
    const std::uint16_t* px = in + 4 * j;
    p.offset[j] = t.lower[px[0]] * padded_red_step + t.lower[px[1]] * padded_green_step +
                  t.lower[px[2]] * padded_blue_step;
    p.frac[4 * j] = t.frac[px[0]];
    p.frac[4 * j + 1] = t.frac[px[1]];
    p.frac[4 * j + 2] = t.frac[px[2]];
    const std::uint32_t alpha = AlphaUnchanged ? px[3] : t.alpha[px[3]];
    __builtin_memcpy(&p.frac[4 * j + 3], &alpha, 4);
  }
}

}  // namespace
}  // namespace kv1::detail
