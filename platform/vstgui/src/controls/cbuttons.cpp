/*
 * Draws a rounded push button with an optional icon and a centred title, and turns mouse and key
 * input into listener notifications. Two styles share one value. A kick button holds vmax only
 * while pressed and then drops back to vmin. An on/off button flips between vmin and vmax. A mouse
 * gesture starts in onMouseDown, which records the entry value and opens an edit; onMouseMoved
 * tracks the pointer; onMouseUp or onMouseCancel then reports or restores the value and closes the
 * edit.
 */
#include <vstgui/lib/cdrawcontext.h>
#include <vstgui/lib/controls/cbuttons.h>

namespace VSTGUI {

CTextButton::CTextButton(const CRect& size, IControlListener* listener, int32_t tag, UTF8StringPtr title,
                         Style style)
    : CControl(size, listener, tag), title(title), style(style) {}

CTextButton::CTextButton(const CTextButton& other)
    : CControl(other),
      title(other.title),
      font(other.font),
      icon(other.icon),
      textColor(other.textColor),
      style(other.style) {}

void CTextButton::setTitle(const UTF8String& newTitle) {
  title = newTitle;
  invalid();
}

void CTextButton::setIcon(CBitmap* bitmap) {
  icon = bitmap;
  invalid();
}

void CTextButton::draw(CDrawContext* context) {
  bounceValue();
  // The button counts as on when the value is above the midpoint of the range; bounceValue first
  // pulls the value back inside vmin..vmax.
  const bool on = value > vmin + getRange() / 2;
  context->setDrawMode(kAntiAliasing);
  auto* path = context->createGraphicsPath();
  // Insetting by half a pixel puts the one-pixel outline on pixel centres. The corner radius is at
  // most 4 and at most half the inset height, so a 6-pixel-high button gets radius 2.5.
  const CRect r = CRect(size).inset(0.5, 0.5);
  const CCoord radius = std::min<CCoord>(4, r.getHeight() / 2);
  path->beginSubpath(CPoint(r.right - radius, r.top));
  path->addArc(CRect(r.right - 2 * radius, r.top, r.right, r.top + 2 * radius), 270, 360, true);
  path->addArc(CRect(r.right - 2 * radius, r.bottom - 2 * radius, r.right, r.bottom), 0, 90, true);
  path->addArc(CRect(r.left, r.bottom - 2 * radius, r.left + 2 * radius, r.bottom), 90, 180, true);
  path->addArc(CRect(r.left, r.top, r.left + 2 * radius, r.top + 2 * radius), 180, 270, true);
  path->closeSubpath();
  context->setFillColor(on ? CColor(160, 160, 160, 255) : CColor(220, 220, 220, 255));
  context->drawGraphicsPath(path, CGraphicsPath::kFilled);
  context->setFrameColor(CColor(90, 90, 90, 255));
  context->setLineWidth(1);
  context->drawGraphicsPath(path, CGraphicsPath::kStroked);
  path->forget();
  CRect textRect = size;
  if (icon) {
    const CPoint s = icon->getSize();
    const CRect iconRect(CPoint(size.left + 4, size.top + (getHeight() - s.y) / 2), s);
    icon->draw(context, iconRect);
    // The title is centred in whatever space remains to the right of the icon.
    textRect.left = iconRect.right;
  }
  context->setFont(font.get());
  context->setFontColor(textColor);
  context->drawString(title, textRect, kCenterText, true);
  setDirty(false);
}

CMouseEventResult CTextButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  fEntryState = value;
  beginEdit();
  return onMouseMoved(where, buttons);
}

CMouseEventResult CTextButton::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!isEditing()) return kMouseEventNotHandled;
  if (buttons.isLeftButton()) {
    float newValue = fEntryState;
    // Inside the button, a kick goes to vmax and a toggle goes to the opposite of its entry state.
    // Outside, a kick drops to vmin and a toggle keeps its entry state, so dragging off undoes
    // either.
    if (size.pointInside(where))
      newValue = style == kKickStyle ? vmax : (fEntryState == vmax ? vmin : vmax);
    else if (style == kKickStyle)
      newValue = vmin;
    if (newValue != value) {
      value = newValue;
      invalid();
    }
  }
  return kMouseEventHandled;
}

CMouseEventResult CTextButton::onMouseUp(CPoint&, const CButtonState&) {
  if (isEditing()) {
    // Only a real change is reported. A kick reports vmax here and then vmin, so listeners see
    // both the press and the release.
    if (value != fEntryState) {
      valueChanged();
      if (style == kKickStyle) {
        value = vmin;
        valueChanged();
      }
      if (isDirty()) invalid();
    }
    endEdit();
  }
  return kMouseEventHandled;
}

CMouseEventResult CTextButton::onMouseCancel() {
  if (isEditing()) {
    // Cancelling restores the entry value without notifying the listener, since onMouseMoved never
    // reported the values in between.
    value = fEntryState;
    if (isDirty()) invalid();
    endEdit();
  }
  return kMouseEventHandled;
}

int32_t CTextButton::onKeyDown(VstKeyCode& keyCode) {
  // Only Return, Enter or Space with no modifier act; any other key is returned as unhandled (-1).
  if (keyCode.modifier != 0 ||
      (keyCode.virt != VKEY_RETURN && keyCode.virt != VKEY_ENTER && keyCode.virt != VKEY_SPACE))
    return -1;
  beginEdit();
  // A kick reports vmax here and vmin through the call below; a toggle flips and reports once.
  if (style == kKickStyle) {
    value = vmax;
    valueChanged();
    value = vmin;
  } else {
    value = value == vmax ? vmin : vmax;
  }
  valueChanged();
  endEdit();
  invalid();
  return 1;
}

}  // namespace VSTGUI
