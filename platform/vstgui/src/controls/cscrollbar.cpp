/*
 * Draws a scrollbar whose value is the scroll position. The thumb's length and position show how
 * much of scrollSize fits in the track. Every change of value, size or scrollSize must go through
 * onVisualChange, which recomputes the scroller rectangle used both for drawing and for
 * hit-testing. Dragging the thumb moves the value in proportion to pointer travel, a press beside
 * the thumb pages, and the wheel scrolls in steps scaled by the excess content.
 */
#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/controls/cscrollbar.h>

#include <algorithm>

namespace VSTGUI {

CScrollbar::CScrollbar(const CRect& size, IControlListener* listener, int32_t tag,
                       ScrollbarDirection direction, const CRect& scrollSize)
    : CControl(size, listener, tag), direction(direction), scrollSize(scrollSize) {
  setWantsFocus(false);
  onVisualChange();
}

void CScrollbar::setScrollSize(const CRect& ssize) {
  if (scrollSize == ssize) return;
  scrollSize = ssize;
  onVisualChange();
}

CCoord CScrollbar::trackLength() const { return direction == kHorizontal ? getWidth() : getHeight(); }

CCoord CScrollbar::scrollerLength() const {
  const CCoord content = direction == kHorizontal ? scrollSize.getWidth() : scrollSize.getHeight();
  const CCoord track = trackLength();
  if (content <= track || content <= 0) return track;
  // The thumb length is track²/content, but not below 8, or below the whole track if that is
  // shorter. A 100-pixel track over 400 of content gives 25.
  return std::max<CCoord>(track * track / content, std::min<CCoord>(track, 8));
}

void CScrollbar::onVisualChange() {
  const CCoord length = scrollerLength();
  const CCoord travel = trackLength() - length;
  // The thumb's offset is its free travel scaled by the normalized value: travel 75 at 0.4 puts it
  // 30 pixels in.
  const CCoord pos = travel * getValueNormalized();
  if (direction == kHorizontal)
    scroller = CRect(size.left + pos, size.top, size.left + pos + length, size.bottom);
  else
    scroller = CRect(size.left, size.top + pos, size.right, size.top + pos + length);
  setDirty();
}

void CScrollbar::setViewSize(const CRect& rect, bool invalid) {
  CControl::setViewSize(rect, invalid);
  onVisualChange();
}

void CScrollbar::draw(CDrawContext* context) {
  context->setDrawMode(kAliasing);
  context->setFillColor(backgroundColor);
  context->drawRect(size, kDrawFilled);
  CRect s = scroller;
  s.inset(2, 2);
  if (!s.isEmpty()) {
    context->setDrawMode(kAntiAliasing);
    auto* path = context->createGraphicsPath();
    // The radius is half the thumb's thinner side, so both ends are fully round.
    const CCoord r = std::min(s.getWidth(), s.getHeight()) / 2;
    path->beginSubpath(CPoint(s.right - r, s.top));
    path->addArc(CRect(s.right - 2 * r, s.top, s.right, s.top + 2 * r), 270, 360, true);
    path->addArc(CRect(s.right - 2 * r, s.bottom - 2 * r, s.right, s.bottom), 0, 90, true);
    path->addArc(CRect(s.left, s.bottom - 2 * r, s.left + 2 * r, s.bottom), 90, 180, true);
    path->addArc(CRect(s.left, s.top, s.left + 2 * r, s.top + 2 * r), 180, 270, true);
    path->closeSubpath();
    context->setFillColor(scrollerColor);
    context->drawGraphicsPath(path, CGraphicsPath::kFilled);
    path->forget();
  }
  context->setDrawMode(kAliasing);
  context->setFrameColor(frameColor);
  context->setLineWidth(1);
  context->drawRect(size, kDrawStroked);
  setDirty(false);
}

CMouseEventResult CScrollbar::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  const CCoord travel = trackLength() - scrollerLength();
  // With nothing to scroll, the press is consumed without starting an edit.
  if (travel <= 0) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  beginEdit();
  if (scroller.pointInside(where)) {
    scrolling = true;
    startPoint = where;
    // A thumb drag keeps the edit open until onMouseUp.
    startValue = value;
    return kMouseEventHandled;
  }
  // Page towards the click.
  const bool before = direction == kHorizontal ? where.x < scroller.left : where.y < scroller.top;
  // A page moves the value by thumb length over travel, for example 25 / 75 ≈ 0.33 towards the
  // click, and opens and closes its own edit.
  const float page = static_cast<float>(scrollerLength() / travel);
  setValue(value + (before ? -page : page));
  onVisualChange();
  valueChanged();
  invalid();
  endEdit();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult CScrollbar::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!scrolling || !buttons.isLeftButton()) return kMouseEventNotHandled;
  const CCoord travel = trackLength() - scrollerLength();
  const CCoord delta = direction == kHorizontal ? where.x - startPoint.x : where.y - startPoint.y;
  const float before = value;
  // The value moves by pointer distance over travel, measured from the press: 15 pixels with
  // travel 75 adds 0.2 to the starting value.
  setValue(startValue + static_cast<float>(delta / travel));
  if (value != before) {
    onVisualChange();
    valueChanged();
    invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CScrollbar::onMouseUp(CPoint&, const CButtonState&) {
  if (scrolling) {
    scrolling = false;
    endEdit();
  }
  return kMouseEventHandled;
}

bool CScrollbar::onWheel(const CPoint&, const CMouseWheelAxis&, const float& distance, const CButtonState&) {
  const CCoord content = direction == kHorizontal ? scrollSize.getWidth() : scrollSize.getHeight();
  const CCoord excess = content - trackLength();
  if (excess <= 0) return false;
  const float before = value;
  // Each unit of wheel distance moves the value by 40 / excess: with an excess of 300, distance 1
  // subtracts about 0.13. When the content fits, the wheel is left unhandled.
  setValue(value - static_cast<float>(distance * 40 / excess));
  if (value != before) {
    onVisualChange();
    valueChanged();
    invalid();
  }
  return true;
}

}  // namespace VSTGUI
