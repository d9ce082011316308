#include <gtest/gtest.h>
#include <kv1/sys/alert_panel.h>
#include <kv1/sys/desktop.h>
#include <kv1/sys/main_thread.h>
#include <kv1_test_env.h>
#include <kv1_x_client.h>
#include <kv1_xvfb.h>
#include <xcb/xcb.h>

#include <chrono>
#include <future>
#include <thread>

#include <unistd.h>

namespace {

using kv1::sys::alert_request;
using kv1::sys::screen_rect;

constexpr xcb_keysym_t keysym_return = 0xff0d;
constexpr xcb_keysym_t keysym_kp_enter = 0xff8d;
constexpr xcb_keysym_t keysym_escape = 0xff1b;

// Counts the pixels darker than mid grey (text and outlines).
int dark_pixels(const std::vector<std::uint32_t>& pixels) {
  int dark = 0;
  for (std::uint32_t p : pixels) {
    if ((p >> 16 & 0xFF) < 100 && (p >> 8 & 0xFF) < 100 && (p & 0xFF) < 100) ++dark;
  }
  return dark;
}

class X11Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.running()) << "Xvfb could not be started";
    ASSERT_TRUE(player.ok());
  }

  // Shows the alert on a thread of its own, lets `act` play the user on the dialog, and
  // returns the alert's answer (nothing when it did not come within ten seconds).
  template <class Act>
  std::optional<bool> run_alert(const alert_request& request, Act act) {
    auto answer =
        std::async(std::launch::async, [&] { return kv1::sys::show_x11_alert(request, server.display()); });
    const xcb_window_t dialog = player.find_window(request.title);
    EXPECT_NE(dialog, XCB_NONE) << "no dialog titled " << request.title;
    if (dialog != XCB_NONE) act(dialog);
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      if (dialog != XCB_NONE) player.close_window(dialog);
      return std::nullopt;
    }
    return answer.get();
  }

  kv1::test::xvfb_server server;
  kv1::test::x_client player{server.display()};
};

TEST_F(X11Desktop, KeysAnswerTheAlert) {
  using kv1::sys::button_role;
  struct row {
    const char* alternate;
    button_role role;
    xcb_keysym_t key;
    bool expected;
  };
  const row rows[] = {{"Cancel", button_role::cancel, keysym_return, true},
                      {"Cancel", button_role::cancel, keysym_kp_enter, true},
                      {"Cancel", button_role::cancel, keysym_escape, false},
                      {"Abbrechen", button_role::cancel, keysym_escape, false},
                      {"", button_role::cancel, keysym_escape, true},
                      {"", button_role::cancel, keysym_return, true},
                      // Escape never takes an alternate that stores a choice.
                      {"OK and don't show again", button_role::choice, keysym_escape, true},
                      {"OK und Warnung nicht erneut zeigen", button_role::choice, keysym_escape, true},
                      {"OK and don't show again", button_role::choice, keysym_return, true},
                      // The role decides, not the words.
                      {"Close", button_role::cancel, keysym_escape, false},
                      {"Abbrechen", button_role::choice, keysym_escape, true}};
  int n = 0;
  for (const row& r : rows) {
    const alert_request request{"Keys " + std::to_string(n++), "Proceed?", "OK", r.alternate, r.role};
    const auto answer = run_alert(request, [&](xcb_window_t w) { player.key_press(w, r.key); });
    EXPECT_EQ(answer, r.expected) << request.title;
  }
}

TEST_F(X11Desktop, ClicksAndClosingAnswerTheAlert) {
  // Buttons sit at the bottom right, the default one rightmost; short labels keep both at
  // their least width of 88 pixels with 20 pixels of margin and 10 between them.
  const auto click_default = [&](xcb_window_t w) {
    const auto g = player.geometry(w);
    player.click(w, g.width - 20 - 44, g.height - 20 - 14);
  };
  const auto click_alternate = [&](xcb_window_t w) {
    const auto g = player.geometry(w);
    player.click(w, g.width - 20 - 88 - 10 - 44, g.height - 20 - 14);
  };
  EXPECT_EQ(run_alert({"Click default", "m", "OK", "No"}, click_default), true);
  EXPECT_EQ(run_alert({"Click alternate", "m", "OK", "No"}, click_alternate), false);
  EXPECT_EQ(run_alert({"Close two", "m", "OK", "Cancel"}, [&](xcb_window_t w) { player.close_window(w); }),
            false);
  EXPECT_EQ(run_alert({"Close stored", "m", "OK", "OK and don't show again", kv1::sys::button_role::choice},
                      [&](xcb_window_t w) { player.close_window(w); }),
            true);
  EXPECT_EQ(run_alert({"Close one", "m", "OK", ""}, [&](xcb_window_t w) { player.close_window(w); }), true);
}

