#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/ctooltipsupport.h>
#include <vstgui/lib/cvstguitimer.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pangotext.h"

namespace VSTGUI {

namespace {
// The box: text inset by kPadX and kPadY, one line at least kMinHeight high, at most
// kMaxWidth wide (never wider than the frame); longer texts wrap onto more lines.
constexpr CCoord kPadX = 4;
constexpr CCoord kPadY = 2;
constexpr CCoord kMinHeight = 18;
constexpr CCoord kMaxWidth = 320;

// Pixel size (points) of text laid out in the tooltip font, wrapped at wrapWidth.
CPoint textSize(cairo_t* cr, const UTF8String& text, CCoord wrapWidth) {
  PangoLayout* layout = makeTextLayout(cr, *kNormalFont, text, true, wrapWidth);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return {static_cast<CCoord>(logical.width), static_cast<CCoord>(logical.height)};
}
}  // namespace

// A small box with the tooltip's text, wrapped to the box's width; not mouse-enabled.
class CTooltipView : public CView {
 public:
  CTooltipView(const CRect& size, UTF8String text) : CView(size), text(std::move(text)) {
    setMouseEnabled(false);
  }
  void draw(CDrawContext* context) override {
    context->setFillColor(CColor(255, 255, 225, 255));
    context->setFrameColor(CColor(90, 90, 90, 255));
    context->setLineWidth(1);
    context->drawRect(size, kDrawFilledAndStroked);
    cairo_t* cr = context->getCairo();
    const CCoord wrap = getWidth() - 2 * kPadX;
    PangoLayout* layout = makeTextLayout(cr, *kNormalFont, text, true, wrap);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    cairo_save(cr);
    cairo_rectangle(cr, size.left, size.top, size.getWidth(), size.getHeight());
    cairo_clip(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, context->getGlobalAlpha());
    cairo_move_to(cr, size.left + kPadX, std::round(size.top + (getHeight() - logical.height) / 2));
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
    setDirty(false);
  }
  const UTF8String& getText() const { return text; }

 private:
  UTF8String text;
};

namespace {
UTF8String tooltipOf(CView* view) {
  uint32_t n = 0;
  if (!view || !view->getAttributeSize(kCViewTooltipAttribute, n) || n == 0) return {};
  std::vector<char> buffer(n + 1, 0);
  uint32_t out = 0;
  view->getAttribute(kCViewTooltipAttribute, n, buffer.data(), out);
  return UTF8String(std::string(buffer.data()));
}
}  // namespace

CTooltipSupport::CTooltipSupport(CFrame* frame, uint32_t delay)
    : frame(frame),
      timer(makeOwned<CVSTGUITimer>(
          [this](CVSTGUITimer* t) {
            t->stop();
            show();
          },
          delay, false)),
      delay(delay) {}

CTooltipSupport::~CTooltipSupport() {
  timer->stop();
  hide();
}

void CTooltipSupport::onMouseMoved(CView* view, const CPoint& where) {
  lastWhere = where;
  if (view == current) return;
  hide();
  current = view;
  timer->stop();
  if (current && !tooltipOf(current).empty()) timer->start();
}

void CTooltipSupport::onMouseDown() {
  timer->stop();
  hide();
}

void CTooltipSupport::onViewRemoved(CView* view) {
  if (view != current) return;
  current = nullptr;
  timer->stop();
}

void CTooltipSupport::show() {
  const UTF8String text = tooltipOf(current);
  if (text.empty() || shown || !frame->isAttached()) return;
  // Size the box to the text, wrapped to fit the frame; below right of the pointer, above
  // it when there is no room below, kept inside the frame.
  const CRect bounds = frame->getViewSize();
  const CCoord maxWidth = std::max<CCoord>(std::min(kMaxWidth, bounds.getWidth()), 2 * kPadX + 1);
  CPoint text_px(200, kMinHeight - 2 * kPadY);
  if (auto offscreen = COffscreenContext::create(frame, 1, 1))
    text_px = textSize(offscreen->getCairo(), text, maxWidth - 2 * kPadX);
  const CCoord width = std::min(maxWidth, text_px.x + 2 * kPadX);
  const CCoord height = std::max(kMinHeight, text_px.y + 2 * kPadY);
  CRect box(lastWhere.x + 4, lastWhere.y + 18, lastWhere.x + 4 + width, lastWhere.y + 18 + height);
  if (box.right > bounds.right) box.offset(bounds.right - box.right, 0);
  if (box.bottom > bounds.bottom) box.offset(0, lastWhere.y - 22 - box.bottom);
  if (box.left < 0) box.offset(-box.left, 0);
  if (box.top < 0) box.offset(0, -box.top);
  shown = new CTooltipView(box, text);
  frame->addView(shown);
}

void CTooltipSupport::hide() {
  if (!shown) return;
  CTooltipView* view = std::exchange(shown, nullptr);
  frame->removeView(view, true);
}

UTF8String CTooltipSupport::getShownText() const { return shown ? shown->getText() : UTF8String(); }

CRect CTooltipSupport::getShownRect() const { return shown ? shown->getViewSize() : CRect(); }

}  // namespace VSTGUI
