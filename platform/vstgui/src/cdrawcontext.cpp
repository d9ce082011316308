/*
 * Draws into a cairo context for the GUI layer. CDrawContext keeps a drawing state (font, colours,
 * line style, clip, offset, global alpha) that each drawing call turns into cairo settings just
 * before it draws. saveGlobalState and restoreGlobalState push and pop that state in step with
 * cairo_save and cairo_restore. CGraphicsPath only records begin, line, arc and close elements,
 * which drawGraphicsPath replays as a cairo path, and text goes through a Pango layout built for
 * each call by makeTextLayout. COffscreenContext draws into a cairo surface owned by a bitmap and
 * marks the bitmap's pixels changed so that later draws of it see the new content.
 */
#include <vstgui/lib/cbitmap.h>
#include <vstgui/lib/cdrawcontext.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "pangotext.h"

#include <cmath>
#include <numbers>

namespace VSTGUI {

// The solid style is default-constructed. The on-off dash uses butt caps and the pattern {1, 1},
// which applyLine multiplies by the line width, so at width 2 it draws 2 on and 2 off.
const CLineStyle kLineSolid{};
const CLineStyle kLineOnOffDash{CLineStyle::kLineCapButt, {1, 1}};

namespace {
// Static font objects whose addresses are handed out as kNormalFont and the others; contexts count
// references to them through remember and forget in setFontRef.
CFontDesc normalFont("Arial", 12);
CFontDesc normalFontBig("Arial", 14);
CFontDesc systemFont("Arial", 12);

// Converts degrees to radians for cairo_arc, e.g. 90 becomes pi / 2.
double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
}  // namespace

// The caller owns the returned layout and releases it with g_object_unref. A wrapWidth of zero or
// less leaves the layout without a width, so it is not wrapped.
PangoLayout* makeTextLayout(cairo_t* cr, const CFontDesc& font, const UTF8String& text, bool antialias,
                            CCoord wrapWidth) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  // With metric hinting off, glyph advances are not rounded to whole pixels, so measured widths
  // stay consistent when the context is scaled.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  cairo_font_options_destroy(options);
  // After its context's font options change, the layout has to be told so that it drops its cached
  // values.
  pango_layout_context_changed(layout);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font.getName().c_str());
  // Pango sizes are in 1/PANGO_SCALE units, and an absolute size is in user-space units rather
  // than points: size 12 becomes 12 * PANGO_SCALE.
  pango_font_description_set_absolute_size(desc, font.getSize() * PANGO_SCALE);
  pango_font_description_set_weight(desc,
                                    (font.getStyle() & kBoldFace) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc,
                                   (font.getStyle() & kItalicFace) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  if (wrapWidth > 0) {
    // The width is in Pango units too. Word-char wrapping breaks at words and falls back to
    // breaking inside a word that is wider than the line by itself.
    pango_layout_set_width(layout, static_cast<int>(wrapWidth * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.length()));
  return layout;
}

const CFontRef kNormalFont = &normalFont;
const CFontRef kNormalFontBig = &normalFontBig;
const CFontRef kSystemFont = &systemFont;

// Each element stores its point as a zero-size rect, and drawGraphicsPath reads only its left and
// top.
void CGraphicsPath::beginSubpath(const CPoint& start) {
  elements.push_back({Element::kBegin, CRect(start.x, start.y, start.x, start.y)});
}
void CGraphicsPath::addLine(const CPoint& to) {
  elements.push_back({Element::kLine, CRect(to.x, to.y, to.x, to.y)});
}
// Walks the corners from the top left through the right side and bottom, then closes back to the
// start.
void CGraphicsPath::addRect(const CRect& r) {
  beginSubpath(r.getTopLeft());
  addLine({r.right, r.top});
  addLine({r.right, r.bottom});
  addLine({r.left, r.bottom});
  closeSubpath();
}
// Angles stay in degrees here and are converted only when the path is drawn.
void CGraphicsPath::addArc(const CRect& rect, double startAngle, double endAngle, bool clockwise) {
  elements.push_back({Element::kArc, rect, startAngle, endAngle, clockwise});
}
void CGraphicsPath::addEllipse(const CRect& rect) {
  // The subpath starts at the right-middle point, where angle 0 of the arc lies, so the full
  // 360-degree arc begins without a connecting segment.
  elements.push_back({Element::kBegin, CRect(rect.right, rect.getCenter().y, 0, 0)});
  elements.back().rect = CRect(rect.right, rect.getCenter().y, rect.right, rect.getCenter().y);
  addArc(rect, 0, 360, true);
  closeSubpath();
}
void CGraphicsPath::closeSubpath() { elements.push_back({Element::kClose, CRect()}); }

// Takes its own reference on cr, which the destructor releases. The scale comes first so that
// every later coordinate is in points: at scale 2, one point spans two device pixels.
CDrawContext::CDrawContext(cairo_t* cr, const CRect& surfaceRect, double scaleFactor)
    : cr(cairo_reference(cr)), surfaceRect(surfaceRect), scaleFactor(scaleFactor) {
  cairo_scale(cr, scaleFactor, scaleFactor);
  setFontRef(kNormalFont);
  state.clip = surfaceRect;
}

CDrawContext::~CDrawContext() {
  // Drops the current font and also the font of each saved state that was never restored, since
  // saveGlobalState took a reference for each of them.
  setFontRef(nullptr);
  for (auto& s : stack)
    if (s.font) s.font->forget();
  cairo_destroy(cr);
}

void CDrawContext::setFontRef(CFontRef font) {
  // Remembers before it forgets, so that setting the font already in use cannot drop its last
  // reference and free it.
  if (font) font->remember();
  if (state.font) state.font->forget();
  state.font = font;
}

void CDrawContext::setFont(const CFontRef font, const CCoord& size, const int32_t& style) {
  if (!font) return;
  // A size of zero or less together with a negative style means the font is used as it is and is
  // shared. Otherwise a new font takes the given size or style in place of the font's own.
  if (size <= 0 && style < 0) {
    setFontRef(font);
    return;
  }
  auto* copy = new CFontDesc(font->getName().c_str(), size > 0 ? size : font->getSize(),
                             style >= 0 ? style : font->getStyle());
  setFontRef(copy);
  // Drops the creation reference, so the reference taken by setFontRef is the only one left.
  copy->forget();
}

void CDrawContext::saveGlobalState() {
  // The saved copy shares the font pointer, so it needs its own reference. The cairo save keeps
  // the transform and clip popped in step with this state.
  if (state.font) state.font->remember();
  stack.push_back(state);
  cairo_save(cr);
}

void CDrawContext::restoreGlobalState() {
  // A restore without a matching save is ignored. The current font's reference is dropped, and the
  // reference held by the saved copy passes to the restored state.
  if (stack.empty()) return;
  if (state.font) state.font->forget();
  state = stack.back();
  stack.pop_back();
  cairo_restore(cr);
}

void CDrawContext::setClipRect(const CRect& clip) {
  // The clip is given in the current coordinates; cairo keeps clips through save/restore.
  cairo_reset_clip(cr);
  state.clip = clip;
  cairo_rectangle(cr, clip.left, clip.top, clip.getWidth(), clip.getHeight());
  cairo_clip(cr);
}

void CDrawContext::translate(const CPoint& offset) {
  cairo_translate(cr, offset.x, offset.y);
  // The offset accumulates, and the clip moves the other way to stay in current coordinates: after
  // translating by (10, 5), a clip left of 10 becomes 0.
  state.offset = state.offset + offset;
  state.clip.offset(-offset.x, -offset.y);
}

void CDrawContext::applyColor(const CColor& c) {
  // Channels go from 0..255 to 0..1, and alpha is also multiplied by the global alpha, e.g. alpha
  // 128 with a global alpha of 0.5 gives about 0.25.
  cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0,
                        c.alpha / 255.0 * state.globalAlpha);
}

