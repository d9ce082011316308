/*
 * Receives each host command, checks it and routes it to its handler, turning anything a handler
 * throws into a logged failure and a host error code. dispatch first drops commands it does not
 * handle and checks that the records the command needs are present; run then picks the handler.
 * Global set-up publishes the version and capability flags and, in After Effects only, makes two
 * 32-bit colour-grid worlds that later colour conversions read. Global set-down disposes of those
 * worlds and terminates every registered component. About builds a one-line credit from a
 * temporary product component and its host object.
 */
#include <kv1/aex_entry.h>
#include <kv1/guarded.h>
#include <kv1/strings.h>

#include "aex_handlers.h"
#include "aex_state.h"

#include <cstring>
#include <exception>
#include <iterator>
#include <new>

namespace kv1::aex {
namespace {

// Each of the three axes gets this many levels, so level 17 is the brightest; readers of the grid
// must index it with the same count.
constexpr A_long grid_levels = 18;
constexpr A_long grid_pixels = grid_levels * grid_levels * grid_levels;  // 5832
constexpr float grid_scale = 0.003921569f;                               // nearest to 1/255

// Writes the grid with blue varying fastest, at pixel (r·18+g)·18+b. Level L becomes
// L·15·grid_scale, so L = 0 gives 0 and L = 17 gives 255·grid_scale, about 1.0. The memset first
// clears every byte, and the buffer must hold grid_pixels pixels.
void fill_color_grid(PF_PixelFloat* pixels) {
  std::memset(static_cast<void*>(pixels), 0, sizeof(PF_PixelFloat) * grid_pixels);
  for (A_long r = 0; r < grid_levels; ++r) {
    for (A_long g = 0; g < grid_levels; ++g) {
      for (A_long b = 0; b < grid_levels; ++b) {
        PF_PixelFloat& p = pixels[(r * grid_levels + g) * grid_levels + b];
        p.alpha = 1.0f;
        p.red = static_cast<float>(r * 15) * grid_scale;
        p.green = static_cast<float>(g * 15) * grid_scale;
        p.blue = static_cast<float>(b * 15) * grid_scale;
      }
    }
  }
}

std::string version_text(const version& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch) + "." +
         std::to_string(v.build);
}

// Routes a command dispatch has already checked to its handler and returns that handler's result;
// a command without a case is answered with no error.
PF_Err run(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
           void* extra) {
  switch (cmd) {
    case PF_Cmd_ABOUT:
      return About(in_data, out_data);
    case PF_Cmd_GLOBAL_SETUP:
      return GlobalSetup(in_data, out_data);
    // Set-down either returns no error or throws, so only what it throws reaches dispatch.
    case PF_Cmd_GLOBAL_SETDOWN:
      GlobalSetdown(in_data, out_data);
      return PF_Err_NONE;
    case PF_Cmd_PARAMS_SETUP:
      return ParamsSetup(in_data, out_data, params, output);
    case PF_Cmd_SEQUENCE_SETUP:
      return SequenceSetup(in_data, out_data);
    case PF_Cmd_SEQUENCE_RESETUP:
      return SequenceResetup(in_data, out_data);
    case PF_Cmd_SEQUENCE_FLATTEN:
      return SequenceFlatten(in_data, out_data);
    case PF_Cmd_SEQUENCE_SETDOWN:
      return SequenceSetdown(in_data, out_data);
    case PF_Cmd_DO_DIALOG:
      return DoDialog(in_data, out_data, params);
    case PF_Cmd_FRAME_SETUP:
      return FrameSetup(in_data, params);
    case PF_Cmd_RENDER:
      return Render(in_data, params, output);
    case PF_Cmd_FRAME_SETDOWN:
      return FrameSetdown(in_data);
    // The handler's return value is dropped here, so only an exception from it reaches the host as
    // an error.
    case PF_Cmd_USER_CHANGED_PARAM:
      UserChangedParam(in_data, out_data, params, output, static_cast<PF_UserChangedParamExtra*>(extra));
      return PF_Err_NONE;
    case PF_Cmd_UPDATE_PARAMS_UI:
      return UpdateParamsUI(in_data, out_data, params);
    default:
      return PF_Err_NONE;
  }
}

// The name a failed command is logged with.
const char* command_name(PF_Cmd cmd) {
  // Entry i names the command whose value is i, so the order has to follow the PF_Cmd numbering; a
  // value outside the table falls back to the plain word.
  static constexpr const char* names[] = {"About",
                                          "Global set-up",
                                          "Command 2",
                                          "Global set-down",
                                          "Parameter set-up",
                                          "Sequence set-up",
                                          "Sequence re-set-up",
                                          "Sequence flatten",
                                          "Sequence set-down",
                                          "Dialog",
                                          "Frame set-up",
                                          "Render",
                                          "Frame set-down",
                                          "User changed parameter",
                                          "Parameter UI update"};
  return cmd >= 0 && cmd < static_cast<PF_Cmd>(std::size(names)) ? names[cmd] : "Command";
}

// Only commands from About to parameter UI update get to a handler, less the unused slot; dispatch
// answers every other command with no error before checking any pointer.
bool handled(PF_Cmd cmd) {
  return cmd >= PF_Cmd_ABOUT && cmd <= PF_Cmd_UPDATE_PARAMS_UI && cmd != PF_Cmd_UNUSED_0;
}

// run never passes out_data to frame set-up, render or frame set-down, so a null out_data is
// allowed for these three alone.
bool needs_out_data(PF_Cmd cmd) {
  return cmd != PF_Cmd_FRAME_SETUP && cmd != PF_Cmd_RENDER && cmd != PF_Cmd_FRAME_SETDOWN;
}

}  // namespace

