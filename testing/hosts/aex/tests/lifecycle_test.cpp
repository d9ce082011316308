// Global set-up and set-down, the About box, ignored commands and missing suites, through
// the test bundle.
#include <kv1_test_log_capture.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

using aex_sim::host;
using aex_sim::host_mode;
using aex_sim::testing::session;

// The exact out_flags and out_flags2 bit sets expected after global set-up, so any flag the bundle
// adds or drops fails the test.
constexpr A_long expected_out_flags = 0x6008430;
constexpr A_long expected_out_flags2 = 0x18008040;

class GlobalSetup : public ::testing::TestWithParam<host_mode> {};

TEST_P(GlobalSetup, DeclaresVersionAndFlags) {
  host h(AEX_TEST_BUNDLE, GetParam());
  ASSERT_EQ(h.global_setup(), PF_Err_NONE);
  EXPECT_EQ(h.last_out().my_version, 0x001A0000u);
  EXPECT_EQ(h.last_out().out_flags, expected_out_flags);
  EXPECT_EQ(h.last_out().out_flags2, expected_out_flags2);
  const std::size_t worlds = h.aegp_worlds_created();
  // Only After Effects mode makes AEGP worlds at global set-up: the colour grid and its
  // transformed copy. The other modes make none.
  EXPECT_EQ(worlds, GetParam() == host_mode::after_effects ? 2u : 0u);
  EXPECT_EQ(h.global_setdown(), PF_Err_NONE);
  // Global set-down must dispose every world that global set-up made.
  EXPECT_EQ(h.live_aegp_worlds(), 0u);
  EXPECT_TRUE(h.suites_balanced());
}

// All three host modes run, including the generic one that is neither After Effects nor Premiere.
INSTANTIATE_TEST_SUITE_P(Hosts, GlobalSetup,
                         ::testing::Values(host_mode::after_effects, host_mode::premiere, host_mode::other),
                         aex_sim::testing::host_param_name());

TEST(GlobalSetupAfterEffects, FillsTheColourGrid) {
  host h(AEX_TEST_BUNDLE, host_mode::after_effects);
  ASSERT_EQ(h.global_setup(), PF_Err_NONE);
  const aex_sim::aegp_world* grid = h.aegp_world_at(0);
  const aex_sim::aegp_world* transformed = h.aegp_world_at(1);
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(transformed, nullptr);
  for (const aex_sim::aegp_world* w : {grid, transformed}) {
    EXPECT_EQ(w->type, AEGP_WorldType_32);
    // 5832 is 18 * 18 * 18: every mix of 18 levels for each of three channels, laid out as one
    // row.
    EXPECT_EQ(w->width, 5832);
    EXPECT_EQ(w->height, 1);
  }
  // k is 1/255 as a float, so 15 * k is one grid step and 255 * k, step 17, is full intensity.
  const float k = 0.003921569f;
  const struct {
    int index;
    PF_PixelFloat expected;
  } cases[] = {{0, {1, 0, 0, 0}},
               {17, {1, 0, 0, 255 * k}},
               {18, {1, 0, 15 * k, 0}},
               {18 * 18, {1, 15 * k, 0, 0}},
               {5831, {1, 255 * k, 255 * k, 255 * k}}};
  for (const auto& c : cases) {
    const PF_PixelFloat& p = grid->pixels[c.index];
    EXPECT_EQ(p.alpha, c.expected.alpha) << c.index;
    EXPECT_EQ(p.red, c.expected.red) << c.index;
    EXPECT_EQ(p.green, c.expected.green) << c.index;
    EXPECT_EQ(p.blue, c.expected.blue) << c.index;
  }
  // Besides matching 255 * k, the last red value must come out exactly 1.0f.
  EXPECT_EQ(grid->pixels[5831].red, 1.0f);
  EXPECT_EQ(h.global_setdown(), PF_Err_NONE);
}

