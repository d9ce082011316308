// Draws the editor's artwork: every PNG that the editor and its toolbar load by name from the
// bundle's Resources folder. Run at build time: make_artwork <output folder>.
//
// One look throughout: dark grey panels (47, 47, 47) with a lighter rim, light grey
// glyphs, an amber accent for states that are "on". Sizes, in pixels:
//   panel.png, panel_first.png, panel_top.png   32 x 32   nine-part panels, 3-pixel rims
//   button.png                                   23 x 44   button body: normal above, pressed below
//   button_lut.png                               46 x 44   the wide export button, same layout
//   open.png, auge.png, star.png                 32 x 32   2 x 2 cells of 16: columns normal /
//                                                          hovered, rows off / on
//   help, save, delete, delete_disabled, close,  64 x 64   the same grid drawn at twice the
//   reset, bypass (.png)                                   on-screen size (loaded at scale 2)
//   lut_export.png                              112 x 64   the wide export glyph, scale 2
//   step_back.png, step_forward.png              32 x 32   undo / redo, loaded at scale 1
//   average_sum.png                              44 x 13   legend over the mix switch: the average
//                                                          sign in the left 13 x 13 (also shown alone
//                                                          after "Master "), the sum sign over the
//                                                          switch's right position
//   switch.png                                   46 x 48   two frames of 24: average, sum
//   slider_handle.png                            32 x 24   the slider's handle: a 14-point grip centred
//                                                          in 32 points, so that its centre travels
//                                                          exactly over the track (16 points in from
//                                                          either end of the slider)
//   logo_small.png                              160 x 40   the product logo
//   preset_menu.png, preset_menu_clicked.png    180 x 22   the preset menu body with its arrow; light,
//                                                          so that the menu's grey (100, 100, 100) text
//                                                          reads on it
//   Every image drawn at one pixel per point above also comes as "name#2x.png", twice the
//   pixels for the same points, for a display scale of 2.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// A colour with channels 0..1.
struct rgb {
  double r, g, b;
};
constexpr rgb panel{47 / 255.0, 47 / 255.0, 47 / 255.0};
constexpr rgb rim{72 / 255.0, 72 / 255.0, 72 / 255.0};
constexpr rgb dark{30 / 255.0, 30 / 255.0, 30 / 255.0};
constexpr rgb glyph{170 / 255.0, 170 / 255.0, 170 / 255.0};
constexpr rgb glyph_hover{235 / 255.0, 235 / 255.0, 235 / 255.0};
constexpr rgb accent{232 / 255.0, 160 / 255.0, 48 / 255.0};
constexpr rgb accent_hover{255 / 255.0, 196 / 255.0, 96 / 255.0};
constexpr rgb muted{90 / 255.0, 90 / 255.0, 90 / 255.0};

void set(cairo_t* cr, rgb c, double a = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Creates a w x h pixel image, lets draw paint it in points (scale pixels per point) and
// writes it. False when the file cannot be written.
bool write_image(const std::string& folder, const std::string& name, int w, int h, double scale,
                 const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, scale, scale);
  draw(cr);
  cairo_destroy(cr);
  const std::string path = folder + "/" + name;
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  if (!ok) std::fprintf(stderr, "make_artwork: cannot write %s\n", path.c_str());
  return ok;
}

// The image, and for one drawn at one pixel per point also its double-resolution twin
// "name#2x.png" (twice the pixels, the same points), which the toolkit draws at a display
// scale of 2.
bool image(const std::string& folder, const char* name, int w, int h, double scale,
           const std::function<void(cairo_t*)>& draw) {
  bool ok = write_image(folder, name, w, h, scale, draw);
  if (scale == 1) {
    std::string twice = name;
    twice.insert(twice.rfind('.'), "#2x");
    ok &= write_image(folder, twice, 2 * w, 2 * h, 2, draw);
  }
  return ok;
}

void panel_body(cairo_t* cr, double w, double h, rgb fill, rgb edge) {
  set(cr, fill);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  set(cr, edge);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
  cairo_stroke(cr);
  set(cr, dark);
  cairo_rectangle(cr, 1.5, 1.5, w - 3, h - 3);
  cairo_stroke(cr);
}

