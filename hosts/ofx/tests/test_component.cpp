/*
 * Builds the in-process test component and gives the tests switches that make it fail. The product
 * factory returns it. The row hooks return false. process_pixel applies Gain and Invert to each
 * pixel. notify can throw a chosen kind of exception for one event type, as set in the shared
 * faults() record.
 */
#include "test_component.h"

#include "ofx_globals.h"

#include <kv1/parameter.h>

#include <new>
#include <stdexcept>

namespace kv1 {

std::shared_ptr<icomponent_v1> make_product_component() {
  return std::make_shared<testing::test_component>();
}

// The test component has no row entry point: every pixel goes through process_pixel.
bool process_product_row(icomponent_v1&, int, const std::uint8_t*, std::uint8_t*, std::size_t) {
  return false;
}

// Returns false for the same reason as the row hook above.
bool process_product_preview_row(icomponent_v1&, const argb_float*, argb_float*, std::size_t) {
  return false;
}

namespace testing {

// A function-local static: every caller in the process shares one record, which C++ initialises
// once, on the first call.
component_faults& faults() {
  static component_faults f;
  return f;
}

namespace {
class hidden_continuous : public cparameter_continuous_v1 {
 public:
  using cparameter_continuous_v1::cparameter_continuous_v1;
  // Returns only the hidden flag, whatever flags the base class would report.
  std::uint32_t get_flags() override { return param_flag_hidden; }
};
class hidden_color : public cparameter_color_v1 {
 public:
  using cparameter_color_v1::cparameter_color_v1;
  std::uint32_t get_flags() override { return param_flag_hidden; }
};
}  // namespace

void test_component::init_component() {
  // Throws before any parameter is added, so a refused initialisation leaves this call's
  // parameters unadded.
  if (faults().fail_init) throw std::runtime_error("test component refuses to initialise");
  auto self = weak_from_this();
  // process_pixel finds Gain at index 0 and Invert at index 2. Inserting or reordering parameters
  // before them changes what those casts read.
  parameters.push_back(std::make_shared<cparameter_continuous_v1>(self, "Gain", 0.0f, 2.0f, 1.0f));
  parameters.push_back(std::make_shared<cparameter_integral_v1>(self, "Steps", 0, 4, 2));
  parameters.push_back(std::make_shared<cparameter_boolean_v1>(self, "Invert", false));
  parameters.push_back(
      std::make_shared<cparameter_color_v1>(self, "Tint", param_argb{1.0f, 0.5f, 0.25f, 0.0f}));
  parameters.push_back(std::make_shared<hidden_continuous>(self, "Secret Level", -1.0f, 1.0f, 0.0f));
  parameters.push_back(
      std::make_shared<hidden_color>(self, "Secret Color", param_argb{1.0f, 0.0f, 0.0f, 0.0f}));
}

void test_component::process_pixel(std::int64_t x, std::int64_t y, const argb_float& in,
                                   argb_float& out) {
  if (faults().fail_pixel) throw std::runtime_error("pixel failure");
  if (x == 0 && y == 0) last_in = in;
  auto gain = std::dynamic_pointer_cast<cparameter_continuous_v1>(parameters.at(0));
  auto invert = std::dynamic_pointer_cast<cparameter_boolean_v1>(parameters.at(2));
  // With in.r = 0.8 and Gain 0.5, out.r = 0.4. At the defaults (Gain 1, Invert false) the output
  // equals the input.
  out = {in.a, in.r * gain->get_value(), in.g, invert->get_value() ? 1.0f - in.b : in.b};
}

namespace {
struct foreign_exception {};
}  // namespace

void test_component::notify(event e) {
  // The check runs before the count and the base notify, so an event that throws is neither
  // counted in render_setups nor passed on.
  if (static_cast<int>(e.type) == faults().throw_on_event) {
    switch (faults().throw_what.load()) {
      case thrown::int_code: throw 5;
      case thrown::int_zero: throw 0;
      case thrown::out_of_memory: throw std::bad_alloc();
      case thrown::standard: throw std::runtime_error("component failure");
      // foreign_exception does not derive from std::exception, so callers must handle an exception
      // type outside that hierarchy.
      case thrown::foreign: throw foreign_exception();
    }
  }
  if (e.type == event_render_setup) ++render_setups;
  ccomponent_v1::notify(std::move(e));
}

}  // namespace testing
}  // namespace kv1
