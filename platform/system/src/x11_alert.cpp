// The modal alert on X11 on a connection of its own: the alert panel in one xcb window, run
// by its own event loop until a button is chosen.
#include <cairo-xcb.h>
#include <kv1/sys/alert_panel.h>
#include <kv1/sys/desktop.h>

#include <cstring>

#include "x11_display.h"

namespace kv1::sys {

namespace {

constexpr xcb_keysym_t keysym_return = 0xff0d;
constexpr xcb_keysym_t keysym_kp_enter = 0xff8d;
constexpr xcb_keysym_t keysym_escape = 0xff1b;

xcb_visualtype_t* find_visual(xcb_screen_t* screen) {
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0; xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
         xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id == screen->root_visual) return visuals.data;
    }
  }
  return nullptr;
}

// Keycode to its unshifted keysym.
class keymap {
 public:
  explicit keymap(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    min_ = setup->min_keycode;
    auto r = x11::take(xcb_get_keyboard_mapping_reply(
        c,
        xcb_get_keyboard_mapping(c, setup->min_keycode,
                                 static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
        nullptr));
    if (!r) return;
    per_ = r->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r.get());
    syms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(r.get()));
  }
  xcb_keysym_t lookup(xcb_keycode_t code) const {
    const std::size_t index = std::size_t(code - min_) * per_;
    return code >= min_ && per_ > 0 && index < syms_.size() ? syms_[index] : 0;
  }

 private:
  xcb_keycode_t min_ = 8;
  std::size_t per_ = 0;
  std::vector<xcb_keysym_t> syms_;
};

void set_property(x11::display& d, xcb_window_t w, const char* name, xcb_atom_t type, int format,
                  std::uint32_t count, const void* data) {
  xcb_change_property(d.connection(), XCB_PROP_MODE_REPLACE, w, d.atom(name), type,
                      static_cast<std::uint8_t>(format), count, data);
}

// The cairo device caches the connection; it must let go before the connection closes.
void release_surface(cairo_surface_t* surface) {
  cairo_device_t* device = cairo_device_reference(cairo_surface_get_device(surface));
  cairo_surface_destroy(surface);
  if (device != nullptr) {
    cairo_device_finish(device);
    cairo_device_destroy(device);
  }
}

}  // namespace

std::optional<bool> show_x11_alert(const alert_request& request, const std::string& display_name) {
  // A server that goes away while the alert shows ends the alert, not the process.
  const quiet_sigpipe quiet;
  x11::display d(display_name);
  if (!d.ok()) return std::nullopt;
  xcb_connection_t* c = d.connection();
  xcb_screen_t* screen = d.screen();
  xcb_visualtype_t* visual = find_visual(screen);
  if (visual == nullptr) return std::nullopt;

  alert_panel panel(request);
  const bool escape_answer = panel.cancel_answer();
  const int width = panel.width(), height = panel.height();
  const screen_rect area = d.primary_monitor().value_or(
      screen_rect{0, 0, double(screen->width_in_pixels), double(screen->height_in_pixels)});
  const int x = static_cast<int>(area.x + (area.width - width) / 2);
  const int y = static_cast<int>(area.y + (area.height - height) / 3);

  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t values[] = {
      screen->white_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                               XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(x),
                    static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

  const std::string& title = panel.title();
  const auto title_size = static_cast<std::uint32_t>(title.size());
  set_property(d, window, "_NET_WM_NAME", d.atom("UTF8_STRING"), 8, title_size, title.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, title_size,
                      title.data());
  static constexpr char wm_class[] = "kv1-alert\0Korvane";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      sizeof wm_class, wm_class);
  const xcb_atom_t dialog_type = d.atom("_NET_WM_WINDOW_TYPE_DIALOG");
  set_property(d, window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 32, 1, &dialog_type);
  const xcb_atom_t states[] = {d.atom("_NET_WM_STATE_MODAL"), d.atom("_NET_WM_STATE_ABOVE")};
  set_property(d, window, "_NET_WM_STATE", XCB_ATOM_ATOM, 32, 2, states);
  const xcb_atom_t delete_window = d.atom("WM_DELETE_WINDOW");
  set_property(d, window, "WM_PROTOCOLS", XCB_ATOM_ATOM, 32, 1, &delete_window);
  // WM_NORMAL_HINTS: program position, fixed size.
  std::uint32_t hints[18] = {};
  hints[0] = (1u << 2) | (1u << 4) | (1u << 5);
  hints[5] = hints[7] = static_cast<std::uint32_t>(width);
  hints[6] = hints[8] = static_cast<std::uint32_t>(height);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                      18, hints);

  cairo_surface_t* surface = cairo_xcb_surface_create(c, window, visual, width, height);
  const auto draw = [&] {
    cairo_t* cr = cairo_create(surface);
    panel.draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  };
  const keymap keys(c);
  xcb_map_window(c, window);
  xcb_flush(c);

  std::optional<bool> answer;
  while (!answer) {
    auto event = x11::take(xcb_wait_for_event(c));
    if (!event) break;  // the connection is gone
    switch (event->response_type & 0x7F) {
      case XCB_EXPOSE:
        if (reinterpret_cast<xcb_expose_event_t*>(event.get())->count == 0) {
          draw();
        }
        break;
      case XCB_MAP_NOTIFY:
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        break;
      case XCB_KEY_PRESS: {
        const xcb_keysym_t sym = keys.lookup(reinterpret_cast<xcb_key_press_event_t*>(event.get())->detail);
        if (sym == keysym_return || sym == keysym_kp_enter) answer = true;
        if (sym == keysym_escape) answer = escape_answer;
        break;
      }
      case XCB_BUTTON_PRESS: {
        const auto* e = reinterpret_cast<xcb_button_press_event_t*>(event.get());
        if (e->detail != XCB_BUTTON_INDEX_1) break;
        if (panel.press(e->event_x, e->event_y)) draw();
        break;
      }
      case XCB_BUTTON_RELEASE: {
        const auto* e = reinterpret_cast<xcb_button_release_event_t*>(event.get());
        if (e->detail != XCB_BUTTON_INDEX_1) break;
        answer = panel.release(e->event_x, e->event_y);
        draw();
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        const auto* e = reinterpret_cast<xcb_client_message_event_t*>(event.get());
        if (e->format == 32 && e->data.data32[0] == delete_window) answer = escape_answer;
        break;
      }
      default:
        break;
    }
    xcb_flush(c);
  }

  release_surface(surface);
  xcb_destroy_window(c, window);
  xcb_flush(c);
  return answer;
}

}  // namespace kv1::sys
