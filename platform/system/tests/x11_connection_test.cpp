// The desktop's queries go over the editor toolkit's connection while it is lent.
#include <gtest/gtest.h>
#include <kv1/sys/desktop.h>
#include <kv1/sys/x11_connection.h>
#include <kv1_test_env.h>
#include <kv1_xvfb.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kv1::sys::screen_rect;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r != nullptr ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

// The lent connection is lent under a display name that no server serves: only it can
// answer for that name, and nothing answers once it is withdrawn.
TEST(X11Connection, QueriesGoOverTheLentConnectionUntilItIsWithdrawn) {
  kv1::test::xvfb_server server("800x600x24");
  ASSERT_TRUE(server.running());
  xcb_connection_t* c = xcb_connect(server.display().c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(c), 0);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const auto number = kv1::test::reserve_display_number();
  ASSERT_TRUE(number.has_value());
  const std::string nowhere = ":" + std::to_string(*number);
  ASSERT_TRUE(kv1::sys::x11_screens(nowhere)->screens().empty());

  // An active window of this process, as a window manager names it.
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                      &window);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

  kv1::sys::lend_x11_connection(nowhere, c, screen);
  const auto borrowed = kv1::sys::x11_screens(nowhere);
  EXPECT_EQ(borrowed->screens(), (std::vector<screen_rect>{{0, 0, 800, 600}}));
  EXPECT_EQ(borrowed->main_screen(), (screen_rect{0, 0, 800, 600}));
  EXPECT_EQ(borrowed->window_frame(reinterpret_cast<void*>(std::uintptr_t{window})), (screen_rect{0, 0, 10, 10}));
  EXPECT_EQ(kv1::sys::active_top_level_window(nowhere), std::uintptr_t{window});
  {
    // "" stands for DISPLAY.
    const kv1::test::scoped_env display("DISPLAY", nowhere);
    EXPECT_EQ(kv1::sys::system_screens()->screens(), (std::vector<screen_rect>{{0, 0, 800, 600}}));
    EXPECT_EQ(kv1::sys::active_top_level_window(), std::uintptr_t{window});
  }

  kv1::sys::withdraw_x11_connection(c);
  EXPECT_TRUE(borrowed->screens().empty()) << "a source that borrowed before";
  EXPECT_TRUE(kv1::sys::x11_screens(nowhere)->screens().empty());
  EXPECT_EQ(kv1::sys::active_top_level_window(nowhere), std::nullopt);
  // The lender's connection is still its own, and still works.
  EXPECT_EQ(xcb_connection_has_error(c), 0);
  xcb_disconnect(c);
}

}  // namespace
