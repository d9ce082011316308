// A horizontal slider: a handle bitmap travelling between two positions. By default a click
// on the track moves the handle's centre there and a drag takes it along; Shift drags fine,
// relative to the pointer. Wheel steps of a tenth of the range.
#pragma once

#include <vstgui/lib/controls/ccontrol.h>

namespace VSTGUI {

// How a press on a slider moves it.
enum class CSliderMode {
  // Only a press on the handle moves it, by the pointer's movement.
  Touch,
  // A press anywhere moves the handle by the pointer's movement; a click does not move it.
  RelativeTouch,
  // A press anywhere moves the handle's centre under the pointer and drags it from there.
  FreeClick,
};

// A slider with a handle bitmap.
class CSlider : public CControl {
 public:
  enum Style : int32_t {
    kHorizontal = 1 << 0,
    kVertical = 1 << 1,
    kLeft = 1 << 2,
    kRight = 1 << 3,
    kTop = 1 << 4,
    kBottom = 1 << 5
  };

  CSlider(const CRect& size, IControlListener* listener, int32_t tag, int32_t iMinPos, int32_t iMaxPos,
          CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0),
          const int32_t style = kLeft | kHorizontal);
  CSlider(const CSlider& other);

  virtual void setHandle(CBitmap* bitmap);
  CBitmap* getHandle() const { return handle.get(); }
  virtual void setOffsetHandle(const CPoint& val) { offsetHandle = val; }
  CPoint getOffsetHandle() const { return offsetHandle; }
  void setSliderMode(CSliderMode mode) { sliderMode = mode; }
  CSliderMode getSliderMode() const { return sliderMode; }
  void setZoomFactor(float val) { zoomFactor = val; }
  void setWheelInc(float val) { wheelInc = val; }
  // The handle's rectangle for the current value, in the parent's coordinates.
  CRect getHandleRect() const;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  int32_t onKeyDown(VstKeyCode& keyCode) override;
  CView* newCopy() const override { return new CSlider(*this); }

 private:
  SharedPointer<CBitmap> handle;
  CPoint offset;
  CPoint offsetHandle;
  CCoord minPos;
  CCoord rangeHandle;
  int32_t style;
  CSliderMode sliderMode = CSliderMode::FreeClick;
  float zoomFactor = 10.f;
  float wheelInc = 0.1f;
  // The drag: the pointer and value it is measured from, whether it is relative (else the
  // handle's centre follows the pointer) and the modifiers it began with.
  CCoord startX = 0;
  float startValue = 0.f;
  bool relativeDrag = false;
  int32_t dragModifiers = 0;
  float entryValue = 0.f;
};

// A slider moving left to right.
class CHorizontalSlider : public CSlider {
 public:
  CHorizontalSlider(const CRect& size, IControlListener* listener, int32_t tag, int32_t iMinPos,
                    int32_t iMaxPos, CBitmap* handle, CBitmap* background,
                    const CPoint& offset = CPoint(0, 0), const int32_t style = kLeft)
      : CSlider(size, listener, tag, iMinPos, iMaxPos, handle, background, offset, style | kHorizontal) {}
  CView* newCopy() const override { return new CHorizontalSlider(*this); }
};

}  // namespace VSTGUI
