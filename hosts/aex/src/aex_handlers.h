// The handlers behind dispatch, one group per source file.
#pragma once

#include <AE_Effect.h>
#include <AEGP_SuiteHandler.h>
#include <kv1/aex_host_interface.h>
#include <kv1/icomponent.h>
#include <kv1/image.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv1::aex {

// aex_entry.cpp
PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data);
PF_Err GlobalSetdown(PF_InData* in_data, PF_OutData* out_data);
PF_Err About(PF_InData* in_data, PF_OutData* out_data);
A_u_long pack_version(const version& v);
// Logs an integer a command's handler threw (the suite handler's error code) as the failure
// of that command, by its name. For a handler that answers the failure itself; what leaves a
// handler is logged by dispatch.
void log_command_failure(PF_Cmd cmd, int code) noexcept;

// aex_sequence.cpp
PF_Err SequenceSetup(PF_InData* in_data, PF_OutData* out_data);
PF_Err SequenceResetup(PF_InData* in_data, PF_OutData* out_data);
PF_Err SequenceFlatten(PF_InData* in_data, PF_OutData* out_data);
PF_Err SequenceSetdown(PF_InData* in_data, PF_OutData* out_data);

// A product component in shared ownership with its host object, initialised.
std::shared_ptr<icomponent_v1> create_component();

// The component of the instance whose sequence data in_data carries, read straight through
// the handle's data pointer; empty when the data is missing, too short or not registered.
std::shared_ptr<icomponent_v1> find_component_direct(const PF_HandleSuite2& handles, PF_InData* in_data);

// The same lookup with the handle locked for the lifetime of this object.
class locked_sequence {
 public:
  locked_sequence(const PF_HandleSuite2& handles, PF_InData* in_data);
  ~locked_sequence();
  locked_sequence(const locked_sequence&) = delete;
  locked_sequence& operator=(const locked_sequence&) = delete;
  // Empty when there is no usable sequence data or no registered component.
  const std::shared_ptr<icomponent_v1>& component() const { return component_; }

 private:
  const PF_HandleSuite2& handles_;
  PF_Handle handle_ = nullptr;
  std::shared_ptr<icomponent_v1> component_;
};

// The legacy-parameters message for a component name and language.
std::string legacy_parameters_message(const std::string& plugin_name, language_id language);

// Replaces every occurrence of what (a plain text, no pattern) in text.
void replace_all(std::string& text, const std::string& what, const std::string& with);

// Copies text into a fixed host buffer of capacity bytes, cut to fit, always terminated.
void copy_bounded(char* dest, std::size_t capacity, const std::string& text);
// The command's message for the host (return_msg), cut to the SDK's length; the caller sets
// PF_OutFlag_DISPLAY_ERROR_MESSAGE when the host is to show it as an error.
void set_message(PF_InData* in_data, PF_OutData* out_data, const std::string& text);

// aex_params.cpp
PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);
PF_Err SynchronizeComponentParameter(PF_InData* in_data, PF_ParamDef* def);
PF_Err SynchronizeHostParameters(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);
PF_Err UserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                        PF_UserChangedParamExtra* extra);
PF_Err UpdateParamsUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);
// Copies host indexes 1 to n into the component's n parameters (frame set-up; the caller
// holds the render mutex).
void synchronize_for_frame(icomponent_v1& component, PF_InData* in_data, PF_ParamDef* params[]);
// Sum of the state's bytes, masked to 15 bits.
A_long component_state_hash(const std::vector<u8>& state);
// The host parameter record for one component parameter; false for types the host lacks.
// popup_names receives the item texts that def.u.pd.u.namesptr then points at.
bool describe_parameter(iparameter_v1& p, int index, PF_ParamDef& def, std::string& popup_names);
// The host record at index, or null when the host's list has no such entry.
PF_ParamDef* host_param(PF_InData* in_data, PF_ParamDef* params[], int index);

// aex_render.cpp
PF_Err FrameSetup(PF_InData* in_data, PF_ParamDef* params[]);
PF_Err Render(PF_InData* in_data, PF_ParamDef* params[], PF_LayerDef* output);
PF_Err FrameSetdown(PF_InData* in_data);
PF_Err ProcessPixel8(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out);
PF_Err ProcessPixel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);

// aex_dialog.cpp
PF_Err DoDialog(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);
// Rebuilds destination as a float ARGB copy of source, down-scaled so that its longer side
// is at most 1600 pixels (never enlarged).
void MakePreviewImage(image& destination, const image& source);

inline bool is_premiere(const PF_InData* in_data) { return in_data->appl_id == PF_APPL_ID_PREMIERE; }

}  // namespace kv1::aex
