// Renders on several threads while other threads replace the tables and change parameters:
// every row and pixel must come out as the result of one table that could have been
// published, never a mixture or garbage. Also run under ThreadSanitizer (label "threaded").
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <thread>

namespace kv1 {
namespace {

using test::component_with_host;
using test::lut_fixture;

std::vector<float> render(tavrin& c, const std::vector<float>& row) {
  std::vector<float> out(row.size());
  c.process_row_rgba32f(row.data(), out.data(), row.size() / 4);
  return out;
}

TEST(TavrinThreads, RenderersSeeOneOfTheTablesWhileLoadsAndRestoresReplaceThem) {
  const std::string a = lut_fixture("two_point.cube"), b = lut_fixture("two_point.3dl");
  std::vector<float> row(4 * 512);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (auto& v : row) v = u(rng);

  component_with_host ref_a, ref_b, ref_id;
  ASSERT_TRUE(ref_a.component->load_lut(a, 0));
  ASSERT_TRUE(ref_b.component->load_lut(b, 0));
  const std::vector<float> want_a = render(*ref_a.component, row), want_b = render(*ref_b.component, row);
  const std::vector<float> want_id = render(*ref_id.component, row);
  ASSERT_NE(want_a, want_b);
  std::vector<u8> state_a = ref_a.component->get_state(), state_b = ref_b.component->get_state();

  component_with_host t;
  tavrin& c = *t.component;
  ASSERT_TRUE(c.load_lut(a, 0));
  std::atomic<bool> done{false};
  std::atomic<int> bad_rows{0}, bad_pixels{0}, rows{0};
  auto renderer = [&] {
    std::vector<float> out(row.size());
    while (!done.load()) {
      c.process_row_rgba32f(row.data(), out.data(), row.size() / 4);
      if (out != want_a && out != want_b && out != want_id) ++bad_rows;
      for (std::size_t x = 0; x < row.size() / 4; x += 37) {
        const float* p = &row[4 * x];
        argb_float px;
        c.process_pixel(x, 0, {p[3], p[0], p[1], p[2]}, px);
        const bool is_a = px.r == want_a[4 * x] && px.g == want_a[4 * x + 1] && px.b == want_a[4 * x + 2];
        const bool is_b = px.r == want_b[4 * x] && px.g == want_b[4 * x + 1] && px.b == want_b[4 * x + 2];
        const bool is_id = px.r == want_id[4 * x] && px.g == want_id[4 * x + 1] && px.b == want_id[4 * x + 2];
        if (!is_a && !is_b && !is_id) ++bad_pixels;
      }
      ++rows;
    }
  };
  std::vector<std::thread> renderers;
  for (int i = 0; i < 3; ++i) renderers.emplace_back(renderer);
  std::thread writer([&] {
    for (int i = 0; i < 60; ++i) {
      c.load_lut(i % 2 ? a : b, 0);
      c.set_state(i % 2 ? state_b : state_a, true);
      c.notify(event{event_render_setup, invalid_uid, {}, {}});
      if (i % 10 == 9) c.notify(event{event_initialize, invalid_uid, {}, {}});
    }
    while (rows.load() < 50) std::this_thread::yield();
    done = true;
  });
  writer.join();
  for (auto& r : renderers) r.join();
  EXPECT_EQ(bad_rows.load(), 0);
  EXPECT_EQ(bad_pixels.load(), 0);
  EXPECT_GE(rows.load(), 50);
}

// The values the writers of the stress test below choose from. Every parameter that a mix
// reads takes one of a few values, so every table that can be published is one of a small
// set, known beforehand: the mix of one combination, or the identity while bypassed.
struct combination {
  bool slot0_is_b;     // slot 0 holds look B (else look A); slot 1 always holds look B
  bool low_intensity;  // "LUT 1 Intensity" 40 (else 100)
  bool low_master;     // "Master All" 70 (else 100)
  bool slot1_off;      // "LUT 2 Enabled" false (else true)

  int index() const { return slot0_is_b | low_intensity << 1 | low_master << 2 | slot1_off << 3; }
  static combination of(int i) { return {(i & 1) != 0, (i & 2) != 0, (i & 4) != 0, (i & 8) != 0}; }
};
constexpr int combination_count = 16;
constexpr int identity_index = combination_count;  // "Global Bypass" on

float intensity_of(bool low) { return low ? 40.0f : 100.0f; }
float master_of(bool low) { return low ? 70.0f : 100.0f; }

template <class T>
std::shared_ptr<T> param(tavrin& c, const char* name) {
  auto p = std::dynamic_pointer_cast<T>(c.get_parameter(std::string(name)));
  if (!p) throw std::runtime_error(std::string("no parameter ") + name);
  return p;
}

void apply(tavrin& c, const combination& k, const std::string& a, const std::string& b) {
  c.load_lut(k.slot0_is_b ? b : a, 0);
  c.load_lut(b, 1);
  const float intensity = intensity_of(k.low_intensity);
  param<cparameter_continuous_v1>(c, "LUT 1 Intensity")->set_value(intensity, true);
  param<cparameter_continuous_v1>(c, "Master All")->set_value(master_of(k.low_master), true);
  param<cparameter_boolean_v1>(c, "LUT 2 Enabled")->set_value(!k.slot1_off, true);
}

TEST(TavrinThreads, RenderersSeeWholeTablesWhileEditorAndHostChangeParametersAndLooks) {
  using clock = std::chrono::steady_clock;
  const std::string a = lut_fixture("two_point.cube"), b = lut_fixture("two_point.3dl");
  constexpr std::size_t pixels = 256;
  std::vector<float> row(4 * pixels);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-0.05f, 1.05f);
  for (auto& v : row) v = u(rng);

