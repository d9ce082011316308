#include "aex_handlers.h"
#include "aex_state.h"

#include <cstdint>
#include <new>

namespace kv1::aex {
namespace {

constexpr float scale_in8 = 0.003921569f;  // nearest float to 1/255
constexpr float scale_out8 = 255.0f;
constexpr float scale_in16 = 3.0518509e-5f;  // nearest float to 1/32767
constexpr float scale_out16 = 32767.0f;

// The value truncated toward zero as an integer; values the integer cannot hold (and NaN)
// give 0 instead of undefined behaviour.
inline std::int32_t truncate(float v) {
  return v > -2147483648.0f && v < 2147483648.0f ? static_cast<std::int32_t>(v) : 0;
}

}  // namespace

namespace {

// One host pixel through the component: channels scaled to floats, the result truncated
// back to the channel type. The host calls this from its own iteration code, which no
// exception may cross: a component that throws ends the iteration with an error instead.
template <class Channel, class Pixel>
PF_Err process_host_pixel(void* refcon, A_long x, A_long y, const Pixel* in, Pixel* out, float scale_in,
                          float scale_out) noexcept {
  const argb_float in_f{in->alpha * scale_in, in->red * scale_in, in->green * scale_in, in->blue * scale_in};
  argb_float out_f = in_f;
  try {
    static_cast<icomponent_v1*>(refcon)->process_pixel(x, y, in_f, out_f);
  } catch (const std::bad_alloc&) {
    return PF_Err_OUT_OF_MEMORY;
  } catch (...) {
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  out->alpha = static_cast<Channel>(truncate(out_f.a * scale_out));
  out->red = static_cast<Channel>(truncate(out_f.r * scale_out));
  out->green = static_cast<Channel>(truncate(out_f.g * scale_out));
  out->blue = static_cast<Channel>(truncate(out_f.b * scale_out));
  return PF_Err_NONE;
}

}  // namespace

PF_Err ProcessPixel8(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out) {
  return process_host_pixel<A_u_char>(refcon, x, y, in, out, scale_in8, scale_out8);
}

PF_Err ProcessPixel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
  return process_host_pixel<A_u_short>(refcon, x, y, in, out, scale_in16, scale_out16);
}

// A frame's set-up. During an editor session the host keeps the preview's dirty mark through
// it, so a change the preview has not shown yet stays marked for it.
static void frame_render_setup(aex_host_interface& host) {
  host.notify({event_render_setup, invalid_uid, {}, {}});
}

PF_Err FrameSetup(PF_InData* in_data, PF_ParamDef* params[]) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  const locked_sequence sequence(*suites.HandleSuite2(), in_data);
  const std::shared_ptr<icomponent_v1>& component = sequence.component();
  if (component == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  const auto host = std::dynamic_pointer_cast<aex_host_interface>(component->get_host());
  if (host == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;

  std::lock_guard lock(render_mutex());
  // While the editor is open its values are the user's newest and go back to the host when
  // it closes; copying the host's older values now would undo them.
  if (!host->in_editor_session()) synchronize_for_frame(*component, in_data, params);
  frame_render_setup(*host);
  return PF_Err_NONE;
}

PF_Err Render(PF_InData* in_data, PF_ParamDef* params[], PF_LayerDef* output) {
  std::lock_guard lock(render_mutex());
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  const locked_sequence sequence(*suites.HandleSuite2(), in_data);
  const std::shared_ptr<icomponent_v1>& component = sequence.component();
  if (component == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  const auto host = std::dynamic_pointer_cast<aex_host_interface>(component->get_host());
  if (host == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;

  // Threaded rendering interleaves the frame commands of different frames of one instance,
  // and the component holds one set of values: under the lock that also covers the
  // iteration, the render takes its own frame's values (and mixes when they differ from
  // what the last set-up left) before a pixel is processed.
  if (!host->in_editor_session()) synchronize_for_frame(*component, in_data, params);
  frame_render_setup(*host);

  PF_ParamDef* input = host_param(in_data, params, 0);
  if (input == nullptr || output == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  PF_UtilCallbacks* utils = in_data->utils;
  const bool deep = (output->world_flags & PF_WorldFlag_DEEP) != 0;
  if (utils == nullptr || (deep ? utils->iterate16 == nullptr : utils->iterate == nullptr)) {
    return PF_Err_INVALID_CALLBACK;
  }
  const A_long rows = output->extent_hint.bottom - output->extent_hint.top;
  const PF_Err err =
      deep
          ? utils->iterate16(in_data, 0, rows, &input->u.ld, nullptr, component.get(), ProcessPixel16, output)
          : utils->iterate(in_data, 0, rows, &input->u.ld, nullptr, component.get(), ProcessPixel8, output);
  if (err == PF_Err_NONE) host->notify({event_render, invalid_uid, {}, {}});
  return err;
}

PF_Err FrameSetdown(PF_InData* in_data) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  const locked_sequence sequence(*suites.HandleSuite2(), in_data);
  const std::shared_ptr<icomponent_v1>& component = sequence.component();
  if (component == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  const std::shared_ptr<ihost_v1> host = component->get_host();
  if (host == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  host->notify({event_render_setdown, invalid_uid, {}, {}});
  return PF_Err_NONE;
}

}  // namespace kv1::aex
