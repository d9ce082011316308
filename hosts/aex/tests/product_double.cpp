// The adapter's tests make the test component wherever the bundle makes the product.
#include <kv1/aex_entry.h>

#include <kv1_test_component.h>

namespace kv1::aex {
icomponent_v1* new_product_component() { return new test::test_component(); }
}  // namespace kv1::aex
