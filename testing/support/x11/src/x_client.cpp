/*
 * A test helper around one XCB connection and the root window of its first screen, which every
 * method shares. It finds top-level windows by title and reads their geometry, pixels, properties
 * and focus. It drives input in two ways: synthetic key and button events sent straight to a
 * window, or XTEST fake input that the server routes like real devices. Most methods that change
 * server state end in sync(), which waits for the server to finish before returning. The send_key,
 * send_button and close_window methods only flush, so they do not wait.
 */
#include <kv1_x_client.h>

#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace kv1::test {

// root_ is set only when the connection has no error, so it stays at its default after a failed
// connect.
x_client::x_client(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
  if (xcb_connection_has_error(c_) == 0) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
}

// This runs whether or not the connection succeeded, because xcb_connect returns a connection
// object even on failure.
x_client::~x_client() { xcb_disconnect(c_); }

// done is tested before the deadline, so it is always called at least once. With a zero limit it
// is called exactly once and its result is returned. Otherwise it is polled every 5 ms, and the
// last test may fall just after the limit.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

xcb_window_t x_client::find_window(const std::string& title) {
  // This makes up to 1000 tries, 10 ms apart, so it waits roughly ten seconds plus query time. It
  // stops early once the connection fails and then returns XCB_NONE.
  for (int attempt = 0; attempt < 1000 && ok(); ++attempt) {
    if (const std::optional<xcb_window_t> found = find(title)) return *found;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return XCB_NONE;
}

std::optional<xcb_window_t> x_client::find(const std::string& title) {
  if (!ok()) return std::nullopt;
  // Only direct children of the root are searched, in the bottom-to-top order query_tree reports.
  // The first window whose title matches exactly and that is viewable wins.
  for (const xcb_window_t window : stacking()) {
    if (title_of(window) == title && viewable(window)) return window;
  }
  return std::nullopt;
}

std::vector<xcb_window_t> x_client::stacking() {
  std::vector<xcb_window_t> windows;
  // A failed query yields an empty list. Replies are heap blocks the caller releases with free.
  auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
  if (tree != nullptr) {
    const xcb_window_t* children = xcb_query_tree_children(tree);
    windows.assign(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
  }
  return windows;
}

x_client::keyboard_mapping x_client::read_keyboard_mapping() {
  const xcb_setup_t* setup = xcb_get_setup(c_);
  // For example, min 8 and max 255 give 248 keycodes. The reply lists per_keycode keysyms for each
  // keycode in order.
  const int count = setup->max_keycode - setup->min_keycode + 1;
  auto* r = xcb_get_keyboard_mapping_reply(
      c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
  keyboard_mapping mapping;
  if (r == nullptr) return mapping;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
  mapping.keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(r));
  mapping.per_keycode = r->keysyms_per_keycode;
  std::free(r);
  // An empty list keeps callers from stepping through keysyms with a zero stride. With a zero
  // stride, keycode's loop condition would stay true forever.
  if (mapping.per_keycode == 0) mapping.keysyms.clear();
  return mapping;
}

xcb_keycode_t x_client::keycode(xcb_keysym_t keysym) {
  const keyboard_mapping mapping = read_keyboard_mapping();
  const auto per = static_cast<std::size_t>(mapping.per_keycode);
  // Only the first keysym of each keycode is compared. For example, with per 4, a match at index 8
  // gives k 2 and returns min_keycode + 2. The mapping is reread on every call, so a remap is seen
  // at once.
  for (std::size_t k = 0; k * per < mapping.keysyms.size(); ++k) {
    if (mapping.keysyms[k * per] == keysym) {
      return static_cast<xcb_keycode_t>(xcb_get_setup(c_)->min_keycode + k);
    }
  }
  return 0;
}

xcb_keycode_t x_client::unused_keycode() {
  const keyboard_mapping mapping = read_keyboard_mapping();
  const auto per = static_cast<std::size_t>(mapping.per_keycode);
  // From the top: the high keycodes are the ones layouts leave empty.
  for (std::size_t k = per == 0 ? 0 : mapping.keysyms.size() / per; k-- > 1;) {
    const auto first = mapping.keysyms.begin() + static_cast<std::ptrdiff_t>(k * per);
    if (std::all_of(first, first + static_cast<std::ptrdiff_t>(per), [](xcb_keysym_t s) { return s == 0; })) {
      return static_cast<xcb_keycode_t>(xcb_get_setup(c_)->min_keycode + k);
    }
  }
  return 0;
}

void x_client::remap(xcb_keycode_t code, const std::vector<xcb_keysym_t>& keysyms) {
  // This replaces the mapping of one keycode, with keysyms.size() keysyms for it. sync makes the
  // change take effect before the next lookup.
  xcb_change_keyboard_mapping(c_, 1, code, static_cast<std::uint8_t>(keysyms.size()), keysyms.data());
  sync();
}

void x_client::send_key(xcb_window_t window, std::uint8_t type, xcb_keysym_t keysym) {
  xcb_key_press_event_t e{};
  e.response_type = type;
  // This is 0 when no keycode has the keysym first.
  e.detail = keycode(keysym);
  e.root = root_;
  e.event = window;
  e.same_screen = 1;
  const std::uint32_t mask = type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
  // With propagation off, the event goes only to clients that selected the matching mask on the
  // window itself.
  xcb_send_event(c_, 0, window, mask, reinterpret_cast<const char*>(&e));
  xcb_flush(c_);
}

void x_client::key_press(xcb_window_t window, xcb_keysym_t keysym) {
  send_key(window, XCB_KEY_PRESS, keysym);
}

void x_client::key_release(xcb_window_t window, xcb_keysym_t keysym) {
  send_key(window, XCB_KEY_RELEASE, keysym);
}

void x_client::key(xcb_window_t window, xcb_keysym_t keysym) {
  key_press(window, keysym);
  key_release(window, keysym);
}

void x_client::send_button(xcb_window_t window, std::uint8_t type, int x, int y) {
  xcb_button_press_event_t e{};
  e.response_type = type;
  // The event is for button 1.
  e.detail = 1;
  e.root = root_;
  e.event = window;
  e.event_x = static_cast<std::int16_t>(x);
  e.event_y = static_cast<std::int16_t>(y);
  // As the server reports it: the button is down when it is released.
  e.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
  e.same_screen = 1;
  const std::uint32_t mask =
      type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE;
  xcb_send_event(c_, 0, window, mask, reinterpret_cast<const char*>(&e));
  xcb_flush(c_);
}

void x_client::button_press(xcb_window_t window, int x, int y) {
  send_button(window, XCB_BUTTON_PRESS, x, y);
}

void x_client::button_release(xcb_window_t window, int x, int y) {
  send_button(window, XCB_BUTTON_RELEASE, x, y);
}

void x_client::click(xcb_window_t window, int x, int y) {
  button_press(window, x, y);
  button_release(window, x, y);
}

// This asks the window's client to close itself, through the WM_DELETE_WINDOW protocol that window
// managers use. Both atoms are interned on each call, which costs two round trips.
void x_client::close_window(xcb_window_t window) {
  xcb_client_message_event_t e{};
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = window;
  e.type = atom("WM_PROTOCOLS");
  e.data.data32[0] = atom("WM_DELETE_WINDOW");
  xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
  xcb_flush(c_);
}

void x_client::destroy_window(xcb_window_t window) {
  xcb_destroy_window(c_, window);
  // sync ensures the window is gone before the caller continues.
  sync();
}

bool x_client::has_xtest() {
  // The reply is null when the server lacks XTEST or the request fails. move, button and key_event
  // all depend on this extension.
  auto* r = xcb_test_get_version_reply(c_, xcb_test_get_version(c_, 2, 2), nullptr);
  const bool present = r != nullptr;
  std::free(r);
  return present;
}

void x_client::move(double x, double y) {
  // Detail 0 makes the motion absolute, relative to the root. lround rounds halves away from zero,
  // so 10.5 becomes 11.
  xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                      static_cast<std::int16_t>(std::lround(x)), static_cast<std::int16_t>(std::lround(y)),
                      0);
  sync();
}

void x_client::button(int number, bool down) {
  // The button number becomes the event's detail.
  xcb_test_fake_input(c_, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(number),
                      XCB_CURRENT_TIME, root_, 0, 0, 0);
  sync();
}

void x_client::click_at(double x, double y) {
  move(x, y);
  button(1, true);
  button(1, false);
}

void x_client::key_event(xcb_keycode_t code, bool down) {
  xcb_test_fake_input(c_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  sync();
}

void x_client::type(const std::string& text) {
  // Shift_L is looked up once. Each character's own keycode is looked up through a fresh mapping
  // read.
  const xcb_keycode_t shift = keycode(0xffe1);  // Shift_L
  for (const char ch : text) {
    const bool upper = ch >= 'A' && ch <= 'Z';
    // For printable ASCII, Latin-1 keysym values equal the character codes. Capitals are typed as
    // the lowercase key with Shift_L held around it.
    const xcb_keycode_t code = keycode(static_cast<xcb_keysym_t>(upper ? ch - 'A' + 'a' : ch));
    if (upper) key_event(shift, true);
    key_event(code, true);
    key_event(code, false);
    if (upper) key_event(shift, false);
  }
}

void x_client::focus(xcb_window_t window) {
  // If the window goes away, focus reverts to whatever window is under the pointer.
  xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  sync();
}

xcb_window_t x_client::input_focus() {
  auto* r = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
  const xcb_window_t window = r != nullptr ? r->focus : static_cast<xcb_window_t>(XCB_NONE);
  std::free(r);
  return window;
}

xcb_window_t x_client::make_active_window() {
  // The new 800×600 window at (100,100) is mapped. The root's _NET_ACTIVE_WINDOW is then set to
  // it, marking it active without any window manager involved. sync makes both take effect before
  // the id is returned.
  const xcb_window_t w = xcb_generate_id(c_);
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 100, 100, 800, 600, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_map_window(c_, w);
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                      &w);
  sync();
  return w;
}

xcb_window_t x_client::transient_for(xcb_window_t window) {
  // The result is 0 when the property is unset or is not a 32-bit WINDOW value.
  return property32(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
}

screen_point x_client::origin(xcb_window_t window) {
  // Translating the window's (0,0) into root coordinates gives its absolute position. The result
  // is screen_point{} when the request fails.
  auto* r = xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, root_, 0, 0), nullptr);
  const screen_point p = r != nullptr
                             ? screen_point{static_cast<double>(r->dst_x), static_cast<double>(r->dst_y)}
                             : screen_point{};
  std::free(r);
  return p;
}

