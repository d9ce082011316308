/*
 * A test component whose host-set "Steps" value drives edits of its other parameters, and which
 * scales and optionally inverts colour channels per pixel. init_component builds the parameter
 * list and notify counts every event, reacting to "Steps" changes and to render set-up.
 * process_pixel reads only the two atomics that render set-up writes, so pixel code never touches
 * the parameter objects.
 */
#include "test_component.h"

#include <algorithm>

namespace kv1::testing {
namespace {

// Only the flags differ from the base parameter: this one is hidden.
class hidden_integral : public cparameter_integral_v1 {
 public:
  using cparameter_integral_v1::cparameter_integral_v1;
  std::uint32_t get_flags() override { return param_flag_hidden; }
};

class bypass_switch : public cparameter_boolean_v1 {
 public:
  using cparameter_boolean_v1::cparameter_boolean_v1;
  std::uint32_t get_flags() override { return param_flag_hidden | param_flag_bypass; }
};

}  // namespace

std::atomic<int> test_component::live{0};

// The weak self needs the component to be owned by a shared pointer when this runs. The push order
// fixes the indices notify uses: 1 Gain, 2 Invert, 3 Mode, 4 Steps, 5 Tint.
void test_component::init_component() {
  const std::weak_ptr<icomponent_v1> self = weak_from_this();
  parameters.push_back(std::make_shared<bypass_switch>(self, "Bypass", false));
  parameters.push_back(std::make_shared<cparameter_continuous_v1>(self, "Gain", 0.f, 150.f, 100.f));
  parameters.push_back(std::make_shared<cparameter_boolean_v1>(self, "Invert", false));
  parameters.push_back(std::make_shared<hidden_integral>(self, "Mode", -1, 4, -1));
  parameters.push_back(std::make_shared<cparameter_integral_v1>(self, "Steps", 0, 31, 0));
  parameters.push_back(
      std::make_shared<cparameter_color_v1>(self, "Tint", param_argb{1.f, 0.5f, 0.25f, 1.f}));
}

void test_component::notify(event e) {
  ++event_counts[e.type % 16];
  // The count check keeps the fixed indices below from reaching past the list before
  // init_component has run. Example: Steps 25 sets Gain to 50 and disables Invert.
  if (e.type == event_param_changed_by_host && e.id == uid("Steps") &&
      get_parameter_count() == parameter_count) {
    const int steps = get_parameter(4)->get_param_value().value.i;
    auto invert_param = std::dynamic_pointer_cast<cparameter_boolean_v1>(get_parameter(2));
    if (steps >= 20) {
      std::dynamic_pointer_cast<cparameter_continuous_v1>(get_parameter(1))
          ->set_value(2.0f * steps, false);
      invert_param->set_value(!invert_param->get_value(), false);
      std::dynamic_pointer_cast<cparameter_integral_v1>(get_parameter(3))->set_value(2, false);
      std::dynamic_pointer_cast<cparameter_color_v1>(get_parameter(5))
          ->set_value({1.0f, 0.0f, 1.0f, 0.5f}, false);
      invert_param->set_enabled(false);
    } else {
      invert_param->set_enabled(true);
    }
  }
  if (e.type == event_render_setup && get_parameter_count() == parameter_count) {
    // Gain 150 gives a factor of 1.5.
    gain = get_parameter(1)->get_param_value().value.f / 100.0f;
    invert = stored_bool(get_parameter(2)->get_param_value().value);
  }
}

void test_component::process_pixel(std::int64_t, std::int64_t, const argb_float& in,
                                   argb_float& out) {
  const float g = gain.load(std::memory_order_relaxed);
  const bool inv = invert.load(std::memory_order_relaxed);
  auto channel = [&](float c) {
    // With g 1.5 and inv on, a channel of 0.8 becomes 1.2, clamps to 1, then inverts to 0. Alpha
    // is copied unchanged into the first slot of out.
    const float v = std::clamp(c * g, 0.0f, 1.0f);
    return inv ? 1.0f - v : v;
  };
  out = {in.a, channel(in.r), channel(in.g), channel(in.b)};
}

}  // namespace kv1::testing
