/*
 * A multi-position switch that picks one of subPixmaps equal-width cells from the pointer position
 * and draws the matching frame from a vertical strip of images. Presses and drags report each cell
 * change, and onMouseCancel restores and reports the entry value.
 */
#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/controls/cswitch.h>

#include <algorithm>
#include <cmath>

namespace VSTGUI {

CHorizontalSwitch::CHorizontalSwitch(const CRect& size, IControlListener* listener, int32_t tag,
                                     int32_t subPixmaps, CCoord heightOfOneImage, int32_t iMaxPositions,
                                     CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background),
      subPixmaps(std::max(subPixmaps, std::max(iMaxPositions, 1))),
      heightOfOneImage(heightOfOneImage),
      offset(offset) {
  setDefaultValue(0.f);
}

int32_t CHorizontalSwitch::getPosition() const {
  if (subPixmaps < 2) return 0;
  // Rounds to the nearest position: 5 positions at normalized 0.6 give lround(2.4) = 2.
  return static_cast<int32_t>(std::lround(getValueNormalized() * (subPixmaps - 1)));
}

float CHorizontalSwitch::valueAt(const CPoint& where) const {
  if (subPixmaps < 2 || getWidth() <= 0) return vmin;
  const double cell = getWidth() / subPixmaps;
  // Example: width 100 with 4 positions gives 25-pixel cells, so x 60 from the left is cell 2 and
  // the value is vmin + range·2/3. Points outside the view clamp to the end cells.
  const int pos = std::clamp(static_cast<int>(std::floor((where.x - size.left) / cell)), 0, subPixmaps - 1);
  return vmin + getRange() * static_cast<float>(pos) / static_cast<float>(subPixmaps - 1);
}

void CHorizontalSwitch::draw(CDrawContext* context) {
  if (CBitmap* bitmap = getBackground())
    bitmap->draw(context, size, CPoint(offset.x, offset.y + getPosition() * heightOfOneImage));
  setDirty(false);
}

CMouseEventResult CHorizontalSwitch::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  entryValue = value;
  beginEdit();
  return onMouseMoved(where, buttons);
}

CMouseEventResult CHorizontalSwitch::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!isEditing() || !buttons.isLeftButton()) return kMouseEventNotHandled;
  const float v = valueAt(where);
  if (v != value) {
    value = v;
    valueChanged();
    invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CHorizontalSwitch::onMouseUp(CPoint&, const CButtonState&) {
  if (isEditing()) endEdit();
  return kMouseEventHandled;
}

CMouseEventResult CHorizontalSwitch::onMouseCancel() {
  if (isEditing()) {
    if (value != entryValue) {
      value = entryValue;
      valueChanged();
      invalid();
    }
    endEdit();
  }
  return kMouseEventHandled;
}

}  // namespace VSTGUI
