// The adapter around the test component, as a loadable bundle.
#include <kv1/aex_entry.h>

#include <kv1_test_component.h>

namespace kv1 {
// Returns a fixed word for this bundle.
const char* bundle_word() { return "aextestbundle"; }
namespace aex {
// Makes a new test component on each call. It serves as the product component that the adapter
// drives.
icomponent_v1* new_product_component() { return new test::test_component(); }
}  // namespace aex
}  // namespace kv1

// Exported with C linkage and default visibility so that the host can find it by name. It passes
// every command unchanged to the adapter's `dispatch`.
extern "C" __attribute__((visibility("default"))) PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                                                        PF_OutData* out_data,
                                                                        PF_ParamDef* params[],
                                                                        PF_LayerDef* output, void* extra) {
  return kv1::aex::dispatch(cmd, in_data, out_data, params, output, extra);
}
