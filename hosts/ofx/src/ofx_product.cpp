// What the bundle puts behind the adapter: the product component and its row entry points.
#include "ofx_globals.h"

#include <kv1/tavrin.h>

namespace kv1 {

const char* bundle_word() { return "tavrinofx"; }

std::shared_ptr<icomponent_v1> make_product_component() { return std::make_shared<tavrin>(); }

bool process_product_row(icomponent_v1& component, int depth, const std::uint8_t* in,
                         std::uint8_t* out, std::size_t count) {
  auto* product = dynamic_cast<tavrin*>(&component);
  if (product == nullptr) return false;
  switch (depth) {
    case 8:
      product->process_row_rgba8(in, out, count);
      return true;
    case 16:
      product->process_row_rgba16(reinterpret_cast<const std::uint16_t*>(in),
                                  reinterpret_cast<std::uint16_t*>(out), count);
      return true;
    case 32:
      product->process_row_rgba32f(reinterpret_cast<const float*>(in),
                                   reinterpret_cast<float*>(out), count);
      return true;
    default:
      return false;
  }
}

}  // namespace kv1
