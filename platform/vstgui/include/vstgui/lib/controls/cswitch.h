// A switch that shows one of several stacked sub-images of its bitmap and steps through
// positions by clicking or dragging horizontally.
#pragma once

#include <vstgui/lib/controls/ccontrol.h>

namespace VSTGUI {

// A multi-position switch drawn from stacked sub-images.
class CHorizontalSwitch : public CControl {
 public:
  CHorizontalSwitch(const CRect& size, IControlListener* listener, int32_t tag, int32_t subPixmaps,
                    CCoord heightOfOneImage, int32_t iMaxPositions, CBitmap* background,
                    const CPoint& offset = CPoint(0, 0));

  int32_t getNumSubPixmaps() const { return subPixmaps; }
  // The shown position for the current value.
  int32_t getPosition() const;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  CView* newCopy() const override { return new CHorizontalSwitch(*this); }

 private:
  float valueAt(const CPoint& where) const;
  int32_t subPixmaps;
  CCoord heightOfOneImage;
  CPoint offset;
  float entryValue = 0.f;
};

}  // namespace VSTGUI
