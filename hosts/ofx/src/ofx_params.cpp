/*
 * Bridges the component's parameters and the host's OFX parameters. describe_in_context defines
 * the two clips, an "Open GUI" button, a secret persistent custom parameter for the encoded state,
 * and one host parameter per component parameter, named after it. SetAllParamsToComponent pulls
 * host values in by name and then drains the dirty queue back to the host, as SetDirtyParamsToHost
 * does on its own. SetStateVectorInComponent and WriteStateToHost move the whole component state
 * through the custom parameter as text. Every call goes through the global suites, which are
 * dereferenced unchecked.
 */
#include "ofx_params.h"

#include "ofx_globals.h"
#include "ofx_host_interface.h"
#include "ofx_state_codec.h"

#include <kv1/log.h>
#include <kv1/parameter.h>

#include <cmath>
#include <cstring>

namespace kv1 {

namespace {

// props starts null, so if clipDefine yields no property set, nothing more is set; RGBA is the
// only supported component declared.
void define_clip(OfxImageEffectHandle handle, const char* name) {
  OfxPropertySetHandle props = nullptr;
  gHostSuites->clipDefine(handle, name, &props);
  if (props)
    gPropertySuite->propSetString(props, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
}

// Maps the component type to an OFX type, using min and max as both the hard range and the display
// range. Types other than the four handled define nothing.
void define_parameter(OfxParamSetHandle set, iparameter_v1& p) {
  const param_value v = p.get_param_value();
  const std::string name = p.get_name();
  const bool hidden = (p.get_flags() & param_flag_hidden) != 0;
  OfxPropertySetHandle props = nullptr;
  auto& ps = *gPropertySuite;
  switch (p.get_type()) {
    case continuous:
      gParameterSuite->paramDefine(set, kOfxParamTypeDouble, name.c_str(), &props);
      if (!props) return;
      ps.propSetDouble(props, kOfxParamPropDefault, 0, v.default_value.f);
      ps.propSetDouble(props, kOfxParamPropMin, 0, v.min.f);
      ps.propSetDouble(props, kOfxParamPropMax, 0, v.max.f);
      ps.propSetDouble(props, kOfxParamPropDisplayMin, 0, v.min.f);
      ps.propSetDouble(props, kOfxParamPropDisplayMax, 0, v.max.f);
      break;
    case integral:
      gParameterSuite->paramDefine(set, kOfxParamTypeInteger, name.c_str(), &props);
      if (!props) return;
      ps.propSetInt(props, kOfxParamPropDefault, 0, v.default_value.i);
      ps.propSetInt(props, kOfxParamPropMin, 0, v.min.i);
      ps.propSetInt(props, kOfxParamPropMax, 0, v.max.i);
      ps.propSetInt(props, kOfxParamPropDisplayMin, 0, v.min.i);
      ps.propSetInt(props, kOfxParamPropDisplayMax, 0, v.max.i);
      break;
    case boolean:
      gParameterSuite->paramDefine(set, kOfxParamTypeBoolean, name.c_str(), &props);
      if (!props) return;
      ps.propSetInt(props, kOfxParamPropDefault, 0, stored_bool(v.default_value) ? 1 : 0);
      break;
    case color: {
      gParameterSuite->paramDefine(set, kOfxParamTypeRGBA, name.c_str(), &props);
      if (!props) return;
      // The default is laid out r, g, b, a for the host's RGBA parameter.
      const param_argb& d = v.default_value.c;
      const double rgba[4] = {d.r, d.g, d.b, d.a};
      ps.propSetDoubleN(props, kOfxParamPropDefault, 4, rgba);
      ps.propSetString(props, kOfxParamPropScriptName, 0, name.c_str());
      ps.propSetString(props, kOfxPropLabel, 0, name.c_str());
      return;  // never secret
    }
    default:
      return;
  }
  ps.propSetString(props, kOfxParamPropScriptName, 0, name.c_str());
  ps.propSetString(props, kOfxPropLabel, 0, name.c_str());
  if (hidden) ps.propSetInt(props, kOfxParamPropSecret, 0, 1);
}

// Reads the host value of one parameter and sets it on the component parameter.
void read_host_value(OfxParamHandle handle, double time, iparameter_v1& p) {
  auto& suite = *gParameterSuite;
  // NaN stands for "current value"; isnan is needed because NaN compares unequal to everything,
  // itself included.
  const bool now = std::isnan(time);
  // The variadic lambda forwards one out-pointer for scalar types and four for colours to the
  // matching suite call.
  auto get = [&](auto... out) {
    return now ? suite.paramGetValue(handle, out...) : suite.paramGetValueAtTime(handle, time, out...);
  };
  switch (p.get_type()) {
    case continuous:
      // If the reported type disagrees with the object's class, the cast fails and the parameter
      // is skipped silently.
      if (auto* c = dynamic_cast<cparameter_continuous_v1*>(&p)) {
        double d = 0;
        // A failed read leaves the component's value as it was.
        if (get(&d) == kOfxStatOK) c->set_value(static_cast<float>(d), true);
      }
      break;
    case integral:
      if (auto* c = dynamic_cast<cparameter_integral_v1*>(&p)) {
        int i = 0;
        if (get(&i) == kOfxStatOK) c->set_value(i, true);
      }
      break;
    case boolean:
      if (auto* c = dynamic_cast<cparameter_boolean_v1*>(&p)) {
        int i = 0;
        if (get(&i) == kOfxStatOK) c->set_value(i != 0, true);
      }
      break;
    case color:
      if (auto* c = dynamic_cast<cparameter_color_v1*>(&p)) {
        double r = 0, g = 0, b = 0, a = 0;
        if (get(&r, &g, &b, &a) == kOfxStatOK)
          c->set_value(param_argb{static_cast<float>(a), static_cast<float>(r), static_cast<float>(g),
                                  static_cast<float>(b)},
                       true);
      }
      break;
    default:
      break;
  }
}

// Writes one component parameter's value to its host parameter.
void write_host_value(OfxParamHandle handle, double time, bool keyed, iparameter_v1& p) {
  auto& suite = *gParameterSuite;
  auto set = [&](auto... values) {
    // With keyed, a key is written at time; otherwise the plain value is set. Suite return codes
    // are not checked, so a rejected write goes unnoticed.
    if (keyed)
      suite.paramSetValueAtTime(handle, time, values...);
    else
      suite.paramSetValue(handle, values...);
  };
  switch (p.get_type()) {
    case continuous:
      if (auto* c = dynamic_cast<cparameter_continuous_v1*>(&p)) set(static_cast<double>(c->get_value()));
      break;
    case integral:
      if (auto* c = dynamic_cast<cparameter_integral_v1*>(&p)) set(c->get_value());
      break;
    case boolean:
      if (auto* c = dynamic_cast<cparameter_boolean_v1*>(&p)) set(c->get_value() ? 1 : 0);
      break;
    case color:
      if (auto* c = dynamic_cast<cparameter_color_v1*>(&p)) {
        const param_argb v = c->get_value();
        set(static_cast<double>(v.r), static_cast<double>(v.g), static_cast<double>(v.b),
            static_cast<double>(v.a));
      }
      break;
    default:
      break;
  }
}

// True only when both the parameter set and the state parameter's handle are obtained and
// non-null; out then holds the handle.
bool state_param(OfxImageEffectHandle handle, OfxParamHandle& out) {
  OfxParamSetHandle set = nullptr;
  if (gHostSuites->getParamSet(handle, &set) != kOfxStatOK || !set) return false;
  return gParameterSuite->paramGetHandle(set, kStateParam, &out, nullptr) == kOfxStatOK && out;
}

}  // namespace

OfxStatus describe_in_context(OfxImageEffectHandle handle) {
  define_clip(handle, kOfxImageEffectOutputClipName);
  define_clip(handle, kOfxImageEffectSimpleSourceClipName);
  // The clips are defined even without a describe component; the failure is reported only after
  // that, before any parameter is defined.
  if (!gDescribeComponent) return kOfxStatFailed;

  const int count = gDescribeComponent->get_parameter_count();
  OfxParamSetHandle set = nullptr;
  gHostSuites->getParamSet(handle, &set);

  OfxPropertySetHandle props = nullptr;
  gParameterSuite->paramDefine(set, kOfxParamTypePushButton, kOpenGuiParam, &props);
  // Evaluate-on-change is off, so pressing the button does not make the host re-render.
  if (props) gPropertySuite->propSetInt(props, kOfxParamPropEvaluateOnChange, 0, 0);
  props = nullptr;
  gParameterSuite->paramDefine(set, kOfxParamTypeCustom, kStateParam, &props);
  if (props) {
    // Secret keeps the state parameter out of the user's view; persistent has the host save it
    // with the project.
    gPropertySuite->propSetInt(props, kOfxParamPropSecret, 0, 1);
    gPropertySuite->propSetInt(props, kOfxParamPropPersistant, 0, 1);
  }
  // Host parameters are later found by name, not index, so a skipped null parameter shifts
  // nothing.
  for (int i = 0; i < count; ++i)
    if (auto p = gDescribeComponent->get_parameter(i)) define_parameter(set, *p);
  return kOfxStatOK;
}

// Component parameters the host has no parameter for by that name are skipped.
void SetAllParamsToComponent(double time, OfxImageEffectHandle handle,
                             std::shared_ptr<icomponent_v1> component) {
  if (!component) return;
  OfxParamSetHandle set = nullptr;
  if (gHostSuites->getParamSet(handle, &set) != kOfxStatOK) return;
  const int count = component->get_parameter_count();
  for (int i = 0; i < count; ++i) {
    auto p = component->get_parameter(i);
    if (!p) continue;
    OfxParamHandle param = nullptr;
    if (gParameterSuite->paramGetHandle(set, p->get_name().c_str(), &param, nullptr) != kOfxStatOK || !param)
      continue;
    read_host_value(param, time, *p);
  }
  // NaN time here means dirty values go back as plain values, never as keys, even on animated host
  // parameters.
  SetDirtyParamsToHost(std::nan(""), handle, component);
}

void SetDirtyParamsToHost(double time, OfxImageEffectHandle handle,
                          std::shared_ptr<icomponent_v1> component) {
  if (!component) return;
  OfxParamSetHandle set = nullptr;
  if (gHostSuites->getParamSet(handle, &set) != kOfxStatOK) return;
  // Only an ofx_host_interface host keeps the dirty queue; with any other host nothing is written.
  auto host = std::dynamic_pointer_cast<ofx_host_interface>(component->get_host());
  if (!host) return;
  // pop_dirty_param returns -1 once the queue is empty. Each index is removed as it is taken, so
  // one whose host parameter is not found is dropped, not retried.
  for (int index = host->pop_dirty_param(); index != -1; index = host->pop_dirty_param()) {
    auto p = component->get_parameter(index);
    OfxParamHandle param = nullptr;
    if (!p || gParameterSuite->paramGetHandle(set, p->get_name().c_str(), &param, nullptr) != kOfxStatOK ||
        !param)
      continue;
    unsigned int keys = 0;
    if (gParameterSuite->paramGetNumKeys(param, &keys) != kOfxStatOK) keys = 0;
    // For example, keys = 3 with time 12.0 writes a key at 12.0, while keys = 0 or a NaN time sets
    // the plain value. A failed key count counts as 0.
    const bool keyed = keys != 0 && !std::isnan(time);
    if (keyed) log("Setting keypoint, because parameter has keypoints activated!");
    write_host_value(param, time, keyed, *p);
  }
}

bool SetStateVectorInComponent(OfxImageEffectHandle handle, std::shared_ptr<icomponent_v1> component) {
  OfxParamHandle param = nullptr;
  OfxPropertySetHandle props = nullptr;
  char* text = nullptr;
  // A missing component, parameter, property set or text means there is nothing to restore, so the
  // result is true; false is reserved for text that exists but cannot be used.
  if (!component || !state_param(handle, param) ||
      gParameterSuite->paramGetPropertySet(param, &props) != kOfxStatOK ||
      gParameterSuite->paramGetValue(param, &text) != kOfxStatOK || !text)
    return true;
  const std::string_view view(text, std::strlen(text));
  if (view.empty()) return true;
  auto bytes = decode_state(view);
  // An empty decode result is handled the same as a decode failure.
  if (!bytes || bytes->empty()) {
    log("The saved state is not valid Base64 ({0} characters); the instance starts from its "
        "initial state.",
        view.size());
    return false;
  }
  if (!component->set_state(*bytes, true)) {
    log("The saved state ({0} bytes) was refused; the instance starts from its initial state.",
        bytes->size());
    return false;
  }
  return true;
}

void WriteStateToHost(OfxImageEffectHandle handle, std::shared_ptr<icomponent_v1> component) {
  OfxParamHandle param = nullptr;
  if (!component || !state_param(handle, param)) return;
  // The whole state is encoded again on each call, and the write's return code is not checked.
  const std::string text = encode_state(component->get_state());
  gParameterSuite->paramSetValue(param, text.c_str());
}

}  // namespace kv1
