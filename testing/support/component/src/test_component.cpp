/*
 * Implements the test component: init_component builds the eight parameters in the order of the
 * index enum, notify records each event type and reacts to two of them, and process_pixel applies
 * the gain and inversion that the last render set-up copied into atomics. The fault switches sit
 * in one process-wide object that these three calls read on entry. The mutex guards only the event
 * record and the last input of pixel (0, 0).
 */
#include <kv1_test_component.h>

#include <kv1/parameter.h>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace kv1::test {

// Restores the header's initial values, so one test's switches do not reach the next.
void component_faults::clear() {
  fail_init = false;
  fail_pixel = false;
  throw_on_event = -1;
  throw_what = thrown::int_code;
}

// One object per process, made on first use and shared by every component the adapters create.
component_faults& faults() {
  static component_faults f;
  return f;
}

namespace {

template <class Base>
class hidden : public Base {
 public:
  using Base::Base;
  std::uint32_t get_flags() override { return param_flag_hidden; }
};

class bypass_switch : public cparameter_boolean_v1 {
 public:
  using cparameter_boolean_v1::cparameter_boolean_v1;
  std::uint32_t get_flags() override { return param_flag_hidden | param_flag_bypass; }
};

// Derives from nothing, so a handler for std::exception does not catch it.
struct foreign_exception {};

// Yields null when the parameter is not a T; callers rely on each index holding the type
// init_component gave it.
template <class T>
std::shared_ptr<T> as(const std::shared_ptr<iparameter_v1>& p) {
  return std::dynamic_pointer_cast<T>(p);
}

}  // namespace

// A refusal throws before any parameter is added, so the count stays 0 and notify does no more
// than record events. The pushes must follow the enum order, Bypass at 0 to Secret Color at 7,
// since every lookup is by that index.
void test_component::init_component() {
  if (faults().fail_init) throw std::runtime_error("test component refuses to initialise");
  const std::weak_ptr<icomponent_v1> self = weak_from_this();
  parameters.push_back(std::make_shared<bypass_switch>(self, "Bypass", false));
  parameters.push_back(std::make_shared<cparameter_continuous_v1>(self, "Gain", 0.0f, 2.0f, 1.0f));
  parameters.push_back(std::make_shared<cparameter_boolean_v1>(self, "Invert", false));
  parameters.push_back(std::make_shared<hidden<cparameter_integral_v1>>(self, "Mode", -1, 4, -1));
  parameters.push_back(std::make_shared<cparameter_integral_v1>(self, "Steps", 0, 31, 0));
  parameters.push_back(
      std::make_shared<cparameter_color_v1>(self, "Tint", param_argb{1.0f, 0.5f, 0.25f, 0.0f}));
  parameters.push_back(
      std::make_shared<hidden<cparameter_continuous_v1>>(self, "Secret Level", -1.0f, 1.0f, 0.0f));
  parameters.push_back(std::make_shared<hidden<cparameter_color_v1>>(self, "Secret Color",
                                                                     param_argb{1.0f, 0.0f, 0.0f, 0.0f}));
}

void test_component::notify(event e) {
  // The throw comes before the event is recorded, so an event that threw never appears in
  // received().
  if (static_cast<int>(e.type) == faults().throw_on_event) {
    switch (faults().throw_what.load()) {
      case thrown::int_code:
        throw 5;
      case thrown::int_zero:
        throw 0;
      case thrown::out_of_memory:
        throw std::bad_alloc();
      case thrown::standard:
        throw std::runtime_error("component failure");
      case thrown::foreign:
        throw foreign_exception();
    }
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    received_.push_back(e.type);
  }
  if (get_parameter_count() != parameter_count) return;  // before init_component, after terminate
  if (e.type == event_param_changed_by_host && e.id == uid("Steps")) apply_steps_edit();
  if (e.type == event_render_setup) {
    // Copied once per set-up: a change of Gain or Invert after set-up does not reach pixels until
    // the next set-up event.
    gain_ = as<cparameter_continuous_v1>(parameters[gain])->get_value();
    invert_ = as<cparameter_boolean_v1>(parameters[invert])->get_value();
  }
}

void test_component::apply_steps_edit() {
  // Example: Steps 25 gives Gain 1.25, and Invert flips on each such event, so two in a row
  // restore it; Steps 19 only re-enables Invert.
  const int n = as<cparameter_integral_v1>(parameters[steps])->get_value();
  auto invert_switch = as<cparameter_boolean_v1>(parameters[invert]);
  if (n < steps_that_edit) {
    invert_switch->set_enabled(true);
    return;
  }
  as<cparameter_continuous_v1>(parameters[gain])->set_value(static_cast<float>(n) / 20.0f, false);
  invert_switch->set_value(!invert_switch->get_value(), false);
  as<cparameter_integral_v1>(parameters[mode])->set_value(2, false);
  as<cparameter_color_v1>(parameters[tint])->set_value({1.0f, 0.0f, 1.0f, 0.5f}, false);
  invert_switch->set_enabled(false);
}

void test_component::process_pixel(std::int64_t x, std::int64_t y, const argb_float& in, argb_float& out) {
  if (faults().fail_pixel) throw std::runtime_error("pixel failure");
  if (x == 0 && y == 0) {
    std::lock_guard<std::mutex> guard(lock_);
    last_in_ = in;
  }
  const float g = gain_.load(std::memory_order_relaxed);
  const bool inv = invert_.load(std::memory_order_relaxed);
  auto channel = [&](float c) {
    // Example: r 0.6 with Gain 2 gives 1.2, clamped to 1, then 0 when Invert is on; a negative
    // channel clamps to 0.
    const float v = std::clamp(c * g, 0.0f, 1.0f);
    return inv ? 1.0f - v : v;
  };
  out = {in.a, channel(in.r), channel(in.g), channel(in.b)};
}

std::vector<std::uint32_t> test_component::received() const {
  std::lock_guard<std::mutex> guard(lock_);
  return received_;
}

int test_component::events_of(std::uint32_t type) const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(std::count(received_.begin(), received_.end(), type));
}

void test_component::forget_events() {
  std::lock_guard<std::mutex> guard(lock_);
  received_.clear();
}

argb_float test_component::last_in() const {
  std::lock_guard<std::mutex> guard(lock_);
  return last_in_;
}

}  // namespace kv1::test
