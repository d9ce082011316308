// What this bundle makes: the product component, under the bundle's own identifier.
#include <kv1/aex_entry.h>
#include <kv1/tavrin.h>
#include <kv1/tavrin_ui.h>

namespace kv1 {

const char* bundle_word() { return "tavrinpremiereae"; }

namespace aex {
icomponent_v1* new_product_component() {
  register_tavrin_ui();  // the component's create_view makes the editor
  return new tavrin();
}
}  // namespace aex

}  // namespace kv1
