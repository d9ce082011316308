// The user's close always ends the editor session, on a private Xvfb server with real input:
// many sessions of one instance in one process, each closed as a window manager does while
// the user holds LUT 1's intensity slider mid-drag (also with press, drag and close so quick
// that one pass handles them all, and with a press and drag right behind the close), holds a
// button, looks at a tooltip, has the preset menu open, or has an alert or the file selector
// open. Every round's render
// returns, the panel ends with the editor without doing what it offered, the drag is
// cancelled (the slider's value before the press goes back to the host) and every other
// control keeps its value. Then 100 sessions leave no connection, file descriptor, thread or
// cairo device behind, and a display that cannot be reached is reported through the host's
// message suite while the render completes. A window destroyed by another client ends its
// session the same way as the close.
#include "session_fixture.h"

#include <kv1/iutils.h>
#include <kv1/parameter.h>
#include <kv1/toolbar.h>
#include <kv1/widgets.h>
#include <kv1_close_rounds.h>
#include <kv1_x_client.h>
#include <kv1_xvfb.h>

#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/coptionmenu.h>
#include <vstgui/lib/ctooltipsupport.h>
#include <vstgui/lib/cvstguitimer.h>
#include <vstgui/lib/platform/filechooser.h>
#include <vstgui/lib/platform/nativewindow.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace kv1 {
namespace {

using namespace std::chrono_literals;
using session::probe;
using test::eventually;
using test::x_client;
using VSTGUI::CPoint;

const std::string editor_title = "Korvane - Tavrin";

// The centre of a view in frame coordinates.
CPoint centre_of(VSTGUI::CView* view) {
  CPoint p = view->getViewSize().getCenter();
  view->localToFrame(p);
  return p;
}

VSTGUI::COptionMenu* preset_menu_in(VSTGUI::CView* view) {
  if (auto* toolbar = dynamic_cast<CKVPluginToolbar*>(view)) return toolbar->presetMenu.get();
  if (auto* container = dynamic_cast<VSTGUI::CViewContainer*>(view)) {
    for (std::uint32_t i = 0; i < container->getNbViews(); ++i)
      if (auto* menu = preset_menu_in(container->getView(i))) return menu;
  }
  return nullptr;
}

// What the test sees of the editor, sampled on the editor's thread on every pass.
struct editor_watch {
  std::mutex mutex;
  test::editor_sample seen;

  void take(tavrin& c) {
    auto v = std::dynamic_pointer_cast<tavrin_ui>(c.get_view());
    std::lock_guard lock(mutex);
    seen.open = v && v->frame && v->control<control_kind::intensity_slider>(0) != nullptr &&
                v->control<control_kind::enable_button>(0) != nullptr &&
                v->control<control_kind::load_button>(0) != nullptr;
    if (!seen.open) return;
    auto* slider = v->control<control_kind::intensity_slider>(0);
    CPoint p = slider->getHandleRect().getCenter();
    slider->localToFrame(p);
    seen.grip = point(p);
    seen.enable_button = point(centre_of(v->control<control_kind::enable_button>(0)));
    seen.load_button = point(centre_of(v->control<control_kind::load_button>(0)));
    // The menu opens from its arrow, the part of it that takes the mouse.
    seen.menu = {};
    if (auto* preset_menu = preset_menu_in(v->frame.get())) {
      // Its right end: the preset's name field covers the rest.
      const VSTGUI::CRect arrow = preset_menu->getMouseableArea();
      CPoint menu(arrow.right - 4, arrow.getCenter().y);
      preset_menu->localToFrame(menu);
      seen.menu = point(menu);
    }
    seen.editing = v->is_editing();
    seen.intensity = slider->getValue();
    auto* tips = v->frame->getTooltipSupport();
    seen.tooltip = tips != nullptr && !tips->getShownText().empty();
    seen.popup = v->frame->getModalView() != nullptr;
  }
  void reset() {
    std::lock_guard lock(mutex);
    seen = {};
  }
  test::editor_sample read() {
    std::lock_guard lock(mutex);
    return seen;
  }
  static test::screen_point point(CPoint p) { return {p.x, p.y}; }
};

// The toolkit's clock, which the tooltip's delay runs on: the steady clock plus a lead the
// test sets, so that a tooltip shows without waiting seconds for it.
std::atomic<std::uint64_t> clock_lead{0};

struct EditorCloseOnX11 : session::session_base, test::editor_under_test {
  std::optional<test::xvfb_server> server;
  std::unique_ptr<x_client> x;
  editor_watch watch;
  // The alert the editor shows when the test asks for one, and its answer.
  std::atomic<bool> alert_wanted{false};
  std::atomic<int> alert_answer{-1};
  // The session of the round under way: the instance, the render that runs the editor.
  ofxtest::effect* session_instance = nullptr;
  std::thread render;
  std::atomic<bool> returned{false};
  OfxStatus status = kOfxStatErrUnknown;

