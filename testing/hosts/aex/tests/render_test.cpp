// Frames through the test bundle: 8-bit and 16-bit worlds with padded rows on several
// threads, a project reopened in a new process, and concurrent renders of several instances.
#include <kv1_test_component.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support.h"

namespace {

using aex_sim::host_mode;
using aex_sim::world;
using aex_sim::testing::session;
using kv1::test::test_component;

// Host indexes: the input layer comes first.
enum { gain = test_component::gain + 1, invert = test_component::invert + 1 };

// The test component's operation with the adapter's conversions, in the same float steps.
float channel(float c, float g, bool inv) {
  const float v = std::clamp(c * g, 0.0f, 1.0f);
  return inv ? 1.0f - v : v;
}
PF_Pixel expected8(PF_Pixel in, float g, bool inv) {
  const float k = 0.003921569f;
  auto out = [](float v) { return static_cast<A_u_char>(static_cast<int>(v * 255.0f)); };
  return {out(in.alpha * k), out(channel(in.red * k, g, inv)), out(channel(in.green * k, g, inv)),
          out(channel(in.blue * k, g, inv))};
}
PF_Pixel16 expected16(PF_Pixel16 in, float g, bool inv) {
  const float k = 3.0518509e-5f;
  auto out = [](float v) { return static_cast<A_u_short>(static_cast<int>(v * 32767.0f)); };
  return {out(in.alpha * k), out(channel(in.red * k, g, inv)), out(channel(in.green * k, g, inv)),
          out(channel(in.blue * k, g, inv))};
}

// Every pixel of out within area (the whole frame by default) against the reference; every
// byte outside it, and the padding of every row, untouched.
void expect_frame(world& in, world& out, float g, bool inv, const PF_Rect* area = nullptr) {
  const PF_Rect r = area != nullptr ? *area : PF_Rect{0, 0, out.width(), out.height()};
  int mismatches = 0, touched = 0;
  for (A_long y = 0; y < out.height(); ++y) {
    for (A_long x = 0; x < out.width(); ++x) {
      const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      if (!inside) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(out.row(y)) + x * out.pixel_bytes();
        touched += std::any_of(p, p + out.pixel_bytes(), [](std::uint8_t b) { return b != 0xEE; });
      } else if (out.deep()) {
        const PF_Pixel16 e = expected16(*in.pixel16(x, y), g, inv), a = *out.pixel16(x, y);
        mismatches += std::memcmp(&e, &a, sizeof e) != 0;
      } else {
        const PF_Pixel e = expected8(*in.pixel8(x, y), g, inv), a = *out.pixel8(x, y);
        mismatches += std::memcmp(&e, &a, sizeof e) != 0;
      }
    }
  }
  EXPECT_TRUE(out.padding_untouched()) << "row padding was written";
  EXPECT_EQ(touched, 0) << "pixels outside the iterated area were written";
  EXPECT_EQ(mismatches, 0) << "gain " << g << ", invert " << inv;
}

struct RenderCase {
  bool deep;
  double gain;
  bool invert;
  int threads;
  A_long padding;
  bool negative = false;  // rows stored bottom-up
};

class Render : public ::testing::TestWithParam<RenderCase> {};

TEST_P(Render, FramesEqualTheReference) {
  const RenderCase c = GetParam();
  session s(AEX_TEST_BUNDLE, host_mode::after_effects);
  const int i = s.h.new_instance();
  ASSERT_EQ(s.h.user_change(i, gain, c.gain), PF_Err_NONE);
  ASSERT_EQ(s.h.user_change(i, invert, c.invert ? 1 : 0), PF_Err_NONE);
  const aex_sim::depth d = c.deep ? aex_sim::depth::bits16 : aex_sim::depth::bits8;
  world in(53, 29, d, c.padding, c.negative), out(53, 29, d, c.padding, c.negative);
  in.fill_pattern(3);
  ASSERT_EQ(s.h.render(i, in, out, c.threads), PF_Err_NONE);
  EXPECT_EQ(s.h.pixels_processed(), 53u * 29u);
  expect_frame(in, out, static_cast<float>(c.gain), c.invert);
  s.h.setdown(i);
}

