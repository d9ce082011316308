// Bundle bitmaps with plain stand-ins for the ones the bundle lacks.
#include <kv1/editor_bitmaps.h>
#include <kv1/log.h>
#include <kv1/widgets.h>

#include <vstgui/lib/cdrawcontext.h>

#include <cairo.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace kv1 {

using namespace VSTGUI;

namespace {

// The greys of the editor and its accent for "on".
constexpr CColor body{58, 58, 58, 255};
constexpr CColor body_pressed{30, 30, 30, 255};
constexpr CColor rim{90, 90, 90, 255};
constexpr CColor panel_fill{47, 47, 47, 255};
constexpr CColor panel_rim{72, 72, 72, 255};
constexpr CColor mark{170, 170, 170, 255};
constexpr CColor mark_hovered{235, 235, 235, 255};
constexpr CColor accent{232, 160, 48, 255};
constexpr CColor accent_hovered{255, 196, 96, 255};

struct stand_in_shape {
  const char* name;
  CCoord width, height;
  double scale;  // pixels per point of the artwork it stands in for
  void (*paint)(CDrawContext&, CCoord, CCoord);
};

void paint_panel(CDrawContext& c, CCoord w, CCoord h) {
  c.setFillColor(panel_fill);
  c.setFrameColor(panel_rim);
  c.drawRect(CRect(0, 0, w, h), kDrawFilledAndStroked);
}

// Normal body above, pressed body below.
void paint_button(CDrawContext& c, CCoord w, CCoord h) {
  c.setFillColor(body);
  c.setFrameColor(rim);
  c.drawRect(CRect(0, 0, w, h / 2), kDrawFilledAndStroked);
  c.setFillColor(body_pressed);
  c.setFrameColor(accent);
  c.drawRect(CRect(0, h / 2, w, h), kDrawFilledAndStroked);
}

// A 2 x 2 grid of cells: a dot in each, grey while off, amber while on, lighter hovered.
void paint_icon(CDrawContext& c, CCoord w, CCoord h) {
  const CCoord cw = w / 2, ch = h / 2, r = std::min(cw, ch) / 4;
  const CColor colours[2][2] = {{mark, mark_hovered}, {accent, accent_hovered}};
  c.setDrawMode(kAntiAliasing);
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 2; ++col) {
      const CPoint m(col * cw + cw / 2, row * ch + ch / 2);
      c.setFillColor(colours[row][col]);
      c.drawEllipse(CRect(m.x - r, m.y - r, m.x + r, m.y + r), kDrawFilled);
    }
}

// Two frames of 24 points: the knob left (average) or right (sum) on a dark track.
void paint_switch(CDrawContext& c, CCoord w, CCoord h) {
  c.setDrawMode(kAntiAliasing);
  for (int frame = 0; frame < 2; ++frame) {
    const CCoord y = frame * h / 2;
    c.setFillColor(body_pressed);
    c.setFrameColor(rim);
    c.drawRect(CRect(1, y + 5, w - 1, y + 19), kDrawFilledAndStroked);
    const CCoord x = frame ? w - 8 : 8;
    c.setFillColor(frame ? accent : mark);
    c.drawEllipse(CRect(x - 5, y + 7, x + 5, y + 17), kDrawFilled);
  }
}

// A light grip of 14 points centred in the handle's width.
void paint_handle(CDrawContext& c, CCoord w, CCoord h) {
  c.setFillColor(mark_hovered);
  c.setFrameColor(body_pressed);
  c.drawRect(CRect(w / 2 - 7, 1, w / 2 + 7, h - 1), kDrawFilledAndStroked);
}

// The two legend marks over the switch's knob positions.
void paint_legend(CDrawContext& c, CCoord, CCoord h) {
  c.setFillColor(CColor(155, 155, 155, 255));
  for (const CCoord x : {7.0, 37.0}) c.drawRect(CRect(x - 3, h / 2 - 3, x + 3, h / 2 + 3), kDrawFilled);
}

// A light body with the arrow in the rightmost 17 points, where the menu opens.
void paint_menu(CDrawContext& c, CCoord w, CCoord h) {
  c.setFillColor(CColor(240, 240, 240, 255));
  c.setFrameColor(CColor(150, 150, 150, 255));
  c.drawRect(CRect(0, 0, w, h), kDrawFilledAndStroked);
  c.setDrawMode(kAntiAliasing);
  c.setFillColor(CColor(70, 70, 70, 255));
  auto* arrow = c.createGraphicsPath();
  arrow->beginSubpath(CPoint(w - 13, h / 2 - 2));
  arrow->addLine(CPoint(w - 5, h / 2 - 2));
  arrow->addLine(CPoint(w - 9, h / 2 + 3));
  arrow->closeSubpath();
  c.drawGraphicsPath(arrow, CGraphicsPath::kFilled);
  arrow->forget();
}

