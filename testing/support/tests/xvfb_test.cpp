// The private X servers of the tests: each one on a number of its own, a stopped server's
// number never given out again, and a reservation that other processes see.
#include <kv1_test_env.h>
#include <kv1_x_client.h>
#include <kv1_xvfb.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kv1::test {
namespace {

std::string reservation_file(int n) { return "/tmp/.kv1-display-" + std::to_string(n) + ".lock"; }

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Runs `child` in a forked process and returns its exit status (-1 when it did not exit).
template <class F>
int in_child(F child) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(child());
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(DisplayReservation, NumbersAreDistinctInRangeAndHeld) {
  std::set<int> seen;
  for (int k = 0; k < 40; ++k) {
    const auto n = reserve_display_number();
    ASSERT_TRUE(n.has_value());
    EXPECT_GE(*n, first_test_display);
    EXPECT_LT(*n, first_test_display + test_display_count);
    EXPECT_TRUE(seen.insert(*n).second) << *n << " was handed out twice";
    EXPECT_TRUE(file_exists(reservation_file(*n)));
  }
  // Another process that opens a reservation file of its own cannot lock it.
  for (int n : seen) {
    const int status = in_child([&] {
      const int fd = ::open(reservation_file(n).c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) return 2;
      return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "display " << n << " could be taken by another process";
  }
}

TEST(DisplayReservation, AProcessThatEndsGivesItsNumbersBack) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    const auto n = reserve_display_number();
    const int value = n.value_or(-1);
    const bool written = ::write(pipe_fds[1], &value, sizeof value) == sizeof value;
    ::close(pipe_fds[1]);
    std::exit(written ? 0 : 1);  // a normal end, with the process's clean-up
  }
  ::close(pipe_fds[1]);
  int n = -1;
  ASSERT_EQ(::read(pipe_fds[0], &n, sizeof n), static_cast<ssize_t>(sizeof n));
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_GE(n, first_test_display);
  EXPECT_FALSE(file_exists(reservation_file(n)));
}

TEST(XvfbServer, TwoServersAtOnceAndAfterwardsAllOnDistinctDisplays) {
  std::set<std::string> displays;
  std::string stopped;
  {
    xvfb_server a("640x480x24");
    xvfb_server b("640x480x24");
    ASSERT_TRUE(a.running());
    ASSERT_TRUE(b.running());
    EXPECT_NE(a.display(), b.display());
    displays.insert(a.display());
    displays.insert(b.display());
    x_client client(a.display());
    EXPECT_TRUE(client.ok());
    stopped = a.display();
  }
  // The stopped server's display stays dead: nothing answers there.
  x_client late(stopped);
  EXPECT_FALSE(late.ok());
  for (int k = 0; k < 3; ++k) {
    xvfb_server next("320x240x24");
    ASSERT_TRUE(next.running());
    EXPECT_TRUE(displays.insert(next.display()).second) << next.display() << " came back";
  }
}

// A server that lets in only the holders of its cookie refuses a client without it, while a
// client given its authority file connects; the file goes with the server.
TEST(XvfbServer, WithAccessControlRefusesClientsWithoutItsCookie) {
  temp_folder home;
  std::string authority;
  {
    xvfb_server server("320x240x24", xvfb_access::cookie_holders);
    ASSERT_TRUE(server.running());
    authority = server.authority();
    ASSERT_FALSE(authority.empty());
    EXPECT_TRUE(file_exists(authority));
    {
      const scoped_env no_cookie("XAUTHORITY", home / "no-such-authority");
      x_client stranger(server.display());
      EXPECT_FALSE(stranger.ok()) << "a client without the cookie was let in";
    }
    {
      const scoped_env cookie("XAUTHORITY", authority);
      x_client holder(server.display());
      EXPECT_TRUE(holder.ok()) << "the cookie's holder was refused";
    }
  }
  EXPECT_FALSE(file_exists(authority));
  // Without access control every local client is let in, cookie or not.
  xvfb_server open_server("320x240x24");
  ASSERT_TRUE(open_server.running());
  EXPECT_TRUE(open_server.authority().empty());
  const scoped_env no_cookie("XAUTHORITY", home / "no-such-authority");
  x_client anyone(open_server.display());
  EXPECT_TRUE(anyone.ok());
}

TEST(XClient, ReadsWhatAWindowShowsAndFindsItByTitle) {
  xvfb_server server("640x480x24");
  ASSERT_TRUE(server.running());
  x_client c(server.display());
  ASSERT_TRUE(c.ok());
  xcb_connection_t* x = c.connection();
  const xcb_window_t w = xcb_generate_id(x);
  const std::uint32_t background = 0x204080;
  xcb_create_window(x, XCB_COPY_FROM_PARENT, w, c.root(), 10, 20, 64, 32, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &background);
  const std::string title = "Support Probe";
  xcb_change_property(x, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(title.size()), title.data());
  xcb_map_window(x, w);
  c.sync();
  EXPECT_EQ(c.find_window(title), w);
  const auto g = c.geometry(w);
  EXPECT_EQ(g.x, 10);
  EXPECT_EQ(g.y, 20);
  EXPECT_EQ(g.width, 64);
  EXPECT_EQ(g.height, 32);
  EXPECT_EQ(c.pixel(w, 5, 5), background);
  const auto all = c.pixels(w, 0, 0, 64, 32);
  ASSERT_EQ(all.size(), 64u * 32u);
  EXPECT_EQ(std::set<std::uint32_t>(all.begin(), all.end()), std::set<std::uint32_t>{background});
  EXPECT_NE(c.keycode(0xff0d), 0) << "Return is in the server's keymap";
  EXPECT_NE(c.atom("WM_PROTOCOLS"), XCB_NONE);
}

// Two clients of one server with XTEST: one acts, the other sees what the server made of it.
class XClientPair : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(c.has_xtest());
  }
  xvfb_server server{"640x480x24"};
  x_client c{server.display()};
  x_client other{server.display()};
};

