/*
 * Tests screen_rect intersection, the fake screen source that tests use in place of real screens,
 * and the process-wide override that installs such a source.
 */
#include <gtest/gtest.h>
#include <kv1/sys/screens.h>

namespace {

using kv1::sys::screen_rect;

TEST(Screens, IntersectionOfRectangles) {
  struct row {
    screen_rect a, b, expected;
  };
  // Rectangles are {x, y, width, height}. In the first row, x runs from max(0, 50) = 50 to
  // min(100, 150) = 100, so the width is 50. In the fourth, x runs from -100 to min(0, 200) = 0,
  // so the width is 100.
  const row rows[] = {{{0, 0, 100, 100}, {50, 50, 100, 100}, {50, 50, 50, 50}},
                      {{0, 0, 100, 100}, {100, 0, 10, 10}, {}},    // touching edges do not overlap
                      {{0, 0, 100, 100}, {-20, -20, 10, 10}, {}},  // apart
                      {{-1920, 0, 1920, 1080}, {-100, 10, 300, 20}, {-100, 10, 100, 20}},
                      {{0, 0, 100, 100}, {10, 10, 5, 5}, {10, 10, 5, 5}}};
  for (const row& r : rows) {
    EXPECT_EQ(kv1::sys::intersect(r.a, r.b), r.expected);
    // Each row is checked both ways round, since intersection does not depend on order.
    EXPECT_EQ(kv1::sys::intersect(r.b, r.a), r.expected);
  }
  EXPECT_TRUE(screen_rect{}.empty());
  // A rectangle of zero height is empty, even with a nonzero width.
  EXPECT_TRUE((screen_rect{0, 0, 10, 0}.empty()));
}

TEST(Screens, FakeSourceAnswersWhatItHolds) {
  int window_a = 0;
  int window_b = 0;
  // The first argument is the main screen; the second lists every screen.
  kv1::sys::fake_screen_source fake({screen_rect{0, 0, 1920, 1080}},
                                    {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}});
  fake.set_window_frame(&window_a, {10, 20, 300, 200});
  EXPECT_EQ(fake.main_screen(), (screen_rect{0, 0, 1920, 1080}));
  EXPECT_EQ(fake.screens().size(), 2u);
  EXPECT_EQ(fake.window_frame(&window_a), (screen_rect{10, 20, 300, 200}));
  // A window never given a frame, and a null window, both have no frame.
  EXPECT_FALSE(fake.window_frame(&window_b));
  EXPECT_FALSE(fake.window_frame(nullptr));
}

TEST(Screens, OverrideIsSetAndGivenBack) {
  auto fake = std::make_shared<kv1::sys::fake_screen_source>();
  // set_screen_source returns the override it replaces. Setting nullptr at the end removes the
  // fake, so later tests start with no override.
  EXPECT_EQ(kv1::sys::set_screen_source(fake), nullptr);
  EXPECT_EQ(kv1::sys::screen_source_override(), fake);
  EXPECT_EQ(kv1::sys::set_screen_source(nullptr), fake);
  EXPECT_EQ(kv1::sys::screen_source_override(), nullptr);
}

}  // namespace
