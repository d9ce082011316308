/*
 * Tests window creation, placement, modal pumping and release through the window factory, using
 * the fake window system and a fake screen source. Each test installs screens and asks the shared
 * factory for a window. It then reads back what the fake system recorded: the requested content
 * rect, the parent of a child window, event passes, sleeps and the release log. Further tests
 * check the failure reason given without a window system, and that one factory instance loads the
 * window system once.
 */
#include "view_test_support.h"

#include <kv1/editor_display.h>
#include <kv1/iutils.h>
#include <kv1/strings.h>
#include <kv1/sys/screens.h>
#include <kv1/window.h>

#include <gtest/gtest.h>
#include <kv1_test_env.h>

#include <optional>
#include <string>

namespace kv1 {
namespace {

using VSTGUI::CRect;

void* handle(std::uintptr_t id) { return reinterpret_cast<void*>(id); }

struct WindowTest : ::testing::Test {
  test::fake_window_system system;
  std::shared_ptr<sys::fake_screen_source> screens;

  void SetUp() override { VSTGUI::setWindowSystem(&system); }
  void TearDown() override {
    VSTGUI::setWindowSystem(nullptr);
    sys::set_screen_source(nullptr);
  }
  void use_screens(sys::screen_rect main, std::vector<sys::screen_rect> list) {
    screens = std::make_shared<sys::fake_screen_source>(main, std::move(list));
    sys::set_screen_source(screens);
  }
  // A parent handle makes the window a child of it and picks the screen from the parent's frame.
  std::shared_ptr<window> make(rect size, void* parent = nullptr) {
    return window_factory::get_instance("kv_icon").create_window(size, "Korvane - Tavrin", parent);
  }
};

TEST_F(WindowTest, ContentIsTheRequestedSizeCentredOnTheScreen) {
  struct Case {
    rect size;
    sys::screen_rect screen;
    CRect expected;
  };
  // Centring is (screen − size)/2 rounded up. For 1920×1080 with 1728×923 that is 96 and 157/2 =
  // 78.5, which becomes 79. For 1025×801 with 1024×528 it is 0.5, which becomes 1, and 136.5,
  // which becomes 137. The third case adds 128 and 136 to the origin 1920, 100.
  const Case cases[] = {
      {{1728, 923}, {0, 0, 1920, 1080}, CRect(96, 79, 96 + 1728, 79 + 923)},
      // An odd difference rounds toward positive infinity.
      {{1024, 528}, {0, 0, 1025, 801}, CRect(1, 137, 1025, 665)},
      // Relative to the screen's own origin.
      {{1024, 528}, {1920, 100, 1280, 800}, CRect(1920 + 128, 100 + 136, 1920 + 1152, 100 + 664)},
  };
  for (const Case& c : cases) {
    use_screens(c.screen, {c.screen});
    auto w = make(c.size);
    ASSERT_NE(w->ns_window(), nullptr);
    // The rect the window system receives is the content rect (left, top, right, bottom).
    EXPECT_EQ(system.created.back(), c.expected);
    EXPECT_TRUE(w->is_open());
    EXPECT_EQ(w->content_view(), system.last);
    EXPECT_EQ(system.last->title, "Korvane - Tavrin");
  }
}

TEST_F(WindowTest, PlacedOnTheScreenThatSizedTheView) {
  const sys::screen_rect left{0, 0, 1920, 1080}, right{1920, 0, 2560, 1440};
  struct Case {
    sys::screen_rect parent;
    double expected_left;  // the chosen screen's x
  };
  // Parent frames are x, y, width, height. The first spans 1820 to 2020, 100 pixels on each side
  // of 1920. The second puts 20 pixels on the left screen and 380 on the right one.
  const Case cases[] = {
      {{1820, 100, 200, 100}, 0},     // split evenly: the earlier screen, as the sizing rule
      {{1900, 100, 400, 100}, 1920},  // mostly on the second screen
      {{9000, 9000, 10, 10}, 0},      // off every screen: the main one
  };
  for (const Case& c : cases) {
    use_screens(left, {left, right});
    screens->set_window_frame(handle(42), c.parent);
    auto w = make({1024, 528}, handle(42));
    ASSERT_NE(w->ns_window(), nullptr);
    const CRect placed = system.created.back();
    const double screen_width = c.expected_left == 0 ? 1920 : 2560;
    // For the right screen: 1920 + ceil((2560 − 1024)/2) = 2688.
    EXPECT_EQ(placed.left, c.expected_left + std::ceil((screen_width - 1024) / 2));

    // The size the view got from the utilities comes from the same screen.
    int sw = 0, sh = 0;
    // The utilities look up the same parent handle and report that screen's width, so the view's
    // size and its placement agree.
    iutils::get_instance()->get_screen_dimensions(handle(42), sw, sh);
    EXPECT_EQ(sw, screen_width);
    EXPECT_EQ(system.child_of.back(), handle(42));
  }
}

TEST_F(WindowTest, NoParentMeansTheMainScreenAndNoChildRelation) {
  use_screens({0, 0, 1920, 1080}, {{-1280, 0, 1280, 1024}, {0, 0, 1920, 1080}});
  make({1024, 528});
  // ceil((1920 − 1024)/2) = 448 from origin 0, so the main screen is used, not the first one
  // listed (at −1280).
  EXPECT_EQ(system.created.back().left, 448);
  EXPECT_TRUE(system.child_of.empty());
}

TEST_F(WindowTest, FailedCreationLeavesFieldsNull) {
  use_screens({0, 0, 1920, 1080}, {{0, 0, 1920, 1080}});
  system.refuse = true;
  // A refused window has null fields, close does nothing, and pop still reports true.
  auto w = make({1024, 528});
  EXPECT_EQ(w->ns_window(), nullptr);
  EXPECT_EQ(w->content_view(), nullptr);
  EXPECT_FALSE(w->is_open());
  w->close();
  EXPECT_TRUE(w->pop_pending_messages());
}

TEST_F(WindowTest, NoWindowSystemMeansNoWindow) {
  VSTGUI::setWindowSystem(nullptr);
  // Skipped when a window system remains after clearing it.
  if (VSTGUI::getWindowSystem() != nullptr) GTEST_SKIP() << "a display is reachable here";
  auto w = make({1024, 528});
  EXPECT_EQ(w->ns_window(), nullptr);
}

TEST_F(WindowTest, PopWithoutSessionNeverSleepsAndNeverWaits) {
  use_screens({0, 0, 1920, 1080}, {{0, 0, 1920, 1080}});
  auto w = make({1024, 528});
  // Without a modal session, a pop makes one event pass and never sleeps.
  EXPECT_TRUE(w->pop_pending_messages());
  EXPECT_TRUE(system.sleeps.empty());
  EXPECT_EQ(system.event_passes, 1);
}

TEST_F(WindowTest, PopWithSessionRunsItThenSleeps25ms) {
  use_screens({0, 0, 1920, 1080}, {{0, 0, 1920, 1080}});
  auto w = make({1024, 528});
  w->begin_modal();
  ASSERT_TRUE(w->is_modal());
  w->pop_pending_messages();
  // With a session, a pop makes the session's pass and the pending pass, then sleeps 0.025 s.
  EXPECT_EQ(system.sleeps, std::vector<double>{0.025});
  EXPECT_EQ(system.event_passes, 2);  // the session's pass and the pending pass

  // A hidden window: no session pass, still the pace.
  system.last->userCloses();
  w->pop_pending_messages();
  EXPECT_EQ(system.sleeps.size(), 2u);
  EXPECT_EQ(system.event_passes, 3);
}

TEST_F(WindowTest, StoppedSessionEndsInThePass) {
  use_screens({0, 0, 1920, 1080}, {{0, 0, 1920, 1080}});
  auto w = make({1024, 528});
  w->begin_modal();
  // The session is stopped from outside; the next pop ends it while the window stays open.
  system.stopModal(w->modal_session());
  w->pop_pending_messages();
  EXPECT_FALSE(w->is_modal());
  EXPECT_TRUE(w->is_open());
}

TEST_F(WindowTest, BeginTwiceKeepsTheFirstSessionEndTwiceEndsOnce) {
  use_screens({0, 0, 1920, 1080}, {{0, 0, 1920, 1080}});
  auto w = make({1024, 528});
  w->begin_modal();
  NSModalSession first = w->modal_session();
  // A second begin keeps the first session and does not centre again. A second end is harmless.
  w->begin_modal();
  EXPECT_EQ(w->modal_session(), first);
  EXPECT_EQ(std::count(system.log.begin(), system.log.end(), "center"), 1);
  w->end_modal();
  EXPECT_FALSE(w->is_modal());
  w->end_modal();
  EXPECT_FALSE(w->is_modal());
}

TEST_F(WindowTest, UserClosedWindowIsReleasedWithTheObject) {
  use_screens({0, 0, 1920, 1080}, {{0, 0, 1920, 1080}});
  auto w = make({1024, 528});
  system.last->userCloses();
  EXPECT_FALSE(w->is_open());
  EXPECT_NE(w->ns_window(), nullptr);
  // The window is already hidden, so nothing is logged. The release comes only with the object.
  w->close();  // not visible: nothing
  EXPECT_TRUE(system.log.empty());
  w.reset();
  EXPECT_EQ(system.log, std::vector<std::string>{"released"});
}

TEST_F(WindowTest, CloseLetsTheWindowGoOnce) {
  use_screens({0, 0, 1920, 1080}, {{0, 0, 1920, 1080}});
  auto w = make({1024, 528});
  w->close();
  EXPECT_EQ(w->ns_window(), nullptr);
  EXPECT_EQ(w->content_view(), nullptr);
  EXPECT_EQ(system.log, (std::vector<std::string>{"orderOut", "released"}));
  // The window is already let go, so nothing more is logged.
  w->close();
  EXPECT_EQ(system.log.size(), 2u);
}

TEST_F(WindowTest, ExceptionsFromEventHandlersStayInThePass) {
  use_screens({0, 0, 1920, 1080}, {{0, 0, 1920, 1080}});
  auto w = make({1024, 528});
  system.on_events = [] { throw std::runtime_error("listener failed"); };
  // A throwing event handler does not escape the pop, which still reports true.
  EXPECT_TRUE(w->pop_pending_messages());
}

// The window factory and the editor's display give the user the same reason when there is no
// window system: the toolkit's, or "no window system is available" when it names none.
TEST_F(WindowTest, NoWindowSystemIsExplainedAlikeByTheFactoryAndTheDisplay) {
  VSTGUI::setWindowSystem(nullptr);
  // DISPLAY is unset only for this test's scope.
  const test::scoped_env no_display("DISPLAY", std::nullopt);
  auto w = make({1024, 528});
  ASSERT_EQ(w->ns_window(), nullptr);
  const std::string factory_reason = window_factory::get_instance("kv_icon").failure();
  EXPECT_EQ(localize(language_english, factory_reason), "no X display is set (DISPLAY is empty)");
  EXPECT_EQ(localize(language_german, factory_reason), "kein X-Display ist gesetzt (DISPLAY ist leer)");
  const editor_display display;
  // The editor display reports the very string the factory gave.
  EXPECT_EQ(display.failure(), factory_reason);

  const struct {
    std::string toolkit, english, german;
  } cases[] = {
      {"", "no window system is available", "kein Fenstersystem ist verfügbar"},
      {"{en:the X display \":9\" has no screen 1}{de:das X-Display \":9\" hat keinen Bildschirm 1}",
       "the X display \":9\" has no screen 1", "das X-Display \":9\" hat keinen Bildschirm 1"},
  };
  for (const auto& c : cases) {
    // An empty toolkit reason gives the general message, and a toolkit reason with language parts
    // is passed through as is.
    VSTGUI::setWindowSystemFailure(c.toolkit);
    EXPECT_EQ(localize(language_english, window_system_failure()), c.english) << c.toolkit;
    EXPECT_EQ(localize(language_german, window_system_failure()), c.german) << c.toolkit;
  }
  // Cleared so later tests see no toolkit failure.
  VSTGUI::setWindowSystemFailure({});
}

TEST(WindowFactory, OneInstanceLoadsTheWindowSystemOnce) {
  const int loads = VSTGUI::getApplicationLoadCount();
  window_factory& a = window_factory::get_instance("kv_icon");
  // A different name returns the same instance.
  window_factory& b = window_factory::get_instance("other");
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(window_factory::instance_count(), 1);
  EXPECT_LE(VSTGUI::getApplicationLoadCount() - loads, 1);
  EXPECT_EQ(VSTGUI::getApplicationLoadCount(), 1);
  {
    // A directly built factory counts as a second instance while it lives, but does not load the
    // window system again.
    window_factory another("x");
    EXPECT_EQ(window_factory::instance_count(), 2);
  }
  EXPECT_EQ(window_factory::instance_count(), 1);
  EXPECT_EQ(VSTGUI::getApplicationLoadCount(), 1);
}

}  // namespace
}  // namespace kv1
