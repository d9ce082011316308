/*
 * Tests the OFX host interface that a component is initialized with: its fixed identity, the
 * language it reports for the current locale, its queue of parameters the component changed, and
 * the look-up of the host's main window. The window look-up is checked both through the host
 * object and through the exported C function `GetHostMainWindowHandle`, first without any
 * `DISPLAY` and then against an Xvfb server. On that server a small xcb client plays the window
 * manager. Tests that change `DISPLAY` or `LC_ALL` put the old value back when they finish.
 */
#include "ofx_host_interface.h"
#include "refusing_log.h"

#include <kv1/parameter.h>
#include <kv1_test_component.h>

#include <ofxtest/bundle.h>

#include <kv1_xvfb.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

// Exported look-up with C linkage: the tests expect it to give the same window as
// `get_host_window`, or null when that fails.
extern "C" void* GetHostMainWindowHandle(void);

namespace kv1 {
namespace {

// The fields are built in declaration order, so the component exists before the host is made
// around it. Only then does the constructor hand the host to the component.
struct hosted {
  std::shared_ptr<test::test_component> component = std::make_shared<test::test_component>();
  std::shared_ptr<ofx_host_interface> host = std::make_shared<ofx_host_interface>(component);
  hosted() { component->initialize(host); }
};

// DISPLAY set for the length of a scope (unset for an empty value).
struct display_env {
  // The old value is recorded before it is changed, so the destructor can restore it exactly,
  // including when it was unset.
  explicit display_env(const std::string& value) {
    if (const char* d = std::getenv("DISPLAY")) saved = d, had = true;
    if (value.empty())
      ::unsetenv("DISPLAY");
    else
      ::setenv("DISPLAY", value.c_str(), 1);
  }
  ~display_env() {
    if (had)
      ::setenv("DISPLAY", saved.c_str(), 1);
    else
      ::unsetenv("DISPLAY");
  }
  std::string saved;
  bool had = false;
};

TEST(OfxHostInterface, Identity) {
  // With `DISPLAY` unset, the window look-up has no X display to ask and falls through to the
  // failure checked below.
  const display_env no_display("");
  hosted h;
  EXPECT_EQ(h.host->get_type(), host_type_ofx);
  EXPECT_EQ(h.host->get_vendor(), "OFX");
  EXPECT_EQ(h.host->get_name(), "OFX Host");
  const version v = h.host->get_version();
  // The four version fields are expected to add up to zero.
  EXPECT_EQ(v.major + v.minor + v.patch + v.build, 0u);
  // The out-pointer is primed with a known address so the test can see that a failed look-up
  // leaves it untouched.
  void* window = &h;
  // The log is cleared so that `log_contains` only sees lines written by the look-up below.
  ofxtest::clear_log();
  EXPECT_FALSE(h.host->get_host_window(&window));
  EXPECT_EQ(window, &h);
  EXPECT_TRUE(ofxtest::log_contains("NSApplication sharedApplication returned nil."));
  EXPECT_FALSE(h.host->get_host_window(nullptr));
}

// The exported look-up answers null when it fails, and says what failed.
TEST(OfxHostInterface, AFailedMainWindowLookUpIsLogged) {
  const display_env no_display("");
  // The log is built with this message as its prefix. The exported function must still answer
  // null, and the log must keep a line naming `std::bad_alloc`.
  const test::refusing_log log(test::starting_with("NSApplication sharedApplication returned nil."));
  EXPECT_EQ(GetHostMainWindowHandle(), nullptr);
  EXPECT_TRUE(log.kept("Looking up the host's main window failed: std::bad_alloc")) << ::testing::PrintToString(log.lines());
}

TEST(OfxHostInterface, LanguageFollowsTheLocale) {
  const char* saved = std::getenv("LC_ALL");
  // The value is copied because the `setenv` calls below may change what `saved` points at.
  // `EXPECT` failures do not end the test, so the restore at the end always runs.
  const std::string keep = saved ? saved : "";
  const struct {
    const char* locale;
    language_id expected;
  } cases[] = {{"de_DE.UTF-8", language_german},
               {"en_US.UTF-8", language_english},
               {"fr_FR.UTF-8", language_english},
               {"C", language_english}};
  // One host serves every case, so `get_language` has to read the locale on each call rather than
  // once at construction.
  hosted h;
  for (const auto& c : cases) {
    ::setenv("LC_ALL", c.locale, 1);
    EXPECT_EQ(h.host->get_language(), c.expected) << c.locale;
  }
  if (saved)
    ::setenv("LC_ALL", keep.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
}

TEST(OfxHostInterface, QueuesPluginChangesOnceInIndexOrder) {
  hosted h;
  using test::test_component;
  // `dynamic_pointer_cast` gives null on a type mismatch, so this test relies on steps being
  // integral and gain continuous.
  auto steps =
      std::dynamic_pointer_cast<cparameter_integral_v1>(h.component->get_parameter(test_component::steps));
  auto gain =
      std::dynamic_pointer_cast<cparameter_continuous_v1>(h.component->get_parameter(test_component::gain));
  steps->set_value(3, false);
  steps->set_value(4, false);
  gain->set_value(0.5f, true);  // from the host: not written back
  // Steps, set twice by the component, comes out once. The `-1` means the queue is empty.
  EXPECT_EQ(h.host->pop_dirty_param(), test_component::steps);
  EXPECT_EQ(h.host->pop_dirty_param(), -1);

  steps->set_value(1, false);
  gain->set_value(0.25f, false);
  // Gain was set after steps yet comes out first: pops follow the parameter index, not the order
  // of the changes.
  EXPECT_EQ(h.host->pop_dirty_param(), test_component::gain);
  EXPECT_EQ(h.host->pop_dirty_param(), test_component::steps);
  EXPECT_EQ(h.host->pop_dirty_param(), -1);
  // Draining the queue does not clear the component's dirty state.
  EXPECT_TRUE(h.host->component_is_dirty());
}

TEST(OfxHostInterface, EventsWithoutAComponentAreHarmless) {
  // The host outlives the `hosted` pair, so the two events below arrive after `hosted` has let go
  // of the component.
  std::shared_ptr<ofx_host_interface> host;
  {
    hosted h;
    host = h.host;
  }
  host->notify(event{event_param_enabled_changed, uid("Gain"), {}, {}});
  host->notify(event{event_param_changed, uid("Gain"), {}, {}});
  EXPECT_EQ(host->pop_dirty_param(), -1);
  EXPECT_TRUE(host->component_is_dirty());
}

// A client of the test's X server that plays the window manager's part: it names the
// active window on the root.
struct window_manager {
  explicit window_manager(const std::string& display) : c(xcb_connect(display.c_str(), nullptr)) {
    // The window manager works on the root window of the server's first screen.
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    static constexpr char name[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    // If the atom could not be interned, `active` stays 0.
    active = r ? r->atom : 0;
    free(r);
  }
  ~window_manager() { xcb_disconnect(c); }
  // Creates a 200 x 100 child of the root at (10, 10), mapped only when asked.
  xcb_window_t make_window(bool mapped) {
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    if (mapped) xcb_map_window(c, w);
    sync();
    return w;
  }
  void set_active(xcb_window_t w) {
    // Replaces the root's `_NET_ACTIVE_WINDOW` property with one 32-bit window id.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, active, XCB_ATOM_WINDOW, 32, 1, &w);
    sync();
  }
  // The `GetInputFocus` round trip returns only after the server has handled every earlier
  // request. The host then sees the change over its own connection.
  void sync() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
  xcb_connection_t* c;
  xcb_window_t root = 0;
  xcb_atom_t active = 0;
};

TEST(OfxHostInterface, HostWindowIsTheDisplaysActiveTopLevelWindow) {
  test::xvfb_server server;
  // Without Xvfb, the rest of the test has nothing to talk to, so it stops here.
  ASSERT_TRUE(server.running()) << "Xvfb did not start";
  const display_env env(server.display());
  hosted h;
  window_manager wm(server.display());
  ofxtest::clear_log();

  // No window manager has named an active window.
  void* window = &h;
  // No active-window property exists yet, so the look-up fails. The missing-display log line must
  // not appear, because a display is present.
  EXPECT_FALSE(h.host->get_host_window(&window));
  EXPECT_EQ(window, &h);
  EXPECT_EQ(GetHostMainWindowHandle(), nullptr);
  EXPECT_FALSE(ofxtest::log_contains("NSApplication sharedApplication returned nil."));

  const xcb_window_t host_window = wm.make_window(true);
  wm.set_active(host_window);
  EXPECT_TRUE(h.host->get_host_window(&window));
  // On X, the handle is the window id itself, cast to a pointer.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(window), host_window);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(GetHostMainWindowHandle()), host_window);
  EXPECT_FALSE(h.host->get_host_window(nullptr));

  // A stale name: the window is gone.
  xcb_destroy_window(wm.c, host_window);
  // The sync makes sure the server has destroyed the window before the host asks for it.
  wm.sync();
  window = &h;
  EXPECT_FALSE(h.host->get_host_window(&window));
  EXPECT_EQ(window, &h);
  // An active window of `NONE` also counts as no host window.
  wm.set_active(XCB_WINDOW_NONE);
  EXPECT_FALSE(h.host->get_host_window(&window));
}

}  // namespace
}  // namespace kv1
