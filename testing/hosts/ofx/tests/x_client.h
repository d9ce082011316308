// The test's own client of a test X server, playing the user and the window manager: the
// pointer and its button through the XTEST extension, the active window and the close
// button with plain requests.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace ofxtest {

// A position on the screen, in pixels.
struct screen_point {
  double x = 0;
  double y = 0;
  friend bool operator==(const screen_point&, const screen_point&) = default;
};

class x_client {
 public:
  explicit x_client(const std::string& display) : c(xcb_connect(display.c_str(), nullptr)) {
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  }
  ~x_client() { xcb_disconnect(c); }
  x_client(const x_client&) = delete;
  x_client& operator=(const x_client&) = delete;

  bool has_xtest() {
    auto* r = xcb_test_get_version_reply(c, xcb_test_get_version(c, 2, 2), nullptr);
    const bool ok = r != nullptr;
    free(r);
    return ok;
  }
  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
  }
  void sync() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

  // A mapped top-level window, named active on the root as a window manager does.
  xcb_window_t make_active_window() {
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 100, 100, 800, 600, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c, w);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                        &w);
    sync();
    return w;
  }
  std::string name_of(xcb_window_t w) {
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256),
                                     nullptr);
    std::string name;
    if (r) name.assign(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    free(r);
    return name;
  }
  bool viewable(xcb_window_t w) {
    auto* r = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool ok = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    free(r);
    return ok;
  }
  // The viewable top-level window with this name.
  std::optional<xcb_window_t> find(const std::string& name) {
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    std::optional<xcb_window_t> found;
    if (tree) {
      const xcb_window_t* kids = xcb_query_tree_children(tree);
      for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        if (name_of(kids[i]) == name && viewable(kids[i])) found = kids[i];
      free(tree);
    }
    return found;
  }
  xcb_window_t transient_for(xcb_window_t w) {
    auto* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t parent = XCB_WINDOW_NONE;
    if (r && xcb_get_property_value_length(r) == 4) std::memcpy(&parent, xcb_get_property_value(r), 4);
    free(r);
    return parent;
  }
  screen_point origin(xcb_window_t w) {
    auto* r = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
    const screen_point p =
        r ? screen_point{static_cast<double>(r->dst_x), static_cast<double>(r->dst_y)} : screen_point{};
    free(r);
    return p;
  }
  void move(const screen_point& p) {
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(p.x),
                        static_cast<std::int16_t>(p.y), 0);
    sync();
  }
  void button(bool down) {
    xcb_test_fake_input(c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    sync();
  }
  // The title bar's close button, as a window manager passes it on.
  void close(xcb_window_t w) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = atom("WM_PROTOCOLS");
    e.data.data32[0] = atom("WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    sync();
  }

  xcb_connection_t* c;
  xcb_window_t root = 0;
};

// Waits (up to a minute: a loaded machine is slow) until done() holds.
inline bool eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace ofxtest
