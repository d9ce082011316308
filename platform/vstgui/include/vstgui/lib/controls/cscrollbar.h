// A scrollbar control: value 0..1 is the scroll position, the scroller's length shows the
// visible part of the scroll size; drag the scroller, click the track to page, wheel to step.
#pragma once

#include <vstgui/lib/ccolor.h>
#include <vstgui/lib/controls/ccontrol.h>

namespace VSTGUI {

// A horizontal or vertical scrollbar.
class CScrollbar : public CControl {
 public:
  enum ScrollbarDirection { kHorizontal, kVertical };

  CScrollbar(const CRect& size, IControlListener* listener, int32_t tag, ScrollbarDirection direction,
             const CRect& scrollSize);

  void setScrollSize(const CRect& ssize);
  const CRect& getScrollSize() const { return scrollSize; }
  ScrollbarDirection getDirection() const { return direction; }
  void setFrameColor(const CColor& color) {
    frameColor = color;
    setDirty();
  }
  const CColor& getFrameColor() const { return frameColor; }
  void setScrollerColor(const CColor& color) {
    scrollerColor = color;
    setDirty();
  }
  const CColor& getScrollerColor() const { return scrollerColor; }
  void setBackgroundColor(const CColor& color) {
    backgroundColor = color;
    setDirty();
  }
  const CColor& getBackgroundColor() const { return backgroundColor; }
  // Recomputes the scroller from the value and sizes.
  void onVisualChange();
  CRect getScrollerRect() const { return scroller; }

  void setViewSize(const CRect& rect, bool invalid = true) override;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  CView* newCopy() const override { return new CScrollbar(*this); }

 private:
  CCoord trackLength() const;
  CCoord scrollerLength() const;
  ScrollbarDirection direction;
  CRect scrollSize;
  CRect scroller;
  CColor frameColor{0, 0, 0, 255};
  CColor scrollerColor{0, 0, 255, 255};
  CColor backgroundColor{255, 255, 255, 200};
  CPoint startPoint;
  float startValue = 0.f;
  bool scrolling = false;
};

}  // namespace VSTGUI