  // The row as every publishable table renders it; each table must be recognisable.
  std::vector<std::vector<float>> expected(combination_count + 1);
  std::vector<std::vector<u8>> undo_states;
  {
    component_with_host ref;
    for (int i = 0; i < combination_count; ++i) {
      apply(*ref.component, combination::of(i), a, b);
      ref.component->mix_luts();
      expected[i] = render(*ref.component, row);
      if (i == 0 || i == combination_count - 1) undo_states.push_back(ref.component->get_state());
    }
    component_with_host plain;
    expected[identity_index] = render(*plain.component, row);
  }
  for (std::size_t i = 0; i < expected.size(); ++i)
    for (std::size_t j = i + 1; j < expected.size(); ++j)
      ASSERT_NE(expected[i], expected[j]) << "tables " << i << " and " << j << " render alike";

  auto c = std::make_shared<tavrin>();
  auto host = std::make_shared<chost_v1>(c);  // counts nothing: notified from several threads
  c->initialize(host);
  apply(*c, combination::of(0), a, b);
  c->notify(event{event_render_setup, invalid_uid, {}, {}});

  const auto deadline = clock::now() + std::chrono::seconds(20);
  std::atomic<bool> writers_done{false};
  std::atomic<std::uint32_t> tables_seen{0};
  std::atomic<long> rows{0}, bad_rows{0}, bad_pixels{0};
  auto seen_enough = [&] { return std::popcount(tables_seen.load()) >= 3; };

  auto renderer = [&] {
    std::vector<float> out(row.size());
    std::uint32_t seen = 0;
    while (!writers_done.load() || rows.load() < 50) {
      c->process_row_rgba32f(row.data(), out.data(), pixels);
      int match = -1;
      for (std::size_t k = 0; k < expected.size() && match < 0; ++k)
        if (out == expected[k]) match = static_cast<int>(k);
      if (match < 0)
        ++bad_rows;
      else
        seen |= 1u << match;
      for (std::size_t x = 0; x < pixels; x += 7) {
        const float* p = &row[4 * x];
        argb_float px;
        c->process_pixel(static_cast<std::int64_t>(x), 0, {p[3], p[0], p[1], p[2]}, px);
        const bool known = px.a == p[3];
        bool any = false;
        for (const auto& e : expected)
          any = any || (px.r == e[4 * x] && px.g == e[4 * x + 1] && px.b == e[4 * x + 2]);
        if (!known || !any) ++bad_pixels;
      }
      tables_seen.fetch_or(seen);
      ++rows;
      if (clock::now() > deadline) break;
    }
  };

  // The editor: moves a slider, loads looks, switches the bypass, undoes to saved states.
  auto editor = [&] {
    auto intensity = param<cparameter_continuous_v1>(*c, "LUT 1 Intensity");
    for (int i = 0; (i < 60 || !seen_enough()) && clock::now() < deadline; ++i) {
      intensity->set_value(intensity_of(i % 2 == 0), false);
      if (i % 3 == 0) c->load_lut(i % 2 ? a : b, 0);
      if (i % 5 == 0) c->set_bypass(i % 4 == 0);
      if (i % 7 == 0) c->set_state(undo_states[i % 2], false);
      if (i % 4 == 0) c->get_state();
    }
  };

  // The host: copies every parameter value into the component before each frame, as the
  // adapters do, changing two of them now and then, and sends the frame set-up.
  auto host_thread = [&] {
    auto master = param<cparameter_continuous_v1>(*c, "Master All");
    auto slot1 = param<cparameter_boolean_v1>(*c, "LUT 2 Enabled");
    for (int j = 0; (j < 120 || !seen_enough()) && clock::now() < deadline; ++j) {
      for (int i = 0; i < c->get_parameter_count(); ++i) {
        auto p = c->get_parameter(i);
        p->set_param_value(p->get_param_value(), true);
      }
      master->set_value(master_of(j % 6 < 3), true);
      slot1->set_value(j % 4 < 2, true);
      host->notify(event{event_render_setup, invalid_uid, {}, {}});
      if (j % 10 == 0) c->get_state();
    }
  };

  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back(renderer);
  std::thread e(editor), h(host_thread);
  e.join();
  h.join();
  writers_done = true;
  for (auto& t : threads) t.join();

  EXPECT_EQ(bad_rows.load(), 0);
  EXPECT_EQ(bad_pixels.load(), 0);
  EXPECT_GE(rows.load(), 50);
  EXPECT_TRUE(seen_enough()) << "the renderers saw too few of the tables: " << tables_seen.load();

  // With everyone done, one more set-up brings the table to the final values.
  c->notify(event{event_render_setup, invalid_uid, {}, {}});
  auto value_of = [&](const char* name) { return param<cparameter_continuous_v1>(*c, name)->get_value(); };
  const combination last{c->lut_path(0) == b, value_of("LUT 1 Intensity") != 100.0f,
                         value_of("Master All") != 100.0f,
                         !param<cparameter_boolean_v1>(*c, "LUT 2 Enabled")->get_value()};
  EXPECT_EQ(render(*c, row), expected[c->get_bypass() ? identity_index : last.index()]);
  c->terminate();
}

}  // namespace
}  // namespace kv1