TEST_F(X11Desktop, DialogDrawsItsTextsWhateverTheyHold) {
  const alert_request request{"Drawn", "100%s %n {0} \xC3\xBC and broken \xC3( text", "OK",
                              "OK and don't show again", kv1::sys::button_role::choice};
  const auto answer = run_alert(request, [&](xcb_window_t w) {
    const auto g = player.geometry(w);
    EXPECT_GE(g.width, 300);
    int dark = 0;
    for (int attempt = 0; attempt < 200 && dark <= 0; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      dark = dark_pixels(player.pixels(w, 0, 0, g.width, g.height));
    }
    EXPECT_GT(dark, 50) << "title and message are drawn";
    player.key_press(w, keysym_escape);
  });
  EXPECT_EQ(answer, true);
}

TEST_F(X11Desktop, ScreensComeFromTheServer) {
  auto screens = kv1::sys::x11_screens(server.display());
  EXPECT_EQ(screens->main_screen(), (screen_rect{0, 0, 1280, 800}));
  EXPECT_EQ(screens->screens(), (std::vector<screen_rect>{{0, 0, 1280, 800}}));

  xcb_connection_t* c = player.connection();
  const xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, player.root(), 100, 50, 300, 200, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_map_window(c, w);
  player.sync();  // the server has made the window before the other connection asks
  EXPECT_EQ(screens->window_frame(reinterpret_cast<void*>(std::uintptr_t{w})),
            (screen_rect{100, 50, 300, 200}));
  EXPECT_FALSE(screens->window_frame(nullptr));
  EXPECT_FALSE(screens->window_frame(reinterpret_cast<void*>(std::uintptr_t{0x7ffffff0})));
  EXPECT_FALSE(screens->window_frame(reinterpret_cast<void*>(std::uintptr_t{1} << 40)));
}

// Without a window manager nothing names an active window; a window manager's
// _NET_ACTIVE_WINDOW on the root (set here by the test) names it, unless it is gone, empty,
// of the wrong type, or says it belongs to another process.
TEST_F(X11Desktop, ActiveTopLevelWindowComesFromTheWindowManager) {
  xcb_connection_t* c = player.connection();
  const xcb_atom_t active = player.atom("_NET_ACTIVE_WINDOW");
  const xcb_atom_t pid_atom = player.atom("_NET_WM_PID");
  auto make_window = [&] {
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, player.root(), 10, 10, 100, 80, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c, w);
    return w;
  };
  auto set_active = [&](xcb_atom_t type, std::uint32_t value) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, player.root(), active, type, 32, 1, &value);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // done before the query
  };
  auto set_pid = [&](xcb_window_t w, std::uint32_t pid) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, pid_atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
  };
  auto query = [&] { return kv1::sys::active_top_level_window(server.display()); };

  EXPECT_EQ(query(), std::nullopt) << "no window manager";

  const xcb_window_t host = make_window();
  set_active(XCB_ATOM_WINDOW, host);
  EXPECT_EQ(query(), std::uintptr_t{host});

  set_pid(host, static_cast<std::uint32_t>(::getpid()));
  set_active(XCB_ATOM_WINDOW, host);
  EXPECT_EQ(query(), std::uintptr_t{host}) << "a window of this process";

  const xcb_window_t other = make_window();
  set_pid(other, static_cast<std::uint32_t>(::getpid()) + 1);
  set_active(XCB_ATOM_WINDOW, other);
  EXPECT_EQ(query(), std::nullopt) << "another application's window";

  set_active(XCB_ATOM_WINDOW, XCB_WINDOW_NONE);
  EXPECT_EQ(query(), std::nullopt) << "no window active";

  set_active(XCB_ATOM_CARDINAL, host);
  EXPECT_EQ(query(), std::nullopt) << "not a window property";

  const xcb_window_t gone = make_window();
  xcb_destroy_window(c, gone);
  set_active(XCB_ATOM_WINDOW, gone);
  EXPECT_EQ(query(), std::nullopt) << "a window that no longer exists";

  xcb_delete_property(c, player.root(), active);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  EXPECT_EQ(query(), std::nullopt) << "the window manager removed its property";
}

