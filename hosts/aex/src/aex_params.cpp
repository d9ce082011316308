/*
 * Translates between the component's parameters and the host's parameter records. ParamsSetup
 * builds one record per component parameter through describe_parameter. Under Premiere it then
 * adds a hidden state-hash slider; elsewhere it registers custom UI events. Host-to-component flow
 * goes through sync_component_parameter, run under render_mutex. Component-to-host flow drains the
 * host interface's dirty list in SynchronizeHostParameters: compare_and_store updates the record,
 * and publish writes the AEGP stream. A component parameter at index i always sits at host record
 * i + 1, because record 0 is the input layer.
 */
#include <kv1/parameter.h>

#include "aex_handlers.h"
#include "aex_state.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

namespace kv1::aex {
namespace {

// Name of the hidden slider that ParamsSetup adds under Premiere. Its value is
// component_state_hash, which the 0x7FFF mask keeps within 0..state_hash_max.
constexpr const char* state_hash_name = "ComponentStateHash";
constexpr A_long state_hash_max = 32767;
// Integral parameters with at most this many values become popups. A range of 0..15, which is 16
// values, becomes a slider.
constexpr std::int64_t popup_max_choices = 15;

// A colour channel (nominally 0 to 1) as a byte: × 255, truncated, saturated; NaN gives 0.
A_u_char channel_byte(float c) {
  const float v = c * 255.0f;
  // The negated comparison also catches NaN, which compares false with everything. For example,
  // 0.5 gives 127.5, which truncates to 127.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<A_u_char>(v);
}

// Saturates a 64-bit intermediate into the INT32 range before narrowing, so popup index arithmetic
// on extreme ranges cannot wrap.
A_long clamp_to_long(std::int64_t v) {
  return static_cast<A_long>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Host pixels are filled in alpha, red, green, blue order, so each byte is taken from the matching
// param_argb channel.
PF_Pixel pixel_of(const param_argb& c) {
  return {channel_byte(c.a), channel_byte(c.r), channel_byte(c.g), channel_byte(c.b)};
}

bool same_pixel(const PF_Pixel& x, const PF_Pixel& y) {
  return x.alpha == y.alpha && x.red == y.red && x.green == y.green && x.blue == y.blue;
}

// The name is truncated to PF_MAX_EFFECT_PARAM_NAME_LEN characters first. It is then written with
// the host's strcpy callback when present, otherwise with copy_bounded, which also respects the
// buffer's own size.
void copy_name(PF_InData* in_data, PF_ParamDef& def, const std::string& name) {
  const std::string bounded = name.substr(0, PF_MAX_EFFECT_PARAM_NAME_LEN);
  if (in_data->utils != nullptr && in_data->utils->ansi.strcpy != nullptr) {
    in_data->utils->ansi.strcpy(def.name, bounded.c_str());
  } else {
    copy_bounded(def.name, sizeof def.name, bounded);
  }
}

}  // namespace

// Same pattern for the return message: the text is bounded to PF_MAX_EFFECT_MSG_LEN. It is written
// through the host's sprintf with a "%s" format, so a '%' in the text is not read as a conversion.
// Without that callback, copy_bounded is used instead.
void set_message(PF_InData* in_data, PF_OutData* out_data, const std::string& text) {
  const std::string bounded = text.substr(0, PF_MAX_EFFECT_MSG_LEN);
  if (in_data->utils != nullptr && in_data->utils->ansi.sprintf != nullptr) {
    in_data->utils->ansi.sprintf(out_data->return_msg, "%s", bounded.c_str());
  } else {
    copy_bounded(out_data->return_msg, sizeof out_data->return_msg, bounded);
  }
}

namespace {

// strnlen caps the read at the array size, so an unterminated name is never read past the field.
std::string name_of(const PF_ParamDef& def) {
  return std::string(def.name, strnlen(def.name, sizeof def.name));
}

// Host value -> component parameter, with from_host true. Callers serialise it with the
// render threads.
void sync_component_parameter(icomponent_v1& component, const PF_ParamDef& def) {
  // The parameter is found from the record's name, so the names ParamsSetup copied must still
  // match. A record with no matching parameter is ignored, and so is one whose parameter class
  // doesn't fit the host type.
  const std::shared_ptr<iparameter_v1> p = component.get_parameter(uid(name_of(def)));
  if (p == nullptr) return;
  switch (def.param_type) {
    case PF_Param_SLIDER:
      if (auto* ip = dynamic_cast<cparameter_integral_v1*>(p.get())) {
        ip->set_value(def.u.sd.value, true);
      }
      break;
    case PF_Param_CHECKBOX:
      if (auto* bp = dynamic_cast<cparameter_boolean_v1*>(p.get())) {
        bp->set_value(def.u.bd.value != 0, true);
      }
      break;
    case PF_Param_COLOR:
      if (auto* cp = dynamic_cast<cparameter_color_v1*>(p.get())) {
        const PF_Pixel& px = def.u.cd.value;
        // Bytes map back to 0..1 by dividing by 255. A component colour therefore comes back
        // exactly only when each channel is a multiple of 1/255.
        cp->set_value({px.alpha / 255.0f, px.red / 255.0f, px.green / 255.0f, px.blue / 255.0f}, true);
      }
      break;
    case PF_Param_POPUP:
      if (auto* ip = dynamic_cast<cparameter_integral_v1*>(p.get())) {
        const std::int64_t min = ip->get_param_value().min.i;
        // Popup items are 1-based, with item 1 standing for the parameter's min. For example, min
        // -2 and item 3 give 3 + (-2) - 1 = 0.
        ip->set_value(clamp_to_long(std::int64_t{def.u.pd.value} + min - 1), true);
      }
      break;
    case PF_Param_FLOAT_SLIDER:
      if (auto* cp = dynamic_cast<cparameter_continuous_v1*>(p.get())) {
        cp->set_value(static_cast<float>(def.u.fs_d.value), true);
      }
      break;
    default:
      break;
  }
}

// An AEGP effect reference taken for one command, disposed of when the command ends. The
// effect suite that disposes of it is acquired before the reference is taken, so that it
// always goes back.
class effect_guard {
 public:
  using dispose_fn = PF_Err (*)(AEGP_EffectRefH);
  explicit effect_guard(dispose_fn dispose) : dispose_(dispose) {}
  // Whatever effect is still held is disposed of on scope exit, including on early returns.
  ~effect_guard() { dispose(); }
  effect_guard(const effect_guard&) = delete;
  effect_guard& operator=(const effect_guard&) = delete;

