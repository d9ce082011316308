/*
 * A scroll view holds an inner container that moves its children to show part of a larger content
 * area, plus optional horizontal and vertical scrollbars. Content views added to the scroll view
 * go into the inner container. Scrollbar values from 0 to 1 map to offsets across the excess,
 * which is how far the content is wider or taller than the container; scrollTo and
 * setContainerSize map the other way. recalculateSubViews lays out the container and bars after
 * any change in size, style, bar width or content size. A child resize inside the container
 * recomputes the content size, unless scrolling caused it.
 */
#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/controls/cscrollbar.h>
#include <vstgui/lib/cscrollview.h>

#include <algorithm>

namespace VSTGUI {

CScrollContainer::CScrollContainer(const CRect& size, const CRect& containerSize)
    : CViewContainer(size), containerSize(containerSize) {}

void CScrollContainer::setScrollOffset(CPoint newOffset, bool withRedraw) {
  // Children move by the difference between the old and new offsets. Going from (0,0) to (0,50)
  // shifts each child by (0,-50).
  const CPoint diff = offset - newOffset;
  offset = newOffset;
  if (diff.x == 0 && diff.y == 0) return;
  // inScrolling tells onChildViewSizeChanged that these moves come from scrolling and not from a
  // content change.
  inScrolling = true;
  for (uint32_t i = 0; i < getNbViews(); ++i) {
    CView* child = getView(i);
    child->setViewSize(CRect(child->getViewSize()).offset(diff), false);
  }
  inScrolling = false;
  if (withRedraw) invalid();
  setDirty();
}

void CScrollContainer::onChildViewSizeChanged(CView* child, const CRect& oldSize) {
  CViewContainer::onChildViewSizeChanged(child, oldSize);
  // Only content resizes outside scrolling make the parent scroll view refit its content size.
  if (inScrolling) return;
  if (auto* scrollView = dynamic_cast<CScrollView*>(getParentView())) scrollView->onContentChanged();
}

CScrollView::CScrollView(const CRect& size, const CRect& containerSize, int32_t style, CCoord scrollbarWidth,
                         CBitmap* background)
    : CViewContainer(size), containerSize(containerSize), scrollbarWidth(scrollbarWidth), style(style) {
  if (background) setBackground(background);
  // The container and bars are laid out in local coordinates, starting at 0,0.
  const CRect local(0, 0, size.getWidth(), size.getHeight());
  container = new CScrollContainer(local, containerSize);
  CViewContainer::addView(container, nullptr);
  if (style & kHorizontalScrollbar) {
    hsb = new CScrollbar(CRect(0, local.bottom - scrollbarWidth, local.right, local.bottom), this, -1,
                         CScrollbar::kHorizontal, containerSize);
    CViewContainer::addView(hsb, nullptr);
  }
  if (style & kVerticalScrollbar) {
    vsb = new CScrollbar(CRect(local.right - scrollbarWidth, 0, local.right, local.bottom), this, -1,
                         CScrollbar::kVertical, containerSize);
    CViewContainer::addView(vsb, nullptr);
  }
  // recalculateSubViews replaces the initial bar rectangles and sets which bars are visible.
  recalculateSubViews();
}

bool CScrollView::addView(CView* view) { return container->addView(view); }
bool CScrollView::addView(CView* view, CView* before) { return container->addView(view, before); }
bool CScrollView::removeView(CView* view, bool withForget) {
  // Views inside the inner container are removed from it. Any other view, such as a scrollbar, is
  // removed from the scroll view itself.
  if (container->isChild(view)) return container->removeView(view, withForget);
  return CViewContainer::removeView(view, withForget);
}
bool CScrollView::removeAll(bool withForget) {
  // Only the inner container's views are content; the scroll view's own parts stay.
  return container ? container->removeAll(withForget) : true;
}

CRect CScrollView::getVisibleArea() const {
  const CPoint o = container->getScrollOffset();
  return CRect(o.x, o.y, o.x + container->getWidth(), o.y + container->getHeight());
}

void CScrollView::recalculateSubViews() {
  // This guard stops re-entry, because resizing the container and bars can lead back here.
  if (inRecalculate) return;
  inRecalculate = true;
  const CCoord w = getWidth(), h = getHeight();
  const bool overlay = style & kOverlayScrollbars;
  bool showH = hsb != nullptr, showV = vsb != nullptr;
  if (style & kAutoHideScrollbars) {
    // Each bar shows when the container is larger than what remains beside the other bar.
    showH = showV = false;
    // Two passes are needed because showing one bar shrinks the room for the other. With w 200, h
    // 100, bar width 10 and content 195x150, pass one shows only the vertical bar (150 > 100).
    // Pass two then finds 195 > 190 and shows the horizontal bar too.
    for (int pass = 0; pass < 2; ++pass) {
      const CCoord vw = w - (showV && !overlay ? scrollbarWidth : 0);
      const CCoord vh = h - (showH && !overlay ? scrollbarWidth : 0);
      showH = hsb && containerSize.getWidth() > vw;
      showV = vsb && containerSize.getHeight() > vh;
    }
  }
  // Overlay bars lie over the container, so they take no room from it.
  const CCoord right = w - (showV && !overlay ? scrollbarWidth : 0);
  const CCoord bottom = h - (showH && !overlay ? scrollbarWidth : 0);
  // inScrolling is raised around the resize. It is the same flag that makes the container skip
  // content refits.
  container->inScrolling = true;
  container->setViewSize(CRect(0, 0, right, bottom), false);
  container->setMouseableArea(CRect(0, 0, right, bottom));
  container->inScrolling = false;
  if (hsb) {
    // Each bar stops short of the corner when the other bar is shown.
    hsb->setViewSize(CRect(0, h - scrollbarWidth, showV ? w - scrollbarWidth : w, h), false);
    hsb->setVisible(showH);
  }
  if (vsb) {
    vsb->setViewSize(CRect(w - scrollbarWidth, 0, w, showH ? h - scrollbarWidth : h), false);
    vsb->setVisible(showV);
  }
  syncScrollbars();
  inRecalculate = false;
  invalid();
}

void CScrollView::syncScrollbars() {
  container->setContainerSize(containerSize);
  if (hsb) {
    hsb->setScrollSize(containerSize);
    hsb->onVisualChange();
  }
  if (vsb) {
    vsb->setScrollSize(containerSize);
    vsb->onVisualChange();
  }
}

void CScrollView::setContainerSize(const CRect& cs, bool keepVisibleArea) {
  const CPoint before = container->getScrollOffset();
  containerSize = cs;
  recalculateSubViews();
  // The excess is how far the content extends past the container on this axis, or 0 when the
  // content fits.
  const CCoord exX = std::max<CCoord>(0, cs.getWidth() - container->getWidth());
  const CCoord exY = std::max<CCoord>(0, cs.getHeight() - container->getHeight());
  // With keepVisibleArea the old offset is kept but clamped. Content 500 wide in a 200-wide
  // container gives an excess of 300, so an old x of 400 becomes 300 and the bar value becomes
  // 1.0.
  const CPoint target = keepVisibleArea ? CPoint(std::min(before.x, exX), std::min(before.y, exY)) : CPoint();
  if (hsb) hsb->setValue(exX > 0 ? static_cast<float>(target.x / exX) : 0.f);
  if (vsb) vsb->setValue(exY > 0 ? static_cast<float>(target.y / exY) : 0.f);
  container->setScrollOffset(target);
  syncScrollbars();
}

void CScrollView::scrollTo(const CPoint& position) {
  const CCoord exX = std::max<CCoord>(0, containerSize.getWidth() - container->getWidth());
  const CCoord exY = std::max<CCoord>(0, containerSize.getHeight() - container->getHeight());
  // The requested position is clamped into 0..excess on each axis before the bars are set to
  // target divided by excess.
  const CPoint target(std::clamp<CCoord>(position.x, 0, exX), std::clamp<CCoord>(position.y, 0, exY));
  if (hsb) hsb->setValue(exX > 0 ? static_cast<float>(target.x / exX) : 0.f);
  if (vsb) vsb->setValue(exY > 0 ? static_cast<float>(target.y / exY) : 0.f);
  container->setScrollOffset(target, true);
  syncScrollbars();
}

void CScrollView::valueChanged(CControl* control) {
  CPoint offset = container->getScrollOffset();
  // The bar value scales the excess: 0.5 with an excess of 300 gives an offset of 150. The other
  // axis keeps its current offset.
  if (control == hsb)
    offset.x = hsb->getValue() * std::max<CCoord>(0, containerSize.getWidth() - container->getWidth());
  else if (control == vsb)
    offset.y = vsb->getValue() * std::max<CCoord>(0, containerSize.getHeight() - container->getHeight());
  else
    return;
  container->setScrollOffset(offset, true);
}

void CScrollView::onContentChanged() {
  // The scrolled size is the extent of the content; the offset is where it lies now.
  CRect extent;
  // extent is the union of all child rectangles, in container coordinates.
  for (uint32_t i = 0; i < container->getNbViews(); ++i) extent.unite(container->getView(i)->getViewSize());
  // With no children, or only empty ones, the content size stays as it was.
  if (extent.isEmpty()) return;
  containerSize = CRect(0, 0, extent.getWidth(), extent.getHeight());
  // Content left of or above the origin gives a positive offset; an extent left of -40 sets
  // offset.x to 40. The offset is assigned directly, so the children do not move.
  container->offset = CPoint(-extent.left, -extent.top);
  recalculateSubViews();
}

void CScrollView::setScrollbarWidth(CCoord width) {
  if (width == scrollbarWidth) return;
  scrollbarWidth = width;
  recalculateSubViews();
}

void CScrollView::setStyle(int32_t newStyle) {
  // The scrollbar bits always come from the constructor, because the bars are only created there.
  // newStyle changes only the other bits.
  style = (newStyle & ~(kHorizontalScrollbar | kVerticalScrollbar)) |
          (style & (kHorizontalScrollbar | kVerticalScrollbar));
  recalculateSubViews();
}

void CScrollView::setViewSize(const CRect& rect, bool invalid) {
  CViewContainer::setViewSize(rect, invalid);
  recalculateSubViews();
}

void CScrollView::drawBackgroundRect(CDrawContext* context, const CRect& updateRect) {
  CViewContainer::drawBackgroundRect(context, updateRect);
  if (!(style & kDontDrawFrame)) {
    context->setFrameColor(kBlackCColor);
    context->setLineWidth(1);
    context->drawRect(size, kDrawStroked);
  }
}

bool CScrollView::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                          const CButtonState& buttons) {
  // Child views get the wheel event first.
  if (CViewContainer::onWheel(where, axis, distance, buttons)) return true;
  // Holding Shift turns a vertical wheel movement into horizontal scrolling.
  const bool horizontal = axis == kMouseWheelAxisX || (buttons.getModifierState() & kShift);
  CScrollbar* bar = horizontal ? hsb : vsb;
  // A missing or hidden bar leaves the event unhandled.
  if (!bar || !bar->isVisible()) return false;
  return bar->onWheel(where, axis, distance, buttons);
}

}  // namespace VSTGUI
