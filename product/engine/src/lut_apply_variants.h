// The SIMD row kernels, one set per instruction-set file.
#pragma once

#include <kv1/lut_kernel_types.h>

namespace kv1::detail {
extern const lut_row_kernels sse2_kernels;
extern const lut_row_kernels avx2_kernels;
extern const lut_row_kernels avx512_kernels;
}  // namespace kv1::detail