TEST(X11DesktopWithoutDisplay, NothingIsShownAndNoScreenIsFound) {
  kv1::test::scoped_env display("DISPLAY", std::nullopt);
  EXPECT_FALSE(kv1::sys::show_x11_alert({"t", "m", "OK", ""}, {}));
  EXPECT_FALSE(kv1::sys::active_top_level_window());
  auto screens = kv1::sys::x11_screens({});
  EXPECT_FALSE(screens->main_screen());
  EXPECT_TRUE(screens->screens().empty());
  // The whole chain then falls back to the cautious headless answer.
  EXPECT_FALSE(kv1::sys::show_alert({"t", "m", "OK", "Cancel"}));
  EXPECT_TRUE(kv1::sys::show_alert({"t", "m", "OK", ""}));
}

}  // namespace

namespace {

// Which answers the chain asks: the responder first, then (on the UI thread only) the
// presenter of the application's windows, then the desktop, then the headless answer.
TEST(X11DesktopWithoutDisplay, AlertsGoToTheResponderThenThePresenterOnTheUiThread) {
  kv1::test::scoped_env display("DISPLAY", std::nullopt);
  std::vector<std::string> asked;
  kv1::sys::set_alert_presenter([&](const alert_request& r) -> std::optional<bool> {
    asked.push_back("presenter " + r.title);
    if (r.title == "declined") return std::nullopt;
    return r.title == "yes";
  });
  EXPECT_TRUE(kv1::sys::show_alert({"yes", "m", "OK", "Cancel"}));
  EXPECT_FALSE(kv1::sys::show_alert({"no", "m", "OK", ""}));
  // Declined: the headless answer (no display), the alternate button.
  EXPECT_FALSE(kv1::sys::show_alert({"declined", "m", "OK", "Cancel"}));
  // Another thread never reaches the presenter.
  bool other = true;
  std::thread([&] { other = kv1::sys::show_alert({"yes", "m", "OK", "Cancel"}); }).join();
  EXPECT_FALSE(other);
  kv1::sys::set_alert_responder([&](const alert_request& r) {
    asked.push_back("responder " + r.title);
    return true;
  });
  EXPECT_TRUE(kv1::sys::show_alert({"no", "m", "OK", ""}));
  kv1::sys::set_alert_responder({});
  kv1::sys::set_alert_presenter({});
  EXPECT_EQ(asked, (std::vector<std::string>{"presenter yes", "presenter no", "presenter declined",
                                             "responder no"}));
}

// The panel alone: a click is a press and a release on the same button; Escape's answer
// is the cautious one.
TEST(AlertPanel, ClicksOnButtonsAnswer) {
  kv1::sys::alert_panel two({"Delete", "Delete the preset?", "OK", "Cancel"});
  const auto ok = two.button_centre(true), cancel = two.button_centre(false);
  ASSERT_TRUE(ok && cancel);
  EXPECT_LT(cancel->first, ok->first);
  EXPECT_EQ(ok->second, cancel->second);
  EXPECT_GT(two.width(), ok->first);
  EXPECT_GT(two.height(), ok->second);
  EXPECT_FALSE(two.cancel_answer());

  EXPECT_TRUE(two.press(ok->first, ok->second));
  EXPECT_EQ(two.release(ok->first, ok->second), true);
  EXPECT_TRUE(two.press(cancel->first, cancel->second));
  EXPECT_EQ(two.release(cancel->first, cancel->second), false);
  // Down on one button, up on the other or beside: no answer.
  two.press(ok->first, ok->second);
  EXPECT_EQ(two.release(cancel->first, cancel->second), std::nullopt);
  EXPECT_FALSE(two.press(1, 1));
  EXPECT_EQ(two.release(ok->first, ok->second), std::nullopt);
  two.press(ok->first, ok->second);
  EXPECT_TRUE(two.cancel_press());
  EXPECT_EQ(two.release(ok->first, ok->second), std::nullopt);

  kv1::sys::alert_panel stored({"Warning", "m", "OK", "OK and don't show again", kv1::sys::button_role::choice});
  EXPECT_TRUE(stored.cancel_answer());
  kv1::sys::alert_panel closing({"Delete", "Delete the preset?", "OK", "Close", kv1::sys::button_role::cancel});
  EXPECT_FALSE(closing.cancel_answer());

  kv1::sys::alert_panel one({"Saved", "\xC3(", "OK", ""});
  EXPECT_FALSE(one.button_centre(false));
  EXPECT_TRUE(one.cancel_answer());
  EXPECT_EQ(one.title(), "Saved");
}

}  // namespace