xcb_get_geometry_reply_t x_client::geometry(xcb_window_t window) {
  auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
  // The reply is copied by value so the caller owns no heap memory. It is all zeros when the
  // request fails.
  xcb_get_geometry_reply_t copy{};
  if (g != nullptr) copy = *g;
  std::free(g);
  return copy;
}

std::vector<std::uint32_t> x_client::pixels(xcb_window_t window, int x, int y, int width, int height) {
  auto* image =
      xcb_get_image_reply(c_,
                          xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(x),
                                        static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                                        static_cast<std::uint16_t>(height), ~0u),
                          nullptr);
  if (image == nullptr) return {};
  std::vector<std::uint32_t> out;
  // Depth 24 and 32 come as four bytes per pixel, blue first.
  const std::size_t wanted = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const std::uint8_t* data = xcb_get_image_data(image);
  const std::size_t length = static_cast<std::size_t>(xcb_get_image_data_length(image));
  // Shorter data, such as lower depths, leaves out empty. Each pixel becomes 0xRRGGBB with the
  // fourth byte dropped. For example, bytes 10 20 30 ff give 0x302010.
  if (length >= 4 * wanted) {
    out.resize(wanted);
    for (std::size_t i = 0; i < wanted; ++i) {
      const std::uint8_t* p = data + 4 * i;
      out[i] = std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    }
  }
  std::free(image);
  return out;
}

