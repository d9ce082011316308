#include "x11_display.h"

#include <kv1/sys/x11_monitors.h>

#include <cstring>

namespace kv1::sys::x11 {

display::display(const std::string& name) {
  int screen_number = 0;
  connection_ = xcb_connect(name.empty() ? nullptr : name.c_str(), &screen_number);
  if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0) return;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
    if (i == screen_number) {
      screen_ = it.data;
      break;
    }
  }
}

display::~display() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

xcb_atom_t display::atom(const char* name) {
  auto r = take(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::vector<screen_rect> display::monitors() {
  if (!ok()) return {};
  return read_x11_monitors(connection_, *screen_).screens;
}

std::optional<screen_rect> display::primary_monitor() {
  if (!ok()) return std::nullopt;
  x11_monitors m = read_x11_monitors(connection_, *screen_);
  return m.screens[m.primary];
}

std::optional<screen_rect> display::window_frame(xcb_window_t window) {
  if (!ok() || window == XCB_NONE) return std::nullopt;
  auto geometry = take(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
  if (!geometry) return std::nullopt;
  auto origin = take(xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, geometry->root, 0, 0), nullptr));
  if (!origin) return std::nullopt;
  return screen_rect{double(origin->dst_x), double(origin->dst_y), double(geometry->width),
                     double(geometry->height)};
}

}  // namespace kv1::sys::x11
