/*
 * Shares one process-wide lent connection and opens private connections for the X11 back-ends.
 * lend_x11_connection stores the toolkit's connection in a shared record guarded by lend_mutex,
 * and a display built with source::lent_when_open keeps a shared_ptr to that record instead of
 * connecting. withdraw_x11_connection takes the record out and then nulls its fields under the
 * record's own mutex. ask in the header takes that same mutex, so a query already under way
 * finishes first and later queries return their fallback. Every query here runs through ask, so an
 * unusable display gives an empty or none result rather than failing.
 */
#include "x11_display.h"

#include <kv1/sys/x11_connection.h>
#include <kv1/sys/x11_monitors.h>

#include <cstring>
#include <utility>

namespace kv1::sys {

namespace {

// Guards only the `lent` pointer itself; the fields of the record it points to are guarded by the
// record's own mutex.
std::mutex lend_mutex;
std::shared_ptr<x11::lent_connection> lent;

std::shared_ptr<x11::lent_connection> lent_for(const std::string& display_name) {
  const std::lock_guard lock(lend_mutex);
  // The lent record is returned only when its display name matches the one asked for exactly;
  // otherwise the caller opens a connection of its own.
  return lent && lent->display == display_name ? lent : nullptr;
}

}  // namespace

// The record is built before the lock is taken, so the lock covers only the swap; a later lend
// replaces the earlier record.
void lend_x11_connection(const std::string& display_name, xcb_connection_t* connection, xcb_screen_t* screen) {
  auto now = std::make_shared<x11::lent_connection>();
  now->display = display_name;
  now->connection = connection;
  now->screen = screen;
  const std::lock_guard lock(lend_mutex);
  lent = std::move(now);
}

void withdraw_x11_connection(xcb_connection_t* connection) {
  std::shared_ptr<x11::lent_connection> taken;
  {
    const std::lock_guard lock(lend_mutex);
    // Only the connection that is currently lent can be withdrawn; any other pointer is ignored.
    if (!lent || lent->connection != connection) return;
    taken = std::exchange(lent, nullptr);
  }
  // Waits for a query under way; the displays that borrowed it find it withdrawn.
  const std::lock_guard lock(taken->mutex);
  taken->connection = nullptr;
  taken->screen = nullptr;
}

namespace x11 {

// The atom is asked for with only_if_exists 0, so the server creates it if needed; a failed reply
// yields XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto r = take(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                      nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

display::display(const std::string& name, source from) {
  if (from == source::lent_when_open) {
    const char* env = std::getenv("DISPLAY");
    // An empty name is resolved through DISPLAY only to find the lent connection; the fallback
    // xcb_connect below still gets the original name, and an empty one makes it read DISPLAY
    // itself.
    const std::string resolved = name.empty() ? std::string(env != nullptr ? env : "") : name;
    if (!resolved.empty()) lent_ = lent_for(resolved);
    if (lent_) return;
  }
  // The connection's set-up is written to the server, which may be gone by then.
  const quiet_sigpipe quiet;
  int screen_number = 0;
  connection_ = xcb_connect(name.empty() ? nullptr : name.c_str(), &screen_number);
  // On a failed connection screen_ stays null, so ok() reports false; connection_ is still kept
  // and is disconnected in the destructor.
  if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0) return;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  // The screen is the one whose index matches the number xcb_connect parsed from the display name;
  // for ":0.1" that is index 1.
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

bool display::ok() const {
  if (lent_) {
    const std::lock_guard lock(lent_->mutex);
    return lent_->connection != nullptr;
  }
  return screen_ != nullptr;
}

xcb_atom_t display::atom(const char* name) {
  return ask(static_cast<xcb_atom_t>(XCB_ATOM_NONE),
             [&](xcb_connection_t* c, const xcb_screen_t&) { return x11::atom(c, name); });
}

std::vector<screen_rect> display::monitors() {
  return ask(std::vector<screen_rect>{}, [](xcb_connection_t* c, const xcb_screen_t& screen) {
    return read_x11_monitors(c, screen).screens;
  });
}

std::optional<screen_rect> display::primary_monitor() {
  return ask(std::optional<screen_rect>{}, [](xcb_connection_t* c, const xcb_screen_t& screen) {
    x11_monitors m = read_x11_monitors(c, screen);
    // Indexing needs no check because read_x11_monitors always returns at least one screen and
    // sets primary to a valid index.
    return std::optional<screen_rect>(m.screens[m.primary]);
  });
}

std::optional<screen_rect> display::window_frame(xcb_window_t window) {
  if (window == XCB_NONE) return std::nullopt;
  return ask(std::optional<screen_rect>{},
             [&](xcb_connection_t* c, const xcb_screen_t&) -> std::optional<screen_rect> {
               // The geometry supplies the size and the root window; the position is found by
               // translating the window's own origin (0,0) into root coordinates, which gives its
               // place on the desktop whatever its parent is.
               auto geometry = take(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
               if (!geometry) return std::nullopt;
               auto origin = take(xcb_translate_coordinates_reply(
                   c, xcb_translate_coordinates(c, window, geometry->root, 0, 0), nullptr));
               if (!origin) return std::nullopt;
               return screen_rect{double(origin->dst_x), double(origin->dst_y), double(geometry->width),
                                  double(geometry->height)};
             });
}

}  // namespace x11
}  // namespace kv1::sys