  PF_Err dispose() {
    // The handle is cleared before disposal, so a second call (explicit, then from the destructor)
    // does nothing and returns PF_Err_NONE.
    AEGP_EffectRefH e = std::exchange(effect, nullptr);
    return e != nullptr && dispose_ != nullptr ? dispose_(e) : PF_Err_NONE;
  }

  AEGP_EffectRefH effect = nullptr;

 private:
  dispose_fn dispose_;
};

// What one queued parameter writes back: the stream value and the record's new value.
struct write_back {
  // True when the host record was out of date and has just been overwritten.
  bool differs = false;
  // Whether the AEGP stream needs writing. Only the colour case can leave this false while differs
  // is true.
  bool write_stream = false;
  // The value handed to AEGP_SetStreamValue. publish fills in streamH just before the write.
  AEGP_StreamValue2 stream{};
};

// Compares the component value with the record, overwrites the record in place when they differ,
// and prepares the stream value. Every case except colour ends by setting write_stream equal to
// differs.
write_back compare_and_store(const param_value& v, PF_ParamDef& def) {
  write_back w;
  switch (def.param_type) {
    case PF_Param_SLIDER:
      w.differs = v.value.i != def.u.sd.value;
      if (w.differs) {
        w.stream.val.one_d = v.value.i;
        def.u.sd.value = v.value.i;
      }
      break;
    case PF_Param_CHECKBOX: {
      const bool on = stored_bool(v.value);
      w.differs = on != (def.u.bd.value != 0);
      if (w.differs) {
        // A true checkbox sends random_checkbox_value to the stream, while the record itself
        // stores 1.
        w.stream.val.one_d = on ? random_checkbox_value() : 0;
        def.u.bd.value = on ? 1 : 0;
      }
      break;
    }
    case PF_Param_COLOR: {
      const PF_Pixel px = pixel_of(v.value.c);
      w.differs = !same_pixel(px, def.u.cd.value);
      if (w.differs) {
        const PF_Pixel& old = def.u.cd.value;
        // The record changes at byte precision, but the stream is written only when some float
        // channel differs from the old byte divided by 255. The early return below keeps the final
        // assignment from overriding this.
        w.write_stream = old.alpha / 255.0f != v.value.c.a || old.red / 255.0f != v.value.c.r ||
                         old.green / 255.0f != v.value.c.g || old.blue / 255.0f != v.value.c.b;
        w.stream.val.color = {v.value.c.a, v.value.c.r, v.value.c.g, v.value.c.b};
        def.u.cd.value = px;
      }
      return w;
    }
    case PF_Param_POPUP: {
      // Inverse of the popup mapping in sync_component_parameter, where value min maps to item 1.
      // For example, min 5 and value 7 give item 3.
      const A_long item = clamp_to_long(std::int64_t{v.value.i} - v.min.i + 1);
      w.differs = item != def.u.pd.value;
      if (w.differs) {
        w.stream.val.one_d = item;
        def.u.pd.value = item;
      }
      break;
    }
    case PF_Param_FLOAT_SLIDER: {
      const double f = v.value.f;
      // A NaN on either side always counts as a change.
      w.differs = std::isnan(f) || std::isnan(def.u.fs_d.value) || f != def.u.fs_d.value;
      if (w.differs) {
        w.stream.val.one_d = f;
        def.u.fs_d.value = f;
      }
      break;
    }
    default:
      break;
  }
  w.write_stream = w.differs;
  return w;
}

}  // namespace

// Sums all bytes and keeps the low 15 bits, so bytes 200 and 100 give 300, and a sum of 32768
// gives 0. States with equal byte sums give the same value.
A_long component_state_hash(const std::vector<u8>& state) {
  std::uint64_t sum = 0;
  for (u8 b : state) sum += b;
  return static_cast<A_long>(sum & 0x7FFF);
}

// Returns null for a missing array or an index outside 0..num_params-1. Callers skip such records
// instead of reading past the host's array.
PF_ParamDef* host_param(PF_InData* in_data, PF_ParamDef* params[], int index) {
  if (params == nullptr || index < 0 || index >= in_data->num_params) return nullptr;
  return params[index];
}

// Returns false for types it cannot map, and ParamsSetup skips those. popup_names owns the
// '|'-joined choice text that def points into, so it must outlive the add_param call.
bool describe_parameter(iparameter_v1& p, int index, PF_ParamDef& def, std::string& popup_names) {
  std::memset(&def, 0, sizeof def);
  const param_value v = p.get_param_value();
  def.uu.id = index;
  // Hidden parameters keep a record but show no Effect Controls UI. Every record is supervised, so
  // the host reports user changes to it.
  def.ui_flags = (p.get_flags() & param_flag_hidden) != 0 ? PF_PUI_NO_ECW_UI : 0;
  def.flags = PF_ParamFlag_SUPERVISE;
  switch (p.get_type()) {
    case continuous: {
      PF_FloatSliderDef& fs = def.u.fs_d;
      def.param_type = PF_Param_FLOAT_SLIDER;
      fs.value = v.default_value.f;
      fs.valid_min = fs.slider_min = v.min.f;
      fs.valid_max = fs.slider_max = v.max.f;
      fs.dephault = v.default_value.f;
      // Ranges narrower than 100 get two decimals: 0..1 gives 2, while 0..500 gives 1.
      fs.precision = v.max.f - v.min.f < 100.0f ? 2 : 1;
      fs.curve_tolerance = 0.05f;
      return true;
    }
    case integral: {
      // The count is computed in 64 bits so wide ranges cannot overflow. For example, 0..4 gives 5
      // and a popup, while 0..20 gives 21 and a slider.
      const std::int64_t count = std::int64_t{v.max.i} - v.min.i + 1;
      const std::int64_t d = v.default_value.i;
      if (count <= popup_max_choices) {
        def.param_type = PF_Param_POPUP;
        popup_names.clear();
        for (std::int64_t item = v.min.i; item <= v.max.i; ++item) {
          param_value record = v;
          record.value.i = static_cast<std::int32_t>(item);
          std::string text;
          // A value with no text is left out of the names but still counted in num_choices. A
          // separator follows every non-empty name except the one for max.
          if (!p.get_string_from_value(record, text, 2)) continue;
          popup_names += text;
          if (item != v.max.i && !text.empty()) popup_names += '|';
        }
        def.u.pd.num_choices = static_cast<A_short>(count);
        // The default becomes a 1-based item in the same way compare_and_store maps values.
        def.u.pd.value = clamp_to_long(d - v.min.i + 1);
        def.u.pd.dephault = static_cast<A_short>(def.u.pd.value);
        def.u.pd.u.namesptr = popup_names.c_str();
      } else {
        def.param_type = PF_Param_SLIDER;
        def.u.sd.value = def.u.sd.dephault = v.default_value.i;
        def.u.sd.valid_min = def.u.sd.slider_min = v.min.i;
        def.u.sd.valid_max = def.u.sd.slider_max = v.max.i;
      }
      return true;
    }
    case boolean:
      def.param_type = PF_Param_CHECKBOX;
      def.u.bd.value = stored_bool(v.default_value) ? 1 : 0;
      def.u.bd.dephault = static_cast<A_Boolean>(def.u.bd.value);
      def.u.bd.u.nameptr = "On";
      return true;
    case color:
      def.param_type = PF_Param_COLOR;
      def.u.cd.value = pixel_of(v.default_value.c);
      // The record's default is made opaque whatever the component's default alpha.
      def.u.cd.value.alpha = 255;
      def.u.cd.dephault = def.u.cd.value;
      return true;
    default:
      return false;
  }
}

// Builds a component only to read its parameter descriptions, and terminates it at the end.
// Outside Premiere, failing to get the Effect UI suite sets an error message, but setup goes on to
// add the parameters.
PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*) {
  const std::shared_ptr<icomponent_v1> component = create_component();
  const int n = component->get_parameter_count();

  if (!is_premiere(in_data)) {
    SPBasicSuite* pica = in_data->pica_basicP;
    const void* suite = nullptr;
    if (pica != nullptr &&
        pica->AcquireSuite(kPFEffectUISuite, kPFEffectUISuiteVersion1, &suite) != kSPNoError) {
      suite = nullptr;
    }
    if (suite == nullptr) {
      out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
      set_message(in_data, out_data, "Couldn't load Effect UI suite.");
    } else {
      const auto* ui = static_cast<const PF_EffectUISuite1*>(suite);
      if (ui->PF_SetOptionsButtonName != nullptr) {
        ui->PF_SetOptionsButtonName(in_data->effect_ref, "Open GUI");
      }
      pica->ReleaseSuite(kPFEffectUISuite, kPFEffectUISuiteVersion1);
    }
  }

  if (in_data->inter.add_param == nullptr) return PF_Err_INVALID_CALLBACK;
  for (int i = 0; i < n; ++i) {
    const std::shared_ptr<iparameter_v1> p = component->get_parameter(i);
    if (p == nullptr) continue;
    PF_ParamDef def;
    std::string popup_names;
    if (!describe_parameter(*p, i, def, popup_names)) continue;
    copy_name(in_data, def, p->get_name());
    const PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
    if (err != PF_Err_NONE) return err;
  }

  // Premiere gets a hidden slider at index n + 1. SynchronizeHostParameters keeps its value equal
  // to the state hash.
  if (is_premiere(in_data)) {
    PF_ParamDef def;
    std::memset(&def, 0, sizeof def);
    def.param_type = PF_Param_SLIDER;
    def.uu.id = n;
    def.ui_flags = PF_PUI_NO_ECW_UI;
    def.flags = PF_ParamFlag_SUPERVISE;
    def.u.sd.valid_max = def.u.sd.slider_max = state_hash_max;
    copy_name(in_data, def, state_hash_name);
    const PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
    if (err != PF_Err_NONE) return err;
  } else if (in_data->inter.register_ui != nullptr) {
    PF_CustomUIInfo info{};
    info.events = PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER | PF_CustomEFlag_EFFECT;
    in_data->inter.register_ui(in_data->effect_ref, &info);
  }

  // The count includes the input layer, plus the hash slider under Premiere. For example, 3
  // parameters give 4 in After Effects and 5 in Premiere.
  out_data->num_params = n + (is_premiere(in_data) ? 2 : 1);
  component->terminate();
  return PF_Err_NONE;
}

// Returns PF_Err_INTERNAL_STRUCT_DAMAGED when the sequence data has no registered component. A
// null record does nothing.
PF_Err SynchronizeComponentParameter(PF_InData* in_data, PF_ParamDef* def) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  const std::shared_ptr<icomponent_v1> component = find_component_direct(*suites.HandleSuite2(), in_data);
  if (component == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  if (def != nullptr) {
    std::lock_guard lock(render_mutex());
    sync_component_parameter(*component, *def);
  }
  return PF_Err_NONE;
}

// Copies every component parameter from host record i + 1. Its callers, FrameSetup and Render,
// hold render_mutex around it.
void synchronize_for_frame(icomponent_v1& component, PF_InData* in_data, PF_ParamDef* params[]) {
  for (int i = 0; i < component.get_parameter_count(); ++i) {
    if (const PF_ParamDef* def = host_param(in_data, params, i + 1)) {
      sync_component_parameter(component, *def);
    }
  }
}

// Each index popped from the host interface's dirty list is compared with its record. When they
// differ, the record is updated and published. The return value is the last stream write's error,
// if any.
PF_Err SynchronizeHostParameters(PF_InData* in_data, PF_OutData*, PF_ParamDef* params[]) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  const std::shared_ptr<icomponent_v1> component = find_component_direct(*suites.HandleSuite2(), in_data);
  if (component == nullptr) return PF_Err_NONE;
  const auto host = std::dynamic_pointer_cast<aex_host_interface>(component->get_host());
  if (host == nullptr) return PF_Err_NONE;

