/*
 * Tests the cview_v1 base view against a fake window system, a fake screen source and a recording
 * component that has two continuous parameters. Before each test the fixture installs these fakes
 * and a log sink, and it removes them afterwards. The view's size, the window it opens in and
 * every diagnostic it logs therefore come from sources the test controls. Most tests check the
 * order of calls in a string log: what open runs, when listeners hear, how control edits bracket
 * undo steps, and how close or destruction lets the window go.
 */
#include "view_test_support.h"

#include <kv1/sys/screens.h>
#include <kv1/view.h>

#include <os/log.h>

#include <gtest/gtest.h>

namespace kv1 {
namespace {

// Turns a small integer into an opaque pointer, so tests can name distinct host windows without
// making real ones.
void* handle(std::uintptr_t id) { return reinterpret_cast<void*>(id); }

struct recording_listener final : iparameter_change_listener_v1 {
  explicit recording_listener(std::vector<std::string>* event_log) : log(event_log) {}
  // Records "name:parameter:host" or "name:parameter:plugin" depending on from_host, then runs the
  // optional hook so a test can act from inside a notification round.
  void on_parameter_changed(std::shared_ptr<iparameter_v1> p, bool from_host) override {
    log->push_back(name + ":" + p->get_name() + (from_host ? ":host" : ":plugin"));
    if (then) then();
  }
  std::vector<std::string>* log;
  std::string name;
  std::function<void()> then;
};

// A view that records init_view and lets the test see its protected state.
class probe_view : public cview_v1 {
 public:
  using cview_v1::cview_v1;
  // Records only when a log is set, so tests that don't check the open order leave it null.
  void init_view() override {
    if (log) log->push_back("init_view");
  }
  std::vector<std::string>* log = nullptr;
  // Exposes the size of the protected listener container, so a test can see what close leaves
  // registered.
  std::size_t listener_count() const { return listeners.size(); }
};

struct ViewTest : ::testing::Test {
  test::fake_window_system system;
  std::shared_ptr<test::recording_component> component = std::make_shared<test::recording_component>();
  std::shared_ptr<test::recording_host> host = std::make_shared<test::recording_host>(component);
  std::shared_ptr<probe_view> view = std::make_shared<probe_view>(component);
  std::vector<std::string> logged;

