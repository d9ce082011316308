// The editor session both adapters run: the window, the loop with the adapter's preview step,
// and the end on every way out, on the window system without a display.
#include "view_test_support.h"

#include <kv1/editor_session.h>
#include <kv1/sys/screens.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

namespace kv1 {
namespace {

// A view that records what the session asks of it and stays open for a set number of idles.
class recording_view : public iview_v1 {
 public:
  explicit recording_view(std::vector<std::string>* event_log) : log(event_log) {}
  bool query_interface(const std::string&, iobject**) override { return false; }
  rect get_rect() const override { return size; }
  bool open(std::shared_ptr<window> w) override {
    log->push_back("open");
    opened_in = std::move(w);
    return true;
  }
  void close() override {
    log->push_back("close");
    if (throw_on_close) throw std::runtime_error("close failed");
  }
  bool is_open() override { return opened_in != nullptr && opened_in->is_open() && idles_left > 0; }
  bool is_editing() override { return false; }
  bool idle() override {
    log->push_back("view idle");
    --idles_left;
    return true;
  }
  void init_view() override {}
  void set_control_from_parameter(std::shared_ptr<iparameter_v1>, bool) override {}
  void update_controls(bool) override {}
  void register_parameter_change_listener(iparameter_change_listener_v1*) override {}
  void unregister_parameter_change_listener(iparameter_change_listener_v1*) override {}

  rect size{640, 360};
  int idles_left = 0;
  bool throw_on_close = false;
  std::shared_ptr<window> opened_in;
  std::vector<std::string>* log;
};

class idle_counting_component : public test::recording_component {
 public:
  void idle() override { log->push_back("component idle"); }
  std::vector<std::string>* log = nullptr;
};

struct EditorSessionTest : ::testing::Test {
  test::fake_window_system system;
  std::vector<std::string> calls;
  std::shared_ptr<recording_view> view = std::make_shared<recording_view>(&calls);
  std::shared_ptr<idle_counting_component> component = std::make_shared<idle_counting_component>();

  void SetUp() override {
    VSTGUI::setWindowSystem(&system);
    sys::set_screen_source(std::make_shared<sys::fake_screen_source>(
        sys::screen_rect{0, 0, 1920, 1080}, std::vector<sys::screen_rect>{{0, 0, 1920, 1080}}));
    component->log = &calls;
  }
  void TearDown() override {
    VSTGUI::setWindowSystem(nullptr);
    sys::set_screen_source(nullptr);
  }
  // A session whose view is open under the modal session, staying open for ten passes; its
  // end starts with `first` (by default one that records "first"). `made` is its window.
  std::unique_ptr<editor_session> open_session(std::function<void()> first = {}) {
    view->idles_left = 10;
    if (!first) first = [this] { calls.push_back("first"); };
    auto session = std::make_unique<editor_session>(view, "t", nullptr, std::move(first));
    session->open_view();
    session->begin_modal();
    made = view->opened_in.get();
    return session;
  }
  // Ends the session and checks what every end does: the adapter's step first, the view
  // closed, the modal session ended and the window let go. Returns what the window system
  // was asked meanwhile.
  std::vector<std::string> end(std::unique_ptr<editor_session>& session) {
    calls.clear();
    system.log.clear();
    session.reset();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "close"}));
    EXPECT_FALSE(made->is_modal());
    EXPECT_EQ(made->ns_window(), nullptr);
    return system.log;
  }
  window* made = nullptr;
};

TEST_F(EditorSessionTest, MakesTheWindowOfTheViewsSizeAndTitle) {
  editor_session session(view, "Korvane - Tavrin", nullptr);
  ASSERT_TRUE(session.has_window());
  EXPECT_TRUE(session.failure().empty());
  ASSERT_NE(system.last, nullptr);
  EXPECT_EQ(system.last->title, "Korvane - Tavrin");
  ASSERT_EQ(system.created.size(), 1u);
  EXPECT_EQ(system.created.back().getWidth(), 640);
  EXPECT_EQ(system.created.back().getHeight(), 360);
}

// Each pass runs the adapter's step, then the component's idle, then the view's idle, until
// the view is no longer open.
TEST_F(EditorSessionTest, EachPassRunsThePreviewStepThenBothIdles) {
  view->idles_left = 3;
  editor_session session(view, "t", nullptr);
  session.open_view();
  session.begin_modal();
  int steps = 0;
  session.run(*component, [&] {
    ++steps;
    calls.push_back("step");
  });
  EXPECT_EQ(steps, 3);
  const std::vector<std::string> pass = {"step", "component idle", "view idle"};
  std::vector<std::string> expected = {"open"};
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), pass.begin(), pass.end());
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(std::count(system.log.begin(), system.log.end(), "center"), 1);
}

// The end runs on every way out: here the preview step throws in the second pass. The
// adapter's first step comes first, then the modal session ends, the view closes and the
// window is let go, once.
TEST_F(EditorSessionTest, AThrowingPassStillEndsTheSessionInOrder) {
  auto session = open_session();
  ASSERT_TRUE(made->is_modal());
  int passes = 0;
  EXPECT_THROW(session->run(*component,
                            [&] {
                              if (++passes == 2) throw std::runtime_error("preview failed");
                            }),
               std::runtime_error);
  EXPECT_EQ(end(session), (std::vector<std::string>{"orderOut", "released"}));
}

// A window the user closed is released at the end all the same, and a step of the end that
// throws keeps none of the others from running.
TEST_F(EditorSessionTest, EveryStepOfTheEndRunsWhenOneThrows) {
  view->throw_on_close = true;
  auto session = open_session([&] {
    calls.push_back("first");
    throw std::runtime_error("worker failed");
  });
  system.last->userCloses();
  session->run(*component, [&] { calls.push_back("step"); });
  EXPECT_EQ(end(session), std::vector<std::string>{"released"});
}

// The toolbar's close button lets the window go during a pass; the session is ended all the
// same when the loop stops.
TEST_F(EditorSessionTest, AWindowClosedFromTheEditorStillEndsTheSession) {
  auto session = open_session();
  int passes = 0;
  session->run(*component, [&] {
    if (++passes == 2) made->close();
  });
  EXPECT_EQ(passes, 2);
  EXPECT_FALSE(session->has_window());
  // Hidden in the pass; the modal session held it until the end.
  EXPECT_EQ(end(session), std::vector<std::string>{"released"});
}

// Without a window there is no session: the reason is given, nothing is opened and nothing
// is ended, the adapter's step included.
TEST_F(EditorSessionTest, WithoutAWindowTheReasonIsGivenAndNothingRuns) {
  bool first_ran = false;
  {
    system.refuse = true;
    editor_session session(view, "t", nullptr, [&] { first_ran = true; });
    EXPECT_FALSE(session.has_window());
    EXPECT_NE(session.failure().find("{en:"), std::string::npos) << session.failure();
    EXPECT_NE(session.failure().find("{de:"), std::string::npos) << session.failure();
  }
  {
    view->size = {0, 0};
    editor_session session(view, "t", nullptr, [&] { first_ran = true; });
    EXPECT_FALSE(session.has_window());
    EXPECT_NE(session.failure().find("no size"), std::string::npos) << session.failure();
  }
  EXPECT_FALSE(first_ran);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace kv1