void log_command_failure(PF_Cmd cmd, int code) noexcept {
  // The suite handler's error: the host lacks a suite the command needs.
  log_failure(command_name(cmd), code == PF_Err_BAD_CALLBACK_PARAM ? "a suite is missing" : nullptr);
}

// Packs the four numbers with the stage fixed to develop, for the host's my_version field.
A_u_long pack_version(const version& v) {
  return PF_VERSION(v.major, v.minor, v.patch, PF_Stage_DEVELOP, v.build);
}

PF_Err dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                PF_LayerDef* output, void* extra) noexcept {
  if (!handled(cmd)) return PF_Err_NONE;
  // A missing in_data, or a missing out_data for a command that writes it, is answered with
  // PF_Err_BAD_CALLBACK_PARAM; nothing runs and nothing is logged.
  if (in_data == nullptr || (out_data == nullptr && needs_out_data(cmd))) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  // The boundary of the failure policy (kv1/guarded.h): what fails is logged here and
  // answered with the host's error code.
  try {
    return run(cmd, in_data, out_data, params, output, extra);
  } catch (int code) {
    log_command_failure(cmd, code);
    return code;
  } catch (const std::bad_alloc& e) {
    log_failure(command_name(cmd), e.what());
    return PF_Err_OUT_OF_MEMORY;
  } catch (const std::exception& e) {
    log_failure(command_name(cmd), e.what());
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  } catch (...) {
    log_failure(command_name(cmd), nullptr);
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
}

PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  // The component is made only to read its version and is deleted when set-up returns; it is never
  // initialized here.
  const std::unique_ptr<icomponent_v1> product(new_product_component());
  out_data->my_version = pack_version(product->get_version());
  out_data->out_flags = PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING | PF_OutFlag_I_DO_DIALOG |
                        PF_OutFlag_PIX_INDEPENDENT | PF_OutFlag_CUSTOM_UI | PF_OutFlag_DEEP_COLOR_AWARE |
                        PF_OutFlag_SEND_UPDATE_PARAMS_UI;
  out_data->out_flags2 =
      PF_OutFlag2_DOESNT_NEED_EMPTY_PIXELS | PF_OutFlag2_PPRO_DO_NOT_CLONE_SEQUENCE_DATA_FOR_RENDER |
      PF_OutFlag2_SUPPORTS_THREADED_RENDERING | PF_OutFlag2_MUTABLE_RENDER_SEQUENCE_DATA_SLOWER;

  // Only After Effects gets the colour grid. Premiere only records its host type, and any other
  // application leaves host_type as it was.
  if (in_data->appl_id == PF_APPL_ID_AFTER_EFFECTS) {
    aex_host_interface::host_type = host_type_after_effects;
    const AEGP_WorldSuite3* worlds = suites.WorldSuite3();
    color_grid& grid = color_grid_worlds();
    // A second global set-up must not leak the first one's worlds.
    if (grid.grid == nullptr) {
      // AEGP_New's error code is ignored; a failed call leaves the handle null, which the test
      // below and scoped_globals both check.
      worlds->AEGP_New(0, AEGP_WorldType_32, grid_pixels, 1, &grid.grid);
    }
    if (grid.transformed == nullptr) {
      worlds->AEGP_New(0, AEGP_WorldType_32, grid_pixels, 1, &grid.transformed);
    }
    PF_PixelFloat* base = nullptr;
    // The grid is filled only when its base address is known; otherwise the world stays unfilled.
    if (grid.grid != nullptr && worlds->AEGP_GetBaseAddr32(grid.grid, &base) == PF_Err_NONE &&
        base != nullptr) {
      fill_color_grid(base);
    }
  } else if (in_data->appl_id == PF_APPL_ID_PREMIERE) {
    aex_host_interface::host_type = host_type_premiere;
  }
  return PF_Err_NONE;
}