  const AEGP_PFInterfaceSuite1* pf_interface = suites.PFInterfaceSuite1();
  // The suites that write the streams and give the effect back come before the effect.
  const bool takes_effect = pf_interface->AEGP_GetNewEffectForEffect != nullptr;
  const AEGP_EffectSuite1* effects = takes_effect ? suites.EffectSuite1() : nullptr;
  const AEGP_StreamSuite9* streams = takes_effect ? suites.StreamSuite9() : nullptr;
  effect_guard effect(effects != nullptr ? effects->AEGP_DisposeEffect : nullptr);
  // Without an effect, records are still updated and marked changed; only the stream writes are
  // skipped.
  const bool has_effect = takes_effect && pf_interface->AEGP_GetNewEffectForEffect(
                                              0, in_data->effect_ref, &effect.effect) == PF_Err_NONE;

  PF_Err result = PF_Err_NONE;
  // Writes one changed value to the host's stream at index (when there is an effect) and
  // marks the record changed.
  auto publish = [&](int index, PF_ParamDef& def, write_back& w) {
    if (has_effect && w.write_stream) {
      AEGP_StreamRefH stream = nullptr;
      PF_Err err = streams->AEGP_GetNewEffectStreamByIndex(0, effect.effect, index, &stream);
      if (err == PF_Err_NONE) {
        w.stream.streamH = stream;
        err = streams->AEGP_SetStreamValue(0, stream, &w.stream);
        streams->AEGP_DisposeStream(stream);
      }
      result = err;
    }
    // The change flag tells the host the record's value was changed; a render is then scheduled
    // under render_mutex.
    def.uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
    std::lock_guard lock(render_mutex());
    host->schedule_render();
  };

