// CKVButton and CKVRoundedGreyButton.
#include <kv1/widgets.h>

#include <vstgui/lib/cdrawcontext.h>

#include <cmath>

namespace kv1 {

using namespace VSTGUI;

CKVButton::CKVButton(const CRect& size, IControlListener* listener, int32_t tag, CTextButton::Style style,
                     const char* backgroundName)
    : CTextButton(size, listener, tag, nullptr, style) {
  // The button gets no title of its own; a named background is loaded here once and used by draw
  // as a strip of two states stacked vertically.
  if (backgroundName != nullptr) {
    auto bitmap = makeOwned<CBitmap>(CResourceDescription(backgroundName));
    // A background that cannot be loaded leaves the button without one.
    if (bitmap->isLoaded()) setBackground(bitmap);
  }
}

void CKVButton::draw(CDrawContext* context) {
  // bounceValue keeps value within the control's minimum and maximum before checked, pressed and
  // the icon cell are read from it.
  bounceValue();
  CBitmap* body = getBackground();
  // The disabled background replaces the normal one only while the mouse is disabled and one has
  // been set; otherwise the normal one is drawn even when disabled.
  if (!getMouseEnabled() && getDisabledBackground() != nullptr) body = getDisabledBackground();
  if (body != nullptr) {
    // The upper half of the body bitmap is the released look and the lower half the pressed one: a
    // 44-point-high strip is read from offset 22 while pressed.
    const CPoint offset(0, pressed ? body->getHeight() / 2 : 0);
    body->draw(context, size, offset, 1.f);
  }
  if (CBitmap* icon = getIcon()) {
    // The icon is a 2 x 2 grid of cells: the column follows hover and the row follows checked. A
    // 64 x 64 icon has 32-point cells, and a hovered, checked button reads from (32, 32). The cell
    // is centred in the button.
    const CPoint cell(icon->getWidth() / 2, icon->getHeight() / 2);
    const CPoint offset(hovered ? cell.x : 0, checked ? cell.y : 0);
    const CPoint centre = size.getCenter();
    CRect dest(centre.x - cell.x / 2, centre.y - cell.y / 2, centre.x + cell.x / 2, centre.y + cell.y / 2);
    dest.makeIntegral();
    icon->draw(context, dest, offset, 1.f);
  }
  setDirty(false);
}

CMouseEventResult CKVButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  // The value at the press is kept so that mouse-up can tell whether it changed and cancel can
  // restore it.
  fEntryState = value;
  beginEdit();
  // The base class's move handler works out the press from the point; only when it reports it
  // handled is the button shown as pressed.
  const CMouseEventResult result = CTextButton::onMouseMoved(where, buttons);
  if (result == kMouseEventHandled) {
    pressed = true;
    setDirty();
  }
  return result;
}

CMouseEventResult CKVButton::onMouseUp(CPoint&, const CButtonState&) {
  if (isEditing()) {
    // A NaN entry state counts as a change.
    if (!(value == fEntryState)) {
      valueChanged();
      // A kick-style button goes back to its minimum at once and notifies a second time, so
      // listeners see the press and then the release.
      if (getStyle() == kKickStyle) {
        value = getMin();
        valueChanged();
      }
      if (isDirty()) invalid();
    }
    endEdit();
  }
  pressed = false;
  checked = value > 0.5f;
  setDirty();
  return kMouseEventHandled;
}

CMouseEventResult CKVButton::onMouseCancel() {
  if (isEditing()) {
    // A cancel restores the entry value without valueChanged, so the listener is not told.
    value = fEntryState;
    if (isDirty()) invalid();
    endEdit();
  }
  // The button shows the value it went back to, released.
  pressed = false;
  checked = value > 0.5f;
  setDirty();
  return kMouseEventHandled;
}

CMouseEventResult CKVButton::onMouseEntered(CPoint&, const CButtonState&) {
  hovered = true;
  setDirty();
  return kMouseEventHandled;
}

CMouseEventResult CKVButton::onMouseExited(CPoint&, const CButtonState&) {
  hovered = false;
  setDirty();
  return kMouseEventHandled;
}

// An equal value changes nothing; otherwise checked is kept in step with the value, without
// notifying the listener.
void CKVButton::setValue(float val) {
  if (val == value) return;
  value = val;
  checked = val > 0.5f;
  setDirty();
}

CKVRoundedGreyButton::CKVRoundedGreyButton(const CRect& size, IControlListener* listener, int32_t tag,
                                           const char* title, CTextButton::Style style)
    : CKVButton(size, listener, tag, style, nullptr), roundRadius(size.getHeight() / 2) {
  setWantsFocus(true);
  if (title != nullptr) setTitle(title);
}

void CKVRoundedGreyButton::setRightIcon(SharedPointer<CBitmap> icon, float alpha) {
  // Passing the same bitmap keeps the current one, but the alpha is always taken and a redraw is
  // requested.
  if (icon.get() != rightIcon.get()) rightIcon = icon;
  rightIconAlpha = alpha;
  invalid();
}

void CKVRoundedGreyButton::setLefttIcon(SharedPointer<CBitmap> icon, float alpha) {
  if (icon.get() != leftIcon.get()) leftIcon = icon;
  leftIconAlpha = alpha;
  invalid();
}

void CKVRoundedGreyButton::draw(CDrawContext* context) {
  const CCoord L = size.left, T = size.top, R = size.right, B = size.bottom;
  const CCoord r = roundRadius;
  context->saveGlobalState();
  context->setDrawMode(kAliasing);
  if (CGraphicsPath* path = context->createGraphicsPath()) {
    if (r == 0) {
      path->addRect(size);
    } else {
      // The outline starts on the top edge where the top-right arc begins and runs clockwise. Each
      // corner arc sits in a square of 2r, and the sides are joined between the arcs.
      path->beginSubpath(CPoint(R - r, T));
      path->addArc(CRect(R - 2 * r, T, R, T + 2 * r), 270, 360, true);
      path->addArc(CRect(R - 2 * r, B - 2 * r, R, B), 0, 90, true);
      path->addArc(CRect(L, B - 2 * r, L + 2 * r, B), 90, 180, true);
      path->addArc(CRect(L, T, L + 2 * r, T + 2 * r), 180, 270, true);
      path->closeSubpath();
    }
    context->setFillColor(pressed ? fillColorPressed : fillColor);
    context->drawGraphicsPath(path, CGraphicsPath::kFilled);
    context->setFrameColor(frameColor);
    context->setLineWidth(1);
    context->drawGraphicsPath(path, CGraphicsPath::kStroked);
    path->forget();
  }
  context->setFontColor(hovered ? textColorHovered : textColor);
  context->setFont(kNormalFontBig);
  context->drawString(getTitle(), size, kCenterText, true);
  if (rightIcon) {
    const CCoord width = context->getStringWidth(getTitle());
    // The icon goes 5 points after the end of the centred title, or flush right when it would not
    // fit there. With L 0, R 100, a title 40 wide and a 16-wide icon, titleEnd is 70, and 70 < 84
    // puts the icon's left at 75.
    const CCoord titleEnd = L + (R - L - width) / 2 + width;
    const CPoint iconSize = rightIcon->getSize();
    const CCoord left = titleEnd < R - iconSize.x ? titleEnd + 5 : R - iconSize.x;
    const CCoord top = T + (B - T - iconSize.y) / 2;
    rightIcon->draw(context, CRect(CPoint(left, top), iconSize), CPoint(0, 0), rightIconAlpha);
  }
  // A left icon is never drawn (nothing in the editor sets one).
  context->restoreGlobalState();
  setDirty(false);
}

}  // namespace kv1