INSTANTIATE_TEST_SUITE_P(
    Worlds, Render,
    ::testing::Values(RenderCase{false, 1.0, false, 1, 0}, RenderCase{false, 0.5, false, 4, 12},
                      RenderCase{false, 1.5, true, 3, 4}, RenderCase{true, 1.0, false, 4, 16},
                      RenderCase{true, 0.375, true, 2, 8}, RenderCase{true, 0, false, 5, 0},
                      RenderCase{false, 0.75, false, 3, 0, true}, RenderCase{false, 1.25, true, 2, 12, true},
                      RenderCase{true, 0.5, false, 4, 8, true}),
    [](const auto& info) {
      const RenderCase& c = info.param;
      return std::string(c.deep ? "deep" : "byte") + "_gain" +
             std::to_string(static_cast<int>(c.gain * 1000)) + (c.invert ? "_invert" : "") + "_threads" +
             std::to_string(c.threads) + "_pad" + std::to_string(c.padding) +
             (c.negative ? "_bottom_up" : "");
    });

TEST(RenderDepth, DeepOutputSelectsThe16BitPathForAn8BitInput) {
  session s(AEX_TEST_BUNDLE, host_mode::after_effects);
  const int i = s.h.new_instance();
  world in(4, 2, false), out(4, 2, true);
  *in.pixel8(1, 1) = {255, 255, 0, 255};
  ASSERT_EQ(s.h.render(i, in, out), PF_Err_NONE);
  const PF_Pixel16 p = *out.pixel16(1, 1);
  EXPECT_EQ(p.alpha, 32768);
  EXPECT_EQ(p.red, 32767);
  EXPECT_EQ(p.green, 0);
  s.h.setdown(i);
}

// The effect declares deep colour but no float colour: the host renders its frames at 8 and
// 16 bits and converts a float project's frames before they reach it.
TEST(RenderDepth, TheFlagsAllow8And16BitFramesButNoFloatOnes) {
  for (const host_mode mode : {host_mode::after_effects, host_mode::premiere}) {
    session s(AEX_TEST_BUNDLE, mode);
    EXPECT_TRUE(s.h.renders(aex_sim::depth::bits8));
    EXPECT_TRUE(s.h.renders(aex_sim::depth::bits16));
    EXPECT_FALSE(s.h.renders(aex_sim::depth::bits32));
    const int i = s.h.new_instance();
    world in(8, 4, aex_sim::depth::bits32), out(8, 4, aex_sim::depth::bits32);
    EXPECT_THROW(s.h.render(i, in, out), std::invalid_argument);
    EXPECT_EQ(s.h.pixels_processed(), 0u);
    s.h.setdown(i);
  }
}

// Hosts iterate only over the region of the output they need (the extent hint they hand
// over): the pixels in it are the reference, those outside stay as they were, and the
// progress range the effect passes counts the region's rows.
TEST(RenderRegion, OnlyTheRegionOfInterestIsProcessed) {
  const PF_Rect regions[] = {{5, 3, 40, 20}, {0, 0, 53, 1}, {52, 28, 53, 29}, {10, 0, 11, 29}};
  for (const bool deep : {false, true}) {
    for (const PF_Rect& region : regions) {
      session s(AEX_TEST_BUNDLE, host_mode::after_effects);
      const int i = s.h.new_instance();
      ASSERT_EQ(s.h.user_change(i, gain, 0.6), PF_Err_NONE);
      s.h.iterate_region(region);
      const aex_sim::depth d = deep ? aex_sim::depth::bits16 : aex_sim::depth::bits8;
      world in(53, 29, d, 8), out(53, 29, d, 8, deep);
      in.fill_pattern(13);
      ASSERT_EQ(s.h.render(i, in, out, 3), PF_Err_NONE);
      const std::size_t area = static_cast<std::size_t>(region.right - region.left) *
                               static_cast<std::size_t>(region.bottom - region.top);
      EXPECT_EQ(s.h.pixels_processed(), area);
      expect_frame(in, out, 0.6f, false, &region);
      EXPECT_EQ(s.h.misuse(), 0u) << "progress range " << region.left << "," << region.top;
      s.h.setdown(i);
    }
  }
}

