// The view's open state asked from a render thread: in After Effects a frame's render reaches
// the product through the host object's notify, and the product asks its view whether it is
// open, while the editor's UI thread opens the view in a new window and closes it again.
#include "view_test_support.h"

#include <kv1/sys/screens.h>
#include <kv1/view.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kv1 {
namespace {

struct ViewThreads : ::testing::Test {
  test::fake_window_system system;
  std::shared_ptr<test::recording_component> component = std::make_shared<test::recording_component>();
  std::shared_ptr<test::recording_host> host = std::make_shared<test::recording_host>(component);
  std::shared_ptr<cview_v1> view = std::make_shared<cview_v1>(component);

  void SetUp() override {
    VSTGUI::setWindowSystem(&system);
    sys::set_screen_source(std::make_shared<sys::fake_screen_source>(
        sys::screen_rect{0, 0, 1920, 1080}, std::vector<sys::screen_rect>{{0, 0, 1920, 1080}}));
    component->initialize(host);
  }
  void TearDown() override {
    view.reset();
    VSTGUI::setWindowSystem(nullptr);
    sys::set_screen_source(nullptr);
  }
};

TEST_F(ViewThreads, IsOpenFromARenderThreadWhileTheUiThreadOpensAndCloses) {
  std::atomic<bool> stop{false};
  std::atomic<int> seen_open{0};
  std::atomic<int> seen_closed{0};
  std::thread render([&] {
    while (!stop.load()) {
      if (view->is_open())
        seen_open.fetch_add(1);
      else
        seen_closed.fetch_add(1);
    }
  });
  const auto wait_for = [](const std::atomic<int>& counter, int above) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (counter.load() <= above && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    return counter.load() > above;
  };
  for (int round = 0; round < 30; ++round) {
    const std::shared_ptr<window> w =
        window_factory::get_instance("kv_icon").create_window(view->get_rect(), "t", nullptr);
    const int closed = seen_closed.load();
    ASSERT_TRUE(view->open(w));
    // The render thread sees it open, then closed, before the next round.
    const int open = seen_open.load();
    EXPECT_TRUE(wait_for(seen_open, open)) << round;
    view->close();
    EXPECT_TRUE(wait_for(seen_closed, closed)) << round;
  }
  stop = true;
  render.join();
  EXPECT_FALSE(view->is_open());
}

}  // namespace
}  // namespace kv1