void CDrawContext::applyAntialias(bool on) {
  cairo_set_antialias(cr, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void CDrawContext::applyLine() {
  // Copies the width, cap, dashes and antialiasing from the state into cairo, so every stroke or
  // fill reflects the state at the moment of drawing.
  cairo_set_line_width(cr, state.lineWidth);
  cairo_set_line_cap(cr, state.lineStyle.cap == CLineStyle::kLineCapRound    ? CAIRO_LINE_CAP_ROUND
                         : state.lineStyle.cap == CLineStyle::kLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                                             : CAIRO_LINE_CAP_BUTT);
  std::vector<double> dashes;
  // Dash lengths are in multiples of the line width: {1, 1} at width 3 gives 3 on and 3 off. An
  // empty list passes a count of 0, which turns dashing off.
  for (CCoord d : state.lineStyle.dashes) dashes.push_back(d * state.lineWidth);
  cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
  applyAntialias(state.drawMode.modeIgnoringIntegralMode() == kAntiAliasing);
}

// Odd line widths stroke on pixel centres so that aliased lines stay one pixel wide.
CRect CDrawContext::pixelAligned(const CRect& r) const {
  // An odd width (fmod of 1) insets every edge by half a pixel: at width 1 the rect (0,0,10,10)
  // strokes along (0.5,0.5,9.5,9.5), so the stroke covers pixel rows and columns 0 through 9.
  const double half = std::fmod(state.lineWidth, 2.0) == 1.0 ? 0.5 : 0.0;
  return CRect(r.left + half, r.top + half, r.right - half, r.bottom - half);
}

void CDrawContext::drawLine(const CPoint& start, const CPoint& end) {
  applyLine();
  applyColor(state.frameColor);
  // The half-pixel shift applies only across the constant axis. A horizontal line at y 5 with
  // width 1 is drawn at y 5.5 and fills row 5, while diagonal lines are left unshifted.
  const double half = std::fmod(state.lineWidth, 2.0) == 1.0 ? 0.5 : 0.0;
  cairo_move_to(cr, start.x + (start.x == end.x ? half : 0), start.y + (start.y == end.y ? half : 0));
  cairo_line_to(cr, end.x + (start.x == end.x ? half : 0), end.y + (start.y == end.y ? half : 0));
  cairo_stroke(cr);
}

void CDrawContext::drawRect(const CRect& rect, const CDrawStyle drawStyle) {
  applyLine();
  // The fill uses the exact rect and the frame uses the pixel-aligned one. When both are drawn,
  // the fill comes first so that the frame lies on top.
  if (drawStyle != kDrawStroked) {
    applyColor(state.fillColor);
    cairo_rectangle(cr, rect.left, rect.top, rect.getWidth(), rect.getHeight());
    cairo_fill(cr);
  }
  if (drawStyle != kDrawFilled) {
    const CRect r = pixelAligned(rect);
    applyColor(state.frameColor);
    cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_stroke(cr);
  }
}

void CDrawContext::drawEllipse(const CRect& rect, const CDrawStyle drawStyle) {
  // The same path is filled and then stroked, so the frame is drawn over the fill.
  auto* path = createGraphicsPath();
  path->addEllipse(rect);
  if (drawStyle != kDrawStroked) drawGraphicsPath(path, CGraphicsPath::kFilled);
  if (drawStyle != kDrawFilled) drawGraphicsPath(path, CGraphicsPath::kStroked);
  path->forget();
}

void CDrawContext::clearRect(const CRect& rect) {
  cairo_save(cr);
  // The CLEAR operator makes the pixels fully transparent whatever the source is. The save and
  // restore keep the operator from affecting later drawing.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr, rect.left, rect.top, rect.getWidth(), rect.getHeight());
  cairo_fill(cr);
  cairo_restore(cr);
}

CCoord CDrawContext::getStringWidth(const UTF8String& string) {
  // Returns -1 when no font is set. Otherwise the logical width of the layout is converted from
  // Pango units to points.
  if (!state.font) return -1;
  PangoLayout* layout = makeTextLayout(cr, *state.font, string);
  int w = 0, h = 0;
  pango_layout_get_size(layout, &w, &h);
  g_object_unref(layout);
  return static_cast<CCoord>(w) / PANGO_SCALE;
}

void CDrawContext::drawString(const UTF8String& string, const CRect& rect, const CHoriTxtAlign hAlign,
                              bool antialias) {
  if (!state.font || string.empty()) return;
  PangoLayout* layout = makeTextLayout(cr, *state.font, string, antialias);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  double x = rect.left;
  // Centring uses the logical extents: a 40-wide text in a rect of width 100 starts at left + 30.
  // Vertical centring is applied the same way for every alignment.
  if (hAlign == kCenterText) x = rect.left + (rect.getWidth() - logical.width) / 2;
  if (hAlign == kRightText) x = rect.right - logical.width;
  const double y = rect.top + (rect.getHeight() - logical.height) / 2;
  cairo_save(cr);
  // Clips to the rect so that text longer than the rect is cut off at its edges.
  cairo_rectangle(cr, rect.left, rect.top, rect.getWidth(), rect.getHeight());
  cairo_clip(cr);
  applyAntialias(antialias);
  applyColor(state.fontColor);
  // The start is rounded to whole coordinates so that the glyphs begin on whole units.
  cairo_move_to(cr, std::round(x), std::round(y));
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

void CDrawContext::drawString(const UTF8String& string, const CPoint& point, bool antialias) {
  if (!state.font || string.empty()) return;
  PangoLayout* layout = makeTextLayout(cr, *state.font, string, antialias);
  // The point is on the baseline, but a layout is drawn from its top: a baseline of 10 at y 50
  // puts the layout's top at y 40.
  const double baseline = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
  cairo_save(cr);
  applyAntialias(antialias);
  applyColor(state.fontColor);
  cairo_move_to(cr, point.x, point.y - baseline);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

void CDrawContext::drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset, float alpha) {
  // The representation for the device pixels per point here (zoom and backing scale).
  cairo_matrix_t device;
  cairo_get_matrix(cr, &device);
  // device.xx is the current horizontal scale, which includes the backing scale and the frame
  // zoom. The bitmap is asked for its representation for that scale.
  IPlatformBitmap* pb = bitmap ? bitmap->getBestPlatformBitmapForScaleFactor(std::abs(device.xx)) : nullptr;
  if (!pb || dest.isEmpty()) return;
  // s is the number of bitmap pixels per point in this representation.
  const double s = pb->getScaleFactor();
  // Only the part of dest that the bitmap covers is drawn; inside it, samples that fall
  // past the bitmap's edge take the edge's pixels (an enlarged opaque bitmap keeps opaque
  // edges instead of fading into what lies below).
  const CPoint size = pb->getSize();
  // A 200 by 100 pixel bitmap at s 2 with offset (0,0) and dest (10,10,110,60) covers exactly
  // (10,10,110,60). The same bitmap in a larger dest is drawn only over that part.
  CRect covered(dest.left - offset.x, dest.top - offset.y, dest.left - offset.x + size.x / s,
                dest.top - offset.y + size.y / s);
  covered.bound(dest);
  if (covered.isEmpty()) return;
  cairo_save(cr);
  cairo_rectangle(cr, covered.left, covered.top, covered.getWidth(), covered.getHeight());
  cairo_clip(cr);
  // Bitmap pixels are 1/s points; the part at offset lands on dest's top left.
  cairo_translate(cr, dest.left - offset.x, dest.top - offset.y);
  cairo_scale(cr, 1.0 / s, 1.0 / s);
  // The filter by the scale from bitmap pixels to device pixels: a plain copy at one to
  // one, bilinear down to half size and when enlarging, and beyond a halving a copy made
  // once at the device size (the good filter on a large bitmap costs tens of milliseconds
  // per draw, and bilinear sampling alone skips pixels).
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_surface_t* source = pb->getSurface();
  cairo_filter_t filter = CAIRO_FILTER_BILINEAR;
  const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-9; };
  // A rotation or shear gets the good filter. A unit scale with a whole-pixel translation gets
  // nearest-neighbour, e.g. s 2 drawn at device scale 2.
  if (m.xy != 0 || m.yx != 0) {
    filter = CAIRO_FILTER_GOOD;
  } else if (std::abs(m.xx) == 1 && std::abs(m.yy) == 1 && whole(m.x0) && whole(m.y0)) {
    filter = CAIRO_FILTER_NEAREST;
  } else if (std::abs(m.xx) < 0.5 || std::abs(m.yy) < 0.5) {
    // The copy is made at the device size, e.g. a 400 pixel wide bitmap at m.xx 0.25 gives a 100
    // pixel copy. The extra scale of 400 / 100 = 4 then maps the copy's pixels one to one onto the
    // device.
    const int w = std::max(1, static_cast<int>(std::lround(size.x * std::abs(m.xx))));
    const int h = std::max(1, static_cast<int>(std::lround(size.y * std::abs(m.yy))));
    if (cairo_surface_t* copy = pb->getScaledCopy(w, h)) {
      cairo_scale(cr, size.x / w, size.y / h);
      source = copy;
    } else {
      filter = CAIRO_FILTER_GOOD;
    }
  }
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), filter);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  // The paint alpha combines the alpha argument with the context's global alpha.
  cairo_paint_with_alpha(cr, alpha * state.globalAlpha);
  cairo_restore(cr);
}

