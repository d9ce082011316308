// The dialog command through the simulated host, with a component that has no editor view
// (the test bundle) and with the product where no window can be made: the context the
// command acquires for the editor (effect, rendered or checked-out input frame, output
// world, view transform) is given back in full, the sequence handle is unlocked again, and
// the state still goes into the sequence data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "support.h"

namespace {

using aex_sim::host_mode;
using aex_sim::world;
using aex_sim::testing::expect_context_released;
using aex_sim::testing::session;

class Dialog : public ::testing::TestWithParam<host_mode> {
 protected:
  void SetUp() override {
    // No window system: the editor's view cannot open, and the command must still finish.
    unsetenv("DISPLAY");
  }
};

TEST_P(Dialog, AcquiresTheInputFrameAndGivesEverythingBack) {
  for (const bool deep : {false, true}) {
    session s{AEX_TEST_BUNDLE, GetParam()};
    const int i = s.h.new_instance();
    world frame(64, 48, deep, 12);
    frame.fill_pattern(3);
    s.h.set_current_frame(i, &frame);
    const std::size_t grid_worlds = s.h.live_aegp_worlds();

    EXPECT_EQ(s.h.do_dialog(i), PF_Err_NONE);
    expect_context_released(s.h);
    EXPECT_EQ(s.h.live_aegp_worlds(), grid_worlds) << "an output world or receipt world was kept";
    if (GetParam() == host_mode::after_effects) {
      EXPECT_EQ(s.h.receipts_made(), 1u);
      EXPECT_EQ(s.h.checkouts_made(), 0u);
      // The colour grid went through the view's transform for the monitor colours.
      const auto calls = s.h.xform_calls();
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].type, AEGP_WorldType_32);
      EXPECT_EQ(calls[0].width, 5832);
      EXPECT_EQ(calls[0].height, 1);
      // Grid pixel 17 (blue level 255) shows as its square on the monitor: still 1.0;
      // pixel 1 (blue level 15) as (15/255)².
      const aex_sim::aegp_world* transformed = s.h.aegp_world_at(1);
      ASSERT_NE(transformed, nullptr);
      const float k = 0.003921569f;
      EXPECT_FLOAT_EQ(transformed->pixels[1].blue, (15 * k) * (15 * k));
    } else {
      EXPECT_EQ(s.h.checkouts_made(), 1u);
      EXPECT_EQ(s.h.receipts_made(), 0u);
      EXPECT_TRUE(s.h.xform_calls().empty());
    }
  }
}

// Frames of every depth the host may hand over, with their own row bytes: the output world
// the dialog makes in After Effects has the rendered world's type, and everything is given
// back.
TEST_P(Dialog, FramesOfEveryDepthAndLayoutAreTakenAndGivenBack) {
  const struct {
    aex_sim::depth d;
    AEGP_WorldType type;
    A_long padding;
    bool negative;
  } cases[] = {{aex_sim::depth::bits8, AEGP_WorldType_8, 4, true},
               {aex_sim::depth::bits16, AEGP_WorldType_16, 0, true},
               {aex_sim::depth::bits32, AEGP_WorldType_32, 16, false},
               {aex_sim::depth::bits32, AEGP_WorldType_32, 32, true}};
  for (const auto& c : cases) {
    session s{AEX_TEST_BUNDLE, GetParam()};
    s.h.keep_frame_layout(true);
    const int i = s.h.new_instance();
    world frame(40, 30, c.d, c.padding, c.negative);
    frame.fill_pattern(8);
    s.h.set_current_frame(i, &frame);
    const std::size_t grid_worlds = s.h.live_aegp_worlds();
    EXPECT_EQ(s.h.do_dialog(i), PF_Err_NONE);
    expect_context_released(s.h);
    EXPECT_EQ(s.h.live_aegp_worlds(), grid_worlds);
    if (GetParam() == host_mode::after_effects) {
      const aex_sim::aegp_world* output = s.h.aegp_world_at(s.h.aegp_worlds_created() - 1);
      ASSERT_NE(output, nullptr);
      EXPECT_EQ(output->type, c.type);
      EXPECT_EQ(output->width, 40);
      EXPECT_EQ(output->height, 30);
    }
  }
}

TEST_P(Dialog, WithoutAFrameAtTheCurrentTimeStillFlattensAndReturnsZero) {
  session s{AEX_TEST_BUNDLE, GetParam()};
  const int i = s.h.new_instance();
  // Spoil the stored state: the dialog's flatten must write it again.
  const auto spoiled = aex_sim::testing::spoil_sequence(s.h, i);
  EXPECT_EQ(s.h.do_dialog(i), PF_Err_NONE);
  expect_context_released(s.h);
  const auto after = s.h.sequence_bytes(i);
  ASSERT_EQ(s.h.flatten(i), PF_Err_NONE);
  EXPECT_EQ(after, s.h.sequence_bytes(i));
  EXPECT_NE(after, spoiled);
}

TEST_P(Dialog, AFailingOutputWorldLeavesNothingBehind) {
  session s{AEX_TEST_BUNDLE, GetParam()};
  const int i = s.h.new_instance();
  world frame(16, 16, false);
  s.h.set_current_frame(i, &frame);
  s.h.fail_world_new(true);
  EXPECT_EQ(s.h.do_dialog(i), PF_Err_NONE);
  s.h.fail_world_new(false);
  expect_context_released(s.h);
}

TEST_P(Dialog, AMissingSuiteEndsTheCommandWithItsCodeAndReleasesWhatWasTaken) {
  if (GetParam() != host_mode::after_effects) GTEST_SKIP() << "Premiere Pro has no render suite";
  session s{AEX_TEST_BUNDLE, GetParam()};
  const int i = s.h.new_instance();
  world frame(16, 16, false);
  s.h.set_current_frame(i, &frame);
  s.h.withhold_suite(kAEGPRenderSuite, kAEGPRenderSuiteVersion8);
  EXPECT_EQ(s.h.do_dialog(i), PF_Err_BAD_CALLBACK_PARAM);
  s.h.offer_all_suites();
  expect_context_released(s.h);
}

TEST_P(Dialog, WithoutAnActiveViewThereIsNoTransform) {
  if (GetParam() != host_mode::after_effects) GTEST_SKIP() << "views exist in After Effects";
  session s{AEX_TEST_BUNDLE, GetParam()};
  const int i = s.h.new_instance();
  s.h.set_active_item(false);
  EXPECT_EQ(s.h.do_dialog(i), PF_Err_NONE);
  EXPECT_TRUE(s.h.xform_calls().empty());
  expect_context_released(s.h);
}

INSTANTIATE_TEST_SUITE_P(BothHosts, Dialog, aex_sim::testing::both_hosts(),
                         aex_sim::testing::host_param_name());

}  // namespace