void paint_nothing(CDrawContext&, CCoord, CCoord) {}

void paint_square(CDrawContext& c, CCoord w, CCoord h) {
  c.setFillColor(body);
  c.setFrameColor(rim);
  c.drawRect(CRect(0, 0, w, h), kDrawFilledAndStroked);
}

// Sizes in points of the artwork each name stands in for.
constexpr stand_in_shape shapes[] = {
    {"panel.png", 9, 9, 1, paint_panel},
    {"panel_first.png", 9, 9, 1, paint_panel},
    {"panel_top.png", 9, 9, 1, paint_panel},
    {"button.png", 23, 44, 1, paint_button},
    {"button_lut.png", 46, 44, 1, paint_button},
    {"open.png", 32, 32, 1, paint_icon},
    {"auge.png", 32, 32, 1, paint_icon},
    {"star.png", 32, 32, 1, paint_icon},
    {"step_back.png", 32, 32, 1, paint_icon},
    {"step_forward.png", 32, 32, 1, paint_icon},
    {"help.png", 32, 32, 2, paint_icon},
    {"save.png", 32, 32, 2, paint_icon},
    {"delete.png", 32, 32, 2, paint_icon},
    {"delete_disabled.png", 32, 32, 2, paint_icon},
    {"close.png", 32, 32, 2, paint_icon},
    {"reset.png", 32, 32, 2, paint_icon},
    {"bypass.png", 32, 32, 2, paint_icon},
    {"lut_export.png", 56, 32, 2, paint_icon},
    {"average_sum.png", 44, 13, 1, paint_legend},
    {"switch.png", 46, 48, 1, paint_switch},
    {"slider_handle.png", 32, 24, 1, paint_handle},
    {"logo_small.png", 160, 40, 1, paint_nothing},
    {"preset_menu.png", 180, 22, 1, paint_menu},
    {"preset_menu_clicked.png", 180, 22, 1, paint_menu},
};

// Pixels that stand in for a missing bitmap; their type marks them as such.
class stand_in_pixels : public IPlatformBitmap {
 public:
  using IPlatformBitmap::IPlatformBitmap;
};

void log_missing_once(const std::string& name) {
  static std::mutex guard;
  static std::set<std::string> logged;
  std::lock_guard lock(guard);
  if (logged.insert(name).second)
    kv1::log("Editor image \"{0}\" is missing from the plug-in bundle; a plain stand-in is drawn.", name);
}

}  // namespace

PlatformBitmapPtr editor_stand_in(const std::string& name) {
  log_missing_once(name);
  stand_in_shape shape{"", 16, 16, 1, paint_square};
  for (const stand_in_shape& s : shapes)
    if (name == s.name) shape = s;
  const int pw = static_cast<int>(shape.width * shape.scale),
            ph = static_cast<int>(shape.height * shape.scale);
  auto pixels = PlatformBitmapPtr(new stand_in_pixels(pw, ph), false);
  if (cairo_t* cr = cairo_create(pixels->getSurface())) {
    {
      CDrawContext context(cr, CRect(0, 0, shape.width, shape.height), shape.scale);
      shape.paint(context, shape.width, shape.height);
    }
    cairo_destroy(cr);
  }
  pixels->setScaleFactor(shape.scale);
  return pixels;
}

SharedPointer<CBitmap> load_editor_bitmap(const char* name) {
  auto bitmap = makeOwned<CBitmap>(CResourceDescription(name));
  if (!bitmap->isLoaded()) bitmap->setPlatformBitmap(editor_stand_in(name ? name : ""));
  return bitmap;
}

SharedPointer<CNinePartTiledBitmap> load_editor_nine_part(const char* name, double margin) {
  auto bitmap = makeOwned<CNinePartTiledBitmap>(CResourceDescription(name),
                                                CNinePartTiledDescription(margin, margin, margin, margin));
  if (!bitmap->isLoaded()) bitmap->setPlatformBitmap(editor_stand_in(name ? name : ""));
  return bitmap;
}

SharedPointer<CCachedNinePartTiledBitmap> load_editor_panel(const char* name) {
  return makeOwned<CCachedNinePartTiledBitmap>(load_editor_nine_part(name, 3));
}

bool is_editor_stand_in(const CBitmap* bitmap) {
  return bitmap != nullptr && dynamic_cast<const stand_in_pixels*>(bitmap->getPlatformBitmap()) != nullptr;
}

}  // namespace kv1