  void SetUp() override {
    server.emplace("1280x800x24");
    ASSERT_TRUE(server->running()) << "Xvfb did not start";
    use_display(server->display());
    VSTGUI::setWindowSystem(nullptr);
    VSTGUI::setFileSelectorBackend(nullptr);
    x = std::make_unique<x_client>(server->display());
    ASSERT_TRUE(x->has_xtest());
    start_plugin();
    // Alerts show as the editor's panels on the display, answered by the user.
    sys::set_alert_responder({});
    clock_lead = 0;
    VSTGUI::RunLoop::setTimeSource([] {
      using namespace std::chrono;
      return static_cast<std::uint64_t>(
                 duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) +
             clock_lead.load();
    });
    probe().on_idle = [this](tavrin& c) {
      watch.take(c);
      if (alert_wanted.exchange(false)) {
        // A question with a confirming default button and a cancelling one, as the toolbar asks.
        const bool yes = iutils::get_instance()->alert_box(nullptr, "Tavrin", "Delete the preset?", "Cancel");
        alert_answer = yes ? 1 : 0;
      }
    };
  }
  void TearDown() override {
    if (render.joinable()) render.join();
    probe().on_idle = nullptr;
    VSTGUI::RunLoop::setTimeSource(nullptr);
    x.reset();
    session_base::TearDown();
  }

  // The host's side of a round.
  void open_session() override {
    returned = false;
    status = kOfxStatErrUnknown;
    render = std::thread([this] {
      status = open_editor(*session_instance);
      returned = true;
    });
  }
  bool session_returned() override { return returned; }
  void forget_sample() override { watch.reset(); }
  test::editor_sample sample() override { return watch.read(); }
  void ask_question() override {
    alert_answer = -1;
    alert_wanted = true;
  }
  int answer() override { return alert_answer; }
  void advance_clock(std::chrono::milliseconds by) override { clock_lead += static_cast<std::uint64_t>(by.count()); }

  std::map<std::string, std::vector<double>> host_values(ofxtest::effect& inst) {
    std::map<std::string, std::vector<double>> values;
    for (auto& p : inst.params.ordered)
      if (p->name != "binaryStateParam") values[p->name] = p->value;
    return values;
  }

  // One session, its window ended as `end` says (by default as a window manager closes it)
  // while `v` goes on; the failure in words, empty when the round went as it should.
  std::string round(ofxtest::effect& inst, test::close_variant v,
                    test::window_end end = test::window_end::close_button) {
    const auto before = host_values(inst);
    const std::string lut_before = session_base::component_of(inst)->lut_path(0);
    session_instance = &inst;
    const std::string failure =
        test::close_round(*x, *this, v, {editor_title, "Tavrin", "Load LUT"}, end);
    if (!returned && !eventually([&] { return returned.load(); }, 5s)) {
      // Rescue: the server goes away, which ends any editor loop.
      x.reset();
      server.reset();
    }
    render.join();
    if (!failure.empty()) return failure;
    if (status != kOfxStatOK) return "the render failed";
    if (host_values(inst) != before) return "a control's value changed";
    if (session_base::component_of(inst)->lut_path(0) != lut_before) return "a LUT was loaded";
    return {};
  }
};

TEST_F(EditorCloseOnX11, EveryCloseEndsTheSessionAndCancelsWhatWasUnderWay) {
  probe().delay_ms = 5;  // previews go on rendering while the slider is held
  auto inst = instance(640, 360);
  int rounds = 0;
  const auto play = [&](test::close_variant v, int times) {
    for (int i = 0; i < times && x; ++i, ++rounds) {
      const std::string failure = round(*inst, v);
      ASSERT_TRUE(failure.empty()) << name_of(v) << " round " << i << ": " << failure;
      ASSERT_EQ(VSTGUI::x11Resources().windows, 0);
    }
  };
  play(test::close_variant::drag, 50);
  for (test::close_variant v : {test::close_variant::quick_drag, test::close_variant::behind_close}) play(v, 10);
  for (test::close_variant v : {test::close_variant::press, test::close_variant::tooltip, test::close_variant::menu,
                                test::close_variant::alert, test::close_variant::file_selector})
    play(v, 3);
  EXPECT_EQ(rounds, 85);
  s->destroy(*inst);
}

// A window destroyed by another client (`xdotool windowclose`, a window manager that kills
// it) ends the session as the close button does, whatever was under way: the render returns,
// the drag or press is cancelled, a panel above the editor ends unanswered, and every control
// keeps its value.
TEST_F(EditorCloseOnX11, AWindowDestroyedByAnotherClientEndsTheSessionAsTheCloseDoes) {
  probe().delay_ms = 5;
  auto inst = instance(640, 360);
  for (test::close_variant v : {test::close_variant::drag, test::close_variant::press, test::close_variant::alert,
                                test::close_variant::file_selector}) {
    const std::string failure = round(*inst, v, test::window_end::destroyed);
    ASSERT_TRUE(failure.empty()) << name_of(v) << ": " << failure;
    ASSERT_EQ(VSTGUI::x11Resources().windows, 0) << name_of(v);
  }
  s->destroy(*inst);
}

int count_entries(const char* folder) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++n;
  }
  return n;
}

