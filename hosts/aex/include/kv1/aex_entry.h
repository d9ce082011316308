// The After Effects / Premiere Pro adapter's command handlers, and the product component it
// makes for every instance. The bundle exports EntryPointFunc, which hands each command to
// kv1::aex::dispatch.
#pragma once

#include <AE_Effect.h>
#include <kv1/icomponent.h>

namespace kv1::aex {

// A new, uninitialised product component. Defined by the bundle that links the adapter.
icomponent_v1* new_product_component();

// Runs one command. Every failure, a thrown one included, comes back as the host's error
// code; nothing is ever thrown to the caller.
PF_Err dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                PF_LayerDef* output, void* extra) noexcept;

}  // namespace kv1::aex