TEST(GlobalSetupAfterEffects, FailedWorldsAreNotReported) {
  host h(AEX_TEST_BUNDLE, host_mode::after_effects);
  // Every world creation fails from here on, yet global set-up still succeeds and counts no
  // worlds.
  h.fail_world_new(true);
  EXPECT_EQ(h.global_setup(), PF_Err_NONE);
  EXPECT_EQ(h.aegp_worlds_created(), 0u);
  EXPECT_EQ(h.global_setdown(), PF_Err_NONE);
  // A zero misuse count shows set-down skipped disposing the worlds that were never created.
  EXPECT_EQ(h.misuse(), 0u) << "no world may be disposed that was never made";
}

// A host that refuses the World Suite at global set-down: every component ends all the same,
// the failure is the command's result and is logged once, and the colour grid, which only
// that suite gives back, goes back at the next set-down that has it.
TEST(GlobalSetdown, WithoutWorldSuiteStillEndsEveryComponent) {
  host h(AEX_TEST_BUNDLE, host_mode::after_effects);
  ASSERT_EQ(h.global_setup(), PF_Err_NONE);
  ASSERT_EQ(h.params_setup(), PF_Err_NONE);
  const int first = h.new_instance();
  const int second = h.new_instance();
  aex_sim::world in(4, 3, false), out(4, 3, false);
  // Rendering both instances first gives each one a live component for global set-down to end.
  for (const int instance : {first, second}) ASSERT_EQ(h.render(instance, in, out), PF_Err_NONE);
  // The AEGP World Suite is the only way to dispose the colour grid, so withholding it keeps both
  // worlds alive through this set-down.
  h.withhold_suite(kAEGPWorldSuite, kAEGPWorldSuiteVersion3);
  // Clearing the log first means the count below only sees lines from this set-down.
  kv1::test::clear_log();
  EXPECT_EQ(h.global_setdown(), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(kv1::test::log_count("Global set-down failed: a suite is missing"), 1u)
      << ::testing::PrintToString(kv1::test::log_lines());
  for (const int instance : {first, second}) {
    EXPECT_EQ(h.render(instance, in, out), PF_Err_INTERNAL_STRUCT_DAMAGED)
        << "global set-down drops every component";
  }
  EXPECT_EQ(h.live_aegp_worlds(), 2u) << "the colour grid is kept while nothing can give it back";
  EXPECT_EQ(h.misuse(), 0u);
  EXPECT_TRUE(h.suites_balanced());

  // With the suites offered again, a second global set-down frees the kept grid, and the misuse
  // check shows no world is disposed twice.
  h.offer_all_suites();
  EXPECT_EQ(h.global_setdown(), PF_Err_NONE);
  EXPECT_EQ(h.live_aegp_worlds(), 0u);
  EXPECT_EQ(h.misuse(), 0u) << "each world is disposed once";
  // The instances are set down last so that every suite they took is released before the balance
  // check.
  for (const int instance : {first, second}) h.setdown(instance);
  EXPECT_TRUE(h.suites_balanced());
}

TEST(Dispatch, UnhandledCommandsReturnNoneAndTouchNothing) {
  session s(AEX_TEST_BUNDLE, host_mode::after_effects);
  const int instance = s.h.new_instance();
  const std::vector<std::uint8_t> before = s.h.sequence_bytes(instance);
  const std::size_t handles = s.h.live_handles();
  // None of these command codes is handled. Each must return PF_Err_NONE and leave the sequence
  // bytes and the live handle count as they were.
  for (PF_Cmd cmd : {2, 15, 16, 17, 18, 19, 25, 40, 1000}) {
    EXPECT_EQ(s.h.command(cmd, instance), PF_Err_NONE) << cmd;
  }
  EXPECT_EQ(s.h.sequence_bytes(instance), before);
  EXPECT_EQ(s.h.live_handles(), handles);
  EXPECT_EQ(s.h.setdown(instance), PF_Err_NONE);
}

TEST(Dispatch, MissingHandleSuiteFailsEveryInstanceCommandWith516) {
  session s(AEX_TEST_BUNDLE, host_mode::after_effects);
  const int instance = s.h.new_instance();
  // Without the Handle suite, every command that works on an instance fails with
  // PF_Err_BAD_CALLBACK_PARAM.
  s.h.withhold_suite(kPFHandleSuite, kPFHandleSuiteVersion2);
  for (PF_Cmd cmd : {PF_Cmd_SEQUENCE_SETUP, PF_Cmd_SEQUENCE_RESETUP, PF_Cmd_SEQUENCE_FLATTEN,
                     PF_Cmd_SEQUENCE_SETDOWN, PF_Cmd_UPDATE_PARAMS_UI, PF_Cmd_DO_DIALOG}) {
    EXPECT_EQ(s.h.command(cmd, instance), PF_Err_BAD_CALLBACK_PARAM) << cmd;
  }
  aex_sim::world in(2, 2, false), out(2, 2, false);
  // The render's own return value is ignored. last_frame() reports the error of each phase, and
  // set-up, render and set-down must all fail.
  s.h.render(instance, in, out);
  const host::frame_errors e = s.h.last_frame();
  EXPECT_EQ(e.setup, PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(e.render, PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(e.setdown, PF_Err_BAD_CALLBACK_PARAM);
  // No pixel is touched when the frame's set-up fails.
  EXPECT_EQ(s.h.pixels_processed(), 0u);

  // The render mutex was released on the way out: the next frame renders.
  s.h.offer_all_suites();
  EXPECT_EQ(s.h.render(instance, in, out), PF_Err_NONE);
  EXPECT_EQ(s.h.setdown(instance), PF_Err_NONE);
}

TEST(About, ReportsProductAndHostAndLeavesNothingBehind) {
  host h(AEX_TEST_BUNDLE, host_mode::after_effects);
  std::string text;
  ASSERT_EQ(h.about(text), PF_Err_NONE);
  // The About text must name the product version and the host version, and must fit within 255
  // characters.
  EXPECT_NE(text.find("Tavrin 3.4.0.0"), std::string::npos) << text;
  EXPECT_NE(text.find("Host 1.0.0.0"), std::string::npos) << text;
  EXPECT_LE(text.size(), 255u);
  EXPECT_TRUE(h.suites_balanced());

  // Without the ANSI suite the About command fails, and offering the suites again must still leave
  // them balanced.
  h.withhold_suite(kPFANSISuite, kPFANSISuiteVersion1);
  EXPECT_EQ(h.about(text), PF_Err_BAD_CALLBACK_PARAM);
  h.offer_all_suites();
  EXPECT_TRUE(h.suites_balanced());
}

// The host application is the program's own bundle: its Info.plist names it and its version,
// as a copy of the project tool laid out as an application bundle shows.
TEST(About, NamesTheHostApplicationFromItsBundle) {
  const struct {
    const char* folder;
    // Covers keys in either order with any whitespace between them, a missing CFBundleName, which
    // gives " Host", and no Info.plist at all, which gives version 0.0.0.0. Each version gets a
    // fourth ".0" part, so 24.6.2 becomes 24.6.2.0.
    const char* plist;  // the dictionary's entries; null: no Info.plist
    const char* expected;
  } cases[] = {
      {"Adobe After Effects 2024.app",
       "<key>CFBundleName</key>\n  <string>After Effects</string>\n"
       "<key>CFBundleVersion</key><string>24.6.2</string>",
       "After Effects 24.6.2.0"},
      {"Adobe Premiere Pro 2025.app",
       "<key>CFBundleVersion</key>\t<string>25.1.0</string><key>CFBundleName</key><string>Premiere "
       "Pro</string>",
       "Premiere Pro 25.1.0.0"},
      {"Unnamed.app", "<key>CFBundleVersion</key><string>7.0.3</string>", " Host 7.0.3.0"},
      {"Empty.app", nullptr, " Host 0.0.0.0"},
  };
  const std::string root = aex_sim::testing::temp_path("apps");
  for (const auto& c : cases) {
    // Each case builds <root>/<folder>/Contents/Linux-x86-64/host from a copy of the project tool,
    // with Info.plist written beside Linux-x86-64 inside Contents.
    const std::filesystem::path app = std::filesystem::path(root) / c.folder / "Contents";
    std::filesystem::create_directories(app / "Linux-x86-64");
    const std::filesystem::path program = app / "Linux-x86-64" / "host";
    std::filesystem::copy_file(AEX_SIM_PROJECT, program, std::filesystem::copy_options::overwrite_existing);
    if (c.plist != nullptr) {
      std::ofstream(app / "Info.plist")
          << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
          << c.plist << "\n</dict>\n</plist>\n";
    }
    const std::string output = (std::filesystem::path(root) / "about.txt").string();
    // Runs the copied tool with the bundle, the "about" command and the output path. It must exit
    // with 0, and the text it writes is searched for the expected host name.
    ASSERT_EQ(aex_sim::testing::run_program({program.string(), AEX_TEST_BUNDLE, "about", output}), 0)
        << c.folder;
    const std::vector<std::uint8_t> bytes = aex_sim::testing::read_bytes(output);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.folder << ": " << text;
  }
  // Removes every application folder and the output file so that no later test sees them.
  std::filesystem::remove_all(root);
}

}  // namespace

namespace {

// Orders of commands that hosts send and the usual session never does.
class CommandOrder : public ::testing::TestWithParam<host_mode> {};

TEST_P(CommandOrder, GlobalAndParameterSetUpTwice) {
  host h(AEX_TEST_BUNDLE, GetParam());
  ASSERT_EQ(h.global_setup(), PF_Err_NONE);
  ASSERT_EQ(h.params_setup(), PF_Err_NONE);
  const std::size_t described = h.described().size();
  const std::size_t grid_worlds = h.aegp_worlds_created();
  // Hosts can repeat both set-ups. The second pass must neither describe the parameters again nor
  // make a second colour grid.
  ASSERT_EQ(h.global_setup(), PF_Err_NONE);
  ASSERT_EQ(h.params_setup(), PF_Err_NONE);
  EXPECT_EQ(h.described().size(), described);
  EXPECT_EQ(h.aegp_worlds_created(), grid_worlds) << "the second set-up made a second colour grid";
  const int i = h.new_instance();
  aex_sim::world in(6, 5, true), out(6, 5, true);
  // After the repeated set-ups, a render and a full set-down must still work and release every
  // world and suite.
  EXPECT_EQ(h.render(i, in, out), PF_Err_NONE);
  EXPECT_EQ(h.setdown(i), PF_Err_NONE);
  EXPECT_EQ(h.global_setdown(), PF_Err_NONE);
  EXPECT_EQ(h.live_aegp_worlds(), 0u);
  EXPECT_EQ(h.misuse(), 0u);
  EXPECT_TRUE(h.suites_balanced());
}

TEST_P(CommandOrder, SetdownsWithoutTheirSetUps) {
  host h(AEX_TEST_BUNDLE, GetParam());
  // A host that gives up before the global set-up still sends the set-down.
  EXPECT_EQ(h.global_setdown(), PF_Err_NONE);
  EXPECT_EQ(h.misuse(), 0u) << "a world was disposed that was never made";
  ASSERT_EQ(h.global_setup(), PF_Err_NONE);
  ASSERT_EQ(h.params_setup(), PF_Err_NONE);
  // An instance whose sequence data is gone, and one set down twice.
  const int gone = h.new_instance();
  // Dropping the sequence data makes the set-down report PF_Err_INTERNAL_STRUCT_DAMAGED without
  // failing on the missing data.
  h.drop_sequence(gone);
  EXPECT_EQ(h.setdown(gone), PF_Err_INTERNAL_STRUCT_DAMAGED);
  const int twice = h.new_instance();
  EXPECT_EQ(h.setdown(twice), PF_Err_NONE);
  // A second set-down of the same instance is reported as damaged, and no handle stays locked
  // afterwards.
  EXPECT_EQ(h.setdown(twice), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(h.handle_locks(), 0u);
  EXPECT_EQ(h.global_setdown(), PF_Err_NONE);
  // And the global set-down once more, after everything was released.
  EXPECT_EQ(h.global_setdown(), PF_Err_NONE);
  EXPECT_EQ(h.live_aegp_worlds(), 0u);
  EXPECT_EQ(h.misuse(), 0u);
  EXPECT_TRUE(h.suites_balanced());
}

INSTANTIATE_TEST_SUITE_P(Hosts, CommandOrder, aex_sim::testing::both_hosts(),
                         aex_sim::testing::host_param_name());

}  // namespace