  // pop_dirty_param returns -1 once the list is empty. Indexes with no parameter or no host record
  // are dropped.
  for (int idx = host->pop_dirty_param(); idx != -1; idx = host->pop_dirty_param()) {
    const std::shared_ptr<iparameter_v1> p = component->get_parameter(idx);
    PF_ParamDef* def = host_param(in_data, params, idx + 1);
    if (p == nullptr || def == nullptr) continue;
    param_value v;
    {
      std::lock_guard lock(render_mutex());
      // The value is read under render_mutex because render commands write parameters under the
      // same lock.
      v = p->get_param_value();
    }
    write_back w = compare_and_store(v, *def);
    if (w.differs) publish(idx + 1, *def, w);
  }

  // The hash slider is rewritten whenever the state's byte-sum hash changes, which Premiere sees
  // as a parameter change.
  if (is_premiere(in_data)) {
    const int n = component->get_parameter_count();
    if (PF_ParamDef* def = host_param(in_data, params, n + 1)) {
      A_long hash = 0;
      {
        std::lock_guard lock(render_mutex());
        hash = component_state_hash(component->get_state());
      }
      if (hash != def->u.sd.value) {
        write_back w;
        w.differs = w.write_stream = true;
        w.stream.val.one_d = hash;
        def->u.sd.value = hash;
        publish(n + 1, *def, w);
      }
    }
  }