TEST_F(EditorCloseOnX11, AHundredSessionsLeaveNoConnectionDescriptorThreadOrCairoDeviceBehind) {
  auto inst = instance(64, 32);
  // The first session starts what lives as long as the process (the dispatch pool, the
  // font caches).
  ASSERT_EQ(round(*inst, test::close_variant::drag), "");
  const int fds = count_entries("/proc/self/fd");
  const int threads = count_entries("/proc/self/task");
  const VSTGUI::X11Resources held = VSTGUI::x11Resources();
  EXPECT_EQ(held.connections, 0);
  EXPECT_EQ(held.cairoDevices, 0);
  EXPECT_EQ(held.windows, 0);
  for (int i = 0; i < 100; ++i) {
    std::thread render([&] { open_editor(*inst); });
    std::optional<xcb_window_t> editor;
    const bool opened = eventually([&] { return (editor = x->find(editor_title)).has_value(); });
    if (editor) x->close_window(*editor);
    render.join();
    ASSERT_TRUE(opened) << "session " << i;
    ASSERT_TRUE(eventually([&] { return !x->find(editor_title).has_value(); }));
  }
  const VSTGUI::X11Resources after = VSTGUI::x11Resources();
  EXPECT_EQ(after.connections, 0);
  EXPECT_EQ(after.cairoDevices, 0);
  EXPECT_EQ(after.windows, 0);
  EXPECT_EQ(count_entries("/proc/self/fd"), fds);
  EXPECT_EQ(count_entries("/proc/self/task"), threads);
  s->destroy(*inst);
}

// A display nobody serves: the render writes back and completes, and the host's user reads why
// there is no editor.
TEST_F(EditorCloseOnX11, ADisplayThatCannotBeReachedIsReportedThroughTheMessageSuite) {
  const std::optional<int> unused = test::reserve_display_number();
  ASSERT_TRUE(unused.has_value());
  const std::string nowhere = ":" + std::to_string(*unused);
  use_display(nowhere);
  auto inst = instance(64, 32);
  EXPECT_EQ(open_editor(*inst), kOfxStatOK);
  const std::string expected = "OfxMessageError: The editor window could not be opened: the X display \"" +
                               nowhere + "\" cannot be reached or refused the connection.";
  EXPECT_EQ(h.messages(), std::vector<std::string>{expected});
  EXPECT_EQ(writes_of("binaryStateParam").size(), 1u);
  EXPECT_EQ(VSTGUI::x11Resources().connections, 0);
  s->destroy(*inst);
}

// A display whose server refuses the connection (its access control lets in only holders of
// a cookie this process does not have): the same as one that cannot be reached, as xcb
// reports both alike.
TEST_F(EditorCloseOnX11, ADisplayThatRefusesTheConnectionIsReportedThroughTheMessageSuite) {
  test::xvfb_server guarded("320x240x24", test::xvfb_access::cookie_holders);
  ASSERT_TRUE(guarded.running());
  test::temp_folder home;
  const test::scoped_env no_cookie("XAUTHORITY", home / "no-such-authority");
  {
    // The server is there, and lets in a client that shows its cookie.
    const test::scoped_env cookie("XAUTHORITY", guarded.authority());
    ASSERT_TRUE(x_client(guarded.display()).ok());
  }
  // Without it a client is refused (an editor that opened would wait for a close forever).
  ASSERT_FALSE(x_client(guarded.display()).ok());
  use_display(guarded.display());
  auto inst = instance(64, 32);
  EXPECT_EQ(open_editor(*inst), kOfxStatOK);
  const std::string expected = "OfxMessageError: The editor window could not be opened: the X display \"" +
                               guarded.display() + "\" cannot be reached or refused the connection.";
  EXPECT_EQ(h.messages(), std::vector<std::string>{expected});
  EXPECT_EQ(writes_of("binaryStateParam").size(), 1u);
  EXPECT_EQ(VSTGUI::x11Resources().connections, 0);
  s->destroy(*inst);
}

}  // namespace
}  // namespace kv1
