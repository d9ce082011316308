// The modal alert on X11: one xcb window drawn with cairo and pango, run by its own event
// loop on its own connection until a button is chosen.
#include <cairo-xcb.h>
#include <kv1/sys/desktop.h>
#include <kv1/sys/utf8.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>

#include "x11_display.h"

namespace kv1::sys {

namespace {

constexpr int margin = 20;
constexpr int text_gap = 10;
constexpr int min_text_width = 260;
constexpr int max_text_width = 400;
constexpr int max_message_lines = 40;
constexpr int button_height = 28;
constexpr int button_min_width = 88;
constexpr int button_padding = 18;
constexpr int button_gap = 10;

constexpr xcb_keysym_t keysym_return = 0xff0d;
constexpr xcb_keysym_t keysym_kp_enter = 0xff8d;
constexpr xcb_keysym_t keysym_escape = 0xff1b;

constexpr const char* title_font = "Sans Bold 11";
constexpr const char* text_font = "Sans 10";

struct box {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// Text that pango accepts: invalid UTF-8 sequences become U+FFFD, zero bytes blanks.
std::string displayable(const std::string& text) {
  if (is_valid_utf8(text) && text.find('\0') == std::string::npos) return text;
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\0') {
      out += ' ';
      ++i;
      continue;
    }
    std::size_t len = 1;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    const std::string_view piece(text.data() + i, std::min(len, text.size() - i));
    if (piece.size() == len && is_valid_utf8(piece)) {
      out += piece;
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

using layout_ptr = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;

layout_ptr make_layout(cairo_t* cr, const std::string& text, const char* font, int wrap_width) {
  layout_ptr layout(pango_cairo_create_layout(cr), &g_object_unref);
  PangoFontDescription* description = pango_font_description_from_string(font);
  pango_layout_set_font_description(layout.get(), description);
  pango_font_description_free(description);
  if (wrap_width > 0) {
    pango_layout_set_width(layout.get(), wrap_width * PANGO_SCALE);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_height(layout.get(), -max_message_lines);
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
  }
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  return layout;
}

int text_width_of(PangoLayout* layout) {
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  return w;
}
int text_height_of(PangoLayout* layout) {
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  return h;
}

// Texts, measured, and where everything goes.
struct alert_layout {
  std::string title, message, default_label, alternate_label;
  int width = 0, height = 0;
  int wrap = 0;
  int title_y = 0, message_y = 0;
  box default_button, alternate_button;  // alternate_button.w == 0: none

  explicit alert_layout(const alert_request& r)
      : title(displayable(r.title)),
        message(displayable(r.message)),
        default_label(displayable(r.default_button)),
        alternate_label(displayable(r.alternate_button)) {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    const int natural = std::max(text_width_of(make_layout(cr, title, title_font, 0).get()),
                                 text_width_of(make_layout(cr, message, text_font, 0).get()));
    wrap = std::clamp(natural, min_text_width, max_text_width);
    const int title_h = text_height_of(make_layout(cr, title, title_font, wrap).get());
    const int message_h = text_height_of(make_layout(cr, message, text_font, wrap).get());
    const int default_w =
        std::max(button_min_width,
                 text_width_of(make_layout(cr, default_label, text_font, 0).get()) + 2 * button_padding);
    const int alternate_w =
        alternate_label.empty()
            ? 0
            : std::max(button_min_width,
                       text_width_of(make_layout(cr, alternate_label, text_font, 0).get()) +
                           2 * button_padding);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);

    const int buttons_w = default_w + (alternate_w > 0 ? button_gap + alternate_w : 0);
    width = 2 * margin + std::max(wrap, buttons_w);
    title_y = margin;
    message_y = title_y + title_h + text_gap;
    const int buttons_y = message_y + message_h + margin;
    height = buttons_y + button_height + margin;
    default_button = {width - margin - default_w, buttons_y, default_w, button_height};
    if (alternate_w > 0) {
      alternate_button = {default_button.x - button_gap - alternate_w, buttons_y, alternate_w,
                          button_height};
    }
  }
};

void rounded_box(cairo_t* cr, const box& b, double radius) {
  const double x = b.x + 0.5, y = b.y + 0.5, w = b.w - 1.0, h = b.h - 1.0;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -G_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, G_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, G_PI / 2, G_PI);
  cairo_arc(cr, x + radius, y + radius, radius, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

enum class pressed { none, default_button, alternate_button };

void draw_button(cairo_t* cr, const box& b, const std::string& label, bool is_default, bool down) {
  rounded_box(cr, b, 5);
  if (is_default) {
    down ? cairo_set_source_rgb(cr, 0.12, 0.36, 0.72) : cairo_set_source_rgb(cr, 0.18, 0.45, 0.85);
  } else {
    down ? cairo_set_source_rgb(cr, 0.84, 0.84, 0.84) : cairo_set_source_rgb(cr, 1, 1, 1);
  }
  cairo_fill_preserve(cr);
  is_default ? cairo_set_source_rgb(cr, 0.10, 0.32, 0.66) : cairo_set_source_rgb(cr, 0.70, 0.70, 0.70);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  layout_ptr text = make_layout(cr, label, text_font, 0);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(text.get(), &w, &h);
  is_default ? cairo_set_source_rgb(cr, 1, 1, 1) : cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_move_to(cr, b.x + (b.w - w) / 2.0, b.y + (b.h - h) / 2.0);
  pango_cairo_show_layout(cr, text.get());
}

void draw(cairo_surface_t* surface, const alert_layout& l, pressed down) {
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.08, 0.08, 0.08);
  cairo_move_to(cr, margin, l.title_y);
  pango_cairo_show_layout(cr, make_layout(cr, l.title, title_font, l.wrap).get());
  cairo_set_source_rgb(cr, 0.18, 0.18, 0.18);
  cairo_move_to(cr, margin, l.message_y);
  pango_cairo_show_layout(cr, make_layout(cr, l.message, text_font, l.wrap).get());
  if (l.alternate_button.w > 0) {
    draw_button(cr, l.alternate_button, l.alternate_label, false, down == pressed::alternate_button);
  }
  draw_button(cr, l.default_button, l.default_label, true, down == pressed::default_button);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
}

xcb_visualtype_t* find_visual(xcb_screen_t* screen) {
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0;
       xcb_depth_next(&depths)) {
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
        c, xcb_get_keyboard_mapping(c, setup->min_keycode,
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
  x11::display d(display_name);
  if (!d.ok()) return std::nullopt;
  xcb_connection_t* c = d.connection();
  xcb_screen_t* screen = d.screen();
  xcb_visualtype_t* visual = find_visual(screen);
  if (visual == nullptr) return std::nullopt;

  const alert_layout layout(request);
  const bool has_alternate = layout.alternate_button.w > 0;
  const bool escape_answer = !has_alternate;
  const screen_rect area = d.primary_monitor().value_or(
      screen_rect{0, 0, double(screen->width_in_pixels), double(screen->height_in_pixels)});
  const int x = static_cast<int>(area.x + (area.width - layout.width) / 2);
  const int y = static_cast<int>(area.y + (area.height - layout.height) / 3);

  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t values[] = {
      screen->white_pixel,
      XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
          XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(x),
                    static_cast<std::int16_t>(y), static_cast<std::uint16_t>(layout.width),
                    static_cast<std::uint16_t>(layout.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

  const auto title_size = static_cast<std::uint32_t>(layout.title.size());
  set_property(d, window, "_NET_WM_NAME", d.atom("UTF8_STRING"), 8, title_size, layout.title.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      title_size, layout.title.data());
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
  hints[5] = hints[7] = static_cast<std::uint32_t>(layout.width);
  hints[6] = hints[8] = static_cast<std::uint32_t>(layout.height);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);

  cairo_surface_t* surface =
      cairo_xcb_surface_create(c, window, visual, layout.width, layout.height);
  const keymap keys(c);
  xcb_map_window(c, window);
  xcb_flush(c);

  std::optional<bool> answer;
  pressed down = pressed::none;
  auto button_at = [&](int px, int py) {
    if (layout.default_button.contains(px, py)) return pressed::default_button;
    if (has_alternate && layout.alternate_button.contains(px, py)) return pressed::alternate_button;
    return pressed::none;
  };
  while (!answer) {
    auto event = x11::take(xcb_wait_for_event(c));
    if (!event) break;  // the connection is gone
    switch (event->response_type & 0x7F) {
      case XCB_EXPOSE:
        if (reinterpret_cast<xcb_expose_event_t*>(event.get())->count == 0) {
          draw(surface, layout, down);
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
        down = button_at(e->event_x, e->event_y);
        draw(surface, layout, down);
        break;
      }
      case XCB_BUTTON_RELEASE: {
        const auto* e = reinterpret_cast<xcb_button_release_event_t*>(event.get());
        if (e->detail != XCB_BUTTON_INDEX_1 || down == pressed::none) break;
        if (button_at(e->event_x, e->event_y) == down) answer = down == pressed::default_button;
        down = pressed::none;
        draw(surface, layout, down);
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