std::uint32_t x_client::pixel(xcb_window_t window, int x, int y) {
  const std::vector<std::uint32_t> one = pixels(window, x, y, 1, 1);
  // 0xFFFFFFFF lies outside the 24-bit colour range, which marks a failed read.
  return one.empty() ? 0xFFFFFFFFu : one[0];
}

xcb_atom_t x_client::atom(const char* name) {
  // only_if_exists is 0, so a missing atom is created. The result is 0 on failure.
  auto* r = xcb_intern_atom_reply(
      c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r != nullptr ? r->atom : 0;
  std::free(r);
  return a;
}

// The server handles requests in order, so this reply arrives only after every earlier request has
// been processed.
void x_client::sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

std::string x_client::title_of(xcb_window_t window) {
  auto* r = xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 1024), nullptr);
  std::string title;
  if (r != nullptr) {
    title.assign(static_cast<const char*>(xcb_get_property_value(r)),
                 static_cast<std::size_t>(xcb_get_property_value_length(r)));
    std::free(r);
  }
  return title;
}

bool x_client::viewable(xcb_window_t window) {
  auto* r = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
  // A window counts as viewable only when it and all its ancestors are mapped.
  const bool v = r != nullptr && r->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(r);
  return v;
}

std::uint32_t x_client::property32(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
  auto* r = xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, name, type, 0, 1), nullptr);
  std::uint32_t value = 0;
  // Only the first 32-bit item is read. The result is 0 when the property is missing, has another
  // type, or is not format 32.
  if (r != nullptr && r->format == 32 && xcb_get_property_value_length(r) >= 4) {
    std::memcpy(&value, xcb_get_property_value(r), 4);
  }
  std::free(r);
  return value;
}

std::vector<std::uint32_t> x_client::property32_list(xcb_window_t window, xcb_atom_t name) {
  auto* r = xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16), nullptr);
  std::vector<std::uint32_t> values;
  if (r != nullptr && r->format == 32) {
    // The value length is in bytes, so dividing by 4 gives the item count. Up to 1<<16 items of
    // any type are read.
    values.resize(static_cast<std::size_t>(xcb_get_property_value_length(r)) / 4);
    if (!values.empty()) std::memcpy(values.data(), xcb_get_property_value(r), values.size() * 4);
  }
  std::free(r);
  return values;
}

}  // namespace kv1::test