// The window manager's part and real input, seen from a second client as the server reports
// them: the active window on the root, a transient window's parent, the pointer where it was
// moved (rounded to whole pixels) and the button held down until it is released.
TEST_F(XClientPair, PlaysTheWindowManagerAndMovesTheRealPointer) {
  const xcb_window_t active = c.make_active_window();
  xcb_connection_t* x = other.connection();
  auto* named = xcb_get_property_reply(
      x, xcb_get_property(x, 0, other.root(), other.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
      nullptr);
  ASSERT_NE(named, nullptr);
  ASSERT_EQ(xcb_get_property_value_length(named), 4);
  EXPECT_EQ(*static_cast<const xcb_window_t*>(xcb_get_property_value(named)), active);
  std::free(named);
  EXPECT_TRUE(other.viewable(active));
  EXPECT_EQ(other.origin(active), (screen_point{100, 100}));
  EXPECT_EQ(other.transient_for(active), static_cast<xcb_window_t>(XCB_WINDOW_NONE));

  // A window of the other client, transient for the active one and titled.
  const xcb_window_t child = xcb_generate_id(x);
  xcb_create_window(x, XCB_COPY_FROM_PARENT, child, other.root(), 30, 40, 50, 60, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_change_property(x, XCB_PROP_MODE_REPLACE, child, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                      &active);
  const std::string title = "Transient Probe";
  xcb_change_property(x, XCB_PROP_MODE_REPLACE, child, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(title.size()), title.data());
  other.sync();
  EXPECT_FALSE(c.find(title).has_value()) << "not mapped yet";
  xcb_map_window(x, child);
  other.sync();
  EXPECT_EQ(c.find(title), std::optional<xcb_window_t>(child));
  EXPECT_EQ(c.transient_for(child), active);
  EXPECT_EQ(c.origin(child), (screen_point{30, 40}));

  const auto pointer = [&] {
    auto* r = xcb_query_pointer_reply(x, xcb_query_pointer(x, other.root()), nullptr);
    const auto seen = r ? std::make_pair(screen_point{double(r->root_x), double(r->root_y)}, r->mask)
                        : std::make_pair(screen_point{-1, -1}, std::uint16_t{0});
    std::free(r);
    return seen;
  };
  c.move(12.6, 40.2);
  EXPECT_EQ(pointer().first, (screen_point{13, 40}));
  c.move(screen_point{200, 150});
  EXPECT_EQ(pointer().first, (screen_point{200, 150}));
  c.button(1, true);
  EXPECT_NE(pointer().second & XCB_BUTTON_MASK_1, 0);
  c.button(1, false);
  EXPECT_EQ(pointer().second & XCB_BUTTON_MASK_1, 0);
}

// What the toolkit's tests read and change besides: a spare keycode given a keysym (as input
// tools do) and taken back, the top-level windows bottom to top, a window's 32-bit property of
// the asked type only, the keyboard focus, and a real left click where it was made.
TEST_F(XClientPair, RemapsASpareKeyReadsTheStackingPropertiesAndFocusAndClicks) {
  const xcb_keysym_t smiley = 0x01000000 + 0x263A;
  const xcb_keycode_t spare = c.unused_keycode();
  ASSERT_NE(spare, 0);
  EXPECT_EQ(c.keycode(smiley), 0);
  c.remap(spare, {smiley, smiley});
  EXPECT_EQ(other.keycode(smiley), spare) << "the server's keymap changed";
  EXPECT_NE(other.unused_keycode(), spare);
  c.remap(spare, {0, 0});
  EXPECT_EQ(other.keycode(smiley), 0);
  EXPECT_EQ(other.unused_keycode(), spare);

  xcb_connection_t* x = other.connection();
  const auto window = [&](std::int16_t left) {
    const xcb_window_t w = xcb_generate_id(x);
    const std::uint32_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE;
    xcb_create_window(x, XCB_COPY_FROM_PARENT, w, other.root(), left, 10, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_map_window(x, w);
    return w;
  };
  const xcb_window_t lower = window(10), upper = window(200);
  other.sync();
  const auto position = [&](xcb_window_t w) {
    const auto order = c.stacking();
    return std::find(order.begin(), order.end(), w) - order.begin();
  };
  EXPECT_LT(position(lower), position(upper));
  EXPECT_LT(position(upper), static_cast<std::ptrdiff_t>(c.stacking().size()));
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(x, lower, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  other.sync();
  EXPECT_GT(position(lower), position(upper));

  const xcb_atom_t type = c.atom("_NET_WM_WINDOW_TYPE"), dialog = c.atom("_NET_WM_WINDOW_TYPE_DIALOG");
  xcb_change_property(x, XCB_PROP_MODE_REPLACE, upper, type, XCB_ATOM_ATOM, 32, 1, &dialog);
  other.sync();
  EXPECT_EQ(c.property32(upper, type), dialog);
  EXPECT_EQ(c.property32(upper, type, XCB_ATOM_ATOM), dialog);
  EXPECT_EQ(c.property32(upper, type, XCB_ATOM_WINDOW), 0u) << "not of that type";
  EXPECT_EQ(c.property32(lower, type), 0u);

  c.focus(upper);
  EXPECT_EQ(other.input_focus(), upper);
  c.focus(lower);
  EXPECT_EQ(other.input_focus(), lower);

  // The click lands on the window under the pointer, a press of button 1 and its release.
  c.click_at(250, 60);
  std::vector<std::pair<std::uint8_t, xcb_window_t>> seen;
  EXPECT_TRUE(eventually(
      [&] {
        while (xcb_generic_event_t* e = xcb_poll_for_event(x)) {
          const auto* b = reinterpret_cast<const xcb_button_press_event_t*>(e);
          if (b->detail == 1) seen.emplace_back(static_cast<std::uint8_t>(e->response_type & 0x7F), b->event);
          std::free(e);
        }
        return seen.size() >= 2;
      },
      std::chrono::seconds(10)));
  const std::vector<std::pair<std::uint8_t, xcb_window_t>> expected{{XCB_BUTTON_PRESS, upper},
                                                                    {XCB_BUTTON_RELEASE, upper}};
  EXPECT_EQ(seen, expected);
}

TEST(XClient, EventuallyWaitsUntilDoneOrTheLimit) {
  int calls = 0;
  EXPECT_TRUE(eventually([&] { return ++calls == 3; }, std::chrono::seconds(10)));
  EXPECT_EQ(calls, 3);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(eventually([] { return false; }, std::chrono::milliseconds(30)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
}  // namespace kv1::test
