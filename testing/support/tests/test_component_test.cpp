// The shared test component keeps what its header promises: the tests of both adapters and
// the simulated hosts count on its parameter order, its edits and its pixel operation.
#include <kv1_test_component.h>

#include <kv1/host.h>
#include <kv1/parameter.h>

#include <gtest/gtest.h>

#include <memory>

namespace kv1::test {
namespace {

// Each test gets a component that is initialized with its host and terminated at scope end. The
// component member is declared first, because the host is built from it.
struct hosted {
  std::shared_ptr<test_component> component = std::make_shared<test_component>();
  std::shared_ptr<chost_v1> host = std::make_shared<chost_v1>(component);
  hosted() { component->initialize(host); }
  ~hosted() { component->terminate(); }
  // Casts the generic parameter to its concrete class; dynamic_pointer_cast gives null for a wrong
  // class.
  template <class T>
  std::shared_ptr<T> param(int index) {
    return std::dynamic_pointer_cast<T>(component->get_parameter(index));
  }
};

// Checks each parameter's name, type and flags by index. Both the component's count and the
// table's size must equal parameter_count, so no parameter goes unchecked.
TEST(TestComponent, ParametersComeInTheDocumentedOrder) {
  hosted h;
  const struct {
    int index;
    const char* name;
    std::uint32_t type;
    std::uint32_t flags;
  } rows[] = {
      {test_component::bypass, "Bypass", boolean, param_flag_hidden | param_flag_bypass},
      {test_component::gain, "Gain", continuous, 0},
      {test_component::invert, "Invert", boolean, 0},
      {test_component::mode, "Mode", integral, param_flag_hidden},
      {test_component::steps, "Steps", integral, 0},
      {test_component::tint, "Tint", color, 0},
      {test_component::secret_level, "Secret Level", continuous, param_flag_hidden},
      {test_component::secret_color, "Secret Color", color, param_flag_hidden},
  };
  ASSERT_EQ(h.component->get_parameter_count(), test_component::parameter_count);
  ASSERT_EQ(std::size(rows), static_cast<std::size_t>(test_component::parameter_count));
  for (const auto& r : rows) {
    auto p = h.component->get_parameter(r.index);
    ASSERT_NE(p, nullptr) << r.name;
    EXPECT_EQ(p->get_name(), r.name);
    EXPECT_EQ(p->get_type(), r.type) << r.name;
    EXPECT_EQ(p->get_flags(), r.flags) << r.name;
  }
  // Gain runs from 0 to 2 and starts at 1.
  const param_value gain = h.component->get_parameter(test_component::gain)->get_param_value();
  EXPECT_EQ(gain.min.f, 0.0f);
  EXPECT_EQ(gain.max.f, 2.0f);
  EXPECT_EQ(gain.default_value.f, 1.0f);
}

// A host-side set (true) of Steps to 30 sets Gain to 1.5, turns Invert on and disables it, and
// sets Mode to 2; setting Steps to 3 enables Invert again.
TEST(TestComponent, StepsFromTheHostEditOtherParameters) {
  hosted h;
  h.param<cparameter_integral_v1>(test_component::steps)->set_value(30, true);
  EXPECT_EQ(h.param<cparameter_continuous_v1>(test_component::gain)->get_value(), 1.5f);
  EXPECT_TRUE(h.param<cparameter_boolean_v1>(test_component::invert)->get_value());
  EXPECT_FALSE(h.component->get_parameter(test_component::invert)->get_enabled());
  EXPECT_EQ(h.param<cparameter_integral_v1>(test_component::mode)->get_value(), 2);
  h.param<cparameter_integral_v1>(test_component::steps)->set_value(3, true);
  EXPECT_TRUE(h.component->get_parameter(test_component::invert)->get_enabled());
  // From the component itself, Steps edits nothing.
  h.param<cparameter_integral_v1>(test_component::steps)->set_value(25, false);
  EXPECT_EQ(h.param<cparameter_continuous_v1>(test_component::gain)->get_value(), 1.5f);
}

TEST(TestComponent, PixelsUseTheValuesOfTheirRenderSetup) {
  hosted h;
  h.param<cparameter_continuous_v1>(test_component::gain)->set_value(0.5f, true);
  argb_float out{};
  h.component->process_pixel(0, 0, {0.25f, 0.5f, 1.0f, 0.75f}, out);
  EXPECT_EQ(out, (argb_float{0.25f, 0.5f, 1.0f, 0.75f})) << "gain 1 until the next set-up";
  h.param<cparameter_boolean_v1>(test_component::invert)->set_value(true, true);
  h.host->notify({event_render_setup, invalid_uid, {}, {}});
  h.component->process_pixel(0, 0, {0.25f, 0.5f, 1.0f, 0.75f}, out);
  EXPECT_EQ(out, (argb_float{0.25f, 0.75f, 0.5f, 0.625f}));
  h.param<cparameter_continuous_v1>(test_component::gain)->set_value(2.0f, true);
  h.param<cparameter_boolean_v1>(test_component::invert)->set_value(false, true);
  h.host->notify({event_render_setup, invalid_uid, {}, {}});
  // With gain 2 and no invert, 0.75 → 1.5 and −1 → −2 are clamped to 1 and 0, while 0.25 becomes
  // 0.5.
  h.component->process_pixel(3, 4, {1.0f, 0.75f, 0.25f, -1.0f}, out);
  EXPECT_EQ(out, (argb_float{1.0f, 1.0f, 0.5f, 0.0f})) << "clamped to 0..1";
  // last_in records only the input of pixel (0, 0), so the call at (3, 4) leaves it unchanged.
  EXPECT_EQ(h.component->last_in(), (argb_float{0.25f, 0.5f, 1.0f, 0.75f})) << "pixel (0, 0) only";
  EXPECT_EQ(h.component->events_of(event_render_setup), 2);
}

// faults() is shared by every test, so it is cleared around each fault. fail_init makes
// init_component throw runtime_error; throw_on_event with out_of_memory makes notify throw
// bad_alloc for that event.
TEST(TestComponent, FaultsMakeItFail) {
  faults().clear();
  faults().fail_init = true;
  auto refused = std::make_shared<test_component>();
  EXPECT_THROW(refused->init_component(), std::runtime_error);
  faults().clear();
  hosted h;
  faults().throw_on_event = event_render;
  faults().throw_what = thrown::out_of_memory;
  EXPECT_THROW(h.component->notify({event_render, invalid_uid, {}, {}}), std::bad_alloc);
  // Once cleared, the same event must pass, and the component is left without faults when hosted
  // terminates it.
  faults().clear();
  EXPECT_NO_THROW(h.component->notify({event_render, invalid_uid, {}, {}}));
}

}  // namespace
}  // namespace kv1::test
