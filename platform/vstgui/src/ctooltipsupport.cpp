#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/cframe.h>
#include <vstgui/lib/ctooltipsupport.h>
#include <vstgui/lib/cvstguitimer.h>

#include <vector>

namespace VSTGUI {

// A small box with the tooltip's text; not mouse-enabled.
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
    context->setFont(kNormalFont);
    context->setFontColor(kBlackCColor);
    context->drawString(text, CRect(size).inset(4, 0), kLeftText, true);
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
      timer(makeOwned<CVSTGUITimer>([this](CVSTGUITimer* t) {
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
  // Size the box to the text, below right of the pointer, kept inside the frame.
  auto offscreen = COffscreenContext::create(frame, 1, 1);
  CCoord width = 200;
  if (offscreen) {
    offscreen->setFont(kNormalFont);
    width = std::max<CCoord>(offscreen->getStringWidth(text), 0) + 8;
  }
  CRect box(lastWhere.x + 4, lastWhere.y + 18, lastWhere.x + 4 + width, lastWhere.y + 18 + 18);
  const CRect bounds = frame->getViewSize();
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

}  // namespace VSTGUI
