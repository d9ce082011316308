// Renders on several threads while another thread replaces the tables: every row and pixel
// must come out as one of the valid results (look A, look B, or the identity after event 0),
// never a mixture or garbage.
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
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

}  // namespace
}  // namespace kv1
