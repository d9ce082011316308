/*
 * Lays out and draws a modal alert panel with cairo and pango, and tracks the pressed button for
 * an event loop that owns the window. The alert_layout constructor measures the texts on a 1×1
 * scratch surface and fixes the panel's size and both button boxes once. draw repaints from those
 * numbers, and press, release and cancel_press change the pressed state that draw shows. Button 1
 * is the default, 2 the alternate, 0 none.
 */
#include <kv1/sys/alert_panel.h>
#include <kv1/sys/utf8.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <utility>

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

constexpr const char* title_font = "Sans Bold 11";
constexpr const char* text_font = "Sans 10";

struct box {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// Text that pango accepts: invalid UTF-8 sequences become U+FFFD, zero bytes blanks.
std::string displayable(const std::string& text) {
  // Well-formed text without zero bytes is returned unchanged; only other text is rebuilt byte by
  // byte below.
  if (is_valid_utf8(text) && text.find('\0') == std::string::npos) return text;
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\0') {
      out += ' ';
      ++i;
      continue;
    }
    // The lead byte gives the length to try. A stray continuation byte, or a lead of 0xF8 and
    // above, fails the check and becomes U+FFFD. Only one byte is skipped per replacement, so
    // "\xC3(" gives U+FFFD then "(".
    std::size_t len = 1;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0xF0)
      len = 4;
    else if (c >= 0xE0)
      len = 3;
    else if (c >= 0xC0)
      len = 2;
    // A sequence cut off by the end of the text is shorter than len and so is replaced.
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
  // A wrap width of 0 leaves the text unwrapped, which measures its natural one-line width.
  if (wrap_width > 0) {
    pango_layout_set_width(layout.get(), wrap_width * PANGO_SCALE);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    // A negative height caps the layout at that many lines, and the ellipsis marks the cut.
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
    // The wider unwrapped text sets the wrap width within 260..400 pixels. For example, a natural
    // width of 150 wraps at 260 and one of 900 wraps at 400.
    const int natural = std::max(text_width_of(make_layout(cr, title, title_font, 0).get()),
                                 text_width_of(make_layout(cr, message, text_font, 0).get()));
    wrap = std::clamp(natural, min_text_width, max_text_width);
    const int title_h = text_height_of(make_layout(cr, title, title_font, wrap).get());
    const int message_h = text_height_of(make_layout(cr, message, text_font, wrap).get());
    // A button is its label's width plus 18 on each side, but at least 88. A 30-pixel label gives
    // 88, a 70-pixel one gives 106.
    const int default_w =
        std::max(button_min_width,
                 text_width_of(make_layout(cr, default_label, text_font, 0).get()) + 2 * button_padding);
    const int alternate_w =
        alternate_label.empty()
            ? 0
            : std::max(button_min_width, text_width_of(make_layout(cr, alternate_label, text_font, 0).get()) +
                                             2 * button_padding);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);

    const int buttons_w = default_w + (alternate_w > 0 ? button_gap + alternate_w : 0);
    // For example, a wrap of 260 with two 88-wide buttons (186 with the gap) gives a width of 40 +
    // 260 = 300.
    width = 2 * margin + std::max(wrap, buttons_w);
    title_y = margin;
    message_y = title_y + title_h + text_gap;
    const int buttons_y = message_y + message_h + margin;
    height = buttons_y + button_height + margin;
    // The default button sits against the right margin and the alternate to its left, 10 pixels
    // apart.
    default_button = {width - margin - default_w, buttons_y, default_w, button_height};
    if (alternate_w > 0) {
      alternate_button = {default_button.x - button_gap - alternate_w, buttons_y, alternate_w, button_height};
    }
  }
};

void rounded_box(cairo_t* cr, const box& b, double radius) {
  // The half-pixel inset puts the 1-pixel stroke on whole pixels inside the box.
  const double x = b.x + 0.5, y = b.y + 0.5, w = b.w - 1.0, h = b.h - 1.0;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -G_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, G_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, G_PI / 2, G_PI);
  cairo_arc(cr, x + radius, y + radius, radius, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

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
  // The label is centred in the button from its measured pixel size.
  cairo_move_to(cr, b.x + (b.w - w) / 2.0, b.y + (b.h - h) / 2.0);
  pango_cairo_show_layout(cr, text.get());
}

// down is the pressed state: 1 draws the default button pressed, 2 the alternate.
void draw_panel(cairo_t* cr, const alert_layout& l, int down) {
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.08, 0.08, 0.08);
  cairo_move_to(cr, margin, l.title_y);
  // Layouts are rebuilt with the measured wrap, so the drawn text takes the heights the
  // constructor reserved.
  pango_cairo_show_layout(cr, make_layout(cr, l.title, title_font, l.wrap).get());
  cairo_set_source_rgb(cr, 0.18, 0.18, 0.18);
  cairo_move_to(cr, margin, l.message_y);
  pango_cairo_show_layout(cr, make_layout(cr, l.message, text_font, l.wrap).get());
  if (l.alternate_button.w > 0) {
    draw_button(cr, l.alternate_button, l.alternate_label, false, down == 2);
  }
  draw_button(cr, l.default_button, l.default_label, true, down == 1);
  cairo_restore(cr);
}

}  // namespace

struct alert_panel::layout : alert_layout {
  using alert_layout::alert_layout;
};

// The answer for Escape or closing is fixed once from the request, the same rule headless_answer
// uses.
alert_panel::alert_panel(const alert_request& request)
    : layout_(std::make_unique<layout>(request)), cancel_answer_(dismiss_answer(request)) {}
alert_panel::~alert_panel() = default;

int alert_panel::width() const { return layout_->width; }
int alert_panel::height() const { return layout_->height; }
const std::string& alert_panel::title() const { return layout_->title; }

// There is no centre for the alternate button when the panel has none.
std::optional<std::pair<int, int>> alert_panel::button_centre(bool default_button) const {
  const box& b = default_button ? layout_->default_button : layout_->alternate_button;
  if (b.w <= 0) return std::nullopt;
  return std::make_pair(b.x + b.w / 2, b.y + b.h / 2);
}

void alert_panel::draw(cairo_t* cr) const { draw_panel(cr, *layout_, pressed_); }

int alert_panel::button_at(int x, int y) const {
  if (layout_->default_button.contains(x, y)) return 1;
  if (layout_->alternate_button.w > 0 && layout_->alternate_button.contains(x, y)) return 2;
  return 0;
}

bool alert_panel::press(int x, int y) {
  // Returns true when the pressed button changed, which is when the panel needs redrawing.
  const int before = std::exchange(pressed_, button_at(x, y));
  return before != pressed_;
}

std::optional<bool> alert_panel::release(int x, int y) {
  // A release always clears the pressed state. It answers only over the same button it began on:
  // true for the default, false for the alternate.
  const int down = std::exchange(pressed_, 0);
  if (down == 0 || button_at(x, y) != down) return std::nullopt;
  return down == 1;
}

// Returns true when a button was pressed, so the owner knows whether to redraw.
bool alert_panel::cancel_press() { return std::exchange(pressed_, 0) != 0; }

bool alert_panel::cancel_answer() const { return cancel_answer_; }

}  // namespace kv1::sys