// A button body of w x 22 points: normal state on top, pressed below.
void button_body(cairo_t* cr, double w) {
  for (int state = 0; state < 2; ++state) {
    const double y = state * 22;
    rounded(cr, 0.5, y + 0.5, w - 1, 21, 4);
    set(cr, state ? dark : rgb{58 / 255.0, 58 / 255.0, 58 / 255.0});
    cairo_fill_preserve(cr);
    set(cr, state ? accent : rim);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}

// A 2 x 2 grid of cells (cw x ch points): columns normal / hovered, rows off / on. The
// glyph is drawn into a cell whose origin is translated, in the given colour.
void icon_grid(cairo_t* cr, double cw, double ch, const std::function<void(cairo_t*, double, double, rgb)>& g,
               bool on_row_uses_accent = true) {
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 2; ++col) {
      cairo_save(cr);
      cairo_translate(cr, col * cw, row * ch);
      rgb c = col ? glyph_hover : glyph;
      if (row && on_row_uses_accent) c = col ? accent_hover : accent;
      g(cr, cw, ch, c);
      cairo_restore(cr);
    }
}

void stroke_style(cairo_t* cr, rgb c, double width) {
  set(cr, c);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

void glyph_text(cairo_t* cr, const char* text, double x, double y, double size, rgb c, bool bold = true) {
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text, &e);
  set(cr, c);
  cairo_move_to(cr, x - e.width / 2 - e.x_bearing, y - e.height / 2 - e.y_bearing);
  cairo_show_text(cr, text);
}