void CDrawContext::drawGraphicsPath(CGraphicsPath* path, CGraphicsPath::PathDrawMode mode) {
  if (!path) return;
  // Starts a new path, so nothing left from earlier drawing joins this one.
  cairo_new_path(cr);
  for (const auto& e : path->getElements()) {
    switch (e.kind) {
      case CGraphicsPath::Element::kBegin:
        cairo_new_sub_path(cr);
        cairo_move_to(cr, e.rect.left, e.rect.top);
        break;
      case CGraphicsPath::Element::kLine:
        cairo_line_to(cr, e.rect.left, e.rect.top);
        break;
      case CGraphicsPath::Element::kArc: {
        const CPoint c = e.rect.getCenter();
        const double rx = e.rect.getWidth() / 2, ry = e.rect.getHeight() / 2;
        // An arc in a rect of zero or negative width or height is skipped. Otherwise the unit
        // circle is drawn under a translate and scale, which turns it into the rect's ellipse. The
        // restore puts the matrix back, and the points already added keep their shape.
        if (rx <= 0 || ry <= 0) break;
        cairo_save(cr);
        cairo_translate(cr, c.x, c.y);
        cairo_scale(cr, rx, ry);
        if (e.clockwise)
          cairo_arc(cr, 0, 0, 1, radians(e.start), radians(e.end));
        else
          cairo_arc_negative(cr, 0, 0, 1, radians(e.start), radians(e.end));
        cairo_restore(cr);
        break;
      }
      case CGraphicsPath::Element::kClose:
        cairo_close_path(cr);
        break;
    }
  }
  // The line settings and colour are applied after the path is built. cairo reads them only when
  // it strokes or fills.
  applyLine();
  if (mode == CGraphicsPath::kStroked) {
    applyColor(state.frameColor);
    cairo_stroke(cr);
  } else {
    cairo_set_fill_rule(
        cr, mode == CGraphicsPath::kFilledEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    applyColor(state.fillColor);
    cairo_fill(cr);
  }
}

SharedPointer<COffscreenContext> COffscreenContext::create(CFrame* frame, CCoord width, CCoord height,
                                                           double scaleFactor) {
  (void)frame;
  // Returns an empty pointer for a width or height below 1 point, for a scale of zero or less, or
  // when the surface fails to be created.
  if (width < 1 || height < 1 || scaleFactor <= 0) return {};
  // Pixel sizes are rounded up: 100.5 points at scale 1.5 gives 151 pixels.
  const int pw = static_cast<int>(std::ceil(width * scaleFactor));
  const int ph = static_cast<int>(std::ceil(height * scaleFactor));
  auto platform = SharedPointer<IPlatformBitmap>(new IPlatformBitmap(pw, ph), false);
  if (cairo_surface_status(platform->getSurface()) != CAIRO_STATUS_SUCCESS) return {};
  platform->setScaleFactor(scaleFactor);
  auto bitmap = makeOwned<CBitmap>(platform);
  cairo_t* cr = cairo_create(platform->getSurface());
  auto* ctx = new COffscreenContext(cr, bitmap, CRect(0, 0, width, height), scaleFactor);
  // The context took its own reference on cr, so the local reference is released here.
  cairo_destroy(cr);
  return SharedPointer<COffscreenContext>(ctx, false);
}

COffscreenContext::COffscreenContext(cairo_t* cr, SharedPointer<CBitmap> bitmap, const CRect& rect,
                                     double scale)
    : CDrawContext(cr, rect, scale), bitmap(std::move(bitmap)) {}

COffscreenContext::~COffscreenContext() = default;

void COffscreenContext::beginDraw() {
  // beginDraw and endDraw form a pair. The save here lets endDraw undo any state changes made
  // while drawing in between.
  saveGlobalState();
  bitmap->getPlatformBitmap()->markPixelsChanged();
}

void COffscreenContext::endDraw() {
  restoreGlobalState();
  // Flushes pending cairo drawing to the surface before marking the pixels changed, so readers of
  // the bitmap see it.
  cairo_surface_flush(cairo_get_target(getCairo()));
  bitmap->getPlatformBitmap()->markPixelsChanged();
}

CBitmap* COffscreenContext::getBitmap() const {
  // Whatever was drawn since is seen by copies made for drawing the bitmap scaled.
  cairo_surface_flush(cairo_get_target(getCairo()));
  bitmap->getPlatformBitmap()->markPixelsChanged();
  return bitmap.get();
}

}  // namespace VSTGUI
