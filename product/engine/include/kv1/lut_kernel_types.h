// What the row kernels of every instruction set are built on: the grid's size and steps, the
// kernels' copy of a table, the tables a kernel reads, the set of kernels and the channel
// conversions they share with the formula.
//
// Only built-in types and plain declarations. The files built for AVX2 and AVX-512 see this
// header and the compiler's intrinsics, nothing of the framework or of the standard library's
// classes: an inline function or inline variable they saw would be compiled for those CPUs
// into a copy that the linker may keep for every caller, and a static initialiser of theirs
// would run when the plug-in loads. The bundle tests check that no function outside these
// kernels holds an AVX or AVX-512 instruction.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv1 {

// A pixel or LUT node (kv1/types.h): the floats a, r, g, b in this order. The kernels read it
// through float pointers.
struct argb_float;

inline constexpr std::size_t lut_edge = 17;

// The grid in float arithmetic: a value from 0 to 1 crosses lut_edge - 1 = 16 steps of 1/16
// (both exact in single precision).
inline constexpr float lut_steps = 16.0f;
inline constexpr float lut_step = 0.0625f;

// The per-channel conversions of the row formats (kv1/lut_apply.h). They never throw, so the
// kernels that call them need no exception handling of their own.
float rgba32f_input(float c) noexcept;
float rgba8_input(std::uint8_t c) noexcept;
float rgba16_input(std::uint16_t c) noexcept;
std::uint8_t rgba8_output(float v) noexcept;
std::uint16_t rgba16_output(float v) noexcept;

// The row kernels' copy of a 17^3 table: 18 nodes per axis, node (r, g, b) at
// (r * 18 + g) * 18 + b, each node's lanes in the order r, g, b, a of an RGBA pixel. The 18th
// node of an axis repeats the 17th, so the upper neighbour of a node is always one step on:
// at the top index the formula's step of 0 reads the same node twice, and so does this copy.
inline constexpr std::size_t kernel_grid_edge = lut_edge + 1;
struct alignas(64) lut_kernel_grid {
  float lanes[kernel_grid_edge * kernel_grid_edge * kernel_grid_edge * 4];
};

// One table as the row kernels read it: the 17^3 nodes and the copy made from them.
struct lut_kernel_tables {
  const argb_float* grid;
  const lut_kernel_grid* padded;
};

struct lut_row_kernels {
  void (*argb32f)(const lut_kernel_tables& table, const argb_float* in, argb_float* out, std::size_t count);
  void (*rgba32f)(const lut_kernel_tables& table, const float* in, float* out, std::size_t count);
  void (*rgba8)(const lut_kernel_tables& table, const std::uint8_t* in, std::uint8_t* out, std::size_t count);
  void (*rgba16)(const lut_kernel_tables& table, const std::uint16_t* in, std::uint16_t* out,
                 std::size_t count);
};

}  // namespace kv1