// A bold glyph whose ink is centred on x = centre and whose baseline is y = baseline, both
// on whole pixels, with hinted outlines so that its stems are crisp.
void whole_pixel_glyph(cairo_t* cr, const char* text, double centre, double baseline, rgb c) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 13);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text, &e);
  set(cr, c);
  cairo_move_to(cr, std::floor(centre - e.width / 2 - e.x_bearing + 0.5), std::floor(baseline - 1 + 0.5));
  cairo_show_text(cr, text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_artwork <output folder>\n");
    return 2;
  }
  const std::string out = argv[1];
  bool ok = true;

  ok &= image(out, "panel.png", 32, 32, 1, [](cairo_t* cr) { panel_body(cr, 32, 32, panel, rim); });
  ok &= image(out, "panel_first.png", 32, 32, 1, [](cairo_t* cr) {
    panel_body(cr, 32, 32, panel, rim);
    set(cr, accent);  // the first panel carries the accent line on top
    cairo_rectangle(cr, 0, 0, 32, 2);
    cairo_fill(cr);
  });
  ok &= image(out, "panel_top.png", 32, 32, 1, [](cairo_t* cr) {
    panel_body(cr, 32, 32, rgb{38 / 255.0, 38 / 255.0, 38 / 255.0}, rim);
  });
  ok &= image(out, "button.png", 23, 44, 1, [](cairo_t* cr) { button_body(cr, 23); });
  ok &= image(out, "button_lut.png", 46, 44, 1, [](cairo_t* cr) { button_body(cr, 46); });

  // Slot icons, 16-point cells at scale 1.
  ok &= image(out, "open.png", 32, 32, 1, [](cairo_t* cr) {
    icon_grid(cr, 16, 16, [](cairo_t* cr, double, double, rgb c) {
      stroke_style(cr, c, 1.3);
      cairo_move_to(cr, 3, 12.5);
      cairo_line_to(cr, 3, 4.5);
      cairo_line_to(cr, 6.5, 4.5);
      cairo_line_to(cr, 7.5, 6);
      cairo_line_to(cr, 13, 6);
      cairo_line_to(cr, 13, 12.5);
      cairo_close_path(cr);
      cairo_stroke(cr);
    });
  });
  ok &= image(out, "auge.png", 32, 32, 1, [](cairo_t* cr) {
    icon_grid(cr, 16, 16, [](cairo_t* cr, double, double, rgb c) {
      stroke_style(cr, c, 1.3);
      cairo_save(cr);
      cairo_translate(cr, 8, 8);
      cairo_scale(cr, 1, 0.55);
      cairo_arc(cr, 0, 0, 6, 0, 2 * M_PI);
      cairo_restore(cr);
      cairo_stroke(cr);
      cairo_arc(cr, 8, 8, 2, 0, 2 * M_PI);
      cairo_fill(cr);
    });
  });
  ok &= image(out, "star.png", 32, 32, 1, [](cairo_t* cr) {
    icon_grid(cr, 16, 16, [](cairo_t* cr, double, double, rgb c) {
      set(cr, c);
      for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double r = i % 2 ? 2.6 : 6.2;
        if (i == 0)
          cairo_move_to(cr, 8 + r * std::cos(a), 8.5 + r * std::sin(a));
        else
          cairo_line_to(cr, 8 + r * std::cos(a), 8.5 + r * std::sin(a));
      }
      cairo_close_path(cr);
      cairo_fill(cr);
    });
  });

  // Toolbar icons: 16-point cells drawn at twice the size.
  auto toolbar_icon = [&](const char* name, const std::function<void(cairo_t*, rgb)>& g,
                          bool accent_on = true) {
    ok &= image(out, name, 64, 64, 2, [&](cairo_t* cr) {
      icon_grid(
          cr, 16, 16, [&](cairo_t* cr, double, double, rgb c) { g(cr, c); }, accent_on);
    });
  };
  toolbar_icon("help.png", [](cairo_t* cr, rgb c) { glyph_text(cr, "?", 8, 8, 12, c); });
  toolbar_icon("save.png", [](cairo_t* cr, rgb c) {
    stroke_style(cr, c, 1.2);
    cairo_rectangle(cr, 3.5, 3.5, 9, 9);
    cairo_stroke(cr);
    cairo_rectangle(cr, 5.5, 3.5, 5, 3);
    cairo_fill(cr);
  });
  auto bin = [](cairo_t* cr, rgb c) {
    stroke_style(cr, c, 1.2);
    cairo_move_to(cr, 3.5, 4.5);
    cairo_line_to(cr, 12.5, 4.5);
    cairo_move_to(cr, 6.5, 4.5);
    cairo_line_to(cr, 6.5, 3);
    cairo_line_to(cr, 9.5, 3);
    cairo_line_to(cr, 9.5, 4.5);
    cairo_move_to(cr, 4.5, 4.5);
    cairo_line_to(cr, 5.5, 13);
    cairo_line_to(cr, 10.5, 13);
    cairo_line_to(cr, 11.5, 4.5);
    cairo_stroke(cr);
  };
  toolbar_icon("delete.png", bin);
  toolbar_icon(
      "delete_disabled.png", [&](cairo_t* cr, rgb) { bin(cr, muted); }, false);
  toolbar_icon("close.png", [](cairo_t* cr, rgb c) {
    stroke_style(cr, c, 1.6);
    cairo_move_to(cr, 4.5, 4.5);
    cairo_line_to(cr, 11.5, 11.5);
    cairo_move_to(cr, 11.5, 4.5);
    cairo_line_to(cr, 4.5, 11.5);
    cairo_stroke(cr);
  });
  toolbar_icon("reset.png", [](cairo_t* cr, rgb c) {
    stroke_style(cr, c, 1.4);
    cairo_arc(cr, 8, 8.5, 4.5, -M_PI * 0.9, M_PI * 0.6);
    cairo_stroke(cr);
    cairo_move_to(cr, 2.2, 5.5);
    cairo_line_to(cr, 3.6, 8.6);
    cairo_line_to(cr, 6.2, 6.6);
    cairo_stroke(cr);
  });
  toolbar_icon("bypass.png", [](cairo_t* cr, rgb c) {
    stroke_style(cr, c, 1.4);
    cairo_arc(cr, 8, 8.5, 4.8, -M_PI * 0.3, M_PI * 1.3);
    cairo_stroke(cr);
    cairo_move_to(cr, 8, 2.5);
    cairo_line_to(cr, 8, 8);
    cairo_stroke(cr);
  });
  ok &= image(out, "lut_export.png", 112, 64, 2, [&](cairo_t* cr) {
    icon_grid(cr, 28, 16, [](cairo_t* cr, double, double, rgb c) {
      glyph_text(cr, "LUT", 11, 8, 8, c);
      stroke_style(cr, c, 1.2);
      cairo_move_to(cr, 20, 8);
      cairo_line_to(cr, 26, 8);
      cairo_move_to(cr, 23.5, 5.5);
      cairo_line_to(cr, 26, 8);
      cairo_line_to(cr, 23.5, 10.5);
      cairo_stroke(cr);
    });
  });
  auto step = [&](const char* name, double dir) {
    ok &= image(out, name, 32, 32, 1, [&](cairo_t* cr) {
      icon_grid(cr, 16, 16, [dir](cairo_t* cr, double, double, rgb c) {
        stroke_style(cr, c, 1.4);
        cairo_move_to(cr, 8 + 3 * dir, 3.5);
        cairo_line_to(cr, 8 - 3 * dir, 8);
        cairo_line_to(cr, 8 + 3 * dir, 12.5);
        cairo_stroke(cr);
      });
    });
  };
  step("step_back.png", 1);
  step("step_forward.png", -1);

  // The legend is placed at x = 330 - 22 over a switch spanning 307..353 whose knobs sit at
  // 315 and 345: the signs are centred on x = 7 and x = 37 of the bitmap. Glyph origins are
  // whole pixels.
  ok &= image(out, "average_sum.png", 44, 13, 1, [](cairo_t* cr) {
    const rgb title{155 / 255.0, 155 / 255.0, 155 / 255.0};
    whole_pixel_glyph(cr, "\u00d8", 7, 13, title);   // average
    whole_pixel_glyph(cr, "\u03a3", 37, 13, title);  // sum
  });
  ok &= image(out, "switch.png", 46, 48, 1, [](cairo_t* cr) {
    for (int frame = 0; frame < 2; ++frame) {
      const double y = frame * 24;
      rounded(cr, 0.5, y + 4.5, 45, 15, 7.5);
      set(cr, dark);
      cairo_fill_preserve(cr);
      set(cr, rim);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      cairo_arc(cr, frame ? 38 : 8, y + 12, 5.5, 0, 2 * M_PI);
      set(cr, frame ? accent : glyph);
      cairo_fill(cr);
    }
  });
  ok &= image(out, "slider_handle.png", 32, 24, 1, [](cairo_t* cr) {
    rounded(cr, 9.5, 1.5, 13, 21, 3);
    set(cr, glyph_hover);
    cairo_fill_preserve(cr);
    set(cr, dark);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    set(cr, accent);
    cairo_rectangle(cr, 15, 5, 2, 14);
    cairo_fill(cr);
  });
  ok &= image(out, "logo_small.png", 160, 40, 1, [](cairo_t* cr) {
    glyph_text(cr, "TAVRIN", 62, 20, 24, glyph_hover);
    set(cr, accent);
    cairo_rectangle(cr, 122, 12, 4, 16);
    cairo_fill(cr);
    glyph_text(cr, "LUT", 142, 20, 13, accent);
  });
  auto menu = [&](const char* name, bool open) {
    ok &= image(out, name, 180, 22, 1, [open](cairo_t* cr) {
      rounded(cr, 0.5, 0.5, 179, 21, 4);
      set(cr, open ? rgb{228 / 255.0, 228 / 255.0, 228 / 255.0} : rgb{240 / 255.0, 240 / 255.0, 240 / 255.0});
      cairo_fill_preserve(cr);
      set(cr, open ? accent : rgb{150 / 255.0, 150 / 255.0, 150 / 255.0});
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      set(cr, rgb{70 / 255.0, 70 / 255.0, 70 / 255.0});  // the arrow: the rightmost 17 points open the menu
      cairo_move_to(cr, 167, 9);
      cairo_line_to(cr, 173, 9);
      cairo_line_to(cr, 170, 13);
      cairo_close_path(cr);
      cairo_fill(cr);
    });
  };
  menu("preset_menu.png", false);
  menu("preset_menu_clicked.png", true);
  return ok ? 0 : 1;
}
