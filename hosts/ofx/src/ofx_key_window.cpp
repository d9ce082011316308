/*
 * Finds the X11 window the window manager reports as active, to use as the editor's parent. It
 * opens a fresh xcb connection on each call, reads the _NET_ACTIVE_WINDOW property of the default
 * screen's root as one 32-bit window id, and checks that the window is still viewable. Every reply
 * is freed through take(), and any failed step returns the result as far as it got.
 */
#include "ofx_key_window.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace kv1 {

namespace {

template <class T>
using reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
reply<T> take(T* p) {
  return reply<T>(p, &std::free);
}

struct connection {
  // screen_index is declared before c, so it is initialised first and xcb_connect then overwrites
  // it with the default screen number.
  connection() : c(xcb_connect(nullptr, &screen_index)) {}
  ~connection() { xcb_disconnect(c); }
  connection(const connection&) = delete;
  connection& operator=(const connection&) = delete;

  xcb_screen_t* screen() const {
    if (xcb_connection_has_error(c)) return nullptr;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_index && it.rem; ++i) xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
  }

  int screen_index = 0;
  xcb_connection_t* c;
};

}  // namespace

ofx_key_window active_top_level_window() {
  ofx_key_window result;
  const connection x;
  xcb_screen_t* screen = x.screen();
  if (screen == nullptr) return result;
  // The display was reached, so every later failure reports none rather than no_display.
  result.state = ofx_key_window::status::none;

  static constexpr char name[] = "_NET_ACTIVE_WINDOW";
  auto atom = take(xcb_intern_atom_reply(
      x.c, xcb_intern_atom(x.c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  // The atom is only looked up, not created, so with no window manager it comes back as
  // XCB_ATOM_NONE.
  if (!atom || atom->atom == XCB_ATOM_NONE) return result;
  auto property = take(xcb_get_property_reply(
      x.c, xcb_get_property(x.c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
  if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 4)
    return result;
  xcb_window_t id = XCB_WINDOW_NONE;
  std::memcpy(&id, xcb_get_property_value(property.get()), sizeof id);
  if (id == XCB_WINDOW_NONE) return result;
  // A stale value (a window already destroyed or hidden) is no parent to attach to.
  auto attributes =
      take(xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, id), nullptr));
  if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return result;
  result.state = ofx_key_window::status::found;
  result.id = id;
  return result;
}

}  // namespace kv1