// A host may render an instance's first frame before any parameter command: the frame's own
// values (a keyframe the host evaluated) apply all the same.
TEST(RenderFrame, AFrameBeforeAnyParameterCommandTakesItsOwnValues) {
  for (const host_mode mode : {host_mode::after_effects, host_mode::premiere}) {
    session s(AEX_TEST_BUNDLE, mode);
    const int i = s.h.new_instance();
    s.h.set_value(i, gain, 0.35);
    s.h.set_value(i, invert, 1);
    world in(19, 7, false, 4), out(19, 7, false, 4);
    in.fill_pattern(21);
    ASSERT_EQ(s.h.render(i, in, out), PF_Err_NONE);
    expect_frame(in, out, 0.35f, true);
    s.h.setdown(i);
  }
}

TEST(RenderFrame, HostValuesOfEachFrameApply) {
  session s(AEX_TEST_BUNDLE, host_mode::premiere);
  const int i = s.h.new_instance();
  world in(16, 8, false, 4), out(16, 8, false, 4);
  in.fill_pattern(11);
  for (double g : {1.0, 0.2, 1.4}) {
    s.h.set_value(i, gain, g);  // a keyframed value: the effect hears of it at frame set-up
    ASSERT_EQ(s.h.render(i, in, out), PF_Err_NONE);
    expect_frame(in, out, static_cast<float>(g), false);
  }
  s.h.setdown(i);
}

// Under threaded rendering the set-up of a later frame can come between the set-up and the
// render of an earlier one; each frame still renders with its own values.
TEST(RenderFrame, InterleavedFramesOfOneInstanceKeepTheirOwnValues) {
  session s(AEX_TEST_BUNDLE, host_mode::after_effects);
  const int i = s.h.new_instance();
  world in(16, 8, false, 4), out1(16, 8, false, 4), out2(16, 8, false, 4);
  in.fill_pattern(5);
  PF_Err err = PF_Err_NONE;
  s.h.set_value(i, gain, 0.2);
  const auto first = s.h.begin_frame(i, in, out1, &err);
  ASSERT_EQ(err, PF_Err_NONE);
  s.h.set_value(i, gain, 1.5);
  const auto second = s.h.begin_frame(i, in, out2, &err);
  ASSERT_EQ(err, PF_Err_NONE);
  ASSERT_EQ(s.h.render_frame(*first), PF_Err_NONE);
  ASSERT_EQ(s.h.render_frame(*second), PF_Err_NONE);
  EXPECT_EQ(s.h.end_frame(*first), PF_Err_NONE);
  EXPECT_EQ(s.h.end_frame(*second), PF_Err_NONE);
  expect_frame(in, out1, 0.2f, false);
  expect_frame(in, out2, 1.5f, false);
  s.h.setdown(i);
}

// A project saved in one process and reopened in another renders the same frames.
class Reopen : public ::testing::TestWithParam<std::tuple<host_mode, bool>> {};