  // The host is set before the parameters are added, and the parameters are added in this order,
  // which is the order the open notifications follow. The sink copies every logged line into
  // `logged`.
  void SetUp() override {
    VSTGUI::setWindowSystem(&system);
    use_screen(1920, 1080);
    component->initialize(host);
    component->add_parameter("LUT 1 Intensity");
    component->add_parameter("Master All");
    sys::set_log_sink([this](os_log_type_t, const std::string& line) { logged.push_back(line); });
  }
  void TearDown() override {
    // The sink captures `this`, so it is cleared before the fixture goes away.
    sys::set_log_sink({});
    VSTGUI::setWindowSystem(nullptr);
    sys::set_screen_source(nullptr);
  }
  // One screen that is both the main screen and the only screen.
  void use_screen(double w, double h) {
    sys::set_screen_source(std::make_shared<sys::fake_screen_source>(
        sys::screen_rect{0, 0, w, h}, std::vector<sys::screen_rect>{{0, 0, w, h}}));
  }
  std::shared_ptr<window> new_window() {
    // The window is sized to the view's current rect and comes from the shared factory instance.
    return window_factory::get_instance("kv_icon").create_window(view->get_rect(), "t", nullptr);
  }
};

TEST_F(ViewTest, SizeFollowsTheScreen) {
  struct Case {
    double sw, sh;
    int w, h;
  };
  // The table expects these rules. The width is 0.9 of the screen width, cut toward zero, but
  // never below 1024 (800 gives 720, which is raised to 1024). Once the width reaches 1280, the
  // height follows from that cut width by a fixed ratio. Below 1280 the height is 528 (1423 gives
  // 1280 and 684, while 1422 gives 1279 and 528).
  const Case cases[] = {{1920, 1080, 1728, 923},
                        {1440, 900, 1296, 692},
                        {1280, 800, 1152, 528},
                        {1024, 768, 1024, 528},
                        {2560, 1440, 2304, 1231},
                        {1423, 900, 1280, 684},
                        {1422, 900, 1279, 528},
                        {800, 600, 1024, 528},
                        // 1431 x 0.9 = 1287.9: the height comes from the cut width 1287
                        // (687.79), not from 1287.9 (688.27).
                        {1431, 900, 1287, 687}};
  for (const Case& c : cases) {
    use_screen(c.sw, c.sh);
    const rect r = view->get_rect();
    EXPECT_EQ(r.width, c.w) << c.sw << "x" << c.sh;
    EXPECT_EQ(r.height, c.h) << c.sw << "x" << c.sh;
  }
}

TEST_F(ViewTest, SizeComesFromTheScreenOfTheHostWindow) {
  auto source = std::make_shared<sys::fake_screen_source>(
      sys::screen_rect{0, 0, 1280, 800},
      std::vector<sys::screen_rect>{{0, 0, 1280, 800}, {1280, 0, 2560, 1440}});
  // Window 7 spans x 1400 to 2200, which lies wholly on the second screen (x from 1280) and not on
  // the 1280-wide main one.
  source->set_window_frame(handle(7), {1400, 100, 800, 600});
  sys::set_screen_source(source);
  host->window = handle(7);
  // 2304 is 0.9 of the second screen's 2560, so the size comes from the screen holding the host
  // window.
  EXPECT_EQ(view->get_rect().width, 2304);
  component->initialize(nullptr);  // no host: the main screen
  EXPECT_EQ(view->get_rect().width, 1152);
}

TEST_F(ViewTest, OpenBuildsShowsValuesAndStartsAFreshUndoRing) {
  std::vector<std::string> order;
  view->log = &order;
  recording_listener l(&order);
  l.name = "L";
  // The listener is registered before open, and the expectation shows that open's own value push
  // reaches it.
  view->register_parameter_change_listener(&l);
  // The window becomes visible only with the platform window; listeners hear while open.
  ASSERT_TRUE(view->open(new_window()));
  // Component calls are kept in a separate vector and appended here. The expectation therefore
  // fixes their order among themselves, but not how they interleave with the notifications.
  order.insert(order.end(), component->calls.begin(), component->calls.end());
  EXPECT_EQ(order, (std::vector<std::string>{"init_view", "L:LUT 1 Intensity:plugin", "L:Master All:plugin",
                                             "save_cancel_state", "flush_state_stack"}));
  EXPECT_TRUE(view->is_open());
}

TEST_F(ViewTest, OpenTwiceFailsWithTheDiagnosticAndKeepsTheWindow) {
  auto first = new_window();
  ASSERT_TRUE(view->open(first));
  component->calls.clear();
  // A second open while one window is held is refused. It logs the diagnostic and makes no
  // component calls.
  EXPECT_FALSE(view->open(new_window()));
  EXPECT_EQ(logged, std::vector<std::string>{"Cannot open GUI window."});
  EXPECT_TRUE(component->calls.empty());
  // Closing the window itself, not the view, is enough to make is_open false.
  first->close();
  EXPECT_FALSE(view->is_open());
}

TEST_F(ViewTest, OpenWithoutContentViewFails) {
  system.refuse = true;
  // With `refuse` set, the factory yields a window without a native window. Open refuses that
  // window and also refuses a null one.
  EXPECT_FALSE(view->open(new_window()));
  EXPECT_FALSE(view->open(nullptr));
  // The factory says at the error level why it made no window; the view refuses both.
  EXPECT_EQ(logged, (std::vector<std::string>{"No editor window: the window system made no window.",
                                              "Cannot open GUI window.", "Cannot open GUI window."}));
  EXPECT_FALSE(view->is_open());
}

TEST_F(ViewTest, ListenersHearOnlyWhileOpenOnceEachInAddressOrder) {
  std::vector<std::string> heard;
  // Array elements sit at rising addresses, so pair[0] is the lower one.
  recording_listener pair[2] = {recording_listener(&heard), recording_listener(&heard)};
  pair[0].name = "low";
  pair[1].name = "high";
  view->register_parameter_change_listener(&pair[1]);
  // Registered high first and low twice, yet each is heard once with low first, so registration is
  // deduplicated and ordered by address.
  view->register_parameter_change_listener(&pair[0]);
  view->register_parameter_change_listener(&pair[0]);
  view->set_control_from_parameter(component->parameters[0], true);
  // Before open, a host push reaches no listener.
  EXPECT_TRUE(heard.empty());

  ASSERT_TRUE(view->open(new_window()));
  heard.clear();
  view->set_control_from_parameter(component->parameters[1], true);
  EXPECT_EQ(heard, (std::vector<std::string>{"low:Master All:host", "high:Master All:host"}));

  view->unregister_parameter_change_listener(&pair[0]);
  // Unregistering an already removed listener changes nothing; high still hears.
  view->unregister_parameter_change_listener(&pair[0]);
  heard.clear();
  view->set_control_from_parameter(component->parameters[1], false);
  EXPECT_EQ(heard, std::vector<std::string>{"high:Master All:plugin"});
}

TEST_F(ViewTest, ListenerThatClosesTheViewStopsTheRoundSafely) {
  std::vector<std::string> heard;
  auto first = std::make_unique<recording_listener>(&heard);
  auto second = std::make_unique<recording_listener>(&heard);
  // The listeners are heap objects, so their address order is computed rather than assumed.
  recording_listener* low = first.get() < second.get() ? first.get() : second.get();
  recording_listener* high = low == first.get() ? second.get() : first.get();
  low->name = "low";
  high->name = "high";
  view->register_parameter_change_listener(low);
  view->register_parameter_change_listener(high);
  ASSERT_TRUE(view->open(new_window()));
  heard.clear();
  // The first listener closes the editor; the second is gone with it.
  low->then = [&] {
    view->close();
    (high == first.get() ? first : second).reset();
  };
  // Low's hook closes the view and frees high mid-round. Only low's entry is expected, so the
  // round stops without calling the freed listener, and close leaves no listener registered.
  view->set_control_from_parameter(component->parameters[0], false);
  EXPECT_EQ(heard, std::vector<std::string>{"low:LUT 1 Intensity:plugin"});
  EXPECT_EQ(view->listener_count(), 0u);
}

TEST_F(ViewTest, EditsOfParameterControlsBracketOneUndoStep) {
  ASSERT_TRUE(view->open(new_window()));
  component->calls.clear();
  struct Case {
    std::string tag_name;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"LUT 1 Intensity", {"save_state(true)", "save_state(false)"}},
      {"LUT 1", {}},  // a load button: no parameter
  };
  for (const Case& c : cases) {
    component->calls.clear();
    // The control's tag is the uid of the name, so "LUT 1 Intensity" maps to a parameter and "LUT
    // 1" maps to none. is_editing toggles either way, but undo steps are saved only for a
    // parameter.
    VSTGUI::CControl control(VSTGUI::CRect(0, 0, 10, 10), view.get(),
                             static_cast<int32_t>(uid(c.tag_name).value()));
    control.beginEdit();
    EXPECT_TRUE(view->is_editing());
    control.endEdit();
    EXPECT_FALSE(view->is_editing());
    EXPECT_EQ(component->calls, c.expected) << c.tag_name;
  }
}

TEST_F(ViewTest, NothingHappensForADestroyedComponent) {
  std::vector<std::string> heard;
  recording_listener l(&heard);
  l.name = "L";
  view->register_parameter_change_listener(&l);
  ASSERT_TRUE(view->open(new_window()));
  heard.clear();
  // These drop the test's own shared owners of the component and host. The expectations show the
  // view then notifies nobody, still tracks edits, and sizes itself from the 1920 main screen
  // (1728).
  component.reset();
  host.reset();
  view->update_controls(true);
  EXPECT_TRUE(heard.empty());
  VSTGUI::CControl control(VSTGUI::CRect(0, 0, 10, 10), view.get(), 1);
  control.beginEdit();
  EXPECT_TRUE(view->is_editing());
  control.endEdit();
  EXPECT_EQ(view->get_rect().width, 1728);
}

TEST_F(ViewTest, CloseAndDestructionLetTheWindowGo) {
  auto w = new_window();
  ASSERT_TRUE(view->open(w));
  // Close hides the window and then releases it. Destroying the view while a window is open does
  // the same.
  view->close();
  EXPECT_FALSE(view->is_open());
  EXPECT_EQ(w->ns_window(), nullptr);
  EXPECT_EQ(system.log, (std::vector<std::string>{"orderOut", "released"}));

  auto second = new_window();
  ASSERT_TRUE(view->open(second));
  system.log.clear();
  view.reset();
  EXPECT_EQ(system.log, (std::vector<std::string>{"orderOut", "released"}));
  EXPECT_EQ(second->ns_window(), nullptr);
}

TEST_F(ViewTest, IdlePumpsTheWindowAndIsAlwaysTrue) {
  // Before open, idle makes no event pass; once open, each idle makes one pass.
  EXPECT_TRUE(view->idle());
  EXPECT_EQ(system.event_passes, 0);
  ASSERT_TRUE(view->open(new_window()));
  EXPECT_TRUE(view->idle());
  EXPECT_EQ(system.event_passes, 1);
}

TEST_F(ViewTest, AnswersItsInterfaceName) {
  iobject* out = nullptr;
  // Only the view's own interface name matches, and a null out pointer is refused.
  EXPECT_TRUE(view->query_interface("cview_v1", &out));
  EXPECT_EQ(out, static_cast<iobject*>(view.get()));
  EXPECT_FALSE(view->query_interface("ccomponent_v1", &out));
  EXPECT_FALSE(view->query_interface("cview_v1", nullptr));
}

}  // namespace
}  // namespace kv1