PF_Err GlobalSetdown(PF_InData* in_data, PF_OutData*) {
  // The components end whatever the host's suites do. A host that refuses the World Suite
  // here keeps the colour grid's handles, for a later set-down that can give them back, and
  // the command ends with the suite handler's error once the components have ended.
  std::exception_ptr failure;
  try {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    color_grid& grid = color_grid_worlds();
    if (grid.grid != nullptr || grid.transformed != nullptr) {
      const AEGP_WorldSuite3& worlds = *suites.WorldSuite3();
      for (AEGP_WorldH* world : {&grid.grid, &grid.transformed}) {
        if (*world != nullptr) {
          worlds.AEGP_Dispose(*world);
          *world = nullptr;
        }
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  std::shared_ptr<icomponent_v1> component;
  // Takes the registered components one at a time until none is left and terminates each. The
  // reset drops this function's reference before the next take.
  while (registry().take_first(component)) {
    if (component != nullptr) component->terminate();
    component.reset();
  }
  // Rethrown only after every component has ended, so dispatch still logs the set-down failure and
  // returns its code.
  if (failure) std::rethrow_exception(failure);
  return PF_Err_NONE;
}

PF_Err About(PF_InData* in_data, PF_OutData* out_data) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  // Before the component exists: a host without the suite gets its error and no component
  // is left un-terminated.
  const PF_ANSICallbacksSuite1* ansi = suites.ANSICallbacksSuite1();
  // A temporary component with its own host object, initialized for the credit and terminated
  // before returning.
  const std::shared_ptr<icomponent_v1> component(new_product_component());
  const std::shared_ptr<ihost_v1> host = std::make_shared<aex_host_interface>(component);
  component->initialize(host);

  std::string text = localize(host->get_language(),
                              "{en:$plugin $version by $vendor, running in $host $hostversion}"
                              "{de:$plugin $version von $vendor, läuft in $host $hostversion}");
  replace_all(text, "$plugin", component->get_name());
  replace_all(text, "$version", version_text(component->get_version()));
  replace_all(text, "$vendor", component->get_vendor());
  replace_all(text, "$hostversion", version_text(host->get_version()));
  // $host is replaced after $hostversion because it is a prefix of it; in the other order
  // "$hostversion" would become the host name followed by "version".
  replace_all(text, "$host", host->get_name());
  // Cut to the SDK's message length before either copy, since sprintf writes the whole text with
  // no bound of its own.
  if (text.size() > PF_MAX_EFFECT_MSG_LEN) text.resize(PF_MAX_EFFECT_MSG_LEN);

  // The host's sprintf is used when it offers one; otherwise copy_bounded cuts and terminates the
  // copy itself.
  if (ansi->sprintf != nullptr) {
    ansi->sprintf(out_data->return_msg, "%s", text.c_str());
  } else {
    copy_bounded(out_data->return_msg, sizeof out_data->return_msg, text);
  }
  component->terminate();
  return PF_Err_NONE;
}

}  // namespace kv1::aex
