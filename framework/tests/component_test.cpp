/*
 * Checks the component base class as seen by a recording host. The areas covered are
 * initialization, parameter lookup by index, name and uid, finding the bypass parameter, cancel
 * and reset restoring saved values, and the order of teardown in terminate. Most tests build a
 * fixture, act on a parameter or on the component, and then check the host's recorded events or
 * the serialized state. Local subclasses add parameters in init_component to set up edge cases
 * such as duplicate names, or a boolean that lacks the bypass flag.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.h"

namespace kv1 {
namespace {

using test::fixture;

// With a null host, initialize creates no parameters and records no host, and a later terminate is
// still allowed and leaves an empty state.
TEST(Component, InitializeWithoutHostDoesNothing) {
  auto c = std::make_shared<test::test_component>();
  c->initialize(nullptr);
  EXPECT_EQ(c->get_host(), nullptr);
  EXPECT_EQ(c->get_parameter_count(), 0);
  c->terminate();
  EXPECT_TRUE(c->get_state().empty());
}

TEST(Component, InitializeSendsEventZeroAfterParametersExist) {
  auto c = std::make_shared<test::test_component>();
  auto h = std::make_shared<test::recording_host>(c);
  c->initialize(h);
  EXPECT_EQ(c->get_host(), h);
  // The host records exactly one event from initialize, and the parameter count is already full
  // once initialize returns.
  ASSERT_EQ(h->types(), (std::vector<std::uint32_t>{event_initialize}));
  EXPECT_EQ(c->get_parameter_count(), test::test_component::parameter_count);
  // The identifier is a fixed prefix joined to whatever bundle_word() returns, so the expectation
  // follows that helper.
  EXPECT_EQ(c->get_com_identifier(), std::string("com.korvane.") + bundle_word());
  EXPECT_EQ(c->get_name(), "Tavrin");
  EXPECT_EQ(c->get_vendor(), "Korvane");
}

TEST(Component, ParameterLookups) {
  fixture f;
  auto& c = *f.component;
  // Index lookups are checked at both ends: -1 and the count, one past the last index, both give
  // null rather than failing.
  EXPECT_EQ(c.get_parameter(-1), nullptr);
  EXPECT_EQ(c.get_parameter(c.get_parameter_count()), nullptr);
  // A lookup by name, by uid of the same text and by enum index must all return the same shared
  // pointer.
  EXPECT_EQ(c.get_parameter("Bypass"), c.get_parameter(uid("Bypass")));
  EXPECT_EQ(c.get_parameter("Bypass"), c.get_parameter(test::test_component::bypass));
  EXPECT_EQ(c.get_parameter("Secret Color"), c.get_parameter(test::test_component::secret_color));
  // An unknown name gives null, not an exception.
  EXPECT_EQ(c.get_parameter("Nope"), nullptr);
}

// The two parameters share the name A but differ in their last argument, and a name lookup must
// return the one at index 0, the first match.
TEST(Component, DuplicateNamesFindTheFirst) {
  class twice : public ccomponent_v1 {
    void init_component() override {
      parameters.push_back(std::make_shared<cparameter_integral_v1>(weak_from_this(), "A", 0, 9, 1));
      parameters.push_back(std::make_shared<cparameter_integral_v1>(weak_from_this(), "A", 0, 9, 2));
    }
  };
  auto c = std::make_shared<twice>();
  c->initialize(std::make_shared<chost_v1>(c));
  EXPECT_EQ(c->get_parameter("A"), c->get_parameter(0));
}

TEST(Component, BypassUsesTheFlaggedParameter) {
  // A boolean parameter without the bypass flag is not the bypass switch.
  class without_bypass : public ccomponent_v1 {
    void init_component() override {
      parameters.push_back(std::make_shared<cparameter_boolean_v1>(weak_from_this(), "Enabled", false));
    }
  };
  auto without = std::make_shared<without_bypass>();
  auto without_host = std::make_shared<test::recording_host>(without);
  without->initialize(without_host);
  // Events sent during initialize are cleared, so any event left afterwards could only come from
  // set_bypass.
  without_host->events.clear();
  EXPECT_FALSE(without->has_bypass());
  // A boolean without the bypass flag is ignored: set_bypass stores nothing, sends no event, and
  // the parameter stays false.
  without->set_bypass(true);
  EXPECT_FALSE(without->get_bypass());
  EXPECT_TRUE(without_host->events.empty());
  EXPECT_FALSE(std::dynamic_pointer_cast<cparameter_boolean_v1>(without->get_parameter(0))->get_value());

  // The fixture's component does have a flagged bypass parameter, so one param-changed event
  // carrying the uid of Bypass is expected.
  fixture f;
  EXPECT_TRUE(f.component->has_bypass());
  f.component->set_bypass(true);
  EXPECT_TRUE(f.component->get_bypass());
  ASSERT_EQ(f.host->events.size(), 1u);
  EXPECT_EQ(f.host->events[0].type, event_param_changed);
  EXPECT_EQ(f.host->events[0].id, uid("Bypass"));
}

TEST(Component, CancelSendsNineBeforeRestoredValues) {
  fixture f;
  // The snapshot is taken before Mode changes, so cancel_effect can bring Mode back to -1.
  f.component->save_cancel_state();
  f.param<cparameter_integral_v1>("Mode")->set_value(3, false);
  f.host->events.clear();
  // The expected order is the cancel event first, then param-changed events for the restored
  // values.
  f.component->cancel_effect();
  ASSERT_FALSE(f.host->events.empty());
  EXPECT_EQ(f.host->events[0].type, event_cancel_effect);
  EXPECT_EQ(f.host->events[1].type, event_param_changed);
  EXPECT_EQ(f.param<cparameter_integral_v1>("Mode")->get_value(), -1);
}

TEST(Component, ResetRestoresTheInitialStateExactly) {
  fixture f;
  // get_state is compared whole with ==, so reset must restore every field exactly, including all
  // four color channels.
  const auto initial = f.component->get_state();
  f.param<cparameter_continuous_v1>("Gain")->set_value(0.9f, false);
  f.param<cparameter_color_v1>("Tint")->set_value({0.1f, 0.2f, 0.3f, 0.4f}, false);
  f.component->reset_to_default();
  EXPECT_EQ(f.component->get_state(), initial);
}

// A view whose destruction is recorded into the host's event list, so that the order of
// "view released" and event 1 can be checked.
class dying_view : public test::fake_view {
 public:
  // Keeps a raw host pointer; the view is destroyed inside terminate while the fixture still owns
  // the host. Its destructor logs type 1000 as a marker.
  explicit dying_view(test::recording_host* h) : host(h) {}
  ~dying_view() override { host->events.push_back({1000, invalid_uid}); }
  test::recording_host* host;
};

TEST(Component, TerminateReleasesViewThenSendsOneThenDropsEverything) {
  fixture f;
  f.component->attach_view(std::make_shared<dying_view>(f.host.get()));
  // A weak pointer shows whether terminate drops the component's last reference to the parameter.
  std::weak_ptr<iparameter_v1> gain = f.component->get_parameter("Gain");
  f.component->terminate();
  // The marker 1000 coming before event_terminate shows that the view is released before the host
  // is told.
  EXPECT_EQ(f.host->types(), (std::vector<std::uint32_t>{1000, event_terminate}));
  EXPECT_EQ(f.component->get_host(), nullptr);
  EXPECT_EQ(f.component->get_parameter_count(), 0);
  EXPECT_TRUE(gain.expired());
  // The host is already null here, so the count must stay at the two events from the first call.
  f.component->terminate();  // a second call does nothing
  EXPECT_EQ(f.host->events.size(), 2u);
}

TEST(Component, WorksWithoutAView) {
  fixture f;
  f.param<cparameter_continuous_v1>("Gain")->set_value(0.7f, false);
  // With no view attached, save_state(true) returns 0, and the undo and redo after it must not
  // disturb the value set directly.
  EXPECT_EQ(f.component->save_state(true), 0);
  f.component->undo();
  f.component->redo();
  EXPECT_EQ(f.param<cparameter_continuous_v1>("Gain")->get_value(), 0.7f);
}

TEST(Component, BasePixelOperationLeavesTheOutputAlone) {
  // A bare component that is never initialized and has no host; process_pixel must leave the
  // output untouched.
  ccomponent_v1 c;
  argb_float out{9, 9, 9, 9};
  c.process_pixel(0, 0, {1, 0, 0, 0}, out);
  EXPECT_EQ(out, (argb_float{9, 9, 9, 9}));
}

}  // namespace
}  // namespace kv1
