// The adapter's tests make the test component wherever the bundle makes the product.
#include "ofx_globals.h"

#include <kv1_test_component.h>

namespace kv1 {

std::shared_ptr<icomponent_v1> make_product_component() { return std::make_shared<test::test_component>(); }

// The test component has no row entry point: every pixel goes through process_pixel.
bool process_product_row(icomponent_v1&, int, const std::uint8_t*, std::uint8_t*, std::size_t) {
  return false;
}

bool process_product_preview_row(icomponent_v1&, const argb_float*, argb_float*, std::size_t) {
  return false;
}

}  // namespace kv1
