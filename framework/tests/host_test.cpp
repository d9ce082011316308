/*
 * Checks chost_v1, the default host: the fixed identity it reports, the dirty and legacy-parameter
 * flags it derives from events passed to notify, and that notify forwards each event to the
 * component. Most tests send events straight to notify rather than going through parameters.
 */
#include <gtest/gtest.h>

#include "test_support.h"

namespace kv1 {
namespace {

using test::fixture;

// Built with an empty weak pointer, so every answer here comes from the host alone.
TEST(DefaultHost, IdentityAnswers) {
  chost_v1 h{std::weak_ptr<icomponent_v1>()};
  EXPECT_EQ(h.get_type(), 0);
  EXPECT_EQ(h.get_vendor(), "Korvane");
  EXPECT_EQ(h.get_name(), "KV Default Host V1");
  EXPECT_EQ(h.get_version().major, 3u);
  EXPECT_EQ(h.get_version().minor, 4u);
  EXPECT_EQ(h.get_language(), language_english);
  EXPECT_EQ(h.get_project_info().second, 24u);
  void* window = reinterpret_cast<void*>(0x1234);
  // get_host_window returns false and leaves the out-pointer unchanged, and the sentinel address
  // is never dereferenced.
  EXPECT_FALSE(h.get_host_window(&window));
  EXPECT_EQ(window, reinterpret_cast<void*>(0x1234));
  param_argb c{1, 0.5f, 0.5f, 0.5f};
  // No conversion happens: the call returns false and the red channel keeps its 0.5.
  EXPECT_FALSE(h.convert_to_working_color_profile(c));
  EXPECT_EQ(c.r, 0.5f);
}

TEST(DefaultHost, DirtyFlagFollowsChangesAndRenderSetup) {
  fixture f;
  EXPECT_FALSE(f.host->has_legacy_parameters());
  // A render-setup event clears the dirty flag, a change made with from_host true sets it, and the
  // next render setup clears it again.
  f.host->notify(event{event_render_setup, invalid_uid, {}, {}});
  EXPECT_FALSE(f.host->component_is_dirty());
  f.param<cparameter_integral_v1>("Mode")->set_value(2, true);
  EXPECT_TRUE(f.host->component_is_dirty());
  f.host->notify(event{event_render_setup, invalid_uid, {}, {}});
  EXPECT_FALSE(f.host->component_is_dirty());
  // schedule_render returns true, marks the component dirty and forwards event_schedule_render,
  // which shows up as the last event the component received.
  EXPECT_TRUE(f.host->schedule_render());
  EXPECT_TRUE(f.host->component_is_dirty());
  EXPECT_EQ(f.component->received().back(), event_schedule_render);
}

TEST(DefaultHost, LegacyFlagSetByUnknownParameterClearedByInitialize) {
  fixture f;
  // An unknown-parameter event sets the legacy flag, and a later initialize event clears it.
  f.host->notify(event{event_unknown_parameter, uid("Old"), {}, {}});
  EXPECT_TRUE(f.host->has_legacy_parameters());
  f.host->notify(event{event_initialize, invalid_uid, {}, {}});
  EXPECT_FALSE(f.host->has_legacy_parameters());
}

TEST(DefaultHost, LegacyFlagStartsFalseWithoutAnyEvent) {
  chost_v1 h{std::weak_ptr<icomponent_v1>()};
  EXPECT_FALSE(h.has_legacy_parameters());
  EXPECT_FALSE(h.component_is_dirty());
}

TEST(DefaultHost, AfterComponentIsGoneFlagsStillUpdate) {
  auto host = std::make_shared<chost_v1>(std::weak_ptr<icomponent_v1>());
  {
    auto c = std::make_shared<test::test_component>();
    // Reassigning the host leaves it as the only link to the component, which dies at the closing
    // brace; notify must still set the dirty flag with the component gone.
    host = std::make_shared<chost_v1>(c);
  }
  host->notify(event{event_param_changed, uid("Gain"), {}, {}});
  EXPECT_TRUE(host->component_is_dirty());
}

TEST(DefaultHost, ForwardsEveryEventToTheComponent) {
  fixture f;
  // Types are forwarded unchanged and in order, including 42, which has no named constant here.
  for (std::uint32_t t : {1u, 4u, 6u, 7u, 9u, 42u}) f.host->notify(event{t, invalid_uid, {}, {}});
  EXPECT_EQ(f.component->received(), (std::vector<std::uint32_t>{1, 4, 6, 7, 9, 42}));
}

}  // namespace
}  // namespace kv1
