// A second client of a test's X server that plays the user: it finds windows, sends them
// keys, clicks and the window manager's close request as the server would deliver them, and
// reads back what they show.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv1::test {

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

  // The keycode that gives `keysym` without modifiers in the server's keymap; 0 if none.
  xcb_keycode_t keycode(xcb_keysym_t keysym);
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
  bool viewable(xcb_window_t window);

  xcb_connection_t* c_;
  xcb_window_t root_ = XCB_NONE;
};

}  // namespace kv1::test
