// Applying a 17^3 table to colours: the per-pixel reference formula and the row kernels.
//
// apply_lut_pixel is the formula itself, in single precision and in the order written there;
// it is what tavrin::process_pixel runs. The row kernels process whole rows of RGBA float,
// 8-bit or 16-bit pixels (and rows of argb_float) and give, bit for bit, the result of
// converting each pixel to argb_float, calling apply_lut_pixel and converting back:
//
//   format     in (per channel R, G, B, A)              out (R, G, B from the table, A = in.a)
//   argb32f    as stored                                as computed
//   rgba32f    clamped to [0, 1], a NaN stays NaN       as computed
//   rgba8      c / 255, at most 1                       roundf(v * 255), low 8 bits
//   rgba16     c / 65535, at most 1                     roundf(v * 65535), low 16 bits
//
// (the conversions of the OFX render loop). A NaN colour channel is treated as 0; alpha is
// passed through. Input and output may be the same row (in place); otherwise they must not
// overlap. Rows need only the alignment of their element type. The fastest variant the CPU
// supports (AVX-512, else AVX2, else SSE2) is chosen once.
//
// The kernels read a table in two forms: the 17^3 grid itself and their private copy of it
// (lut_kernel_grid), made once when the table is published and never changed afterwards.
#pragma once

#include <kv1/lut.h>
#include <kv1/lut_kernel_types.h>
#include <kv1/types.h>

#include <cstddef>
#include <cstdint>

namespace kv1 {

// out := the table applied to in; `table` holds 4913 nodes. x and y play no part.
void apply_lut_pixel(const argb_float* table, const argb_float& in, argb_float& out);

// The per-channel conversions of the table above (rgba32f_input, rgba8_input, rgba16_input,
// rgba8_output, rgba16_output), the kernels' copy of a table (lut_kernel_grid), the tables a
// kernel reads (lut_kernel_tables) and a set of kernels (lut_row_kernels) are declared in
// kv1/lut_kernel_types.h, which the instruction-set files include alone.
void make_kernel_grid(const lut_grid& table, lut_kernel_grid& out);

enum class lut_isa { scalar, sse2, avx2, avx512 };

// The kernels of one instruction set; null when this CPU cannot run them.
const lut_row_kernels* lut_kernels_for(lut_isa isa);
// The fastest set this CPU runs, chosen on first use.
const lut_row_kernels& lut_kernels();
lut_isa lut_selected_isa();

}  // namespace kv1