TEST_P(Reopen, SavedProjectRendersTheSameFramesInANewProcess) {
  const auto [mode, deep] = GetParam();
  std::vector<std::uint8_t> expected;
  const std::string project_file = aex_sim::testing::temp_path("project");
  const std::string frame_file = aex_sim::testing::temp_path("frame");
  {
    session s(AEX_TEST_BUNDLE, mode);
    const int i = s.h.new_instance();
    ASSERT_EQ(s.h.user_change(i, gain, 0.65), PF_Err_NONE);
    ASSERT_EQ(s.h.user_change(i, invert, 1), PF_Err_NONE);
    ASSERT_EQ(s.h.flatten(i), PF_Err_NONE);
    world in(61, 37, deep, 12), out(61, 37, deep, 12);
    in.fill_pattern(7);
    ASSERT_EQ(s.h.render(i, in, out), PF_Err_NONE);
    expected = out.packed();
    ASSERT_TRUE(aex_sim::save_project(project_file, aex_sim::snapshot_project(s.h, i)));
    s.h.setdown(i);
  }
  ASSERT_EQ(
      aex_sim::testing::run_program({AEX_SIM_PROJECT, AEX_TEST_BUNDLE, aex_sim::testing::mode_name(mode),
                                     project_file, frame_file, deep ? "16" : "8"}),
      0);
  EXPECT_EQ(aex_sim::testing::read_bytes(frame_file), expected);
  std::remove(project_file.c_str());
  std::remove(frame_file.c_str());
}

INSTANTIATE_TEST_SUITE_P(Hosts, Reopen, aex_sim::testing::both_hosts_and_depths(),
                         aex_sim::testing::host_param_name());

