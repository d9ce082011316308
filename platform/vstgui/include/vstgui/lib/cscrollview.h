// A view that shows a larger container through its rectangle, with scrollbars that can hide
// themselves while the container fits. Children added to it go into the inner container.
#pragma once

#include <vstgui/lib/controls/ccontrol.h>
#include <vstgui/lib/cviewcontainer.h>

namespace VSTGUI {

class CScrollbar;
// The scroll view: inner container plus optional scrollbars.
class CScrollView;

// The inner container; scrolling moves its children.
class CScrollContainer : public CViewContainer {
 public:
  CScrollContainer(const CRect& size, const CRect& containerSize);
  void setScrollOffset(CPoint offset, bool withRedraw = false);
  const CPoint& getScrollOffset() const { return offset; }
  void setContainerSize(const CRect& cs) { containerSize = cs; }
  const CRect& getContainerSize() const { return containerSize; }
  void onChildViewSizeChanged(CView* child, const CRect& oldSize) override;

 private:
  friend class CScrollView;
  CRect containerSize;
  CPoint offset;
  bool inScrolling = false;
};

class CScrollView : public CViewContainer, public IControlListener {
 public:
  enum CScrollViewStyle : int32_t {
    kHorizontalScrollbar = 1 << 1,
    kVerticalScrollbar = 1 << 2,
    kDontDrawFrame = 1 << 3,
    kAutoDragScrolling = 1 << 4,
    kOverlayScrollbars = 1 << 5,
    kFollowFocusView = 1 << 6,
    kAutoHideScrollbars = 1 << 7,
  };

  CScrollView(const CRect& size, const CRect& containerSize, int32_t style, CCoord scrollbarWidth = 16,
              CBitmap* background = nullptr);

  bool addView(CView* view) override;
  bool addView(CView* view, CView* before) override;
  bool removeView(CView* view, bool withForget = true) override;
  bool removeAll(bool withForget = true) override;
  CScrollContainer* getContainer() const { return container; }

  virtual void setContainerSize(const CRect& cs, bool keepVisibleArea = false);
  const CRect& getContainerSize() const { return containerSize; }
  CScrollbar* getHorizontalScrollbar() const { return hsb; }
  CScrollbar* getVerticalScrollbar() const { return vsb; }
  void setScrollbarWidth(CCoord width);
  CCoord getScrollbarWidth() const { return scrollbarWidth; }
  void setStyle(int32_t newStyle);
  int32_t getStyle() const { return style; }
  // The visible part of the container, in the container's coordinates.
  CRect getVisibleArea() const;
  // Moves to the scroll position (container coordinates of the visible area's top left).
  void scrollTo(const CPoint& position);
  const CPoint& getScrollOffset() const { return container->getScrollOffset(); }

  void valueChanged(CControl* control) override;
  void setViewSize(const CRect& rect, bool invalid = true) override;
  void drawBackgroundRect(CDrawContext* context, const CRect& updateRect) override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  // The inner container's children changed size: the scrolled size follows them.
  virtual void onContentChanged();

 private:
  void recalculateSubViews();
  void syncScrollbars();
  CScrollContainer* container = nullptr;
  CScrollbar* hsb = nullptr;
  CScrollbar* vsb = nullptr;
  CRect containerSize;
  CCoord scrollbarWidth;
  int32_t style;
  bool inRecalculate = false;
};

}  // namespace VSTGUI
