#include "aex_handlers.h"

namespace kv1::aex {

// The editor window needs the platform's window factory, which this bundle does not carry
// yet; until it does, the command behaves as when the view cannot be opened: the editor
// is not shown, and the instance's parameters and state still go back to the host.
PF_Err DoDialog(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  {
    const locked_sequence sequence(*suites.HandleSuite2(), in_data);
    if (sequence.component() == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  SynchronizeHostParameters(in_data, out_data, params);
  SequenceFlatten(in_data, out_data);
  return PF_Err_NONE;
}

}  // namespace kv1::aex
