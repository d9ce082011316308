/*
 * Tests the host object that sits between a component and the host. It covers language from the
 * locale, the fixed identity values, the queue of parameters changed inside the plug-in, the dirty
 * flag for changes made by the host, event forwarding and the enabled bits. Each test builds an
 * instance, which pairs a test component with its host object, initialises it in the constructor
 * and terminates it in the destructor. The queue is read by popping until -1.
 */
#include <kv1/aex_host_interface.h>
#include <kv1/parameter.h>
#include <kv1/strings.h>
#include <kv1_test_component.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

namespace {

using kv1::aex_host_interface;
using kv1::test::test_component;

// component is declared before host, so host is constructed from a component that already exists.
struct instance {
  std::shared_ptr<kv1::icomponent_v1> component = std::make_shared<test_component>();
  std::shared_ptr<aex_host_interface> host = std::make_shared<aex_host_interface>(component);

  instance() { component->initialize(host); }
  ~instance() { component->terminate(); }

  void set_gain(float v, bool from_host) {
    std::dynamic_pointer_cast<kv1::cparameter_continuous_v1>(component->get_parameter(test_component::gain))
        ->set_value(v, from_host);
  }
  std::vector<int> drain() {
    std::vector<int> order;
    // pop_dirty_param returns -1 once the queue is empty, which ends the loop.
    for (int i = host->pop_dirty_param(); i != -1; i = host->pop_dirty_param()) order.push_back(i);
    return order;
  }
};

TEST(AexHostInterface, LanguageFromLocaleCode) {
  const struct {
    const char* code;
    kv1::language_id expected;
  } cases[] = {{"de", kv1::language_german},    {"en", kv1::language_english}, {"fr", kv1::language_english},
               {"deen", kv1::language_english}, {"xde", kv1::language_german}, {"", kv1::language_english}};
  // 'deen' gives English and 'xde' gives German, so the language is not taken from the code's
  // first two letters.
  for (const auto& c : cases) EXPECT_EQ(kv1::language_of_code(c.code), c.expected) << c.code;
  // The host object reads the user's locale by the same rule.
  const char* saved = std::getenv("LC_ALL");
  const std::string keep = saved ? saved : "";
  instance i;
  for (const auto& c : cases) {
    // The empty code is skipped, since a region and encoding alone make no locale name; the others
    // get '_CH.UTF-8' appended, as in a real locale name.
    if (*c.code == '\0') continue;
    ::setenv("LC_ALL", (std::string(c.code) + "_CH.UTF-8").c_str(), 1);
    EXPECT_EQ(i.host->get_language(), c.expected) << c.code;
  }
  if (saved)
    ::setenv("LC_ALL", keep.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
}

TEST(AexHostInterface, IdentityOfTheHostApplication) {
  instance i;
  // host_type is a static of the class, so setting it changes what every host object reports.
  aex_host_interface::host_type = kv1::host_type_premiere;
  EXPECT_EQ(i.host->get_type(), kv1::host_type_premiere);
  aex_host_interface::host_type = kv1::host_type_unknown;
  EXPECT_EQ(i.host->get_type(), kv1::host_type_unknown);
  EXPECT_EQ(i.host->get_vendor(), "Adobe");
  EXPECT_EQ(i.host->get_name(), "Host");
  const kv1::version v = i.host->get_version();
  EXPECT_EQ((std::array<std::uint32_t, 4>{v.major, v.minor, v.patch, v.build}),
            (std::array<std::uint32_t, 4>{1, 0, 0, 0}));
  void* window = &i;
  EXPECT_FALSE(i.host->get_host_window(&window));
  EXPECT_EQ(window, &i) << "no window: the out pointer is not written";
}

TEST(AexHostInterface, ChangesInsideThePluginQueueOnceInAscendingOrder) {
  instance i;
  // Index 5 is set twice and the indices arrive unsorted. Setting a parameter to its own value
  // still queues it, and the queue keeps each index once and returns them smallest first.
  for (int idx : {5, 2, 5, 1}) {
    auto p = i.component->get_parameter(idx);
    p->set_param_value(p->get_param_value(), false);
  }
  EXPECT_EQ(i.drain(), (std::vector<int>{1, 2, 5}));
  EXPECT_EQ(i.host->pop_dirty_param(), -1);
}

TEST(AexHostInterface, HostChangesAreNotQueuedButMakeTheComponentDirty) {
  instance i;
  // After a render set-up event the component must not be dirty, which gives the checks below a
  // clean start.
  i.host->notify({kv1::event_render_setup, kv1::invalid_uid, {}, {}});
  ASSERT_FALSE(i.host->component_is_dirty());
  // A change from the host queues nothing and only sets the dirty flag. The plug-in's own change
  // to the same parameter is queued.
  i.set_gain(0.5f, true);
  EXPECT_TRUE(i.drain().empty());
  EXPECT_TRUE(i.host->component_is_dirty());
  i.set_gain(0.6f, false);
  EXPECT_EQ(i.drain(), std::vector<int>{test_component::gain});
}

TEST(AexHostInterface, EventsReachTheComponent) {
  instance i;
  auto* c = static_cast<test_component*>(i.component.get());
  const int before = c->events_of(kv1::event_render);
  i.host->notify({kv1::event_render, kv1::invalid_uid, {}, {}});
  EXPECT_EQ(c->events_of(kv1::event_render), before + 1);
}

TEST(AexHostInterface, EnabledBitsFollowTheParameters) {
  auto component = std::make_shared<test_component>();
  auto host = std::make_shared<aex_host_interface>(component);
  // Before the component's initialisation there are no bits to change.
  host->notify({kv1::event_param_enabled_changed, kv1::uid("Gain"), {}, {}});
  // Before initialisation the host has no parameters, so the event leaves the bits empty instead
  // of failing.
  EXPECT_TRUE(host->enabled_bits().empty());

  component->initialize(host);
  // After initialisation there is one bit per parameter, and all of them are on.
  EXPECT_EQ(host->enabled_bits(), std::vector<bool>(test_component::parameter_count, true));
  component->get_parameter(test_component::invert)->set_enabled(false);
  std::vector<bool> expected(test_component::parameter_count, true);
  expected[test_component::invert] = false;
  EXPECT_EQ(host->enabled_bits(), expected);
  component->terminate();
}

}  // namespace
