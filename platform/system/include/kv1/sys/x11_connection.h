// The editor toolkit's connection to a display, lent to the desktop back-ends (desktop.h)
// while it is open: the screens and the active window are then read over it instead of
// over a connection of their own. An editor session opens its connection before it asks
// the display anything, so every query of the session goes over that one connection: it
// sees one display, cannot be refused half-way through the session, and never makes a
// server that resets when its last client leaves (plain Xvfb, xvfb-run) reset under the
// editor.
//
// Lending and withdrawing happen on the thread that owns the connection; queries may run on
// any thread (xcb lets threads share a connection). Each query on a lent connection holds
// the lend's lock for its round trips, so a withdrawal waits for the queries under way, and
// a query after it finds nothing to borrow. The alert dialog (show_x11_alert) never
// borrows: it runs an event loop of its own.
#pragma once

#include <xcb/xcb.h>

#include <string>

namespace kv1::sys {

// Lends `connection` to `screen` of the display named display_name (as DISPLAY names it) to
// the desktop back-ends until withdraw_x11_connection. The connection stays the lender's; a
// connection lent before is no longer lent.
void lend_x11_connection(const std::string& display_name, xcb_connection_t* connection, xcb_screen_t* screen);

// Takes `connection` back, once no query runs on it; nothing when it is not the one lent.
void withdraw_x11_connection(xcb_connection_t* connection);

}  // namespace kv1::sys
