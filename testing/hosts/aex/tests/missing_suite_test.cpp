// Hosts that lack a suite. Every command of both host modes runs with each suite the adapter
// asks for withheld in turn: a command that needs the suite ends with the suite handler's
// error and logs that once, one that can do without it succeeds, nothing the host lent is
// kept, and nothing ends the host's process.
#include <kv1_test_log_capture.h>
#include <kv1_test_component.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support.h"

namespace {

using aex_sim::host_mode;
using aex_sim::world;
using aex_sim::testing::expect_context_released;
using aex_sim::testing::session;
using kv1::test::test_component;

struct suite_case {
  const char* label;
  const char* name;
  int version;
  // The adapter does without it: the Effect UI suite only names the options button, and
  // without the PF World Suite the deep flag tells a frame's depth.
  bool optional;
};

const suite_case suites[] = {
    {"Handle2", kPFHandleSuite, kPFHandleSuiteVersion2, false},
    {"ANSI1", kPFANSISuite, kPFANSISuiteVersion1, false},
    {"EffectUI1", kPFEffectUISuite, kPFEffectUISuiteVersion1, true},
    {"ParamUtils3", kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, false},
    {"PFWorld2", kPFWorldSuite, kPFWorldSuiteVersion2, true},
    {"ColorSettings3", kPFColorSettingsSuite, kPFColorSettingsSuiteVersion3, false},
    {"PFInterface1", kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, false},
    {"World3", kAEGPWorldSuite, kAEGPWorldSuiteVersion3, false},
    {"Effect1", kAEGPEffectSuite, kAEGPEffectSuiteVersion1, false},
    {"Effect2", kAEGPEffectSuite, kAEGPEffectSuiteVersion2, false},
    {"Stream7", kAEGPStreamSuite, kAEGPStreamSuiteVersion7, false},
    {"Stream9", kAEGPStreamSuite, kAEGPStreamSuiteVersion9, false},
    {"DynamicStream5", kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion5, false},
    {"Item13", kAEGPItemSuite, kAEGPItemSuiteVersion13, false},
    {"LayerRenderOptions2", kAEGPLayerRenderOptionsSuite, kAEGPLayerRenderOptionsSuiteVersion2, false},
    {"Render5", kAEGPRenderSuite, kAEGPRenderSuiteVersion5, false},
    {"Render8", kAEGPRenderSuite, kAEGPRenderSuiteVersion8, false},
};

constexpr int steps = test_component::steps + 1;

// One instance with a frame at the current time, and the frames a render uses.
struct fixture {
  session s;
  int instance;
  world current{12, 8, false, 4};
  world input{12, 8, false};
  world output{12, 8, false};
  std::unique_ptr<aex_sim::host::frame> frame;
  int extra = -1;
  double steps_value = 25;

