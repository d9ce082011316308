// What the bundle puts behind the adapter: the product component, with its editor view.
#include "ofx_globals.h"

#include <kv1/tavrin.h>
#include <kv1/tavrin_ui.h>

namespace kv1 {

const char* bundle_word() { return "tavrinofx"; }

std::shared_ptr<icomponent_v1> make_product_component() {
  // The product's create_view makes its editor through the factory installed here.
  register_tavrin_ui();
  return std::make_shared<tavrin>();
}

}  // namespace kv1
