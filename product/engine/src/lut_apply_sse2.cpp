// Row kernels for every x86-64 CPU (SSE2): one pixel per 128-bit register.
#include "lut_apply_sse.h"
#include "lut_apply_variants.h"

namespace kv1::detail {

namespace {

// The table's 4913 nodes as their floats a, r, g, b.
const float* grid_floats(const lut_kernel_tables& table) {
  return reinterpret_cast<const float*>(table.grid);
}

void argb32f(const lut_kernel_tables& table, const argb_float* in, argb_float* out, std::size_t n) {
  argb32f_row4(grid_floats(table), reinterpret_cast<const float*>(in), reinterpret_cast<float*>(out), n);
}
void rgba32f(const lut_kernel_tables& table, const float* in, float* out, std::size_t n) {
  rgba32f_row4(grid_floats(table), in, out, n);
}
void rgba8(const lut_kernel_tables& table, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  rgba8_row4(grid_floats(table), in, out, n);
}
void rgba16(const lut_kernel_tables& table, const std::uint16_t* in, std::uint16_t* out, std::size_t n) {
  rgba16_row4(grid_floats(table), in, out, n);
}

}  // namespace

const lut_row_kernels sse2_kernels{argb32f, rgba32f, rgba8, rgba16};

}  // namespace kv1::detail