  explicit fixture(host_mode mode) : s(AEX_TEST_BUNDLE, mode), instance(s.h.new_instance()) {
    current.fill_pattern(4);
    input.fill_pattern(9);
    s.h.set_current_frame(instance, &current);
    // An instance for set-down, so that the others keep theirs.
    extra = s.h.new_instance();
  }
};

struct command_case {
  const char* name;
  const char* logged_as;  // the name the adapter's log gives the command
  std::function<PF_Err(fixture&)> run;
};

// In the order a host sends them: the frame commands one after the other, the set-downs
// last.
const command_case commands[] = {
    {"About", "About",
     [](fixture& f) {
       std::string text;
       return f.s.h.about(text);
     }},
    {"GlobalSetup", "Global set-up", [](fixture& f) { return f.s.h.global_setup(); }},
    {"ParamsSetup", "Parameter set-up", [](fixture& f) { return f.s.h.params_setup(); }},
    {"SequenceSetup", "Sequence set-up",
     [](fixture& f) {
       PF_Err err = PF_Err_NONE;
       f.s.h.new_instance(&err);
       return err;
     }},
    {"SequenceResetup", "Sequence re-set-up", [](fixture& f) { return f.s.h.resetup(f.instance); }},
    {"SequenceFlatten", "Sequence flatten", [](fixture& f) { return f.s.h.flatten(f.instance); }},
    {"DoDialog", "Dialog", [](fixture& f) { return f.s.h.do_dialog(f.instance); }},
    {"FrameSetup", "Frame set-up",
     [](fixture& f) {
       PF_Err err = PF_Err_NONE;
       f.frame = f.s.h.begin_frame(f.instance, f.input, f.output, &err);
       return err;
     }},
    {"Render", "Render", [](fixture& f) { return f.s.h.render_frame(*f.frame, 2); }},
    {"FrameSetdown", "Frame set-down", [](fixture& f) { return f.s.h.end_frame(*f.frame); }},
    // The component changes other parameters on this one: they go back to the host.
    {"UserChangedParam", "User changed parameter",
     [](fixture& f) {
       f.steps_value = f.steps_value == 25 ? 30 : 25;
       return f.s.h.user_change(f.instance, steps, f.steps_value);
     }},
    {"UpdateParamsUI", "Parameter UI update", [](fixture& f) { return f.s.h.update_params_ui(f.instance); }},
    {"SequenceSetdown", "Sequence set-down", [](fixture& f) { return f.s.h.setdown(f.extra); }},
    {"GlobalSetdown", "Global set-down", [](fixture& f) { return f.s.h.global_setdown(); }},
};

class MissingSuite : public ::testing::TestWithParam<std::tuple<host_mode, suite_case>> {
 protected:
  // The dialog's editor cannot open without a display; the command still takes its context.
  void SetUp() override { unsetenv("DISPLAY"); }
};

TEST_P(MissingSuite, EveryCommandAnswersWithAnErrorCodeAndGivesBackWhatItTook) {
  const auto [mode, suite] = GetParam();
  fixture f(mode);
  f.s.h.withhold_suite(suite.name, suite.version);
  for (const command_case& c : commands) {
    SCOPED_TRACE(c.name);
    const std::size_t asked = f.s.h.times_asked(suite.name, suite.version);
    kv1::test::clear_log();
    const PF_Err err = c.run(f);
    const bool needed = f.s.h.times_asked(suite.name, suite.version) > asked && !suite.optional;
    // A missing suite ends every command with its code, the set-downs' included.
    const PF_Err expected = needed ? PF_Err_BAD_CALLBACK_PARAM : PF_Err_NONE;
    EXPECT_EQ(err, expected) << (needed ? "the command asked for the suite" : "the command did without it");
    // The failure is logged once, by the command's name; a command that did without the
    // suite logs no failure.
    const std::vector<std::string> lines = kv1::test::log_lines();
    const auto failures = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find(" failed") != std::string::npos;
    });
    EXPECT_EQ(failures, needed ? 1 : 0) << ::testing::PrintToString(lines);
    EXPECT_EQ(kv1::test::log_count(std::string(c.logged_as) + " failed: a suite is missing"), needed ? 1u : 0u)
        << ::testing::PrintToString(lines);
    expect_context_released(f.s.h);
  }
  f.s.h.offer_all_suites();
  f.frame.reset();
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<host_mode, suite_case>>& info) {
  return std::string(aex_sim::testing::mode_name(std::get<0>(info.param))) + "_" +
         std::get<1>(info.param).label;
}

INSTANTIATE_TEST_SUITE_P(EachSuite, MissingSuite,
                         ::testing::Combine(aex_sim::testing::both_hosts(), ::testing::ValuesIn(suites)),
                         case_name);

// The table above holds every suite the adapter asks for when all its commands run.
TEST(MissingSuiteTable, HoldsEverySuiteTheAdapterAsksFor) {
  std::set<std::pair<std::string, int>> table;
  for (const suite_case& s : suites) table.insert({s.name, s.version});
  for (const host_mode mode : {host_mode::after_effects, host_mode::premiere}) {
    unsetenv("DISPLAY");
    fixture f(mode);
    for (const command_case& c : commands) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.run(f), PF_Err_NONE);
    }
    for (const auto& [name, version] : f.s.h.suites_asked()) {
      EXPECT_EQ(table.count({name, version}), 1u) << name << " " << version << " is not in the table";
    }
    f.frame.reset();
  }
}

}  // namespace
