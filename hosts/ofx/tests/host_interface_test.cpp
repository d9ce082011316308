#include "ofx_host_interface.h"

#include <kv1/parameter.h>
#include <kv1_test_component.h>

#include <ofxtest/bundle.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace kv1 {
namespace {

struct hosted {
  std::shared_ptr<test::test_component> component = std::make_shared<test::test_component>();
  std::shared_ptr<ofx_host_interface> host = std::make_shared<ofx_host_interface>(component);
  hosted() { component->initialize(host); }
};

TEST(OfxHostInterface, Identity) {
  hosted h;
  EXPECT_EQ(h.host->get_type(), host_type_ofx);
  EXPECT_EQ(h.host->get_vendor(), "OFX");
  EXPECT_EQ(h.host->get_name(), "OFX Host");
  const version v = h.host->get_version();
  EXPECT_EQ(v.major + v.minor + v.patch + v.build, 0u);
  void* window = &h;
  ofxtest::clear_log();
  EXPECT_FALSE(h.host->get_host_window(&window));
  EXPECT_EQ(window, &h);
  EXPECT_TRUE(ofxtest::log_contains("NSApplication sharedApplication returned nil."));
  EXPECT_FALSE(h.host->get_host_window(nullptr));
}

TEST(OfxHostInterface, LanguageFollowsTheLocale) {
  const char* saved = std::getenv("LC_ALL");
  const std::string keep = saved ? saved : "";
  const struct {
    const char* locale;
    language_id expected;
  } cases[] = {{"de_DE.UTF-8", language_german}, {"en_US.UTF-8", language_english},
               {"fr_FR.UTF-8", language_english}, {"C", language_english}};
  hosted h;
  for (const auto& c : cases) {
    ::setenv("LC_ALL", c.locale, 1);
    EXPECT_EQ(h.host->get_language(), c.expected) << c.locale;
  }
  if (saved) ::setenv("LC_ALL", keep.c_str(), 1);
  else ::unsetenv("LC_ALL");
}

TEST(OfxHostInterface, QueuesPluginChangesOnceInIndexOrder) {
  hosted h;
  using test::test_component;
  auto steps = std::dynamic_pointer_cast<cparameter_integral_v1>(
      h.component->get_parameter(test_component::steps));
  auto gain = std::dynamic_pointer_cast<cparameter_continuous_v1>(
      h.component->get_parameter(test_component::gain));
  steps->set_value(3, false);
  steps->set_value(4, false);
  gain->set_value(0.5f, true);  // from the host: not written back
  EXPECT_EQ(h.host->pop_dirty_param(), test_component::steps);
  EXPECT_EQ(h.host->pop_dirty_param(), -1);

  steps->set_value(1, false);
  gain->set_value(0.25f, false);
  EXPECT_EQ(h.host->pop_dirty_param(), test_component::gain);
  EXPECT_EQ(h.host->pop_dirty_param(), test_component::steps);
  EXPECT_EQ(h.host->pop_dirty_param(), -1);
  EXPECT_TRUE(h.host->component_is_dirty());
}

TEST(OfxHostInterface, EventsWithoutAComponentAreHarmless) {
  std::shared_ptr<ofx_host_interface> host;
  {
    hosted h;
    host = h.host;
  }
  host->notify(event{event_param_enabled_changed, uid("Gain"), {}, {}});
  host->notify(event{event_param_changed, uid("Gain"), {}, {}});
  EXPECT_EQ(host->pop_dirty_param(), -1);
  EXPECT_TRUE(host->component_is_dirty());
}

}  // namespace
}  // namespace kv1
