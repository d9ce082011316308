// The monitors of an X11 screen, read one way for every back-end that holds an xcb
// connection (the desktop back-ends of desktop.h and the editor toolkit's window system), so
// the editor is sized, placed and centred against the same list.
#pragma once

#include <kv1/sys/screens.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <vector>

namespace kv1::sys {

struct x11_monitors {
  // Never empty: the active RandR monitors in the server's order, else the whole root window
  // when the server has no RandR 1.5 or reports no monitor.
  std::vector<screen_rect> screens;
  // Index into screens of the primary monitor; the first when none is marked primary.
  std::size_t primary = 0;
};

// Asks the server behind `connection` for the monitors of `screen`. The connection must be
// open and without error.
x11_monitors read_x11_monitors(xcb_connection_t* connection, const xcb_screen_t& screen);

}  // namespace kv1::sys
