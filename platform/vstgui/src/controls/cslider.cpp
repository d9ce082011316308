/*
 * Horizontal bitmap slider with a background and a handle bitmap; the handle sits along
 * rangeHandle pixels according to the normalized value, reversed under kRight. A press records the
 * entry value and the drag state. onMouseMoved turns the pointer position into a normalized value,
 * either relative to the press point or, in free-click mode, absolute under the pointer. onMouseUp
 * closes the edit, and onMouseCancel restores and reports the entry value. Shift divides drag,
 * wheel and key steps by zoomFactor.
 */
#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/controls/cslider.h>

#include <algorithm>

namespace VSTGUI {

CSlider::CSlider(const CRect& size, IControlListener* listener, int32_t tag, int32_t iMinPos, int32_t iMaxPos,
                 CBitmap* handle, CBitmap* background, const CPoint& offset, const int32_t style)
    : CControl(size, listener, tag, background),
      handle(handle),
      offset(offset),
      minPos(iMinPos - size.left),
      rangeHandle(iMaxPos - iMinPos),
      style(style) {}

CSlider::CSlider(const CSlider& other)
    : CControl(other),
      handle(other.handle),
      offset(other.offset),
      offsetHandle(other.offsetHandle),
      minPos(other.minPos),
      rangeHandle(other.rangeHandle),
      style(other.style),
      zoomFactor(other.zoomFactor),
      wheelInc(other.wheelInc) {}

void CSlider::setHandle(CBitmap* bitmap) {
  handle = bitmap;
  setDirty();
}

CRect CSlider::getHandleRect() const {
  const CPoint hs = handle ? handle->getSize() : CPoint(0, 0);
  float n = getValueNormalized();
  if (style & kRight) n = 1.f - n;
  // With those numbers, a normalized value of 0.5 puts the handle's left edge at 100 + 10 + 40 =
  // 150, plus offsetHandle.x.
  const CCoord x = size.left + minPos + offsetHandle.x + n * rangeHandle;
  return CRect(CPoint(x, size.top + offsetHandle.y), hs);
}

void CSlider::draw(CDrawContext* context) {
  if (CBitmap* bg = getBackground()) bg->draw(context, size, offset);
  if (handle) handle->draw(context, getHandleRect());
  setDirty(false);
}

CMouseEventResult CSlider::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  const bool onHandle = getHandleRect().pointInside(where);
  // In touch mode, only a press on the handle starts a drag.
  if (sliderMode == CSliderMode::Touch && !onHandle) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  // A default-value click resets and reports on its own, without starting a drag.
  if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  entryValue = value;
  dragModifiers = buttons.getModifierState();
  // Shift starts a fine drag from the value as it is, in every mode.
  relativeDrag = sliderMode != CSliderMode::FreeClick || (dragModifiers & kShift);
  startX = where.x;
  startValue = getValueNormalized();
  beginEdit();
  if (relativeDrag) return kMouseEventHandled;
  // The handle's centre moves to the click.
  onMouseMoved(where, buttons);
  return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!isEditing() || !buttons.isLeftButton()) return kMouseEventNotHandled;
  // A zero or negative handle range has no pixel-to-value mapping, so the move is accepted but
  // changes nothing.
  if (rangeHandle <= 0) return kMouseEventHandled;
  const int32_t modifiers = buttons.getModifierState();
  const bool fine = modifiers & kShift;
  if (modifiers != dragModifiers) {
    // Shift pressed or let go during the drag: measure on from here. Without Shift a
    // free-click drag follows the pointer again.
    dragModifiers = modifiers;
    relativeDrag = sliderMode != CSliderMode::FreeClick || fine;
    startX = where.x;
    startValue = getValueNormalized();
  }
  float normalized;
  if (relativeDrag) {
    // Shift drags fine: the movement counts zoomFactor times less.
    float delta = static_cast<float>((where.x - startX) / rangeHandle);
    if (fine) delta /= zoomFactor;
    if (style & kRight) delta = -delta;
    normalized = startValue + delta;
    if (fine) {
      // Keep the fine drag continuous: continue from here.
      startX = where.x;
      startValue = std::clamp(normalized, 0.f, 1.f);
    }
  } else {
    const CCoord handleWidth = handle ? handle->getWidth() : 0;
    const CCoord left = size.left + minPos + offsetHandle.x + handleWidth / 2;
    // Measuring from the handle's centre keeps the handle centred under the pointer. With a
    // 20-pixel handle the origin becomes 120 in the example above, so a click at 160 gives
    // (160-120)/80 = 0.5.
    normalized = static_cast<float>((where.x - left) / rangeHandle);
    if (style & kRight) normalized = 1.f - normalized;
  }
  const float before = value;
  setValueNormalized(normalized);
  if (value != before) {
    valueChanged();
    invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseUp(CPoint&, const CButtonState&) {
  if (isEditing()) endEdit();
  return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseCancel() {
  if (isEditing()) {
    // Every move reported its value, drawn or not: the value goes back when it moved.
    if (value != entryValue) {
      value = entryValue;
      valueChanged();
      invalid();
    }
    endEdit();
  }
  return kMouseEventHandled;
}

bool CSlider::onWheel(const CPoint&, const CMouseWheelAxis&, const float& distance,
                      const CButtonState& buttons) {
  if (!getMouseEnabled()) return false;
  float step = wheelInc * distance;
  if (buttons.getModifierState() & kShift) step /= zoomFactor;
  setValueNormalized(getValueNormalized() + step);
  // isDirty tells whether the value now differs from what was last drawn; only then is the step
  // redrawn and reported inside its own edit.
  if (isDirty()) {
    invalid();
    beginEdit();
    valueChanged();
    endEdit();
  }
  return true;
}

int32_t CSlider::onKeyDown(VstKeyCode& keyCode) {
  float step = 0;
  if (keyCode.virt == VKEY_RIGHT || keyCode.virt == VKEY_UP) step = wheelInc;
  if (keyCode.virt == VKEY_LEFT || keyCode.virt == VKEY_DOWN) step = -wheelInc;
  if (step == 0) return -1;
  // Right and Up step up by wheelInc, Left and Down step down, and other keys go unhandled.
  if (keyCode.modifier & MODIFIER_SHIFT) step /= zoomFactor;
  setValueNormalized(getValueNormalized() + step);
  if (isDirty()) {
    invalid();
    beginEdit();
    valueChanged();
    endEdit();
  }
  return 1;
}

}  // namespace VSTGUI