  // Disposed of here explicitly, so the guard's destructor later finds no effect.
  if (has_effect) effect.dispose();
  return result;
}

// The changed host record goes into the component first. Then any parameters the component marked
// dirty go back to the host. Errors from both steps are not returned.
PF_Err UserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef*,
                        PF_UserChangedParamExtra* extra) {
  if (extra == nullptr) return PF_Err_NONE;
  SynchronizeComponentParameter(in_data, host_param(in_data, params, extra->param_index));
  SynchronizeHostParameters(in_data, out_data, params);
  return PF_Err_NONE;
}

// Applies the host interface's enabled bits to records 1..bits.size(). Under Premiere it toggles
// PF_PUI_INVISIBLE and calls PF_UpdateParamUI. Elsewhere it sets the HIDDEN dynamic-stream flag
// through a fresh effect reference per record. The result reflects the last record processed.
PF_Err UpdateParamsUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]) {
  out_data->out_flags |= PF_OutFlag_REFRESH_UI;
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  const std::shared_ptr<icomponent_v1> component = find_component_direct(*suites.HandleSuite2(), in_data);
  if (component == nullptr) return PF_Err_NONE;
  const auto host = std::dynamic_pointer_cast<aex_host_interface>(component->get_host());
  if (host == nullptr) return PF_Err_NONE;

  const std::vector<bool> bits = host->enabled_bits();
  // After Effects: every suite the loop uses is acquired before the first effect is taken.
  const AEGP_PFInterfaceSuite1* pf_interface = nullptr;
  const AEGP_EffectSuite2* effects = nullptr;
  const AEGP_StreamSuite7* streams = nullptr;
  const AEGP_DynamicStreamSuite5* dynamic_streams = nullptr;
  if (!is_premiere(in_data) && !bits.empty()) {
    pf_interface = suites.PFInterfaceSuite1();
    if (pf_interface->AEGP_GetNewEffectForEffect != nullptr) {
      effects = suites.EffectSuite2();
      streams = suites.StreamSuite7();
      dynamic_streams = suites.DynamicStreamSuite5();
    }
  }
  PF_Err result = PF_Err_NONE;
  for (int k = 1; k <= static_cast<int>(bits.size()); ++k) {
    const bool enabled = bits[k - 1];
    PF_ParamDef* def = host_param(in_data, params, k);
    if (def == nullptr) continue;
    if (is_premiere(in_data)) {
      const bool invisible = (def->ui_flags & PF_PUI_INVISIBLE) != 0;
      // The flag is changed only when it disagrees with the bit: invisible while enabled, or
      // visible while disabled.
      if (invisible == enabled) {
        def->ui_flags = enabled ? def->ui_flags & ~PF_PUI_INVISIBLE : def->ui_flags | PF_PUI_INVISIBLE;
      }
      result = suites.ParamUtilsSuite3()->PF_UpdateParamUI(in_data->effect_ref, k, def);
      continue;
    }
    // Without GetNewEffectForEffect, each remaining record reports PF_Err_INVALID_CALLBACK.
    if (effects == nullptr) {
      result = PF_Err_INVALID_CALLBACK;
      continue;
    }
    effect_guard effect(effects->AEGP_DisposeEffect);
    const PF_Err err = pf_interface->AEGP_GetNewEffectForEffect(0, in_data->effect_ref, &effect.effect);
    if (err != PF_Err_NONE) {
      result = err;
      continue;
    }
    AEGP_StreamRefH stream = nullptr;
    const PF_Err stream_err = streams->AEGP_GetNewEffectStreamByIndex(0, effect.effect, k, &stream);
    if (stream_err == PF_Err_NONE) {
      // The hidden flag is the negation of the enabled bit.
      dynamic_streams->AEGP_SetDynamicStreamFlag(stream, AEGP_DynStreamFlag_HIDDEN, false, !enabled);
      streams->AEGP_DisposeStream(stream);
    }
    // The effect's disposal decides the command's result, whatever the stream lookup said.
    result = effect.dispose();
  }
  return result;
}

}  // namespace kv1::aex
