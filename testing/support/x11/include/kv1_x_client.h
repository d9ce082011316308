// A second client of a test's X server that plays the user and the window manager: it finds
// windows, sends them keys, clicks and the window manager's close request as the server
// would deliver them, moves the pointer and presses buttons and keys through the XTEST
// extension (real input: the server delivers it to whichever window is under the pointer
// or has the focus, as it does a user's), names an active top-level window as a window
// manager does, and reads back what windows show.
//
// One client belongs to one thread; a test that plays the user beside a thread that runs
// an editor gives the user its own client.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv1::test {

// A position on the root window, in pixels.
struct screen_point {
  double x = 0;
  double y = 0;
  friend bool operator==(const screen_point&, const screen_point&) = default;
};

// Waits until done() holds, polling every few milliseconds; false when `limit` passed first.
// The default is generous: a loaded machine (sanitizers, parallel test runs) is slow.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(60));

class x_client {
 public:
  explicit x_client(const std::string& display);
  ~x_client();
  x_client(const x_client&) = delete;
  x_client& operator=(const x_client&) = delete;

  // Connected, with a root window.
  bool ok() const { return root_ != XCB_NONE; }
  xcb_connection_t* connection() const { return c_; }
  xcb_window_t root() const { return root_; }

  // The viewable top-level window titled `title` (WM_NAME); waits up to ten seconds.
  // XCB_NONE when none showed.
  xcb_window_t find_window(const std::string& title);
  // The same without waiting: the window as it is now, nothing when there is none.
  std::optional<xcb_window_t> find(const std::string& title);
  bool viewable(xcb_window_t window);

  // The keycode that gives `keysym` without modifiers in the server's keymap; 0 if none.
  xcb_keycode_t keycode(xcb_keysym_t keysym);
  // A keycode that gives no keysym at all in the server's keymap; 0 if none.
  xcb_keycode_t unused_keycode();
  // Gives a keycode new keysyms (its first ones, the rest none), as input tools do to type a
  // character the layout lacks; every client is told of the change.
  void remap(xcb_keycode_t code, const std::vector<xcb_keysym_t>& keysyms);
  void key_press(xcb_window_t window, xcb_keysym_t keysym);
  void key_release(xcb_window_t window, xcb_keysym_t keysym);
  // A press and its release.
  void key(xcb_window_t window, xcb_keysym_t keysym);

  // Button 1 at (x, y) of the window.
  void button_press(xcb_window_t window, int x, int y);
  void button_release(xcb_window_t window, int x, int y);
  // A press and its release.
  void click(xcb_window_t window, int x, int y);

  // What the close button of a window manager sends (WM_PROTOCOLS / WM_DELETE_WINDOW).
  void close_window(xcb_window_t window);
  // Destroys a window of another client, as `xdotool windowclose` or a killing window manager
  // does (DestroyWindow); returns once the server has done it.
  void destroy_window(xcb_window_t window);

  // Real input through XTEST. The server answers has_xtest() when it has the extension.
  bool has_xtest();
  // The pointer to (x, y) of the root window, rounded to whole pixels.
  void move(double x, double y);
  template <class Point>
  void move(const Point& p) {
    move(static_cast<double>(p.x), static_cast<double>(p.y));
  }
  // Button `number` (1 left, 3 right, 4 and 5 the wheel) down or up where the pointer is.
  void button(int number, bool down);
  // The pointer to (x, y) of the root window and a left click there.
  void click_at(double x, double y);
  // A key down or up, to the window with the keyboard focus.
  void key_event(xcb_keycode_t code, bool down);
  // Types letters, digits and spaces as a user does, capitals with Shift.
  void type(const std::string& text);
  // Gives window the keyboard focus.
  void focus(xcb_window_t window);
  // The window with the keyboard focus now (XCB_NONE: none; 1: PointerRoot).
  xcb_window_t input_focus();

  // The window manager's part. A mapped 800 × 600 top-level window at (100, 100), named
  // active on the root window (_NET_ACTIVE_WINDOW) as a window manager does.
  xcb_window_t make_active_window();
  // The window's WM_TRANSIENT_FOR; XCB_WINDOW_NONE when it has none.
  xcb_window_t transient_for(xcb_window_t window);
  // The window's top-left corner on the root window; (0, 0) when it does not exist.
  screen_point origin(xcb_window_t window);

  // The root window's children (the top-level windows, shown or not), bottom to top.
  std::vector<xcb_window_t> stacking();
  // The first 32-bit value of a window's property (an atom, a window, a number); 0 when the
  // window does not have it, or not of `type`.
  std::uint32_t property32(xcb_window_t window, xcb_atom_t name, xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY);
  // Every 32-bit value of a window's property (a window manager's lists of windows on the
  // root window); empty when the window does not have it.
  std::vector<std::uint32_t> property32_list(xcb_window_t window, xcb_atom_t name);
  // The window's title (WM_NAME); empty when it has none.
  std::string title(xcb_window_t window) { return title_of(window); }

  // Position and size; all zero when the window does not exist.
  xcb_get_geometry_reply_t geometry(xcb_window_t window);
  // The window's pixels in the rectangle, row by row, as 0xRRGGBB; empty when they cannot
  // be read. Needs a 24- or 32-bit visual.
  std::vector<std::uint32_t> pixels(xcb_window_t window, int x, int y, int width, int height);
  // One pixel as 0xRRGGBB; 0xFFFFFFFF when it cannot be read.
  std::uint32_t pixel(xcb_window_t window, int x, int y);

  xcb_atom_t atom(const char* name);
  // Waits until the server has handled every request sent so far.
  void sync();

 private:
  void send_button(xcb_window_t window, std::uint8_t type, int x, int y);
  void send_key(xcb_window_t window, std::uint8_t type, xcb_keysym_t keysym);
  std::string title_of(xcb_window_t window);
  // The server's keymap: keysyms_per_keycode keysyms for every keycode from the setup's
  // min_keycode on; empty when it cannot be read.
  struct keyboard_mapping {
    std::vector<xcb_keysym_t> keysyms;
    int per_keycode = 0;
  };
  keyboard_mapping read_keyboard_mapping();

  xcb_connection_t* c_;
  xcb_window_t root_ = XCB_NONE;
};

}  // namespace kv1::test