// A frame of an instance sets up on a second thread while a first frame of the same instance
// renders: the host holds the first render where it has handed its input over and no pixel is
// written yet, until the second frame's set-up has returned, or 2 s went by without it (the
// effect makes the set-up wait for the render). The first frame keeps its own values.
TEST(RenderConcurrency, AFrameSetUpWhileAnotherFrameOfTheInstanceRendersLeavesItsValues) {
  for (const host_mode mode : {host_mode::after_effects, host_mode::premiere}) {
    SCOPED_TRACE(aex_sim::testing::mode_name(mode));
    session s(AEX_TEST_BUNDLE, mode);
    const int i = s.h.new_instance();
    world in(16, 8, false, 4), out1(16, 8, false, 4), out2(16, 8, false, 4);
    in.fill_pattern(5);
    s.h.set_value(i, gain, 0.2);
    PF_Err err = PF_Err_NONE;
    const auto first = s.h.begin_frame(i, in, out1, &err);
    ASSERT_EQ(err, PF_Err_NONE);
    s.h.set_value(i, gain, 1.5);

    std::atomic<bool> started{false}, second_set_up{false};
    std::thread second;
    PF_Err second_errors[3] = {-1, -1, -1};
    const std::thread::id first_thread = std::this_thread::get_id();
    s.h.on(aex_sim::host::point::frame_set_up, [&] {
      if (std::this_thread::get_id() != first_thread) second_set_up = true;
    });
    s.h.on(aex_sim::host::point::pixels_begin, [&] {
      if (std::this_thread::get_id() != first_thread || started.exchange(true)) return;
      second = std::thread([&] {
        const auto f = s.h.begin_frame(i, in, out2, &second_errors[0]);
        second_errors[1] = s.h.render_frame(*f, 1);
        second_errors[2] = s.h.end_frame(*f);
      });
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (!second_set_up && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    });
    EXPECT_EQ(s.h.render_frame(*first, 1), PF_Err_NONE);
    EXPECT_EQ(s.h.end_frame(*first), PF_Err_NONE);
    ASSERT_TRUE(started);
    second.join();
    s.h.on(aex_sim::host::point::pixels_begin, nullptr);
    s.h.on(aex_sim::host::point::frame_set_up, nullptr);
    for (const PF_Err e : second_errors) EXPECT_EQ(e, PF_Err_NONE);
    expect_frame(in, out1, 0.2f, false);
    expect_frame(in, out2, 1.5f, false);
    s.h.setdown(i);
  }
}

// Several instances rendered on several threads at once while the main thread sets up new
// instances, flattens and changes parameters of another one.
TEST(RenderConcurrency, InstancesRenderTheirOwnValuesOnManyThreads) {
  session s(AEX_TEST_BUNDLE, host_mode::after_effects);
  const double gains[] = {0.3, 0.9, 1.4};
  std::vector<int> instances;
  for (double g : gains) {
    instances.push_back(s.h.new_instance());
    ASSERT_EQ(s.h.user_change(instances.back(), gain, g), PF_Err_NONE);
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> renderers;
  for (int t = 0; t < 6; ++t) {
    renderers.emplace_back([&, t] {
      const int which = t % 3;
      world in(24, 12, t % 2 == 0, 8), out(24, 12, t % 2 == 0, 8);
      in.fill_pattern(static_cast<std::uint32_t>(t));
      for (int frame = 0; frame < 12; ++frame) {
        if (s.h.render(instances[which], in, out, 3) != PF_Err_NONE) ++failures;
        expect_frame(in, out, static_cast<float>(gains[which]), false);
      }
    });
  }
  const int other = s.h.new_instance();
  for (int n = 0; n < 40; ++n) {
    EXPECT_EQ(s.h.user_change(other, gain, 0.05 * n), PF_Err_NONE);
    EXPECT_EQ(s.h.flatten(other), PF_Err_NONE);
    EXPECT_EQ(s.h.setdown(s.h.new_instance()), PF_Err_NONE);
  }
  for (std::thread& t : renderers) t.join();
  EXPECT_EQ(failures.load(), 0);
  for (int i : instances) s.h.setdown(i);
  s.h.setdown(other);
}

// While frames of three instances render on several threads, the host's main thread keeps
// changing a parameter of one of them, flattening it and setting its sequence data up again.
// Each frame renders with the values of its own set-up.
TEST(RenderConcurrency, AnInstanceChangesFlattensAndResetsUpWhileItsFramesRender) {
  for (const host_mode mode : {host_mode::after_effects, host_mode::premiere}) {
    session s(AEX_TEST_BUNDLE, mode);
    const int busy = s.h.new_instance();
    const int quiet[] = {s.h.new_instance(), s.h.new_instance()};
    const double quiet_gain[] = {0.4, 1.3};
    for (int k = 0; k < 2; ++k) ASSERT_EQ(s.h.user_change(quiet[k], gain, quiet_gain[k]), PF_Err_NONE);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0}, frames{0};
    std::vector<std::thread> renderers;
    for (int t = 0; t < 4; ++t) {
      renderers.emplace_back([&, t] {
        const aex_sim::depth d = t % 2 == 1 ? aex_sim::depth::bits16 : aex_sim::depth::bits8;
        world in(21, 9, d, 4, t == 2), out(21, 9, d, 8, t == 3);
        in.fill_pattern(static_cast<std::uint32_t>(t + 1));
        while (!stop.load() || frames.load() < 40) {
          const int which = t < 2 ? busy : quiet[t - 2];
          PF_Err err = PF_Err_NONE;
          const auto f = s.h.begin_frame(which, in, out, &err);
          // The frame's own gain: what the host's records held when it began.
          const float g = static_cast<float>(f->params[gain].u.fs_d.value);
          if (err != PF_Err_NONE || s.h.render_frame(*f, 2) != PF_Err_NONE ||
              s.h.end_frame(*f) != PF_Err_NONE) {
            ++failures;
          }
          expect_frame(in, out, g, false);
          ++frames;
        }
      });
    }
    for (int n = 0; n < 60; ++n) {
      EXPECT_EQ(s.h.user_change(busy, gain, 0.1 + 0.03 * n), PF_Err_NONE);
      EXPECT_EQ(s.h.flatten(busy), PF_Err_NONE);
      if (n % 3 == 0) {
        EXPECT_EQ(s.h.resetup(busy), PF_Err_NONE);
      }
    }
    stop = true;
    for (std::thread& t : renderers) t.join();
    EXPECT_EQ(failures.load(), 0);
    s.h.setdown(busy);
    for (int q : quiet) s.h.setdown(q);
  }
}

}  // namespace
