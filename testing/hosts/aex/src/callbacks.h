// The host's side of the protocol: the callback tables in PF_InData, the suite broker and
// the suites themselves. They reach the simulated host through host::current().
#pragma once

#include <AE_EffectSuites.h>
#include <SPBasic.h>
#include <aex_sim/host.h>

namespace aex_sim {

struct host::instance_state {
  std::vector<PF_ParamDef> params;  // 0 is the input layer
  PF_Handle sequence = nullptr;
  world* current_frame = nullptr;
};

// A relocatable block: the handle is the address of `data`.
struct host::handle_block {
  void* data = nullptr;
  std::size_t size = 0;
  int locks = 0;
};

struct callbacks {
  static PF_InteractCallbacks interact();
  static PF_UtilCallbacks* utils();
  static SPBasicSuite* broker();
  static PF_Handle new_handle_with(const std::vector<std::uint8_t>& bytes);
  static void dispose_handle(PF_Handle handle);
  // Threads that the iteration callbacks of the calling thread's renders use.
  static void set_iterate_threads(int threads);
};

}  // namespace aex_sim
