// Parameter description and the two-way synchronisation, through the test bundle.
#include <kv1_test_component.h>

#include <gtest/gtest.h>

#include <array>

#include "support.h"

namespace {

using aex_sim::host_mode;
using aex_sim::testing::session;
using kv1::test::test_component;

// Host indexes of the test component's parameters: the input layer comes first. Premiere
// adds the state hash after them.
enum {
  // Each host index is the component's zero-based index plus one, since the input layer takes host
  // index 0. The hash comes after every component parameter.
  bypass = test_component::bypass + 1,
  gain = test_component::gain + 1,
  invert = test_component::invert + 1,
  mode = test_component::mode + 1,
  steps = test_component::steps + 1,
  tint = test_component::tint + 1,
  hash = test_component::parameter_count + 1
};
// The number of descriptions After Effects receives. Premiere receives one more, the state hash.
constexpr std::size_t described = test_component::parameter_count;

TEST(ParamsSetup, AfterEffectsDescribesEveryParameterAndTheOptionsButton) {
  session s(AEX_TEST_BUNDLE, host_mode::after_effects);
  const auto& d = s.h.described();
  ASSERT_EQ(d.size(), described);
  // num_params counts the input layer as well, so it is one more than the descriptions.
  EXPECT_EQ(s.h.last_out().num_params, static_cast<A_long>(described + 1));
  EXPECT_EQ(s.h.options_button_name(), "Open GUI");
  EXPECT_EQ(s.h.ui_registrations(), 1);
  EXPECT_EQ(s.h.ui_info().events, PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER | PF_CustomEFlag_EFFECT);

  const struct {
    const char* name;
    PF_ParamType type;
    PF_ParamUIFlags ui_flags;
  } expected[] = {{"Bypass", PF_Param_CHECKBOX, PF_PUI_NO_ECW_UI},
                  {"Gain", PF_Param_FLOAT_SLIDER, 0},
                  {"Invert", PF_Param_CHECKBOX, 0},
                  {"Mode", PF_Param_POPUP, PF_PUI_NO_ECW_UI},
                  {"Steps", PF_Param_SLIDER, 0},
                  {"Tint", PF_Param_COLOR, 0},
                  {"Secret Level", PF_Param_FLOAT_SLIDER, PF_PUI_NO_ECW_UI},
                  {"Secret Color", PF_Param_COLOR, PF_PUI_NO_ECW_UI}};
  // The table must list exactly one entry per component parameter, in description order.
  static_assert(std::size(expected) == described);
  for (std::size_t i = 0; i < d.size(); ++i) {
    EXPECT_EQ(d[i].name, expected[i].name);
    EXPECT_EQ(d[i].def.param_type, expected[i].type) << d[i].name;
    EXPECT_EQ(d[i].def.ui_flags, expected[i].ui_flags) << d[i].name;
    // Each parameter's id is its zero-based position in the description order.
    EXPECT_EQ(d[i].def.uu.id, static_cast<A_long>(i));
    EXPECT_EQ(d[i].def.flags, PF_ParamFlag_SUPERVISE);
  }
  EXPECT_EQ(d[0].box_name, "On");
  EXPECT_EQ(d[gain - 1].def.u.fs_d.valid_max, 2.0f);
  EXPECT_EQ(d[gain - 1].def.u.fs_d.value, 1.0);
  EXPECT_EQ(d[gain - 1].def.u.fs_d.precision, 2);
  // Six choices for the values -1 to 4. Popup items start at 1, so the default item 1 stands for
  // -1.
  EXPECT_EQ(d[mode - 1].popup_names, "-1|0|1|2|3|4");
  EXPECT_EQ(d[mode - 1].def.u.pd.num_choices, 6);
  EXPECT_EQ(d[mode - 1].def.u.pd.value, 1);
  EXPECT_EQ(d[steps - 1].def.u.sd.valid_max, 31);
  const PF_Pixel tint_default = d[tint - 1].def.u.cd.value;
  // PF_Pixel fields are read in alpha, red, green, blue order.
  EXPECT_EQ((std::array<int, 4>{tint_default.alpha, tint_default.red, tint_default.green, tint_default.blue}),
            (std::array<int, 4>{255, 127, 63, 0}));
}

TEST(ParamsSetup, PremiereAddsTheHiddenStateHashInsteadOfTheButton) {
  session s(AEX_TEST_BUNDLE, host_mode::premiere);
  const auto& d = s.h.described();
  ASSERT_EQ(d.size(), described + 1);
  // Input layer, the component's parameters, then the hash: parameter_count + 2 in all.
  EXPECT_EQ(s.h.last_out().num_params, hash + 1);
  EXPECT_EQ(s.h.options_button_name(), "");
  EXPECT_EQ(s.h.ui_registrations(), 0);
  const auto& h = d[hash - 1];
  EXPECT_EQ(h.name, "ComponentStateHash");
  EXPECT_EQ(h.def.param_type, PF_Param_SLIDER);
  EXPECT_EQ(h.def.ui_flags, PF_PUI_NO_ECW_UI);
  // The hash takes the id that follows the last component parameter.
  EXPECT_EQ(h.def.uu.id, hash - 1);
  // The slider's range of 0 to 32767 matches the 0x7FFF mask the hash value is cut to.
  EXPECT_EQ(h.def.u.sd.valid_max, 32767);
  EXPECT_EQ(h.def.u.sd.value, 0);
}

TEST(ParamsSetup, MissingEffectUISuiteIsShownAndTheRestDescribed) {
  aex_sim::host h(AEX_TEST_BUNDLE, host_mode::after_effects);
  h.withhold_suite(kPFEffectUISuite, kPFEffectUISuiteVersion1);
  ASSERT_EQ(h.params_setup(), PF_Err_NONE);
  // A missing Effect UI suite sets an error message for display, but the command still succeeds
  // and describes every parameter.
  EXPECT_NE(h.last_out().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
  EXPECT_STREQ(h.last_out().return_msg, "Couldn't load Effect UI suite.");
  EXPECT_EQ(h.described().size(), described);
  EXPECT_TRUE(h.suites_balanced());
}

TEST(ParamsSetup, FailedAddParamEndsTheCommandWithItsError) {
  aex_sim::host h(AEX_TEST_BUNDLE, host_mode::after_effects);
  h.fail_add_param_at(2);
  // Adding parameters 0 and 1 succeeds and the third add fails, so two descriptions stay and the
  // add's error is the command's result.
  EXPECT_EQ(h.params_setup(), PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(h.described().size(), 2u);
  EXPECT_TRUE(h.suites_balanced());
}

struct Sync : ::testing::TestWithParam<host_mode> {
  // Members start in declaration order: the session first, then the host reference, then the
  // instance that uses it. The destructor sets the instance down.
  session s{AEX_TEST_BUNDLE, GetParam()};
  aex_sim::host& h = s.h;
  int i = h.new_instance();
  ~Sync() override { h.setdown(i); }

  std::vector<std::uint8_t> state() {
    // Flatten writes the component's current state into the sequence bytes. The bytes before the
    // state offset are cut off.
    EXPECT_EQ(h.flatten(i), PF_Err_NONE);
    const std::vector<std::uint8_t> b = h.sequence_bytes(i);
    return {b.begin() + aex_sim::testing::sequence::state, b.end()};
  }
  // The value a host parameter's record holds in the component's state.
  template <class T>
  T record_value(int host_index) {
    using namespace aex_sim::testing;
    // Reads a T at the record for host_index - 1, plus the value offset inside that record.
    return kv1::test::field<T>(
        state(), state_block::record(static_cast<std::size_t>(host_index - 1)) + param_record::value);
  }
};

TEST_P(Sync, HostValuesReachTheComponent) {
  ASSERT_EQ(h.user_change(i, gain, 0.375), PF_Err_NONE);
  EXPECT_EQ(record_value<float>(gain), 0.375f);
  ASSERT_EQ(h.user_change(i, mode, 3), PF_Err_NONE);
  // Item n stands for min + n - 1: item 3 with min -1 gives 1.
  EXPECT_EQ(record_value<std::int32_t>(mode), 1) << "popup item 3 from min -1 is 1";
  ASSERT_EQ(h.user_change(i, steps, 12), PF_Err_NONE);
  EXPECT_EQ(record_value<std::int32_t>(steps), 12);
  ASSERT_EQ(h.user_change(i, invert, 1), PF_Err_NONE);
  EXPECT_EQ(record_value<std::uint8_t>(invert), 1);
  ASSERT_EQ(h.user_change_color(i, tint, {255, 127, 0, 51}), PF_Err_NONE);
  const auto c = record_value<std::array<float, 4>>(tint);
  // Each 8-bit channel becomes channel / 255 as a float, in the order it was given.
  EXPECT_EQ(c, (std::array<float, 4>{1.0f, 127 / 255.0f, 0.0f, 51 / 255.0f}));
  ASSERT_EQ(h.user_change(i, gain, 1000.0), PF_Err_NONE);
  // 1000 is above valid_max 2.0, so the record holds 2.0.
  EXPECT_EQ(record_value<float>(gain), 2.0f) << "clamped to the parameter's range";
}

TEST_P(Sync, HostChangesAreNotWrittenBack) {
  h.clear_records();
  ASSERT_EQ(h.user_change(i, gain, 0.2), PF_Err_NONE);
  // A value that came from the host is neither written back to a stream nor flagged as changed.
  EXPECT_TRUE(h.stream_writes().empty());
  EXPECT_EQ(h.param(i, gain).uu.change_flags, 0);
}

TEST_P(Sync, ComponentChangesAreWrittenBackInAscendingOrder) {
  h.clear_records();
  // Steps 30 makes the component change gain, invert, mode and tint. Bypass stays as it was.
  ASSERT_EQ(h.user_change(i, steps, 30), PF_Err_NONE);  // the component changes 4 others

  EXPECT_EQ(h.param(i, gain).u.fs_d.value, 1.5);
  EXPECT_EQ(h.param(i, invert).u.bd.value, 1);
  EXPECT_EQ(h.param(i, mode).u.pd.value, 4);
  const PF_Pixel t = h.param(i, tint).u.cd.value;
  EXPECT_EQ((std::array<int, 4>{t.alpha, t.red, t.green, t.blue}), (std::array<int, 4>{255, 0, 255, 127}));
  for (int index : {gain, invert, mode, tint}) {
    EXPECT_EQ(h.param(i, index).uu.change_flags, PF_ChangeFlag_CHANGED_VALUE) << index;
  }
  EXPECT_EQ(h.param(i, bypass).uu.change_flags, 0);

  const std::vector<aex_sim::stream_write> writes = h.stream_writes();
  if (GetParam() == host_mode::premiere) {
    // No AEGP effects: only the records change, and the state hash follows the state.
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(h.param(i, hash).uu.change_flags, PF_ChangeFlag_CHANGED_VALUE);
    std::uint64_t sum = 0;
    for (std::uint8_t b : state()) sum += b;
    // The hash is the byte sum of the state masked to 15 bits. For example, a sum of 40000 gives
    // 40000 & 32767 = 7232.
    EXPECT_EQ(h.param(i, hash).u.sd.value, static_cast<A_long>(sum & 0x7FFF));
    return;
  }
  // One stream write per changed parameter, in ascending host index order: gain, invert, mode,
  // tint.
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[0].index, gain);
  EXPECT_EQ(writes[0].value.one_d, 1.5);
  EXPECT_EQ(writes[1].index, invert);
  // The checkbox value is only checked for a range of 1 to 256, not for one exact number.
  EXPECT_GE(writes[1].value.one_d, 1.0);
  EXPECT_LE(writes[1].value.one_d, 256.0);
  EXPECT_EQ(writes[2].index, mode);
  EXPECT_EQ(writes[2].value.one_d, 4.0);
  EXPECT_EQ(writes[3].index, tint);
  EXPECT_EQ(writes[3].value.color.redF, 0.0);
  EXPECT_EQ(writes[3].value.color.greenF, 1.0);
  EXPECT_EQ(writes[3].value.color.blueF, 0.5);
  // Every stream and effect taken for the writes must be released again.
  EXPECT_EQ(h.live_streams(), 0u);
  EXPECT_EQ(h.live_effects(), 0u);
}

TEST_P(Sync, CheckboxSwitchedOffWritesZero) {
  ASSERT_EQ(h.user_change(i, invert, 1), PF_Err_NONE);
  h.clear_records();
  ASSERT_EQ(h.user_change(i, steps, 25), PF_Err_NONE);  // toggles Invert off inside
  EXPECT_EQ(h.param(i, invert).u.bd.value, 0);
  if (GetParam() == host_mode::after_effects) {
    const auto writes = h.stream_writes();
    ASSERT_GE(writes.size(), 2u);
    // Gain is written first, so invert's write of 0 is the second one.
    EXPECT_EQ(writes[1].index, invert);
    EXPECT_EQ(writes[1].value.one_d, 0.0);
  }
}

TEST_P(Sync, UpdateParamsUIShowsAndHidesAfterTheEnabledFlags) {
  ASSERT_EQ(h.user_change(i, steps, 30), PF_Err_NONE);  // disables Invert
  h.clear_records();
  ASSERT_EQ(h.update_params_ui(i), PF_Err_NONE);
  EXPECT_NE(h.last_out().out_flags & PF_OutFlag_REFRESH_UI, 0);
  if (GetParam() == host_mode::premiere) {
    const auto updates = h.ui_updates();
    // Premiere gets one UI update per described parameter, in order, and only invert is marked
    // invisible.
    ASSERT_EQ(updates.size(), described);
    for (int k = 1; k <= static_cast<int>(described); ++k) {
      EXPECT_EQ(updates[k - 1].index, k);
      EXPECT_EQ((updates[k - 1].ui_flags & PF_PUI_INVISIBLE) != 0, k == invert) << k;
    }
    EXPECT_NE(h.param(i, invert).ui_flags & PF_PUI_INVISIBLE, 0);
  } else {
    const auto flags = h.dynamic_flags();
    ASSERT_EQ(flags.size(), described);
    for (int k = 1; k <= static_cast<int>(described); ++k) {
      EXPECT_EQ(flags[k - 1].index, k);
      // After Effects gets a HIDDEN dynamic stream flag for every parameter, set only on invert.
      EXPECT_EQ(flags[k - 1].flag, AEGP_DynStreamFlag_HIDDEN);
      EXPECT_EQ(flags[k - 1].set, k == invert) << k;
    }
  }
  ASSERT_EQ(h.user_change(i, steps, 3), PF_Err_NONE);  // enables it again
  h.clear_records();
  ASSERT_EQ(h.update_params_ui(i), PF_Err_NONE);
  if (GetParam() == host_mode::premiere) {
    EXPECT_EQ(h.param(i, invert).ui_flags & PF_PUI_INVISIBLE, 0);
  } else {
    // Once invert is enabled again its HIDDEN flag is cleared.
    EXPECT_FALSE(h.dynamic_flags().at(invert - 1).set);
  }
}

TEST_P(Sync, UserChangeWithoutExtraOrWithABadIndexChangesNothing) {
  const std::vector<std::uint8_t> before = state();
  // A null extra block, and indexes -1, 99 and 1 << 30 that match no parameter, each succeed and
  // leave the component state byte for byte unchanged.
  EXPECT_EQ(h.command(PF_Cmd_USER_CHANGED_PARAM, i, nullptr), PF_Err_NONE);
  for (A_long bad : {-1, 99, 1 << 30}) {
    PF_UserChangedParamExtra extra{bad};
    EXPECT_EQ(h.command(PF_Cmd_USER_CHANGED_PARAM, i, &extra), PF_Err_NONE);
  }
  EXPECT_EQ(state(), before);
}

INSTANTIATE_TEST_SUITE_P(Hosts, Sync, aex_sim::testing::both_hosts(),
                         aex_sim::testing::host_param_name());

// After Effects: a parameter whose stream the host cannot find still has its effect
// disposed, and that disposal is the command's result.
TEST(SyncAfterEffects, UpdateParamsUIReturnsTheDisposalResultWhenAStreamIsMissing) {
  session s(AEX_TEST_BUNDLE, host_mode::after_effects);
  const int i = s.h.new_instance();
  s.h.clear_records();
  s.h.fail_stream_lookups(true);
  // When every stream lookup fails the command still succeeds, the result of disposing the effect.
  EXPECT_EQ(s.h.update_params_ui(i), PF_Err_NONE);
  s.h.fail_stream_lookups(false);
  // No flag may be set, every effect and stream must be released, and a UI refresh is still
  // requested.
  EXPECT_TRUE(s.h.dynamic_flags().empty()) << "a flag was set on a stream the host never handed out";
  EXPECT_EQ(s.h.live_effects(), 0u);
  EXPECT_EQ(s.h.live_streams(), 0u);
  EXPECT_NE(s.h.last_out().out_flags & PF_OutFlag_REFRESH_UI, 0);
  s.h.setdown(i);
}

TEST(SyncAfterEffects, FailingStreamWritesStillEmptyTheQueue) {
  session s(AEX_TEST_BUNDLE, host_mode::after_effects);
  const int i = s.h.new_instance();
  s.h.fail_stream_writes(true);
  ASSERT_EQ(s.h.user_change(i, steps, 30), PF_Err_NONE);
  // A failed stream write still leaves the new value in the host's record.
  EXPECT_EQ(s.h.param(i, gain).u.fs_d.value, 1.5) << "the record still takes the value";
  s.h.fail_stream_writes(false);
  s.h.clear_records();
  ASSERT_EQ(s.h.user_change(i, bypass, 0), PF_Err_NONE);
  // A later change to bypass writes nothing, which shows the failed writes left nothing queued.
  EXPECT_TRUE(s.h.stream_writes().empty()) << "nothing stayed queued";
  EXPECT_EQ(s.h.live_streams(), 0u);
  s.h.setdown(i);
}

}  // namespace
