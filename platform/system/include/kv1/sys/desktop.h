// The desktop back-ends on X11 (xcb, cairo, pango): the screens, the active window and the
// modal alert. The screens and the active window are read over the editor toolkit's
// connection while it is open (x11_connection.h), else over a connection of their own to the
// display named by DISPLAY for the length of one use; the alert always opens its own. So
// nothing needs a display at load time, and a connection of the host's is never touched. Without a display the screens are none and alerts go
// to headless_answer (alert.h). While the editor toolkit has a window open, alerts run in
// its windows instead (alert.h, alert_presenter).
#pragma once

#include <kv1/sys/alert.h>
#include <kv1/sys/screens.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kv1::sys {

// The screen source to use now: the test override (screens.h) when set, else a source that
// reads the monitors from X11 (RandR CRTCs, the root window when RandR has none) on first
// use. Keep it for one query sequence only; screens may change between uses.
std::shared_ptr<screen_source> system_screens();

// A source on a named display ("" for DISPLAY), for tests that run their own X server.
std::shared_ptr<screen_source> x11_screens(const std::string& display_name);

// The application's active top-level window (NSApp keyWindow), as a native window id: the
// window that the window manager names in the root window's _NET_ACTIVE_WINDOW, when it
// still exists and does not say it belongs to another process (_NET_WM_PID and
// WM_CLIENT_MACHINE). Nothing without a window manager, without a display, or while another
// application's window is active. Editor windows take it as their parent. Queries the
// display named display_name ("" for DISPLAY).
std::optional<std::uintptr_t> active_top_level_window(const std::string& display_name = {});

// Runs the alert modally: the responder when one is set, else (on the UI thread) the
// presenter of the application's own windows when it shows it, else an X11 dialog, else
// headless_answer. Returns true for the default button.
bool show_alert(const alert_request& request);

// The X11 dialog alone on a named display ("" for DISPLAY): title, message, the buttons
// (default on the right); Enter or a click on the default button answers true, Escape,
// closing the window or a click on the alternate button answers false (true when there is
// no alternate button). Nothing when there is no display or the connection is lost.
std::optional<bool> show_x11_alert(const alert_request& request, const std::string& display_name);

}  // namespace kv1::sys
