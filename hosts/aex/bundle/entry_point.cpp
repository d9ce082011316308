// The bundle's entry point, exported under its plain name.
#include <kv1/aex_entry.h>

// C linkage and default visibility keep the symbol unmangled and visible outside the bundle, so
// the host can look it up by that name.
extern "C" __attribute__((visibility("default"))) PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                                                        PF_OutData* out_data,
                                                                        PF_ParamDef* params[],
                                                                        PF_LayerDef* output, void* extra) {
  // Every command, whatever its kind, goes straight to dispatch, which is noexcept and reports
  // failures only as a PF_Err.
  return kv1::aex::dispatch(cmd, in_data, out_data, params, output, extra);
}
