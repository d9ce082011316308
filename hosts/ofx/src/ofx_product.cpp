// The product's row entry points behind the adapter's row loops (frames and previews). The
// bundle's factory of the product component is in ofx_bundle.cpp.
#include "ofx_globals.h"

#include <kv1/tavrin.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kv1 {

namespace {

// Runs a row kernel on rows of T. A host may hand rows whose byte stride is not a multiple of
// T's size (odd row bytes at 16 bits), so a row can start off T's alignment; such a row is
// processed in an aligned copy, in place, and copied back.
template <class T, class Kernel>
void run_on_aligned_rows(const std::uint8_t* in, std::uint8_t* out, std::size_t count, Kernel kernel) {
  const auto aligned = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p) % alignof(T) == 0; };
  if (aligned(in) && aligned(out)) {
    kernel(reinterpret_cast<const T*>(in), reinterpret_cast<T*>(out), count);
    return;
  }
  thread_local std::vector<T> scratch;
  scratch.resize(count * 4);
  std::memcpy(scratch.data(), in, count * 4 * sizeof(T));
  kernel(scratch.data(), scratch.data(), count);
  std::memcpy(out, scratch.data(), count * 4 * sizeof(T));
}

}  // namespace

bool process_product_row(icomponent_v1& component, int depth, const std::uint8_t* in, std::uint8_t* out,
                         std::size_t count) {
  auto* product = dynamic_cast<tavrin*>(&component);
  if (product == nullptr) return false;
  switch (depth) {
    case 8:
      product->process_row_rgba8(in, out, count);
      return true;
    case 16:
      run_on_aligned_rows<std::uint16_t>(
          in, out, count, [product](auto i, auto o, std::size_t n) { product->process_row_rgba16(i, o, n); });
      return true;
    case 32:
      run_on_aligned_rows<float>(in, out, count, [product](auto i, auto o, std::size_t n) {
        product->process_row_rgba32f(i, o, n);
      });
      return true;
    default:
      return false;
  }
}

bool process_product_preview_row(icomponent_v1& component, const argb_float* in, argb_float* out,
                                 std::size_t count) {
  auto* product = dynamic_cast<tavrin*>(&component);
  if (product == nullptr) return false;
  product->process_row_argb32f(in, out, count);
  return true;
}

}  // namespace kv1
