// The application's active top-level window on X11: the window manager names the active
// window in the root window's _NET_ACTIVE_WINDOW (EWMH); without a window manager there is
// none.
#include <kv1/sys/desktop.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "x11_display.h"

namespace kv1::sys {

namespace {

// A property of 32-bit items with its type; nothing when the window lacks it.
std::optional<std::vector<std::uint32_t>> property32(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name,
                                                     xcb_atom_t type) {
  auto r = x11::take(xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 16), nullptr));
  if (!r || r->type != type || r->format != 32) return std::nullopt;
  const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
  return std::vector<std::uint32_t>(items, items + xcb_get_property_value_length(r.get()) / 4);
}

std::optional<std::string> text_property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name) {
  auto r =
      x11::take(xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, XCB_ATOM_STRING, 0, 256), nullptr));
  if (!r || r->type != XCB_ATOM_STRING || r->format != 8) return std::nullopt;
  return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
}

// A window that says it belongs to another process (its _NET_WM_PID, on its machine) is
// another application's.
bool belongs_to_another_process(xcb_connection_t* c, xcb_window_t w) {
  if (const auto machine = text_property(c, w, XCB_ATOM_WM_CLIENT_MACHINE)) {
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host) == 0 && std::strcmp(host, machine->c_str()) != 0) return true;
  }
  const auto pid = property32(c, w, x11::atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
  return pid && !pid->empty() && static_cast<pid_t>((*pid)[0]) != ::getpid();
}

}  // namespace

std::optional<std::uintptr_t> active_top_level_window(const std::string& display_name) {
  x11::display d(display_name, x11::display::source::lent_when_open);
  return d.ask(std::optional<std::uintptr_t>{},
               [](xcb_connection_t* c, const xcb_screen_t& screen) -> std::optional<std::uintptr_t> {
                 const auto active =
                     property32(c, screen.root, x11::atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
                 if (!active || active->empty() || (*active)[0] == XCB_WINDOW_NONE) return std::nullopt;
                 const xcb_window_t w = (*active)[0];
                 // A window manager that went away leaves the property behind, naming a window
                 // that may be gone as well.
                 auto attributes =
                     x11::take(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
                 if (!attributes || belongs_to_another_process(c, w)) return std::nullopt;
                 return std::uintptr_t{w};
               });
}

}  // namespace kv1::sys
